"""The stand-in bluetoothd of the end-to-end tests (tests/e2e/fake_bluetoothd) on a
private system bus inside the VM: the same program and X server, the link replaced."""

import json
import shutil
from pathlib import Path

from dbus_fast import BusType, Message, MessageType
from dbus_fast.aio import MessageBus

from harness.processes import Process
from harness.waiting import wait_until_async

FOLDER = Path("/tmp/velmora-stand-in")
WATCH = "/org/bluez/hci0/dev_00_00_5E_00_53_A1"


class StandIn:
    def __init__(self, build: Path, job: Path):
        shutil.rmtree(FOLDER, ignore_errors=True)
        FOLDER.mkdir(parents=True)
        self.address = f"unix:path={FOLDER}/bus"
        (FOLDER / "bus.conf").write_text(
            "<busconfig><listen>" + self.address + "</listen><auth>EXTERNAL</auth>"
            '<policy context="default"><allow send_destination="*" eavesdrop="true"/>'
            '<allow eavesdrop="true"/><allow own="*"/></policy></busconfig>\n')
        self.bus_daemon = Process(["dbus-daemon", f"--config-file={FOLDER}/bus.conf", "--nofork", "--nopidfile"],
                                  job / "stand-in-bus.log")
        self.daemon = None
        self.build = build
        self.job = job
        self.bus = None

    async def start(self):
        if not await wait_until_async(lambda: (FOLDER / "bus").exists(), 10):
            raise RuntimeError("the stand-in's bus did not come up")
        env = {"DBUS_SYSTEM_BUS_ADDRESS": self.address, "PATH": "/usr/bin:/bin"}
        self.daemon = Process([self.build / "tests/e2e/fake_bluetoothd"], self.job / "stand-in-bluetoothd.log", env=env)
        self.bus = await MessageBus(bus_address=self.address, bus_type=BusType.SYSTEM).connect()
        if not await wait_until_async(lambda: self.daemon.count("ready") > 0, 10):
            raise RuntimeError("the stand-in bluetoothd did not come up")

    async def registered(self):
        """Whether the program's GATT application is registered with the stand-in."""
        return bool(json.loads((await self._hook("Snapshot"))[0])["applications"])

    async def write(self, value: bytes):
        """A write command from the watch, as the stand-in's hook sends it."""
        await self._hook("Write", "oay", [WATCH, value])

    async def _hook(self, member, signature="", body=()):
        reply = await self.bus.call(Message(destination="org.velmora.FakeBluez", path="/org/velmora/fake",
                                            interface="org.velmora.FakeBluez1", member=member,
                                            signature=signature, body=list(body)))
        if reply.message_type == MessageType.ERROR:
            raise RuntimeError(f"the stand-in's {member} hook: {reply.error_name}: {reply.body}")
        return reply.body

    def stop(self):
        if self.bus:
            self.bus.disconnect()
        if self.daemon:
            self.daemon.stop()
        self.bus_daemon.stop()
        shutil.rmtree(FOLDER, ignore_errors=True)
