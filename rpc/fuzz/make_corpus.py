#!/usr/bin/env python3
"""Writes the seed corpus of rpc_fuzz (PDUs built here independently of the C++ encoders).

Each seed is one selector byte (0: client stream into a server, 1: server stream into a client)
followed by the byte stream.  Run: rpc/fuzz/make_corpus.py rpc/fuzz/corpus
"""
import os
import struct
import sys
import uuid

PROBE = ("3f1c2a7e-8b4d-4c61-9a0e-5d2b7c9e4f10", 1, 0)
NDR = ("8a885d04-1ceb-11c9-9fe8-08002b104860", 2, 0)
NDR64 = ("71710533-beba-4937-8319-b5dbef9ccc36", 1, 0)
OTHER = ("572facd8-f245-4a09-bad6-9ebd8e3fb57f", 1, 1)


def syntax(s):
    return uuid.UUID(s[0]).bytes_le + struct.pack("<HH", s[1], s[2])


def pdu(ptype, body, call_id, flags=3, auth=b""):
    length = 16 + len(body) + len(auth)
    return struct.pack("<BBBB4sHHI", 5, 0, ptype, flags, b"\x10\0\0\0", length,
                       max(0, len(auth) - 8), call_id) + body + auth


def bind(call_id=1, abstract=PROBE, transfers=(NDR,), ptype=11, ctx=0, frag=5840):
    body = struct.pack("<HHI", frag, frag, 0) + struct.pack("<BBH", 1, 0, 0)
    body += struct.pack("<HBB", ctx, len(transfers), 0) + syntax(abstract)
    for t in transfers:
        body += syntax(t)
    return pdu(ptype, body, call_id)


def request(call_id, opnum, stub, flags=3, ctx=0):
    return pdu(0, struct.pack("<IHH", len(stub), ctx, opnum) + stub, call_id, flags)


def fragments(call_id, opnum, stub, size):
    parts = [stub[i:i + size] for i in range(0, len(stub), size)] or [b""]
    out = b""
    for i, p in enumerate(parts):
        flags = (1 if i == 0 else 0) | (2 if i == len(parts) - 1 else 0)
        out += request(call_id, opnum, p, flags)
    return out


def ndr_string(s):
    b = s.encode() + b"\0"
    pad = b"\0" * ((4 - len(b) % 4) % 4)
    return struct.pack("<III", len(b), 0, len(b)) + b + pad


def bind_ack(call_id=1, result=0, reason=0, frag=5840):
    body = struct.pack("<HHI", frag, frag, 0x1234) + struct.pack("<H", 5) + b"5441\0"
    body += b"\0" * ((4 - (16 + len(body)) % 4) % 4)
    body += struct.pack("<BBH", 1, 0, 0) + struct.pack("<HH", result, reason) + syntax(NDR)
    return pdu(12, body, call_id)


def response(call_id, stub, flags=3):
    return pdu(2, struct.pack("<IHBB", len(stub), 0, 0, 0) + stub, call_id, flags)


def fault(call_id, status):
    return pdu(3, struct.pack("<IHBBII", 0, 0, 0, 0, status, 0), call_id)


echo = bytes(range(256)) * 12
server = {
    "sum": bind() + request(2, 0, struct.pack("<iIdf", 7, 0, 2.5, 0.5)),
    "echo_fragmented": bind() + fragments(2, 1, struct.pack("<iI", len(echo), len(echo)) + echo,
                                           1424),
    "greet": bind() + request(2, 2, ndr_string("world") + struct.pack("<i", 64)),
    "peek": bind() + request(2, 3, struct.pack("<I", 0)) +
            request(3, 3, struct.pack("<Ii", 0x20000, 42)),
    "alter_total": bind() + bind(2, ptype=14, ctx=1) +
                   pdu(0, struct.pack("<IHH", 0, 1, 4) +
                       struct.pack("<iII", 2, 2, 0) + struct.pack("<dd", 1.5, 2.5), 3),
    "unknown_interface": bind(abstract=OTHER) + request(2, 0, b"\0" * 16),
    "ndr64_only": bind(transfers=(NDR64,)) + request(2, 0, b"\0" * 16),
    "request_before_bind": request(1, 0, struct.pack("<iIdf", 1, 0, 1.0, 1.0)),
    "middle_fragment_first": bind() + request(2, 1, b"\0" * 64, flags=0) +
                             request(2, 1, b"\0" * 8, flags=2),
    "opnum_out_of_range": bind() + request(2, 9, b""),
    "unknown_context": bind() + request(2, 0, b"\0" * 16, ctx=5),
    "truncated": (bind() + request(2, 0, b"\0" * 16))[:-7],
    "bad_string": bind() + request(2, 2, struct.pack("<III", 4, 0, 9) + b"abcd" +
                                   struct.pack("<i", 8)),
    "huge_count": bind() + request(2, 1, struct.pack("<iI", 0x7fffffff, 0x7fffffff)),
    "bind_with_auth": pdu(11, bind()[16:], 1, auth=b"\x0a\x02\0\0\0\0\0\0" + b"\0" * 16) + bind(),
}
client = {
    "ack_response": bind_ack() + response(2, struct.pack("<i", 10)),
    "ack_two_fragments": bind_ack() + response(2, b"\1" * 16, 1) + response(2, b"\2" * 8, 2),
    "ack_fault": bind_ack() + fault(2, 0x1c010002),
    "nak": pdu(13, struct.pack("<HB", 4, 0) + b"\0", 1),
    "ack_rejected": bind_ack(result=2, reason=1),
    "ack_wrong_call": bind_ack() + response(7, b"\0" * 8),
}

def longs(*v):
    return struct.pack("<%di" % len(v), *v)


def conformant(data, align=1):
    pad = b"\0" * ((-len(data)) % 4)
    return struct.pack("<I", len(data) // align) + data + pad


# opnum byte, then the stub of that procedure of the rendering server's interface
procedures = {
    "init": bytes([0]) + longs(12, 0, 4, 0),
    "locate_head": bytes([1]) + longs(0) + struct.pack("<6f", 1, 2, 3, 0, 0, 0),
    "define_head_value": bytes([6]) + longs(0, 3, 2, 8) + conformant(struct.pack("<2f", 1, 2)),
    "fetch_message": bytes([18]) + longs(1000, 64),
    "open_wave": bytes([22]) + ndr_string("drums.wav") + longs(1),
    "ctrl_wave_value": bytes([24]) + longs(0, 7, 1, 4) + conformant(longs(3)),
    "write_file": bytes([28]) + ndr_string("a.wav") + longs(2, 0, 5) + conformant(b"hello"),
    "query_file": bytes([29]) + ndr_string("list.txt") + longs(2, 0, 100),
    "server_description": bytes([33]) + longs(3),
    "set_clock": bytes([38]) + longs(1, 0) + struct.pack("<d", 2.5),
    "open_wave_ex": bytes([46]) + ndr_string("a.wav") + longs(0) + bytes(52),
    "execute": bytes([47]) + longs(2, 1, 3, 0, 0, 0, 0, 1, 9, 1, 3) + b"ab\0\0" +
               longs(1, 1, 0) + struct.pack("<d", 0.5) + longs(1, 1, 7, 16, 4, 4),
    "query_head_value": bytes([48]) + longs(0, 0, 2, 8),
    "locate_head_ex": bytes([53]) + longs(0, 168) + conformant(longs(168) + bytes(164)),
}

out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "corpus")
os.makedirs(out, exist_ok=True)
for prefix, kind, seeds in ((b"\0", "server_", server), (b"\1", "client_", client),
                            (b"\3", "procedure_", procedures)):
    for name, data in seeds.items():
        with open(os.path.join(out, kind + name), "wb") as f:
            f.write(prefix + data)
