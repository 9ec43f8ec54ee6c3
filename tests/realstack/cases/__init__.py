"""The cases, in the order the suite runs them: each module registers its own with
@case. To add a case, write an async function of a Context in a module here, decorate
it with @case("name") (arguments=[...] for the program's command line, arguments=None
to start the program yourself with ctx.start_program(arguments, settings), limit= for
the seconds it may take), and list the module below. tests/realstack/run build NAME runs
it alone.

What a case has (harness/case.py): a fresh program, already started unless it asked
otherwise, on a stack reset to three powered controllers with no devices known; the
program's adapter is ctx.adapters[0] unless adapter= moves it. ctx.watch(index) is a
central on another controller: find(program's adapter name), connect(), subscribe(),
write()/aim(), stream_until() and streaming() (pointer.aim_at streams until the X
pointer reaches the projected point), disconnect() as a watch leaves. ctx.observer sees
the X pointer and every button event; ctx.program its output and the writes it received.
harness.agent registers a pairing agent, harness.stand_in starts the stand-in bluetoothd;
ctx.tray is the desktop panel's side of the program's tray menu (rows, click).

What the emulated stack asks of a case:
- One bluetoothd serves every controller, so the program's side and the watch's share
  one default agent, and its Device1 objects on the watch's adapter are the watch's view.
- btvirt hands a scanner an advertisement only when the scan or the advertising is
  switched on; find() has the program's controller advertise again when needed, so it
  must be told which adapter the program uses.
- A watch streams all along; the program lets a held grab go when the stream stops, so a
  drag streams through (Watch.streaming).
- Device1.Disconnect takes 2 s (bluetoothd lets profiles go first); links left at the end
  of a case are dropped at once beneath bluetoothd.
- A program that picks the first adapter, as Chromium does, finds the program's adapter
  unless the program is given another with adapter=.

No case has a second central connected while the watch streams: btvirt 5.66 gives every
connection of a controller the handle 42, so with two links on the program's controller
its ATT responses for the second reach the first ("Received unexpected ATT response",
and bluetoothd drops that link), and the second's writes arrive as the first's. The
stand-in's SecondCentralIsIgnoredWhileTheFirstStreams checks what the program does."""

from cases import (advertisement, gatt, pointer, departures, secure, pairing, adapter_choice,  # noqa: F401
                   disruptions, latency, phone)
