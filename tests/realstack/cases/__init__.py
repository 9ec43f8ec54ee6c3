"""The cases, in the order the suite runs them: each module registers its own with
@case. To add a case, write an async function of a Context in a module here, decorate
it with @case("name"), and list the module below.

No case has a second central connected while the watch streams: btvirt 5.66 gives every
connection of a controller the handle 42, so with two links on the program's controller
its ATT responses for the second reach the first ("Received unexpected ATT response",
and bluetoothd drops that link), and the second's writes arrive as the first's. The
stand-in's SecondCentralIsIgnoredWhileTheFirstStreams checks what the program does."""

from cases import (advertisement, gatt, pointer, departures, secure, adapter_choice,  # noqa: F401
                   disruptions, latency)
