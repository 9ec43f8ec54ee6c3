"""The watch leaves, by disconnecting or by falling silent; the program says so,
advertises again, and the same central connects again and streams."""

from harness.case import case
from harness.waiting import wait_until_async
from cases.pointer import aim_at, connected_watch

WATCHDOG = 10.0  # s: the program declares a silent watch lost after 1.5 s


@case("disconnect")
async def a_disconnected_watch_comes_back(ctx):
    watch = await connected_watch(ctx)
    await aim_at(ctx, watch, 0, 0)
    await watch.disconnect()
    ctx.expect(await ctx.program.wait_for_line("watch disconnected", WATCHDOG), "no 'watch disconnected'")
    # Advertising again: bluetoothd holds it, and a new scan finds it.
    ctx.expect(await wait_until_async(lambda: ctx._advertising_on(ctx.adapters[0]), 20),
               "bluetoothd holds no advertisement after the disconnection")
    await ctx.stack.bluez.remove_devices()
    ctx.expect(await watch.find(ctx.adapter_name(0)), "a new scan did not find the program")
    await watch.connect()
    await watch.subscribe()
    await aim_at(ctx, watch, -6, 3)
    ctx.expect(await ctx.program.wait_for_count("watch connected", 2, 5), "no second 'watch connected'")


@case("silence")
async def a_silent_watch_is_lost_and_its_next_samples_bring_it_back(ctx):
    watch = await connected_watch(ctx)
    await aim_at(ctx, watch, 0, 0)
    ctx.expect(await ctx.program.wait_for_line("watch lost", WATCHDOG), "no 'watch lost' after the stream stopped")
    ctx.expect(await watch.connected(), "the link dropped while the watch was silent")
    await aim_at(ctx, watch, 5, -5)
    ctx.expect(await ctx.program.wait_for_count("watch connected", 2, 5), "no second 'watch connected'")
    ctx.expect(ctx.program.count("watch disconnected") == 0, "a silent watch was taken for disconnected")
