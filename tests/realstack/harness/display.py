"""The X side of the VM: Xvfb, the session bus the program's tray looks for, and the
suite's own X client, which reads the pointer and watches a window of its own."""

import os
import select
import threading
import time
from dataclasses import dataclass
from pathlib import Path

from Xlib import X, display as xdisplay, error as xerror

from harness.processes import Process
from harness.waiting import wait_until

DISPLAY = ":7"
WIDTH, HEIGHT = 1440, 900  # the one monitor, the program's main display
RUNTIME = Path("/run/user/0")


class Desktop:
    """Xvfb and a session bus, for as long as the suite runs."""

    def __init__(self, job: Path):
        RUNTIME.mkdir(parents=True, exist_ok=True)
        RUNTIME.chmod(0o700)
        # PIDs repeat in a fresh VM: a lock left by the host's own Xvfb would be taken
        # for a live server, so none is kept.
        self.xvfb = Process(["Xvfb", DISPLAY, "-screen", "0", f"{WIDTH}x{HEIGHT}x24", "-nolock",
                             "-nolisten", "tcp"], job / "xvfb.log")
        if not wait_until(self._answers, 30):
            raise RuntimeError("Xvfb did not answer")
        self.session_bus = Process(["dbus-daemon", "--session", "--nofork", "--nopidfile",
                                    f"--address=unix:path={RUNTIME}/bus"], job / "session-bus.log")
        if not wait_until(lambda: (RUNTIME / "bus").exists(), 10):
            raise RuntimeError("the session bus did not come up")

    def environment(self):
        return {"DISPLAY": DISPLAY, "XDG_RUNTIME_DIR": str(RUNTIME),
                "DBUS_SESSION_BUS_ADDRESS": f"unix:path={RUNTIME}/bus"}

    def stop(self):
        self.session_bus.stop()
        self.xvfb.stop()

    @staticmethod
    def _answers():
        try:
            xdisplay.Display(DISPLAY).close()
            return True
        except (xerror.DisplayError, xerror.ConnectionClosedError, OSError):
            return False


@dataclass
class Seen:
    kind: str  # "motion", "press" or "release"
    x: int
    y: int
    button: int = 0
    left_held: bool = False
    at: int = 0  # time.monotonic_ns() when read


class Observer:
    """The suite's X client: where the pointer is, and every pointer event on a window
    of its own that covers the screen below everything the program shows."""

    def __init__(self):
        self._query = xdisplay.Display(DISPLAY)
        self._events = xdisplay.Display(DISPLAY)
        screen = self._events.screen()
        self.window = screen.root.create_window(
            0, 0, WIDTH, HEIGHT, 0, screen.root_depth, X.InputOutput, X.CopyFromParent,
            override_redirect=True, background_pixel=screen.white_pixel,
            event_mask=X.ButtonPressMask | X.ButtonReleaseMask | X.PointerMotionMask)
        self.window.map()
        self._events.sync()
        self._seen = []
        self._lock = threading.Lock()
        self._running = True
        self._thread = threading.Thread(target=self._read, daemon=True)
        self._thread.start()

    def pointer(self):
        reply = self._query.screen().root.query_pointer()
        return reply.root_x, reply.root_y

    def _read(self):
        kinds = {X.MotionNotify: "motion", X.ButtonPress: "press", X.ButtonRelease: "release"}
        while self._running:
            if not self._events.pending_events():
                select.select([self._events.fileno()], [], [], 0.1)
                continue
            event = self._events.next_event()
            if event.type not in kinds:
                continue
            seen = Seen(kinds[event.type], event.root_x, event.root_y, getattr(event, "detail", 0),
                        bool(event.state & X.Button1Mask), time.monotonic_ns())
            if seen.kind == "motion":
                seen.button = 0
            with self._lock:
                self._seen.append(seen)

    def seen(self):
        with self._lock:
            return list(self._seen)

    def forget(self):
        with self._lock:
            self._seen.clear()

    def buttons(self):
        return [e for e in self.seen() if e.kind != "motion"]

    def close(self):
        self._running = False
        self._thread.join()
        self.window.destroy()
        self._events.close()
        self._query.close()
