"""What btmon recorded: the advertising flags a central's controller received."""

import re
from pathlib import Path


def advertised_flags(btmon_log: Path, adapter: str, address: str):
    """The Flags values (ints) in the LE advertising reports that `adapter` ("hci1")
    received from `address`."""
    flags = set()
    report = None  # the address of the report being read, while in one of `adapter`'s
    for line in btmon_log.read_text(errors="replace").splitlines():
        if line.startswith((">", "<", "@", "=")):
            report = "" if "(0x3e)" in line and f"[{adapter}]" in line else None
            continue
        if report is None:
            continue
        seen = re.search(r"^\s+Address: ([0-9A-F:]{17})", line)
        if seen:
            report = seen.group(1)
        value = re.search(r"^\s+Flags: 0x([0-9a-f]{2})$", line)
        if value and report == address:
            flags.add(int(value.group(1), 16))
    return flags
