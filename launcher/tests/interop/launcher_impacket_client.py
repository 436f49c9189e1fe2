#!/usr/bin/env python3
"""Calls the launcher's remote procedures with impacket's DCE/RPC client:
launcher_impacket_client.py PORT JOURNAL PLAYING PAUSED

Connects once the launcher listens and, once its window has shown the sequence playing (its
script writes the picture PLAYING then), turns the listener and pauses; once the window has
shown the pause (the picture PAUSED), plays from 4 s. Prints "mark N" with the size of the
server's journal just before the play-from-time call."""
import math
import os
import struct
import sys
import time

from impacket.dcerpc.v5 import transport
from impacket.dcerpc.v5.rpcrt import DCERPC_RawCall
from impacket.uuid import uuidtup_to_bin

LAUNCHER = uuidtup_to_bin(("69eeefad-cec4-47a5-a2fa-94605eb17d1e", "1.0"))
port, journal, playing, paused = int(sys.argv[1]), sys.argv[2], sys.argv[3], sys.argv[4]


def check(what, got, want):
    if got != want:
        print("FAIL %s: %r != %r" % (what, got, want), flush=True)
        sys.exit(1)
    print("ok %s" % what, flush=True)


def until(what, ready, seconds=30):
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        got = ready()
        if got:
            return got
        time.sleep(0.05)
    print("FAIL waiting for %s" % what, flush=True)
    sys.exit(1)


def connect():
    try:
        rpc = transport.DCERPCTransportFactory("ncacn_ip_tcp:127.0.0.1[%d]" % port)
        dce = rpc.get_dce_rpc()
        dce.connect()
        dce.bind(LAUNCHER)
        return dce
    except Exception:
        return None


def call(dce, opnum, stub):
    dce.send(DCERPC_RawCall(opnum, stub))
    return struct.unpack("<i", dce.recv())[0]


def orientation(dce, listener, yaw):
    return call(dce, 0, struct.pack("<i6f", listener, 0, 0, 0, yaw, 0, 0))


dce = until("the launcher's server", connect)
until("the window to show the sequence playing", lambda: os.path.exists(playing))
check("set orientation", orientation(dce, 0, 1.25), 1)
check("set orientation NaN", orientation(dce, 0, math.nan), 0)
check("pause at 0.5 s", call(dce, 2, struct.pack("<d", 0.5)), 1)
check("play from NaN", call(dce, 1, struct.pack("<d", math.nan)), 0)
check("play from infinity", call(dce, 1, struct.pack("<d", math.inf)), 0)
until("the window to show the pause", lambda: os.path.exists(paused))
print("mark %d" % os.path.getsize(journal), flush=True)
check("play from 4 s", call(dce, 1, struct.pack("<d", 4.0)), 1)
dce.disconnect()
print("all ok", flush=True)
