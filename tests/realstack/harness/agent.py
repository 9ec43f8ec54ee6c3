"""A pairing agent on bluetoothd: it stands in for the watch's prompt and the desktop's
(GNOME's, KDE's, blueman's) and accepts every Just Works pairing, noting each request.
One bluetoothd plays both ends here, so its one default agent answers for both."""

from dbus_fast.service import ServiceInterface, method

from harness.bluez_bus import BluezBus

PATH = "/org/velmora/realstack/agent"


class Agent(ServiceInterface):
    def __init__(self):
        super().__init__("org.bluez.Agent1")
        self.requests = []  # (method, device path)
        self.bluez = None

    @method()
    def Release(self):
        pass

    @method()
    def RequestConfirmation(self, device: "o", passkey: "u"):  # noqa: F821
        self.requests.append(("RequestConfirmation", device))

    @method()
    def RequestAuthorization(self, device: "o"):  # noqa: F821
        self.requests.append(("RequestAuthorization", device))

    @method()
    def AuthorizeService(self, device: "o", uuid: "s"):  # noqa: F821
        self.requests.append(("AuthorizeService", device))

    @method()
    def Cancel(self):
        self.requests.append(("Cancel", ""))


async def register_agent():
    """The agent, exported on a connection of its own and made bluetoothd's default; it
    goes with that connection (agent.bluez.disconnect())."""
    agent = Agent()
    agent.bluez = await BluezBus().connect()
    agent.bluez.bus.export(PATH, agent)
    await agent.bluez.call("/org/bluez", "org.bluez.AgentManager1", "RegisterAgent", "os", [PATH, "NoInputNoOutput"])
    await agent.bluez.call("/org/bluez", "org.bluez.AgentManager1", "RequestDefaultAgent", "o", [PATH])
    return agent
