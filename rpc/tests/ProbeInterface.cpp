/*
 * Implements the procedures that the runtime's tests call over a connection or directly through a
 * server. Dispatch decodes the arguments in wire order and calls done() before it writes a result,
 * so a bad stub returns a fault status with no result written. It keeps no state between calls.
 */
#include "ProbeInterface.h"

#include "rpc/Ndr.h"

#include <algorithm>

namespace probe {

const rpc::SyntaxId& Syntax() {
    static const rpc::SyntaxId s = rpc::MakeSyntax("3f1c2a7e-8b4d-4c61-9a0e-5d2b7c9e4f10", 1, 0);
    return s;
}

uint32_t Dispatch(uint16_t opnum, std::span<const uint8_t> in, std::vector<uint8_t>& out) {
    rpc::NdrReader r(in);
    rpc::NdrWriter w(out);
    constexpr size_t kLimit = 1u << 20;
    switch (opnum) {
    case 0: {
        int32_t a = r.i32();
        double b = r.f64();
        float c = r.f32();
        double sum = double(a) + b + double(c);
        // Truncation makes the bounds one wider than the type below zero: -2147483648.5 still
        // becomes -2147483648. The negated form also refuses NaN, which fails both comparisons;
        // casting it would be undefined.
        if (!r.done() || !(sum > -2147483649.0 && sum < 2147483648.0))
            return rpc::nca::kBadStubData;
        w.i32(int32_t(sum));
        return 0;
    }
    case 1: {
        int32_t len = r.i32();
        std::vector<uint8_t> data;
        // The sign is tested first because -1 would turn into 4294967295 as a count.
        if (len < 0 || !r.conformantArray(data, uint32_t(len), kLimit) || !r.done())
            return rpc::nca::kBadStubData;
        std::reverse(data.begin(), data.end());
        w.conformantArray<uint8_t>(data);
        w.i32(len);
        return 0;
    }
    case 2: {
        std::string name;
        r.string(name, 4096);
        int32_t cap = r.i32();
        if (cap < 1 || !r.done()) return rpc::nca::kBadStubData;
        std::string text = "hello, " + name;
        // cap counts the terminator: with cap 5 the text becomes "hell" and the returned length is
        // 4.
        if (text.size() > size_t(cap) - 1) text.resize(size_t(cap) - 1);
        w.string(text, uint32_t(cap));
        w.i32(int32_t(text.size()));
        return 0;
    }
    case 3: {
        bool present = r.pointer();
        int32_t v = present ? r.i32() : -1;
        if (!r.done()) return rpc::nca::kBadStubData;
        w.i32(v);
        return 0;
    }
    case 4: {
        int32_t n = r.i32();
        std::vector<double> v;
        if (n < 0 || !r.conformantArray(v, uint32_t(n), kLimit) || !r.done())
            return rpc::nca::kBadStubData;
        double sum = 0;
        for (double x : v) sum += x;
        w.f64(sum);
        w.i32(n);
        return 0;
    }
    }
    return rpc::nca::kOpRangeError;
}

} // namespace probe
