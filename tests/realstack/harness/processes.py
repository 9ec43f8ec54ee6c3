"""Child processes of the suite, each with its output in a log file of the run's folder,
ended by their process id."""

import os
import signal
import subprocess
import time
from pathlib import Path

from harness.waiting import wait_until


class Process:
    def __init__(self, command, log: Path, env=None, stderr_log: Path | None = None):
        self.command = [str(part) for part in command]
        self.log = log
        self.stderr_log = stderr_log
        self._out = open(log, "ab")
        self._err = open(stderr_log, "ab") if stderr_log else subprocess.STDOUT
        self.popen = subprocess.Popen(self.command, stdout=self._out, stderr=self._err,
                                      stdin=subprocess.DEVNULL, env=env)

    @property
    def pid(self):
        return self.popen.pid

    def running(self):
        return self.popen.poll() is None

    def stop(self, sig=signal.SIGTERM, grace=5.0):
        """Ends the process (SIGKILL after `grace` seconds); its exit status."""
        if self.running():
            os.kill(self.pid, sig)
            try:
                self.popen.wait(grace)
            except subprocess.TimeoutExpired:
                os.kill(self.pid, signal.SIGKILL)
                self.popen.wait()
        self._out.close()
        if self.stderr_log:
            self._err.close()
        return self.popen.returncode

    def text(self, stderr=False):
        path = self.stderr_log if stderr else self.log
        return path.read_bytes().decode("utf-8", "replace")

    def lines(self, stderr=False):
        """The output's lines; the program's status line, rewritten after carriage
        returns, splits into one line per rewrite."""
        return [line for line in self.text(stderr).replace("\r", "\n").split("\n") if line]

    def count(self, text, stderr=False):
        return sum(1 for line in self.lines(stderr) if text in line)

    def wait_for_count(self, text, count, timeout, stderr=False):
        return wait_until(lambda: self.count(text, stderr) >= count, timeout)

    def wait_for_line(self, text, timeout, stderr=False):
        return self.wait_for_count(text, 1, timeout, stderr)


def run(command, timeout=30.0, check=True):
    """Runs a short command; its standard output (standard error goes with it)."""
    done = subprocess.run([str(part) for part in command], stdout=subprocess.PIPE,
                          stderr=subprocess.STDOUT, timeout=timeout, text=True)
    if check and done.returncode != 0:
        raise RuntimeError(f"{' '.join(map(str, command))} failed ({done.returncode}): {done.stdout}")
    return done.stdout


def sleep(seconds):
    time.sleep(seconds)
