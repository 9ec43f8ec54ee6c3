"""Figures: from a watch's write to the X motion it causes, through the real stack and
through the stand-in bluetoothd, measured alike in this VM run (a TCG VM is slow: the
ratio counts, not the times)."""

import statistics
import time

from harness import packets
from harness.case import case
from harness.stand_in import StandIn
from harness.waiting import wait_until_async
from cases.pointer import aim_at, connected_watch

SAMPLES = 30
QUIET = 0.08  # s without motion: the pointer rests
FRESH = 0.25  # s: a sample later than 0.3 s after the previous one only re-anchors
GIVE_UP = 2.0  # s to wait for a motion
AIM = 4  # degrees either side of centre


async def measure(ctx, write):
    """Writes aims to alternate sides, each once the pointer rests and while the stream
    is fresh; the seconds from each write to the first motion after it."""
    latencies = []
    right = False
    last_write = 0.0
    while len(latencies) < SAMPLES:
        right = not right
        await wait_until_async(lambda: time.monotonic_ns() - last_motion(ctx) > QUIET * 1e9, GIVE_UP)
        if time.monotonic() - last_write > FRESH:
            await write(packets.aim(AIM if right else -AIM, 0))  # re-anchors; not measured
            last_write = time.monotonic()
            continue
        sent = time.monotonic_ns()
        await write(packets.aim(AIM if right else -AIM, 0))
        last_write = time.monotonic()
        await wait_until_async(lambda: last_motion(ctx) > sent, GIVE_UP)
        if last_motion(ctx) > sent:
            latencies.append((first_motion_after(ctx, sent) - sent) / 1e9)
    return latencies


def last_motion(ctx):
    seen = [e.at for e in ctx.observer.seen() if e.kind == "motion"]
    return seen[-1] if seen else 0


def first_motion_after(ctx, sent):
    return min(e.at for e in ctx.observer.seen() if e.kind == "motion" and e.at > sent)


def p90(values):
    return sorted(values)[int(0.9 * (len(values) - 1))]


@case("latency", limit=400)
async def write_to_x_motion_through_the_real_stack_and_the_stand_in(ctx):
    watch = await connected_watch(ctx)
    await aim_at(ctx, watch, 0, 0)
    real = await measure(ctx, watch.write)
    await watch.disconnect()

    stand_in = StandIn(ctx.binary.parents[2], ctx.job)
    try:
        await stand_in.start()
        ctx.environment = dict(ctx.environment, DBUS_SYSTEM_BUS_ADDRESS=stand_in.address)
        ctx.start_program()
        ctx.expect(await wait_until_async(stand_in.registered, 60), "the program did not register with the stand-in")
        await stand_in.write(packets.aim(0, 0))
        fake = await measure(ctx, stand_in.write)
    finally:
        if ctx.program:
            ctx.program.stop()
            ctx.program = None
        stand_in.stop()
    for name, values in (("real stack", real), ("stand-in", fake)):
        ctx.figure(f"write to X motion, {name}: median / p90 (ms)",
                   f"{statistics.median(values) * 1e3:.1f} / {p90(values) * 1e3:.1f}")
    ctx.figure("write to X motion, real stack / stand-in: median, p90",
               f"{statistics.median(real) / statistics.median(fake):.2f}, {p90(real) / p90(fake):.2f}")
