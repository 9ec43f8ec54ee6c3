"""The real-stack suite, run inside the VM by guest_session: starts the stack and the
display once, then runs each case on a reset stack with a fresh program, and reports.
Usage: suite.py JOB [CASE...]"""

import asyncio
import sys
import time
import traceback
from collections import Counter
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))

import cases  # noqa: E402,F401  (registers the cases)
from harness.case import CASES, Context  # noqa: E402
from harness.display import Desktop, Observer  # noqa: E402
from harness.stack import Stack  # noqa: E402
from harness.tray import Tray  # noqa: E402


async def run_case(case, job, binary, stack, desktop, tray, figures, tally):
    await stack.reset()
    context = Context(case.name, job, binary, stack, desktop.environment(), Observer(),
                      await stack.adapters(), figures, tally, tray)
    if case.arguments is not None:
        context.start_program(case.arguments)
    try:
        await asyncio.wait_for(case.run(context), case.limit)
        return None
    except asyncio.TimeoutError:
        return f"did not finish within {case.limit:.0f} s"
    except Exception as error:  # every failure of a case is reported, and the next runs
        return f"{type(error).__name__}: {error}\n{traceback.format_exc()}"
    finally:
        await context.close()


async def main(job: Path, selected):
    binary = Path((job / "build").read_text().strip()) / "src/app/velmora"
    unknown = set(selected) - {c.name for c in CASES}
    if unknown:
        print(f"no such case: {', '.join(sorted(unknown))}; the cases: {', '.join(c.name for c in CASES)}")
        return 2
    began = time.monotonic()
    stack = Stack(job)
    await stack.start()
    desktop = Desktop(job)
    tray = await Tray().start(desktop.environment()["DBUS_SESSION_BUS_ADDRESS"])
    print(f"stack and display up in {time.monotonic() - began:.1f} s", flush=True)
    figures = {}
    tally = Counter()
    passed, failed = [], []
    try:
        for case in CASES:
            wanted = case.name in selected if selected else not case.on_request
            if not wanted:
                continue
            print(f"case {case.name}", flush=True)
            started = time.monotonic()
            failure = await run_case(case, job, binary, stack, desktop, tray, figures, tally)
            took = time.monotonic() - started
            if failure is None:
                passed.append(case.name)
                print(f"case {case.name}: passed ({took:.1f} s)", flush=True)
            else:
                failed.append(case.name)
                print(f"case {case.name}: FAILED ({took:.1f} s): {failure}", flush=True)
    finally:
        tray.stop()
        desktop.stop()
        await stack.stop()
    print(f"btvirt started {stack.btvirt_starts} time(s), bluetoothd {stack.bluetoothd_starts} time(s)")
    print(f"the watches scanned {tally['scans']} time(s), {tally['resent']} of them with the program's "
          f"controller made to advertise again; {tally['connect_attempts']} connection attempt(s) "
          f"for {tally['connections']} connection(s)")
    for name, value in figures.items():
        print(f"figure {name}: {value}")
    print(f"suite time in the VM: {time.monotonic() - began:.0f} s")
    if failed:
        print(f"failed: {', '.join(failed)}")
    print(f"realstack: {len(passed)} passed, {len(failed)} failed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(asyncio.run(main(Path(sys.argv[1]), sys.argv[2:])))
