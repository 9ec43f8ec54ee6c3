"""The program under test, started afresh for each case with its own settings folder."""

import os
import shutil
from pathlib import Path

from harness.processes import Process
from harness.waiting import wait_until_async

ADVERTISING = "Advertising. Open Sardune on your Apple Watch."
CONFIG_HOME = Path("/tmp/velmora-config")
# The VM's pretty host name (guest_session writes it to /etc/machine-info), which the
# program advertises.
PRETTY_NAME = "Realstack Büro"


class Program:
    def __init__(self, binary: Path, job: Path, name: str, environment: dict, arguments=(), settings=None):
        shutil.rmtree(CONFIG_HOME, ignore_errors=True)
        (CONFIG_HOME / "velmora").mkdir(parents=True)
        if settings:
            (CONFIG_HOME / "velmora" / "velmora.conf").write_text(settings)
        env = dict(os.environ, XDG_CONFIG_HOME=str(CONFIG_HOME), **environment)
        env.pop("WAYLAND_DISPLAY", None)
        # Every link event the program receives, to replay (velmora-replay) when a case fails.
        self.recording = job / f"{name}.replay"
        arguments = [*arguments, "--record", self.recording]
        self.process = Process([binary, *arguments], job / f"{name}.velmora.out", env=env,
                               stderr_log=job / f"{name}.velmora.err")

    def count(self, text, stderr=False):
        return self.process.count(text, stderr)

    def lines(self, stderr=False):
        return self.process.lines(stderr)

    async def wait_for_count(self, text, count, timeout, stderr=False):
        return await wait_until_async(lambda: self.process.count(text, stderr) >= count, timeout)

    async def wait_for_line(self, text, timeout, stderr=False):
        return await self.wait_for_count(text, 1, timeout, stderr)

    def received(self):
        """The values of the watch's writes the program has received, in order."""
        if not self.recording.exists():
            return []
        return [bytes.fromhex(word) for line in self.recording.read_text().splitlines() if line.startswith("write ")
                for word in line.split()[1:] if not word.startswith("from=") and word not in ("none", "empty")]

    def running(self):
        return self.process.running()

    def stop(self):
        return self.process.stop()
