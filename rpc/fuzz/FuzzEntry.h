// One fuzz input: the first byte picks the side, the rest is a byte stream from the peer.
//   even: a client's stream into a server association that serves the probe interface
//   odd:  a server's stream into a client that bound (call 1) and then made call 2
#pragma once

#include <cstddef>
#include <cstdint>

int RpcFuzzOne(const uint8_t* data, size_t size);
