"""What a scanning watch sees of the program before it connects."""

from harness.btmon_log import advertised_flags
from harness.case import case
from harness.program import PRETTY_NAME
from harness.waiting import wait_until_async

LE_GENERAL_DISCOVERABLE = 0x02
BR_EDR_NOT_SUPPORTED = 0x04


@case("advertisement")
async def found_by_its_service_in_a_general_scan_while_the_adapter_is_not_discoverable(ctx):
    await ctx.until_advertised()
    adapter = (await ctx.stack.bluez.adapters())[ctx.adapters[0]]
    ctx.expect(adapter["Discoverable"] is False, "the program's adapter itself is discoverable")
    watch = ctx.watch()
    ctx.expect(await watch.find(ctx.adapter_name(0)), "a general discovery scan for the service UUID did not find the program")
    ctx.figure("scan time to the advertisement (s)", round(watch.found_after, 1))
    ctx.expect(watch.advertisement.local_name == PRETTY_NAME,
               f"advertised name {watch.advertisement.local_name!r}, not the host's {PRETTY_NAME!r}")
    # As the watch's controller received them over the air.
    central = ctx.adapters[1].rsplit("/", 1)[1]
    flags = set()
    await wait_until_async(lambda: flags.update(advertised_flags(ctx.job / "btmon.log", central, adapter["Address"]))
                           or flags, 5)
    ctx.expect(flags == {LE_GENERAL_DISCOVERABLE | BR_EDR_NOT_SUPPORTED},
               f"advertising flags {sorted(hex(f) for f in flags)}, not LE General Discoverable and "
               "BR/EDR Not Supported")
