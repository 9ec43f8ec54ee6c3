"""bluetoothd as the suite sees it over the system bus: adapters, devices, properties."""

from dbus_fast import BusType, Message, MessageType, Variant
from dbus_fast.aio import MessageBus

BLUEZ = "org.bluez"
ADAPTER = "org.bluez.Adapter1"
DEVICE = "org.bluez.Device1"
ADVERTISING_MANAGER = "org.bluez.LEAdvertisingManager1"
GATT_MANAGER = "org.bluez.GattManager1"
PROPERTIES = "org.freedesktop.DBus.Properties"


def plain(value):
    """A D-Bus value with its variants unwrapped."""
    if isinstance(value, Variant):
        return plain(value.value)
    if isinstance(value, dict):
        return {key: plain(item) for key, item in value.items()}
    if isinstance(value, list):
        return [plain(item) for item in value]
    return value


class BluezBus:
    """One connection to the system bus, for the suite's own calls to bluetoothd."""

    def __init__(self):
        self.bus = None

    async def connect(self):
        self.bus = await MessageBus(bus_type=BusType.SYSTEM).connect()
        return self

    def disconnect(self):
        if self.bus:
            self.bus.disconnect()
            self.bus = None

    async def call(self, path, interface, member, signature="", body=(), destination=BLUEZ):
        reply = await self.bus.call(Message(destination=destination, path=path, interface=interface,
                                            member=member, signature=signature, body=list(body)))
        if reply.message_type == MessageType.ERROR:
            raise RuntimeError(f"{interface}.{member} on {path}: {reply.error_name}: {reply.body}")
        return reply.body

    async def owner(self):
        """The unique name that owns org.bluez, or None."""
        reply = await self.bus.call(Message(destination="org.freedesktop.DBus", path="/org/freedesktop/DBus",
                                            interface="org.freedesktop.DBus", member="GetNameOwner",
                                            signature="s", body=[BLUEZ]))
        return reply.body[0] if reply.message_type != MessageType.ERROR else None

    async def objects(self):
        """bluetoothd's objects, {path: {interface: {property: value}}}; {} while it is away."""
        try:
            body = await self.call("/", "org.freedesktop.DBus.ObjectManager", "GetManagedObjects")
        except RuntimeError:
            return {}
        return plain(body[0])

    async def adapters(self):
        """{path: Adapter1's properties, with LEAdvertisingManager1's ActiveInstances and
        the set of the object's interfaces added}."""
        found = {}
        for path, interfaces in sorted((await self.objects()).items()):
            if ADAPTER in interfaces:
                found[path] = dict(interfaces[ADAPTER], interfaces=set(interfaces),
                                   ActiveInstances=interfaces.get(ADVERTISING_MANAGER, {}).get("ActiveInstances"))
        return found

    async def devices(self, adapter=None):
        """{path: Device1 properties} of one adapter, or of every adapter."""
        return {path: interfaces[DEVICE] for path, interfaces in (await self.objects()).items()
                if DEVICE in interfaces and (adapter is None or path.startswith(adapter + "/"))}

    async def get(self, path, interface, name):
        body = await self.call(path, PROPERTIES, "Get", "ss", [interface, name])
        return plain(body[0])

    async def set(self, path, interface, name, signature, value):
        await self.call(path, PROPERTIES, "Set", "ssv", [interface, name, Variant(signature, value)])

    async def remove_devices(self, adapter=None):
        """Forgets every device of one adapter, or of every adapter: pairings, caches,
        what scans found."""
        for path in await self.devices(adapter):
            adapter = path.rsplit("/", 1)[0]
            try:
                await self.call(adapter, ADAPTER, "RemoveDevice", "o", [path])
            except RuntimeError:
                pass  # gone with its adapter meanwhile
