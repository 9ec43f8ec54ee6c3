"""The stack under the program changes: bluetoothd restarts, the adapter is switched off
and on, the controller goes away and comes back. Each time the program says so,
registers again, advertises again, and the watch streams again."""

from harness.case import case
from harness.processes import run
from harness.program import ADVERTISING
from cases.pointer import aim_at, connected_watch

SAYS = 30.0  # s for the program to report a change
NO_LE = "has no Bluetooth Low Energy support"


def not_ready(state):
    return f"Bluetooth not ready (state {state})"


async def streams_again(ctx, watch_index=1):
    await ctx.until_advertised(count=2)
    await ctx.stack.bluez.remove_devices()
    watch = await connected_watch_on(ctx, watch_index)
    await aim_at(ctx, watch, -6, 4)


async def connected_watch_on(ctx, index):
    watch = ctx.watch(index)
    ctx.expect(await watch.find(ctx.adapter_name(0)), "the scan did not find the program again")
    await watch.connect()
    await watch.subscribe()
    return watch


@case("bluetoothd-restart")
async def bluetoothd_ended_and_started_again(ctx):
    watch = await connected_watch(ctx)
    await aim_at(ctx, watch, 0, 0)
    ctx.stack.stop_bluetoothd()
    ctx.expect(await ctx.program.wait_for_line(not_ready(0), SAYS), "no state 0 while bluetoothd is away")
    await ctx.stack.start_bluetoothd()
    await streams_again(ctx)
    # bluetoothd fills in a new adapter's interfaces one by one: not a reason to alarm.
    ctx.expect(ctx.program.count(NO_LE, stderr=True) == 0,
               f"a false '{NO_LE}' line: {[l for l in ctx.program.lines(stderr=True) if NO_LE in l]}")


@case("power-off-on")
async def the_adapter_switched_off_and_on(ctx):
    watch = await connected_watch(ctx)
    await aim_at(ctx, watch, 0, 0)
    index = ctx.adapter_name(0).removeprefix("hci")
    run(["btmgmt", "--index", index, "power", "off"])
    ctx.expect(await ctx.program.wait_for_line(not_ready(4), SAYS), "no state 4 while the adapter is off")
    ctx.expect(ctx.program.count(ADVERTISING) == 1, "advertising while the adapter is off")
    run(["btmgmt", "--index", index, "power", "on"])
    await streams_again(ctx)


@case("controller-gone")
async def the_controller_taken_away_and_back(ctx):
    watch = await connected_watch(ctx)
    await aim_at(ctx, watch, 0, 0)
    await watch.drop()
    ctx.stack.stop_controllers()
    ctx.expect(await ctx.program.wait_for_line(not_ready(2), SAYS), "no state 2 while no controller is there")
    # btvirt's new controllers get new indexes.
    ctx.adapters = await ctx.stack.start_controllers()
    await streams_again(ctx)
