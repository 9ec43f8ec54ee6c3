"""A stream of aims moves the X pointer to the projected points."""

from harness.case import case
from harness.projection import distance, on_screen, projected

NEAR = 1.0  # point: the pointer has arrived


@case("pointer")
async def aims_move_the_pointer(ctx):
    await ctx.until_advertised()
    watch = ctx.watch()
    ctx.expect(await watch.find(), "found")
    await watch.connect()
    await watch.subscribe()
    ctx.log(f"attempts {watch.connect_attempts}")
    for left, up in [(0, 0), (-10, 5), (12, -8)]:
        target = on_screen(projected(left, up))
        arrived = await watch.stream_until(left, up, lambda: distance(ctx.observer.pointer(), target) <= NEAR, 20)
        ctx.expect(arrived, f"pointer at {ctx.observer.pointer()} instead of {target}")
    ctx.expect(await ctx.program.wait_for_line("watch connected", 5), "watch connected")
