"""Bounded polls: the suite waits only for something it can observe, never for a time."""

import asyncio
import time

POLL = 0.05  # s between looks


def wait_until(condition, timeout):
    """Polls `condition` until it holds or `timeout` seconds pass; whether it held."""
    deadline = time.monotonic() + timeout
    while True:
        if condition():
            return True
        if time.monotonic() >= deadline:
            return False
        time.sleep(POLL)


async def wait_until_async(condition, timeout):
    """As wait_until, for a condition that is a coroutine function or a plain one."""
    deadline = time.monotonic() + timeout
    while True:
        held = condition()
        if asyncio.iscoroutine(held):
            held = await held
        if held:
            return True
        if time.monotonic() >= deadline:
            return False
        await asyncio.sleep(POLL)
