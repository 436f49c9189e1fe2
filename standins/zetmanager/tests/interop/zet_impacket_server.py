#!/usr/bin/env python3
"""A tracking service of three procedures on impacket's DCERPCServer. Prints its port, then serves.

It holds two mappings, (0, 0, 0) and (0, 1, 2); the Euler angles of a mapping are its numbers
plus 0.5."""
import signal
import struct
import sys

from impacket.dcerpc.v5.rpcrt import DCERPCServer

MAPPINGS = [(0, 0, 0), (0, 1, 2)]


def get_mapping_size(data):
    return struct.pack("<ii", len(MAPPINGS), 1)


def get_mapping_list(data):
    (n,) = struct.unpack_from("<i", data)
    ok = n == len(MAPPINGS)
    rows = MAPPINGS if ok else [(0, 0, 0)] * n
    out = struct.pack("<I", n)
    for m in rows:
        out += struct.pack("<iii", *m)
    return out + struct.pack("<i", 1 if ok else 0)


def get_filter_attribute_float_array(data):
    m = struct.unpack_from("<iii", data)
    flt, attr, count = struct.unpack_from("<iii", data, 12)
    ok = m in MAPPINGS and flt == -1 and attr == 2 and count == 3
    vals = [v + 0.5 for v in m] if ok else [0.0] * count
    return struct.pack("<I%df" % count, count, *vals) + struct.pack("<i", 1 if ok else 0)


signal.signal(signal.SIGTERM, lambda *a: sys.exit(0))
server = DCERPCServer()
port = server.getListenPort()
server.addCallbacks(("fa527ef1-b1ac-48eb-b7e3-d2893784fa6f", "1.1"), str(port),
                    {22: get_mapping_size, 23: get_mapping_list,
                     38: get_filter_attribute_float_array})
server._sock.listen(10)  # run() listens too late for a port printed before it
print("port", port, flush=True)
server.run()
