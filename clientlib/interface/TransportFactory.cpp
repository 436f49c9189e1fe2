/*
 * Creates a transport by looking its kind up in a table of maker functions that share one
 * signature, so a maker may ignore arguments its transport does not need.
 */
#include "TransportFactory.h"

#include "QsaVane232.h"
#include "QsaVaneNone.h"
#include "QsaVaneRPC.h"
#include "QsaVaneTCP.h"
#include "QsaVaneUSB.h"

#include <new>

namespace {

QsaVaneUni* makeNone(const char*, int) {
    return new (std::nothrow) QsaVaneNone;
}

QsaVaneUni* makeSerial(const char*, int) {
    QsaVaneUni* t = new (std::nothrow) QsaVane232;
    // Falls back to the None transport when the allocation fails; null comes back only if that one
    // fails too.
    return t ? t : makeNone(nullptr, 0);
}

QsaVaneUni* makeTcp(const char* host, int number) {
    // Catches a throwing constructor as well as a failed allocation, so the caller has just null
    // to test.
    try {
        return new QsaVaneTCP(host, number);
    } catch (...) {
        return nullptr;
    }
}

QsaVaneUni* makeUsb(const char* name, int number) {
    try {
        return new QsaVaneUSB(name, number);
    } catch (...) {
        return nullptr;
    }
}

QsaVaneUni* makeUsbSearch(const char* name, int) {
    try {
        return new QsaVaneUSB(name);
    } catch (...) {
        return nullptr;
    }
}

QsaVaneUni* makeRpc(const char* host, int number) {
    return NewQsaVaneRPC(host, number);
}

struct Maker {
    TransportKind kind;
    QsaVaneUni* (*make)(const char* host, int number);
};
constexpr Maker kMakers[] = {
    {TransportKind::None, makeNone},
    {TransportKind::Serial, makeSerial},
    {TransportKind::TCP, makeTcp},
    {TransportKind::USB, makeUsb},
    {TransportKind::USBSearch, makeUsbSearch},
    {TransportKind::RPC, makeRpc},
};

} // namespace

QsaVaneUni* MakeTransport(TransportKind kind, const char* host, int number) {
    for (const auto& m : kMakers)
        if (m.kind == kind) return m.make(host, number);
    // Engine has no row in the table and ends here.
    return nullptr;
}
