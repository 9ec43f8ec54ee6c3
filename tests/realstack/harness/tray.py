"""The desktop panel's side of the tray on the session bus: a StatusNotifierWatcher that
the program's tray item registers with, and its menu, opened and clicked over DBusMenu as
a panel does when the user picks a row."""

from dbus_fast import BusType, Message, MessageType, Variant
from dbus_fast.aio import MessageBus
from dbus_fast.service import PropertyAccess, ServiceInterface, dbus_property, method, signal

WATCHER = "org.kde.StatusNotifierWatcher"
WATCHER_PATH = "/StatusNotifierWatcher"
ITEM = "org.kde.StatusNotifierItem"
MENU = "com.canonical.dbusmenu"


class _Watcher(ServiceInterface):
    """What Qt asks of a watcher. Registrations are taken by Tray's message handler,
    which sees the caller; this method only describes them."""

    def __init__(self):
        super().__init__(WATCHER)
        self.items = []

    @method()
    def RegisterStatusNotifierItem(self, service: "s"):  # noqa: F821
        pass

    @dbus_property(access=PropertyAccess.READ)
    def IsStatusNotifierHostRegistered(self) -> "b":  # noqa: F821
        return True

    @dbus_property(access=PropertyAccess.READ)
    def ProtocolVersion(self) -> "i":  # noqa: F821
        return 0

    @dbus_property(access=PropertyAccess.READ)
    def RegisteredStatusNotifierItems(self) -> "as":  # noqa: F821
        return [service + path for service, path in self.items]

    @signal()
    def StatusNotifierItemRegistered(self, item) -> "s":  # noqa: F821
        return item


class Tray:
    """The watcher, for as long as the suite runs; items() are the (service, path) of the
    items registered since the last forget()."""

    def __init__(self):
        self.bus = None
        self.watcher = _Watcher()

    async def start(self, address):
        self.bus = await MessageBus(bus_address=address, bus_type=BusType.SESSION).connect()
        self.bus.add_message_handler(self._register)
        self.bus.export(WATCHER_PATH, self.watcher)
        await self.bus.request_name(WATCHER)
        return self

    def _register(self, message):
        if (message.message_type != MessageType.METHOD_CALL or message.interface != WATCHER
                or message.member != "RegisterStatusNotifierItem"):
            return None
        argument = message.body[0]
        # Items name either their service or, on the caller's connection, their path.
        item = (message.sender, argument) if argument.startswith("/") else (argument, "/StatusNotifierItem")
        self.watcher.items.append(item)
        self.watcher.StatusNotifierItemRegistered("".join(item))
        return Message.new_method_return(message)

    def forget(self):
        self.watcher.items.clear()

    def stop(self):
        if self.bus:
            self.bus.disconnect()
            self.bus = None

    async def _call(self, destination, path, interface, member, signature="", body=()):
        reply = await self.bus.call(Message(destination=destination, path=path, interface=interface,
                                            member=member, signature=signature, body=list(body)))
        if reply.message_type == MessageType.ERROR:
            raise RuntimeError(f"{interface}.{member}: {reply.error_name}: {reply.body}")
        return reply.body

    async def _menu(self):
        if not self.watcher.items:
            raise RuntimeError("no tray item is registered")
        service, path = self.watcher.items[-1]
        menu = await self._call(service, path, "org.freedesktop.DBus.Properties", "Get", "ss", [ITEM, "Menu"])
        return service, menu[0].value

    async def rows(self):
        """The menu's top rows as a panel shows them when the user opens it:
        [(id, label, enabled)], separators left out."""
        service, path = await self._menu()
        await self._call(service, path, MENU, "AboutToShow", "i", [0])
        _, layout = await self._call(service, path, MENU, "GetLayout", "iias", [0, 1, []])
        rows = []
        for child in layout[2]:
            identifier, properties, _ = child.value
            if properties.get("type", Variant("s", "")).value == "separator":
                continue
            rows.append((identifier, properties.get("label", Variant("s", "")).value,
                         properties.get("enabled", Variant("b", True)).value))
        return rows

    async def labels(self):
        return [label for _, label, _ in await self.rows()]

    async def click(self, label):
        """Opens the menu and picks the enabled row with this label, as the user would."""
        service, path = await self._menu()
        for identifier, shown, enabled in await self.rows():
            if shown == label and enabled:
                await self._call(service, path, MENU, "Event", "isvu",
                                 [identifier, "clicked", Variant("i", 0), 0])
                return
        raise RuntimeError(f"no enabled row '{label}' in {await self.labels()}")
