#!/usr/bin/env python3
"""A few procedures of the rendering server's interface served by impacket's DCERPCServer, its
NDR types reading what the client transport sends. Prints its port, then one line per call."""
import signal
import struct
import sys

from impacket.dcerpc.v5.dtypes import LONG, STR
from impacket.dcerpc.v5.ndr import (NDRCALL, NDRUniConformantArray,
                                    NDRUniConformantVaryingArray, NDRUniFixedArray)
from impacket.dcerpc.v5.rpcrt import DCERPCServer

VANE = ("572facd8-f245-4a09-bad6-9ebd8e3fb57f", "1.1")


class BYTES(NDRUniConformantArray):
    item = "c"


class TEXT(NDRUniConformantVaryingArray):
    item = "c"


class IMAGE(NDRUniFixedArray):
    def getDataLen(self, data, offset=0):
        return 64


class Init(NDRCALL):
    structure = (("driver", LONG), ("head", LONG), ("sources", LONG), ("flags", LONG))


class IntResponse(NDRCALL):
    structure = (("result", LONG),)


class FetchText(NDRCALL):
    structure = (("index", LONG), ("length", LONG))


class FetchTextResponse(NDRCALL):
    structure = (("text", TEXT), ("result", LONG))


class OpenWave(NDRCALL):
    structure = (("name", STR), ("mode", LONG))


class WaveResponse(NDRCALL):
    structure = (("handle", IMAGE), ("result", LONG))


class QueryValue(NDRCALL):
    structure = (("object", LONG), ("type", LONG), ("count", LONG), ("length", LONG))


class QueryValueResponse(NDRCALL):
    structure = (("value", BYTES), ("result", LONG))


class LocateEx(NDRCALL):
    structure = (("object", LONG), ("size", LONG), ("record", BYTES))


class DefineValue(NDRCALL):
    structure = (("object", LONG), ("type", LONG), ("count", LONG), ("length", LONG),
                 ("value", BYTES))


class ServerDescription(NDRCALL):
    structure = (("kind", LONG),)


class ServerDescriptionResponse(NDRCALL):
    structure = (("list", TEXT), ("server", TEXT), ("revision", TEXT), ("result", LONG))


def say(*words):
    print(" ".join(str(w) for w in words), flush=True)


def text(response, field, value, capacity):
    response[field] = list((value + "\0").encode())
    response.fields[field].fields["MaximumCount"] = capacity


def init(data):
    r = Init(data)
    say("init", r["driver"], r["head"], r["sources"], r["flags"])
    a = IntResponse()
    a["result"] = r["sources"]
    return a.getData()


def fetch_version(data):
    r = FetchText(data)
    say("fetch_version", r["index"], r["length"])
    a = FetchTextResponse()
    text(a, "text", "impacket server"[: r["length"] - 1], r["length"])
    a["result"] = 1
    return a.getData()


def open_wave(data):
    r = OpenWave(data)
    say("open_wave", r["name"].rstrip("\0"), r["mode"])
    image = bytearray(64)
    struct.pack_into("<f", image, 20, 44100.0)
    struct.pack_into("<i", image, 36, 7)  # the wave number
    a = WaveResponse()
    a["handle"] = bytes(image)
    a["result"] = 1
    return a.getData()


def query_head_value(data):
    r = QueryValue(data)
    say("query_head", r["object"], r["type"], r["count"], r["length"])
    values = struct.pack("<4f", 1.5, 2.5, 3.5, 4.5)
    a = QueryValueResponse()
    a["value"] = list((values + bytes(r["length"]))[: r["length"]])
    a["result"] = 1
    return a.getData()


def define_head_value(data):
    r = DefineValue(data)
    raw = b"".join(r["value"])
    say("define_head", r["object"], r["type"], r["count"], r["length"], raw.hex())
    a = IntResponse()
    a["result"] = 1
    return a.getData()


def locate_head_ex(data):
    r = LocateEx(data)
    record = b"".join(r["record"])
    say("locate_head_ex", r["object"], r["size"], len(record), struct.unpack_from("<i", record)[0])
    return b""


def server_description(data):
    r = ServerDescription(data)
    say("ServerDescription", r["kind"])
    a = ServerDescriptionResponse()
    text(a, "list", "waves", 1000)
    text(a, "server", "impacket", 100)
    text(a, "revision", "r7", 100)
    a["result"] = 1
    return a.getData()


signal.signal(signal.SIGTERM, lambda *a: sys.exit(0))
server = DCERPCServer()
port = server.getListenPort()
server.addCallbacks(VANE, str(port), {0: init, 6: define_head_value, 22: open_wave,
                                      33: server_description, 37: fetch_version,
                                      48: query_head_value, 53: locate_head_ex})
server._sock.listen(10)  # run() listens too late for a port printed before it
say("port", port)
server.run()
