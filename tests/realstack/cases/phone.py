"""The phone's page in Chromium on the central's controller plays the watch: its turn
moves the X pointer through the real stack and the program, its tap clicks."""

import asyncio
from pathlib import Path

from harness.case import case
from harness.projection import distance, on_screen, projected
from harness.waiting import wait_until_async

PAGE = Path(__file__).resolve().parent.parent / "phone_page.mjs"
NEAR = 1.0
TURNS = 10


# Chromium under TCG takes half a minute to a minute to start and most of the VM's two
# cores, so the case runs when named: tests/realstack/run BUILD phone.
@case("phone", arguments=None, limit=400.0, on_request=True)
async def the_page_in_chromium_moves_the_pointer(ctx):
    # Chromium takes the first adapter; the program the second.
    ctx.start_program([f"adapter={ctx.adapter_name(1)}"])
    await ctx.until_advertised(ctx.adapters[1])
    log = open(ctx.job / "phone-page.log", "wb")
    page = await asyncio.create_subprocess_exec("node", str(PAGE), stdin=asyncio.subprocess.PIPE,
                                                stdout=asyncio.subprocess.PIPE, stderr=log)
    try:
        async def said(prefix, timeout):
            while True:
                line = (await asyncio.wait_for(page.stdout.readline(), timeout)).decode().strip()
                ctx.log(f"page: {line}")
                if not line or line.startswith(prefix):
                    return line
        ctx.expect((await said("connected", 300)).startswith("connected"), "the page did not connect")
        for degrees in (10, -15):
            target = on_screen(projected(degrees, 0))
            arrived = False
            # The slow VM may hold the page's samples past the program's 0.3 s gap, after
            # which the glide waits for the aim to change: turn again until it arrives.
            for _ in range(TURNS):
                page.stdin.write(f"turn {degrees}\n".encode())
                arrived = await wait_until_async(lambda: distance(ctx.observer.pointer(), target) <= NEAR, 3)
                if arrived:
                    break
            ctx.expect(arrived, f"pointer at {ctx.observer.pointer()}, not at {target} where the phone turned {degrees}°")
            ctx.log(f"pointer at {target} for a turn of {degrees}°")
        pressed = len(ctx.observer.buttons())
        page.stdin.write(b"click\n")
        ctx.expect(await wait_until_async(lambda: len(ctx.observer.buttons()) >= pressed + 2, 30), "no click arrived")
        page.stdin.write(b"quit\n")
        await asyncio.wait_for(page.wait(), 20)
    finally:
        if page.returncode is None:
            page.kill()
        log.close()
