"""secure=1: an unpaired watch's writes move nothing; its subscription makes its
bluetoothd pair (Just Works, which the program's side asks an agent to authorize), and
then it streams."""

import asyncio

from harness import packets
from harness.agent import register_agent
from harness.case import case
from harness.waiting import wait_until_async
from cases.pointer import aim_at

PAIRING = 30.0  # s


@case("secure", arguments=["secure=1"])
async def pairing_at_the_subscription_then_the_stream_moves_the_pointer(ctx):
    agent = await register_agent()
    try:
        await paired_stream(ctx, agent)
    finally:
        agent.bluez.disconnect()


async def paired_stream(ctx, agent):
    await ctx.until_advertised()
    watch = ctx.watch()
    ctx.expect(await watch.find(ctx.adapter_name(0)), "the scan did not find the program")
    await watch.connect()
    unencrypted = packets.aim(-20, 10)
    for _ in range(30):
        await watch.write(unencrypted)
        await asyncio.sleep(0.01)
    await watch.subscribe()
    ctx.expect(await wait_until_async(lambda: watch.device("Paired"), PAIRING), "the watch did not pair")
    # The watch's side started the pairing and accepts Just Works itself; the program's
    # side asks its agent (the desktop's) to authorize.
    ctx.log(f"agent requests: {agent.requests}")
    ctx.expect(any(device.startswith(ctx.adapters[0] + "/") for _, device in agent.requests),
               f"the program's side did not ask its agent: {agent.requests}")
    # The program registered its own agent first; this one asked to be the default, so the
    # program's is not asked (its record would hold a "pairing" line).
    asked = [line for line in ctx.program.recording.read_text().splitlines() if line.startswith("pairing")]
    ctx.expect(not asked, f"the program's agent was asked: {asked}")
    # Paired is the watch's side; the program's side takes the link for encrypted a moment
    # later, and a write request is answered only then (a write command is dropped unsaid).
    ctx.expect(await wait_until_async(lambda: accepted(watch, packets.aim(-8, 7)), PAIRING),
               "write requests refused after pairing")
    await aim_at(ctx, watch, -10, 5)
    ctx.expect(await ctx.program.wait_for_line("watch connected", 5), "no 'watch connected'")
    ctx.expect(await accepted(watch, packets.click()), "a write request after pairing failed")
    # bluetoothd hands the program the link's writes in order: those that got through after
    # pairing are there, so any unencrypted one that got through would be there before them.
    received = [value[:5] for value in ctx.program.received()]
    ctx.expect(packets.aim(-10, 5)[:5] in received and unencrypted[:5] not in received,
               f"unencrypted writes reached the program, or nothing did: {[v.hex() for v in received[:5]]}")


async def accepted(watch, packet):
    try:
        await watch.write(packet, response=True)
        return True
    except RuntimeError:
        return False
