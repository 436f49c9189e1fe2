// A small interface the runtime's tests, interop scripts and fuzz target serve:
//   [uuid(3f1c2a7e-8b4d-4c61-9a0e-5d2b7c9e4f10), version(1.0)]
//   0 long Sum([in] long a, [in] double b, [in] float c);   a + b + c truncated (a fault outside
//   long) 1 long Echo([in] long len, [in, size_is(len)] byte data[],
//               [out, size_is(len)] byte back[]);                        back = data reversed
//   2 long Greet([in, string] char* name, [in] long cap,
//                [out, string, size_is(cap)] char text[]);               "hello, NAME"
//   3 long Peek([in, unique] long* value);                               *value, or -1
//   4 long Total([in] long n, [in, size_is(n)] double v[], [out] double* sum);
#pragma once

#include "rpc/ServerConnection.h"

namespace probe {

const rpc::SyntaxId& Syntax();
constexpr uint16_t kOpnumCount = 5;

uint32_t Dispatch(uint16_t opnum, std::span<const uint8_t> in, std::vector<uint8_t>& out);

} // namespace probe
