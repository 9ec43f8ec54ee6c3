"""The Bluetooth stack inside the VM: the system bus, bluetoothd, btvirt's emulated LE
controllers and btmon, each a child process with its log in the run's folder."""

import os
from pathlib import Path

from harness.bluez_bus import BluezBus
from harness.processes import Process
from harness.waiting import wait_until_async

BLUETOOTHD = "/usr/libexec/bluetooth/bluetoothd"
CONFIG = Path(__file__).resolve().parent.parent / "bluetoothd.conf"
CONTROLLERS = 3  # the program's, the watch's and a third for the adapter choice
CONTROLLERS_UP = 20.0  # s for btvirt's controllers to be powered by bluetoothd
BTVIRT_STARTS = 3  # a controller's reset now and then times out in btvirt: start again


class Stack:
    def __init__(self, job: Path):
        self.job = job
        self.bus_daemon = None
        self.bluetoothd = None
        self.btvirt = None
        self.btmon = None
        self.monitor = None
        self.bluez = None
        self.btvirt_starts = 0  # in all, for the report
        self.bluetoothd_starts = 0

    async def start(self):
        Path("/run/dbus").mkdir(parents=True, exist_ok=True)
        self.bus_daemon = Process(["dbus-daemon", "--system", "--nofork", "--nopidfile"],
                                  self.job / "system-bus.log")
        await self._wait_for_socket("/run/dbus/system_bus_socket")
        # Line-buffered: the cases read what the centrals' controllers received.
        self.btmon = Process(["stdbuf", "-oL", "btmon", "-T"], self.job / "btmon.log")
        if os.environ.get("REALSTACK_DBUS_MONITOR"):
            self.monitor = Process(["dbus-monitor", "--system"], self.job / "system-bus-monitor.log")
        self.bluez = await BluezBus().connect()
        await self.start_bluetoothd()
        await self.start_controllers()

    async def stop(self):
        for process in (self.btvirt, self.bluetoothd, self.btmon, self.monitor):
            if process:
                process.stop()
        if self.bluez:
            self.bluez.disconnect()
        if self.bus_daemon:
            self.bus_daemon.stop()

    async def _wait_for_socket(self, path):
        if not await wait_until_async(lambda: Path(path).exists(), 10):
            raise RuntimeError(f"no socket at {path}")

    async def start_bluetoothd(self):
        self.bluetoothd_starts += 1
        self.bluetoothd = Process([BLUETOOTHD, "-n", "-d", "-f", CONFIG],
                                  self.job / f"bluetoothd-{self.bluetoothd_starts}.log")
        if not await wait_until_async(self.bluez.owner, 10):
            raise RuntimeError("bluetoothd did not take org.bluez")

    def stop_bluetoothd(self):
        self.bluetoothd.stop()

    async def start_controllers(self, count=CONTROLLERS):
        """Starts btvirt and waits until bluetoothd has `count` powered adapters; starts
        it again when a controller does not come up."""
        for _ in range(BTVIRT_STARTS):
            self.btvirt_starts += 1
            self.btvirt = Process(["btvirt", "-L", f"-l{count}"], self.job / f"btvirt-{self.btvirt_starts}.log")
            if await wait_until_async(lambda: self._powered_count(count), CONTROLLERS_UP):
                return await self.adapters()
            self.btvirt.stop()
            await wait_until_async(lambda: self._powered_count(0), CONTROLLERS_UP)
        raise RuntimeError(f"btvirt did not bring up {count} controllers in {BTVIRT_STARTS} starts")

    def stop_controllers(self):
        self.btvirt.stop()

    async def _powered_count(self, count):
        adapters = await self.bluez.adapters()
        return len(adapters) == count and all(a.get("Powered") for a in adapters.values())

    async def adapters(self):
        """The adapter paths, lowest index first."""
        return sorted(await self.bluez.adapters(), key=lambda path: int(path.rsplit("hci", 1)[1]))

    async def reset(self):
        """Back to the suite's starting point between cases: bluetoothd and every
        controller up and powered, no devices known."""
        if not self.bluetoothd.running():
            await self.start_bluetoothd()
        if not self.btvirt.running() or not await self._powered_count(CONTROLLERS):
            if self.btvirt.running():
                self.btvirt.stop()
            await wait_until_async(lambda: self._powered_count(0), CONTROLLERS_UP)
            await self.start_controllers()
        await self.bluez.remove_devices()
