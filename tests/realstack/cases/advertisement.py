"""What a scanning watch sees of the program before it connects."""

from harness.case import case
from harness.bluez_bus import DEVICE


@case("advertisement")
async def found_by_its_service_in_a_general_scan(ctx):
    await ctx.until_advertised()
    adapter = (await ctx.stack.bluez.adapters())[ctx.adapters[0]]
    ctx.expect(adapter["Discoverable"] is False, "the program's adapter itself is not discoverable")
    watch = ctx.watch()
    ctx.expect(await watch.find(), "a general discovery scan for the service UUID found the program")
    ctx.figure("scan time to the advertisement (s)", round(watch.found_after, 1))
    device = (await ctx.stack.bluez.devices())
    ctx.log(f"devices: {device}")
    ctx.log(f"advertisement: {watch.advertisement}")
