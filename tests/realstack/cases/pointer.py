"""A stream of aims moves the X pointer to the projected points; clicks and a drag arrive
as X button events where the pointer was."""

from harness import packets
from harness.case import case
from harness.projection import distance, on_screen, projected
from harness.waiting import wait_until_async

NEAR = 1.0  # point: the pointer has arrived
LEFT, RIGHT = 1, 3  # X's button numbers


async def connected_watch(ctx):
    await ctx.until_advertised()
    watch = ctx.watch()
    ctx.expect(await watch.find(ctx.adapter_name(0)), "the scan did not find the program")
    await watch.connect()
    await watch.subscribe()
    return watch


async def aim_at(ctx, watch, left, up):
    target = on_screen(projected(left, up))
    arrived = await watch.stream_until(left, up, lambda: distance(ctx.observer.pointer(), target) <= NEAR, 20)
    ctx.expect(arrived, f"pointer at {ctx.observer.pointer()}, not at {target} where ({left}, {up}) projects")
    return target


async def buttons(ctx, count):
    await wait_until_async(lambda: len(ctx.observer.buttons()) >= count, 10)
    return ctx.observer.buttons()


@case("pointer")
async def aims_move_the_pointer_to_the_projected_points(ctx):
    watch = await connected_watch(ctx)
    for left, up in [(0, 0), (-10, 5), (12, -8), (40, 0)]:  # the last beyond the left edge
        await aim_at(ctx, watch, left, up)
    ctx.expect(await ctx.program.wait_for_line("watch connected", 5), "no 'watch connected'")


@case("buttons")
async def clicks_and_a_drag_arrive_as_x_button_events(ctx):
    watch = await connected_watch(ctx)
    at = await aim_at(ctx, watch, 0, -5)
    # A watch streams all along, and the program lets a held grab go once the stream stops.
    async with watch.streaming(0, -5):
        for packet, button in [(packets.click, LEFT), (packets.right_click, RIGHT)]:
            ctx.observer.forget()
            await watch.write(packet())
            seen = await buttons(ctx, 2)
            ctx.expect([(e.kind, e.button) for e in seen] == [("press", button), ("release", button)],
                       f"button {button}: {seen}")
            ctx.expect(all(distance((e.x, e.y), at) <= NEAR for e in seen), f"not at {at}: {seen}")

        ctx.observer.forget()
        await watch.write(packets.grab(True))
        ctx.expect(len(await buttons(ctx, 1)) == 1, "no press for the grab")
        to = await aim_at(ctx, watch, -8, 4)
        await watch.write(packets.grab(False))
        pressed = await buttons(ctx, 2)
    seen = ctx.observer.seen()
    ctx.expect([(e.kind, e.button) for e in pressed] == [("press", LEFT), ("release", LEFT)], f"drag: {pressed}")
    ctx.expect(distance((pressed[0].x, pressed[0].y), at) <= NEAR, f"grabbed at {pressed[0]}, not {at}")
    ctx.expect(distance((pressed[1].x, pressed[1].y), to) <= NEAR, f"dropped at {pressed[1]}, not {to}")
    dragged = [e for e in seen if e.kind == "motion" and pressed[0].at < e.at < pressed[1].at]
    ctx.expect(dragged and all(e.left_held for e in dragged), "the pointer did not travel with the button held")
    ctx.expect(await ctx.program.wait_for_line("drop", 5), "no 'drop'")
