#!/usr/bin/env python3
"""A probe-interface server built on impacket's DCERPCServer. Prints its port, then serves."""
import signal
import sys

from impacket.dcerpc.v5.rpcrt import DCERPCServer

sys.path.insert(0, __file__.rsplit("/", 1)[0])
import probe_ndr as p  # noqa: E402


def answer(response, **fields):
    for k, v in fields.items():
        response[k] = v
    return response.getData()


def do_sum(data):
    r = p.Sum(data)
    return answer(p.SumResponse(), result=int(r["a"] + r["b"] + r["c"]))


def do_echo(data):
    r = p.Echo(data)
    back = b"".join(r["data"])[::-1]
    return answer(p.EchoResponse(), back=list(back), result=r["len"])


def do_greet(data):
    r = p.Greet(data)
    text = ("hello, " + r["name"].rstrip("\x00"))[: r["cap"] - 1]
    a = p.GreetResponse()
    a["text"] = list((text + "\x00").encode())
    a.fields["text"].fields["MaximumCount"] = r["cap"]
    a["result"] = len(text)
    return a.getData()


def do_peek(data):
    r = p.Peek(data)
    v = r["value"] if r.fields["value"].fields["ReferentID"] else -1
    return answer(p.PeekResponse(), result=v)


signal.signal(signal.SIGTERM, lambda *a: sys.exit(0))
server = DCERPCServer()
port = server.getListenPort()
server.addCallbacks(("3f1c2a7e-8b4d-4c61-9a0e-5d2b7c9e4f10", "1.0"), str(port),
                    {0: do_sum, 1: do_echo, 2: do_greet, 3: do_peek})
server._sock.listen(10)  # run() listens too late for a port printed before it
print("port", port, flush=True)
server.run()
