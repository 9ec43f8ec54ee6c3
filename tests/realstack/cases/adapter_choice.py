"""Which adapter the program advertises on, with three controllers: the first by
default, the one adapter= names (by name, or by address in the settings file), and the
default again, said once, when the named one is not there."""

from harness.case import case
from harness.waiting import wait_until_async
from cases.pointer import aim_at

MOVES = 30.0  # s for the advertisement to settle on an adapter


async def advertising_only_on(ctx, index):
    async def settled():
        instances = [await ctx.advertising_instances(path) for path in ctx.adapters]
        return instances == [1 if i == index else 0 for i in range(len(ctx.adapters))]
    ctx.expect(await wait_until_async(settled, MOVES),
               f"not advertising on {ctx.adapters[index]} alone: "
               f"{[await ctx.advertising_instances(p) for p in ctx.adapters]}")


@case("adapter-choice", arguments=None)
async def the_default_the_named_and_an_unknown_adapter(ctx):
    ctx.start_program()
    await ctx.until_advertised(ctx.adapters[0])
    await advertising_only_on(ctx, 0)

    ctx.start_program([f"adapter={ctx.adapter_name(1)}"])
    await ctx.until_advertised(ctx.adapters[1])
    await advertising_only_on(ctx, 1)
    # A central on the first adapter finds it there and streams.
    watch = ctx.watch(0)
    ctx.expect(await watch.find(ctx.adapter_name(1)), "a central on the first adapter did not find the program on the second")
    await watch.connect()
    await watch.subscribe()
    await aim_at(ctx, watch, 3, 3)
    await watch.disconnect()

    address = (await ctx.stack.bluez.adapters())[ctx.adapters[2]]["Address"]
    ctx.start_program(settings=f"[General]\nadapter={address.lower()}\n")
    await ctx.until_advertised(ctx.adapters[2])
    await advertising_only_on(ctx, 2)

    ctx.start_program(["adapter=hci9"])
    await ctx.until_advertised(ctx.adapters[0])
    await advertising_only_on(ctx, 0)
    said = [line for line in ctx.program.lines(stderr=True) if "hci9" in line]
    ctx.expect(said == [f"velmora: there is no Bluetooth adapter hci9 (adapter=); using {ctx.adapters[0]}"],
               f"about the unknown adapter: {said}")
