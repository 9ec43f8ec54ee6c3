"""What btmon recorded: the advertising flags a central's controller received."""

import re
from pathlib import Path


def advertised_flags(btmon_log: Path, adapter: str, address: str):
    """The Flags values (ints) in the LE advertising reports that `adapter` ("hci1")
    received from `address` with a list of 128-bit service UUIDs, as the program's
    advertisement has (btmon names a vendor's UUID only "Vendor specific"); its
    controller's other advertising, such as what the watch's scan has it send (see
    central.py), carries none."""
    flags = set()
    report = None  # the report being read, while in one of `adapter`'s

    def done():
        if report and report["address"] == address and report["uuids"] and report["flags"] is not None:
            flags.add(report["flags"])

    for line in btmon_log.read_text(errors="replace").splitlines():
        if line.startswith((">", "<", "@", "=")):
            done()
            report = {"address": None, "uuids": False, "flags": None} \
                if "(0x3e)" in line and f"[{adapter}]" in line else None
            continue
        if report is None:
            continue
        seen = re.search(r"^\s+Address: ([0-9A-F:]{17})", line)
        if seen:
            report["address"] = seen.group(1)
        if re.search(r"^\s+128-bit Service UUIDs", line):
            report["uuids"] = True
        value = re.search(r"^\s+Flags: 0x([0-9a-f]{2})$", line)
        if value:
            report["flags"] = int(value.group(1), 16)
    done()
    return flags
