"""secure=1 where no desktop agent answers: the program's own agent puts the watch's
pairing to the user in its tray menu, and the answer is given there as the user would.
Pair leads to pairing and the stream; Don't Pair and no answer refuse it, and the user
is told in the menu and on standard error; an agent registered before the program's
(a desktop's) answers instead, and the program's is never asked."""

import asyncio
import subprocess

from harness import packets
from harness.agent import register_agent
from harness.case import case
from harness.waiting import wait_until_async
from cases.pointer import aim_at
from cases.secure import PAIRING, accepted

AGENT_PATH = "/org/velmora/agent"
ASKED = 30.0  # s for the question to reach the menu after the subscription
ANSWER_TIME = 25.0  # s the program waits for an answer
QUESTION = "Pair with "


_owners_seen = set()  # the bus names of programs whose agent was found default


def default_agent_is_the_programs(ctx):
    """Whether bluetoothd last made this program's agent its default (its debug log reads
    "Default agent set to OWNER PATH"); an earlier program's, gone since, does not count."""
    lines = [line for line in ctx.stack.bluetoothd.lines() if "Default agent" in line]
    if not lines or not lines[-1].endswith(" " + AGENT_PATH):
        return False
    owner = lines[-1].split()[-2]
    if owner in _owners_seen:
        return False
    _owners_seen.add(owner)
    return True


def recorded(ctx, prefix):
    """The lines of the program's own record of its link events that start so."""
    if not ctx.program.recording.exists():
        return []
    return [line for line in ctx.program.recording.read_text().splitlines() if line.startswith(prefix)]


async def watch_subscribes(ctx):
    """A watch on the second controller connects and subscribes, which starts its
    pairing; the subscription's call runs on while the pairing waits."""
    await ctx.until_advertised()
    watch = ctx.watch()
    ctx.expect(await watch.find(ctx.adapter_name(0)), "the scan did not find the program")
    await watch.connect()
    subscription = asyncio.ensure_future(watch.subscribe())
    subscription.add_done_callback(lambda done: done.cancelled() or done.exception())
    return watch


async def asked(ctx):
    """With the program's agent the only one, a watch subscribes until the menu asks;
    the question's row."""
    ctx.expect(await wait_until_async(lambda: default_agent_is_the_programs(ctx), 20),
               "bluetoothd did not make the program's agent its default")
    # bluetoothd gives every controller its default agent's capability; the watch's own
    # stack has nothing to compare a number on, so it pairs Just Works, as the watch app does.
    watch_index = ctx.adapter_name(1).removeprefix("hci")
    subprocess.run(["btmgmt", "--index", watch_index, "io-cap", "3"], check=True, capture_output=True, timeout=10)
    watch = await watch_subscribes(ctx)
    question = []

    async def shown():
        question[:] = [label for label in await ctx.tray.labels() if label.startswith(QUESTION)]
        return bool(question)

    ctx.expect(await wait_until_async(shown, ASKED), "the menu did not ask to pair")
    ctx.log(f"the menu asks: {question[0]}")
    ctx.expect(recorded(ctx, "pairing ask"), "the program's record holds no pairing request")
    return watch


@case("pair-in-menu", arguments=["secure=1"])
async def pair_in_the_menu_pairs_and_the_stream_moves_the_pointer(ctx):
    watch = await asked(ctx)
    await ctx.tray.click("Pair")
    ctx.expect(await wait_until_async(lambda: watch.device("Paired"), PAIRING), "the watch did not pair")
    ctx.expect(await wait_until_async(lambda: accepted(watch, packets.aim(-8, 7)), PAIRING),
               "write requests refused after pairing")
    await aim_at(ctx, watch, -10, 5)
    ctx.expect(await ctx.program.wait_for_line("watch connected", 5), "no 'watch connected'")
    ctx.expect(recorded(ctx, "choose Pair"), "the program did not record the answer")
    ctx.expect(not any(QUESTION in label for label in await ctx.tray.labels()), "the question stayed")


async def refused(ctx, watch, told, line):
    """No pairing, and the user told in the menu and in one line on standard error."""
    ctx.expect(await ctx.program.wait_for_line(line, 10, stderr=True), f"no '{line}' on standard error")
    labels = await ctx.tray.labels()
    ctx.log(f"the menu says: {[label for label in labels if 'paired' in label]}")
    ctx.expect(any(label.startswith("Not paired with ") and told in label for label in labels),
               f"the menu does not say '{told}': {labels}")
    ctx.expect(not any(label.startswith(QUESTION) for label in labels), "the question stayed")
    ctx.expect(not await watch.device("Paired"), "the watch paired all the same")
    ctx.expect(not await accepted(watch, packets.aim(-8, 7)), "a write request was accepted unpaired")
    ctx.expect(ctx.program.count("velmora: refused pairing with", stderr=True) == 1,
               "not one line on standard error")


@case("dont-pair-in-menu", arguments=["secure=1"])
async def dont_pair_in_the_menu_refuses_and_says_so(ctx):
    watch = await asked(ctx)
    await ctx.tray.click("Don't Pair")
    await refused(ctx, watch, "you chose Don't Pair", "Don't Pair was chosen")
    ctx.expect(recorded(ctx, "choose Don't Pair"), "the program did not record the answer")


@case("pairing-unanswered", arguments=["secure=1"])
async def a_question_left_unanswered_is_refused_after_its_time(ctx):
    watch = await asked(ctx)
    ctx.expect(not await ctx.program.wait_for_line("refused pairing", ANSWER_TIME - 5, stderr=True),
               "refused before its time")
    await refused(ctx, watch, "nobody answered", "nobody answered in time")


@case("desktop-agent-first", arguments=None)
async def an_agent_registered_first_answers_and_the_programs_is_never_asked(ctx):
    agent = await register_agent()
    try:
        ctx.start_program(["secure=1"])
        await ctx.until_advertised()
        watch = await watch_subscribes(ctx)
        ctx.expect(await wait_until_async(lambda: watch.device("Paired"), PAIRING), "the watch did not pair")
        ctx.expect(any(device.startswith(ctx.adapters[0] + "/") for _, device in agent.requests),
                   f"the desktop's agent was not asked: {agent.requests}")
        ctx.expect(await wait_until_async(lambda: accepted(watch, packets.aim(-8, 7)), PAIRING),
                   "write requests refused after pairing")
    finally:
        agent.bluez.disconnect()
    # The program's agent was there all along, behind the desktop's: bluetoothd turns to
    # it once the desktop's goes.
    ctx.expect(await wait_until_async(lambda: default_agent_is_the_programs(ctx), 10),
               "the program's agent was not registered behind the desktop's")
    ctx.expect(not recorded(ctx, "pairing"), f"the program's agent was asked: {recorded(ctx, 'pairing')}")
    ctx.expect(not any(label.startswith(QUESTION) for label in await ctx.tray.labels()), "the menu asked")
