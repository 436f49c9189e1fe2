#!/usr/bin/env python3
"""Drives a server of the probe interface with impacket's DCE/RPC client: impacket_probe_client.py PORT"""
import struct
import sys

from impacket.dcerpc.v5 import transport
from impacket.dcerpc.v5.ndr import NULL
from impacket.dcerpc.v5.rpcrt import DCERPC_RawCall, DCERPCException

sys.path.insert(0, __file__.rsplit("/", 1)[0])
import probe_ndr as p  # noqa: E402


def check(what, got, want):
    if got != want:
        print("FAIL %s: %r != %r" % (what, got, want))
        sys.exit(1)
    print("ok %s" % what)


port = int(sys.argv[1])
rpc = transport.DCERPCTransportFactory("ncacn_ip_tcp:127.0.0.1[%d]" % port)
dce = rpc.get_dce_rpc()
dce.connect()
dce.bind(p.PROBE)

r = p.Sum()
r["a"], r["b"], r["c"] = 40, 1.25, 0.75
check("sum", dce.request(r, checkError=False)["result"], 42)

data = bytes((i * 13) % 256 for i in range(20000))  # several fragments each way
r = p.Echo()
r["len"] = len(data)
r["data"] = list(data)
a = dce.request(r, checkError=False)
check("echo bytes", b"".join(a["back"]), data[::-1])
check("echo result", a["result"], len(data))

r = p.Greet()
r["name"] = "impacket\x00"
r["cap"] = 64
a = dce.request(r, checkError=False)
check("greet", b"".join(a["text"]), b"hello, impacket\x00")
check("greet length", a["result"], 15)

r = p.Peek()
r["value"] = 1234
check("peek value", dce.request(r, checkError=False)["result"], 1234)
r = p.Peek()
r["value"] = NULL
check("peek null", dce.request(r, checkError=False)["result"], -1)

# impacket's NDR pads a top-level array of 8-byte elements after its conformance as if that
# were not there, so this stub is laid out by hand: n, conformance, doubles at offset 8
stub = struct.pack("<iI3d", 3, 3, 0.5, 1.5, 2.0)
dce.send(DCERPC_RawCall(4, stub))
check("total", struct.unpack("<di", dce.recv()), (4.0, 3))

# a procedure the interface does not have comes back as a fault
r = p.Sum()
r.opnum = 17
try:
    dce.request(r)
    check("fault", "answered", "fault")
except DCERPCException as e:
    check("fault", "nca_s_op_rng_error" in str(e), True)

dce.disconnect()
print("all ok")
