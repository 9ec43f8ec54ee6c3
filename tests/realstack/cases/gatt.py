"""The program's GATT service as a connected central discovers it."""

from harness import packets
from harness.case import case

CCC = "00002902-0000-1000-8000-00805f9b34fb"
# bluetoothd's own services beside any application's: Generic Attribute, Device Information.
BLUETOOTHD_SERVICES = {"00001801-0000-1000-8000-00805f9b34fb", "0000180a-0000-1000-8000-00805f9b34fb"}


@case("gatt")
async def one_service_with_the_two_characteristics_and_the_notify_ccc(ctx):
    await ctx.until_advertised()
    watch = ctx.watch()
    ctx.expect(await watch.find(ctx.adapter_name(0)), "the scan did not find the program")
    await watch.connect()
    services = [s for s in await watch.gatt() if s[0] not in BLUETOOTHD_SERVICES]
    ctx.expect([uuid for uuid, _ in services] == [packets.SERVICE], f"services {services}")
    characteristics = {uuid: (flags, descriptors) for uuid, flags, descriptors in services[0][1]}
    ctx.expect(characteristics == {packets.PACKET: (["write", "write-without-response"], []),
                                   packets.NOTIFY: (["notify"], [CCC])},
               f"characteristics {characteristics}")
