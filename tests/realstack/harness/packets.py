"""The watch's packets: an opcode, two little-endian signed 16-bit values and an optional
16-bit millisecond stamp (as tests/support/packets.hpp builds them)."""

import struct
import time

SERVICE = "6b1e0001-9f4c-4c2a-9b8e-3d2a1c0f5e01"
PACKET = "6b1e0002-9f4c-4c2a-9b8e-3d2a1c0f5e01"
NOTIFY = "6b1e0003-9f4c-4c2a-9b8e-3d2a1c0f5e01"


def stamp():
    """The watch's millisecond clock modulo 65536."""
    return time.monotonic_ns() // 1_000_000 % 65536


def packet(opcode, value=0, second=0, with_stamp=True):
    data = struct.pack("<Bhh", opcode, value, second)
    return data + struct.pack("<H", stamp()) if with_stamp else data


def aim(left, up):
    """Angles in degrees, sent in hundredths."""
    return packet(0, round(left * 100), round(up * 100))


def click():
    return packet(1)


def right_click():
    return packet(2)


def grab(hold):
    return packet(7, 1 if hold else 0)
