"""A case of the suite: an async function of a Context, registered with @case in a module
of cases/. The suite gives every case a fresh program on a reset stack, in the order the
modules list them."""

import time
from collections import Counter
from dataclasses import dataclass, field
from pathlib import Path

from harness.central import Watch
from harness.display import Observer
from harness.program import ADVERTISING, Program
from harness.stack import Stack
from harness.waiting import wait_until_async

ADVERTISED = 60.0  # s for the program to say it advertises and bluetoothd to hold it


class CheckFailed(Exception):
    pass


@dataclass
class Case:
    name: str
    run: object
    arguments: tuple | None = ()  # None: the case starts the program itself
    limit: float = 240.0  # s for the whole case
    on_request: bool = False  # run only when named


CASES: list[Case] = []


def case(name, arguments=(), limit=240.0, on_request=False):
    def register(function):
        CASES.append(Case(name, function, None if arguments is None else tuple(arguments), limit, on_request))
        return function
    return register


@dataclass
class Context:
    """What a case works with. By default the program's adapter is the first, the
    watch's the second (by index, as btvirt made them); the third serves adapter=."""
    name: str
    job: Path
    binary: Path
    stack: Stack
    environment: dict
    observer: Observer
    adapters: list
    figures: dict
    tally: Counter  # the watches' scans and connections, over the whole run
    tray: object = None  # harness.tray.Tray: the program's tray menu as a panel reads it
    program: Program | None = None
    watches: list = field(default_factory=list)
    started: float = field(default_factory=time.monotonic)

    def log(self, text):
        print(f"  [{time.monotonic() - self.started:6.1f} s] {text}", flush=True)

    def expect(self, condition, what):
        if not condition:
            raise CheckFailed(what)
        return condition

    def figure(self, name, value):
        self.figures[name] = value
        self.log(f"figure {name}: {value}")

    def start_program(self, arguments=(), settings=None):
        """Starts the program afresh (ending the one before), with these arguments and
        this settings file's text."""
        if self.program:
            self.program.stop()
        if self.tray:
            self.tray.forget()
        runs = sum(1 for _ in self.job.glob(f"{self.name}*.velmora.out"))
        label = self.name if runs == 0 else f"{self.name}-{runs + 1}"
        self.program = Program(self.binary, self.job, label, self.environment, arguments, settings)
        return self.program

    def watch(self, index=1):
        """A central on the adapter of that index."""
        watch = Watch(self.adapter_name(index), self.log)
        self.watches.append(watch)
        return watch

    async def advertising_instances(self, adapter):
        return (await self.stack.bluez.adapters()).get(adapter, {}).get("ActiveInstances")

    def adapter_name(self, index):
        return self.adapters[index].rsplit("/", 1)[1]

    async def until_advertised(self, adapter=None, count=1):
        """Waits until the program has said it advertises `count` times and bluetoothd
        has its advertisement on `adapter` (the first by default)."""
        adapter = adapter or self.adapters[0]
        self.expect(await self.program.wait_for_count(ADVERTISING, count, ADVERTISED),
                    f"the program did not say '{ADVERTISING}' {count} time(s)")
        self.expect(await wait_until_async(
            lambda: self._advertising_on(adapter), ADVERTISED),
            f"bluetoothd holds no advertisement on {adapter}")
        self.log(f"advertising on {adapter.rsplit('/', 1)[1]}")

    async def _advertising_on(self, adapter):
        return await self.advertising_instances(adapter) == 1

    async def close(self):
        for watch in self.watches:
            self.tally.update(scans=watch.scans, resent=watch.resent, connections=watch.connections,
                              connect_attempts=watch.connect_attempts)
            try:
                await watch.drop()
            except Exception as error:  # the case's own failure is what counts
                self.log(f"disconnecting {watch.adapter}: {error!r}")
            watch.close()
        if self.program:
            self.program.stop()
        self.observer.close()
