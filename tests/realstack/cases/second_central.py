"""A second central connects while the watch streams: its writes move nothing, and its
coming and going leaves the watch's link alone."""

import asyncio

from harness import packets
from harness.case import case
from harness.projection import distance
from cases.pointer import aim_at, connected_watch

NEAR = 2.0  # points


@case("second-central")
async def a_second_centrals_writes_move_nothing(ctx):
    watch = await connected_watch(ctx)
    first = await aim_at(ctx, watch, 0, 0)
    other = ctx.watch(2)
    await ctx.stack.bluez.remove_devices(ctx.adapters[2])
    ctx.expect(await other.find(), "the second central's scan did not find the program")
    await other.connect()
    ctx.observer.forget()
    for _ in range(60):
        await other.write(packets.aim(-30, -10))
        await watch.aim(0, 0)
        await asyncio.sleep(0.01)
    farthest = max((distance((e.x, e.y), first) for e in ctx.observer.seen()), default=0)
    ctx.expect(farthest <= NEAR, f"the pointer strayed {farthest:.0f} points from the watch's aim")
    ctx.expect(ctx.program.count("dropped", stderr=True) >= 1, "no line about the dropped writes")
    await other.disconnect()
    ctx.expect(await watch.connected(), "the second central's departure took the watch's link too")
    await aim_at(ctx, watch, -5, 5)
