"""The watch: a real central on its own controller, speaking through bluetoothd. It
scans with bleak, then connects and writes the protocol's packets over org.bluez itself.

Why not bleak's own connect: on bluetoothd 5.66, when the central's ATT channel comes
up before the kernel's "device connected" event (it does so in about every other
connection here), bluetoothd answers Device1.Connect before, and instead of, signalling
Connected = true ("Device ... is already connected" in its log, no PropertiesChanged).
bleak 0.20 trusts its signal cache, takes the device for disconnected and calls
Disconnect 10 ms later. Read with Get, the device is connected and its services resolve.

Why a scan may make the program's controller advertise again: btvirt hands a scanner an
advertisement only at the moment the scan or the advertising is switched on, never again
while both stay on (a real radio repeats it at every interval). When the scan is switched
on while the program already advertises, that one report reaches the kernel before it
marks the discovery active (mgmt_device_found drops it) and bluetoothd before its
Discovering event (btd_adapter_update_found_device drops it): in the VM about every second
such scan found nothing until the kernel's discovery restarted 10 s later, and often not
then either. So once the watch's adapter is Discovering, a scan that has found nothing
switches the program's controller's advertising setting on and off (btmgmt, beneath
bluetoothd and the program): the kernel then sends the program's advertisement again, as a
real radio's next advertising event would."""

import asyncio
import contextlib
import time

from bleak import BleakScanner
from dbus_fast import Variant

from harness import packets
from harness.bluez_bus import ADAPTER, DEVICE, BluezBus
from harness.processes import run
from harness.waiting import wait_until_async

SCAN_LIMIT = 30.0  # s: a scan in the TCG VM finds the advertisement in a few seconds
DISCOVERING_LIMIT = 10.0  # s for the watch's adapter to be Discovering
CONNECT_LIMIT = 30.0  # s for one connection attempt, services resolved
CONNECT_ATTEMPTS = 3
CHARACTERISTICS_LIMIT = 5.0  # s for the resolved service's characteristics to show
PACKET_INTERVAL = 0.01  # s: a watch streams about 100 aim samples a second
STREAM_PAUSE = 0.2  # s: after 0.3 s without samples the program restarts the glide
NUDGE_AGAIN = 1.0  # s: while the pointer has not arrived
SERVICE = "org.bluez.GattService1"
CHARACTERISTIC = "org.bluez.GattCharacteristic1"
DESCRIPTOR = "org.bluez.GattDescriptor1"


class Watch:
    def __init__(self, adapter: str, log):
        self.adapter = adapter  # "hci1"
        self.log = log
        self.bus = None
        self.address = None
        self.path = None
        self.advertisement = None
        self.found_after = None  # s of scanning
        self.scans = 0
        self.resent = 0  # scans that had the program's controller advertise again
        self.connections = 0
        self.connect_attempts = 0
        self.packet_path = None
        self.notify_path = None
        self._last_aim = 0.0
        self._steady_aim = None  # (left, up) while streaming() runs

    async def find(self, advertiser, timeout=SCAN_LIMIT):
        """Scans (general discovery, filtered by the service UUID) until the program's
        advertisement shows up; its address, or None. `advertiser` is the program's
        adapter ("hci0"), made to advertise again when the scan's first report was lost
        (see above)."""
        found = asyncio.get_running_loop().create_future()

        def seen(device, advertisement):
            if packets.SERVICE in [u.lower() for u in advertisement.service_uuids] and not found.done():
                found.set_result((device, advertisement))

        started = time.monotonic()
        self.scans += 1
        resent = False
        scanner = BleakScanner(seen, service_uuids=[packets.SERVICE], adapter=self.adapter)
        await scanner.start()
        try:
            if not await wait_until_async(self._discovering, DISCOVERING_LIMIT):
                raise RuntimeError(f"{self.adapter} did not start discovering")
            if not found.done():
                resent = True
                self.resent += 1
                index = advertiser.removeprefix("hci")
                for state in ("on", "off"):
                    await asyncio.to_thread(run, ["btmgmt", "--index", index, "advertising", state])
            device, self.advertisement = await asyncio.wait_for(found, timeout)
        except asyncio.TimeoutError:
            return None
        finally:
            await scanner.stop()
        self.found_after = time.monotonic() - started
        self.address = device.address
        self.path = f"/org/bluez/{self.adapter}/dev_{self.address.replace(':', '_')}"
        self.log(f"{self.adapter} found {self.address} after {self.found_after:.1f} s"
                 + (" (advertised again)" if resent else ""))
        return self.address

    async def _discovering(self):
        return await (await self._bluez()).get(f"/org/bluez/{self.adapter}", ADAPTER, "Discovering")

    async def _bluez(self):
        if not self.bus:
            self.bus = await BluezBus().connect()
        return self.bus

    async def device(self, name):
        return await (await self._bluez()).get(self.path, DEVICE, name)

    async def connected(self):
        try:
            return await self.device("Connected")
        except RuntimeError:
            return False

    async def connect(self):
        """Connects to the found device until its services are resolved. Like a watch
        app, it connects again when the link drops on the way; every attempt counts."""
        bus = await self._bluez()
        self.packet_path = self.notify_path = None
        self.connections += 1
        for _ in range(CONNECT_ATTEMPTS):
            self.connect_attempts += 1
            try:
                await bus.call(self.path, DEVICE, "Connect")
                if (await wait_until_async(self._resolved_or_gone, CONNECT_LIMIT) and await self.device("ServicesResolved")
                        and await wait_until_async(self._found_characteristics, CHARACTERISTICS_LIMIT)):
                    self.log(f"{self.adapter} connected, services resolved (attempt {self.connect_attempts})")
                    return
                self.log(f"{self.adapter}: connection attempt {self.connect_attempts} lost the link")
            except RuntimeError as error:
                self.log(f"{self.adapter}: connection attempt {self.connect_attempts} failed: {error}")
            await wait_until_async(lambda: self._connected_is(False), CONNECT_LIMIT)
        raise RuntimeError(f"{self.adapter} could not connect in {CONNECT_ATTEMPTS} attempts")

    async def _connected_is(self, value):
        return await self.connected() == value

    async def _resolved_or_gone(self):
        return not await self.connected() or await self.device("ServicesResolved")

    async def gatt(self):
        """The device's services as bluetoothd resolved them: [(uuid, [(uuid, flags,
        [descriptor uuids])])]."""
        objects = await (await self._bluez()).objects()
        below = {path: interfaces for path, interfaces in objects.items() if path.startswith(self.path + "/")}
        services = []
        for path, interfaces in sorted(below.items()):
            if SERVICE not in interfaces:
                continue
            characteristics = []
            for c_path, c in sorted(below.items()):
                if CHARACTERISTIC in c and c[CHARACTERISTIC]["Service"] == path:
                    descriptors = [d[DESCRIPTOR]["UUID"] for d in below.values()
                                   if DESCRIPTOR in d and d[DESCRIPTOR]["Characteristic"] == c_path]
                    characteristics.append((c[CHARACTERISTIC]["UUID"], sorted(c[CHARACTERISTIC]["Flags"]),
                                            sorted(descriptors)))
            services.append((interfaces[SERVICE]["UUID"], characteristics))
        return services

    async def _found_characteristics(self):
        objects = await (await self._bluez()).objects()
        for path, interfaces in objects.items():
            if path.startswith(self.path + "/") and CHARACTERISTIC in interfaces:
                uuid = interfaces[CHARACTERISTIC]["UUID"]
                if uuid == packets.PACKET:
                    self.packet_path = path
                elif uuid == packets.NOTIFY:
                    self.notify_path = path
        return self.packet_path is not None and self.notify_path is not None

    async def subscribe(self):
        await (await self._bluez()).call(self.notify_path, CHARACTERISTIC, "StartNotify")

    async def write(self, data, response=False):
        """A write command (without response), or a write request."""
        await (await self._bluez()).call(self.packet_path, CHARACTERISTIC, "WriteValue", "aya{sv}",
                                         [bytes(data), {"type": Variant("s", "request" if response else "command")}])

    async def aim(self, left, up):
        await self.write(packets.aim(left, up))
        self._last_aim = time.monotonic()

    async def stream_until(self, left, up, done, timeout):
        """Streams aim samples until `done()` holds; whether it came to hold. After a pause
        the first sample only re-anchors the glide, so it aims a little off first. Within
        streaming(), the steady stream is aimed there instead."""
        if self._steady_aim:
            self._steady_aim = (left, up)
            return await wait_until_async(done, timeout)
        deadline = time.monotonic() + timeout
        last_nudge = time.monotonic()
        while time.monotonic() < deadline:
            # The program's gap is measured at arrival: a slow VM can bunch writes that left
            # here in time, so the glide may have been re-anchored unseen; nudge again then.
            now = time.monotonic()
            if now - self._last_aim > STREAM_PAUSE or now - last_nudge > NUDGE_AGAIN:
                await self.write(packets.aim(left + 2, up + 2))
                last_nudge = now
            await self.aim(left, up)
            if done():
                return True
            await asyncio.sleep(PACKET_INTERVAL)
        return done()

    @contextlib.asynccontextmanager
    async def streaming(self, left, up):
        """Aim samples at (left, up) in the background all along, as a watch streams
        between its gestures (the program lets a held grab go when the stream stops);
        stream_until moves the aim."""
        self._steady_aim = (left, up)
        task = asyncio.create_task(self._stream_steadily())
        try:
            yield
        finally:
            self._steady_aim = None
            task.cancel()
            with contextlib.suppress(asyncio.CancelledError):
                await task

    async def _stream_steadily(self):
        while self._steady_aim:
            await self.aim(*self._steady_aim)
            await asyncio.sleep(PACKET_INTERVAL)

    async def disconnect(self):
        """The watch leaves, as its app does: Device1.Disconnect (bluetoothd first gives its
        profiles 2 s)."""
        if self.bus and self.path and await self.connected():
            await self.bus.call(self.path, DEVICE, "Disconnect")

    async def drop(self):
        """Ends the link at once, beneath bluetoothd: for tidying up after a case."""
        if self.bus and self.path and await self.connected():
            index = self.adapter.removeprefix("hci")
            await asyncio.to_thread(run, ["btmgmt", "--index", index, "disconnect", "-t", "1", self.address])

    def close(self):
        if self.bus:
            self.bus.disconnect()
            self.bus = None
