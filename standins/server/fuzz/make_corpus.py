#!/usr/bin/env python3
"""Writes the seed corpus of vkserver_wire_fuzz: message-protocol requests as the tests send them
(little-endian words: id, status, reserved, then the row's fields).

Run: standins/server/fuzz/make_corpus.py standins/server/fuzz/corpus
"""
import os
import struct
import sys


def words(*v):
    return struct.pack("<%di" % len(v), *v)


def text(s):
    b = s.encode() + b"\0"
    return words(len(b)) + b


SEEDS = {
    "init": words(1, 0, 0, 12, 0, 4, 0),
    "locate_head": words(6, 0, 0, 2) + struct.pack("<6f", 1, 2, 3, 0.5, 0, -1),
    "remove_file": words(36, 0, 0, 3) + text('a"b'),
    "hold_audio": words(3, 0, 0, 1),
    "write_file_chunk": words(33, 0, 0, 0, 0) + text("x") + words(4) + b"abcd",
    "three_requests": words(1, 0, 0, 12, 0, 4, 0) + words(3, 0, 0, 1) + words(36, 0, 0, 3)
    + text("wave.wav"),
    "unknown_id": words(58, 0, 0),
}

if __name__ == "__main__":
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "corpus")
    os.makedirs(out, exist_ok=True)
    for name, data in SEEDS.items():
        with open(os.path.join(out, name), "wb") as f:
            f.write(data)
