// One fuzz input: the first byte picks the side, the rest is a byte stream from the peer.
//   even: a client's stream into a server association that serves the probe interface
//   1:    a server's stream into a client that bound (call 1) and then made call 2
//   3:    the next byte is an opnum of the rendering server's interface, the rest its stub
#pragma once

#include <cstddef>
#include <cstdint>

int RpcFuzzOne(const uint8_t* data, size_t size);
