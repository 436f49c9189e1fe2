#!/usr/bin/env python3
"""Calls procedures of a tracking service with impacket's DCE/RPC client: zet_impacket_client.py PORT

The service must run one simulator core on shared-memory slot 1 with stations 0 to 2."""
import struct
import sys

from impacket.dcerpc.v5 import transport
from impacket.dcerpc.v5.rpcrt import DCERPC_RawCall
from impacket.uuid import uuidtup_to_bin

ZET = uuidtup_to_bin(("fa527ef1-b1ac-48eb-b7e3-d2893784fa6f", "1.1"))


def check(what, got, want):
    if got != want:
        print("FAIL %s: %r != %r" % (what, got, want))
        sys.exit(1)
    print("ok %s" % what)


def call(dce, opnum, stub):
    dce.send(DCERPC_RawCall(opnum, stub))
    return dce.recv()


port = int(sys.argv[1])
rpc = transport.DCERPCTransportFactory("ncacn_ip_tcp:127.0.0.1[%d]" % port)
dce = rpc.get_dce_rpc()
dce.connect()
dce.bind(ZET)

check("GetMappingSize", struct.unpack("<ii", call(dce, 22, b"")), (3, 1))
a = call(dce, 23, struct.pack("<i", 3))
check("GetMappingList", struct.unpack("<I9ii", a), (3, 0, 0, 0, 0, 0, 1, 0, 0, 2, 1))
m = struct.pack("<iii", 0, 0, 1)
check("AddFilter", struct.unpack("<i", call(dce, 24, m + struct.pack("<i", 3))), (0,))
check("GetFilterType", struct.unpack("<ii", call(dce, 28, m + struct.pack("<i", 0))), (3, 1))
stub = m + struct.pack("<iiiI3f", 0, 1, 3, 3, 10.0, 20.0, 30.0)
check("SetFilterAttributeFloatArray", struct.unpack("<i", call(dce, 34, stub)), (1,))
a = call(dce, 38, m + struct.pack("<iii", 0, 1, 3))
check("GetFilterAttributeFloatArray", struct.unpack("<I3fi", a), (3, 10.0, 20.0, 30.0, 1))
# a mapping the service does not have answers false
a = call(dce, 27, struct.pack("<iii", 5, 0, 0))
check("GetNumFilters of no mapping", struct.unpack("<ii", a)[1], 0)
print("all ok")
