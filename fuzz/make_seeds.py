#!/usr/bin/env python3
"""Writes the pass fuzzer's seed corpus (fuzz/seeds).

Each seed is: flags, RA (length byte + bytes), user directory (length byte +
bytes), CONFIG.RA body (2-byte little-endian length + bytes), fault
operation, fault count, fault kind, then the user base.
"""
import os
import random
import struct

OUT = os.path.join(os.path.dirname(__file__), "seeds")


def record(rng, name, voice, data, security, tail_random=True):
    r = bytearray(rng.getrandbits(8) for _ in range(1016))
    r[0] = len(name)
    r[1:1 + len(name)] = name
    for at, number in ((387, data), (403, voice)):
        if not tail_random:
            r[at + 1:at + 16] = bytes(15)
        r[at] = len(number)
        r[at + 1:at + 1 + len(number)] = number
    r[450:452] = struct.pack("<H", security)
    return bytes(r)


def seed(flags, ra, directory, body, fault=(0, 0, 0), users=b""):
    return (bytes([flags, len(ra)]) + ra + bytes([len(directory)]) + directory +
            struct.pack("<H", len(body)) + body + bytes(fault) + users)


def main():
    rng = random.Random(437)
    os.makedirs(OUT, exist_ok=True)
    base = b"".join([
        record(rng, b"Sysop", b"5551234567", b"555-1234", 65535),
        record(rng, b"Ada", b"1-5551234", b"5551234", 100),
        record(rng, b"Grace", b"12", b"(555)123-4567", 5, False),
        record(rng, b"Long", b"55512345678901", b"555-123456", 7),
    ])
    seeds = {
        "board": seed(0x03, b"C:\\RA", b"C:\\BBS\\", b"", users=base),
        "board_tail": seed(0x03, b"C:\\RA", b"C:\\BBS\\", b"", users=base + b"x" * 300),
        "no_terminal": seed(0x07, b"\\RA", b"\\BBS\\", b"", users=base),
        "ascii": seed(0x0B, b"RA", b"BBS\\", b"", users=base),
        "no_ra": seed(0x01, b"", b"\\", b"", users=base),
        "short_config": seed(0x02, b"RA", b"", b"\x05short"),
        "read_only": seed(0x13, b"RA", b"U\\", b"", users=base),
        "write_fails": seed(0x03, b"RA", b"U\\", b"", (2, 0, 0), base),
        "short_write": seed(0x03, b"RA", b"U\\", b"", (2, 1, 6), base),
        "read_fails": seed(0x03, b"RA", b"U\\", b"", (1, 2, 0), base),
        "size_fails": seed(0x03, b"RA", b"U\\", b"", (5, 1, 2), base),
        "close_fails": seed(0x03, b"RA", b"U\\", b"", (6, 0, 0), base),
        "sync_fails": seed(0x03, b"RA", b"U\\", b"", (7, 1, 0), base),
        "break": seed(0x23, b"RA", b"U\\", b"", (0, 30, 0), base),
        "missing_users": seed(0x43, b"RA", b"NOWHERE\\", b""),
    }
    for name, data in seeds.items():
        with open(os.path.join(OUT, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
