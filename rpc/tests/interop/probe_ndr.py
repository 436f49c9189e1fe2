"""The probe interface (rpc/tests/ProbeInterface.h) in impacket's NDR types."""
from impacket.dcerpc.v5.dtypes import DOUBLE, FLOAT, LONG, PLONG, STR
from impacket.dcerpc.v5.ndr import NDRCALL, NDRUniConformantArray, NDRUniConformantVaryingArray
from impacket.uuid import uuidtup_to_bin

PROBE = uuidtup_to_bin(("3f1c2a7e-8b4d-4c61-9a0e-5d2b7c9e4f10", "1.0"))


class BYTES(NDRUniConformantArray):
    item = "c"


class DOUBLES(NDRUniConformantArray):
    item = DOUBLE


class TEXT(NDRUniConformantVaryingArray):
    item = "c"


class Sum(NDRCALL):
    opnum = 0
    structure = (("a", LONG), ("b", DOUBLE), ("c", FLOAT))


class SumResponse(NDRCALL):
    structure = (("result", LONG),)


class Echo(NDRCALL):
    opnum = 1
    structure = (("len", LONG), ("data", BYTES))


class EchoResponse(NDRCALL):
    structure = (("back", BYTES), ("result", LONG))


class Greet(NDRCALL):
    opnum = 2
    structure = (("name", STR), ("cap", LONG))


class GreetResponse(NDRCALL):
    structure = (("text", TEXT), ("result", LONG))


class Peek(NDRCALL):
    opnum = 3
    structure = (("value", PLONG),)


class PeekResponse(NDRCALL):
    structure = (("result", LONG),)


class Total(NDRCALL):
    opnum = 4
    structure = (("n", LONG), ("v", DOUBLES))


class TotalResponse(NDRCALL):
    structure = (("sum", DOUBLE), ("result", LONG))
