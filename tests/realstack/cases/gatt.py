"""The program's GATT service as a connected central discovers it."""

from harness.case import case


@case("gatt")
async def one_service_two_characteristics(ctx):
    await ctx.until_advertised()
    watch = ctx.watch()
    ctx.expect(await watch.find(), "found")
    await watch.connect()
    ctx.log(f"attempts {watch.connect_attempts}")
    for service in await watch.gatt():
        ctx.log(f"service {service}")
