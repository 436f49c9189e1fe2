/*
 * Creates the concrete transport objects behind the common base pointer, so callers need none of
 * the concrete headers. The serial maker falls back to the null transport when its allocation
 * fails, while the TCP and USB makers report failure as null.
 */
#include "TransportFactory.h"

#include "QsaVane232.h"
#include "QsaVaneNone.h"
#include "QsaVaneRPC.h"
#include "QsaVaneTCP.h"
#include "QsaVaneUSB.h"

#include <new>

QsaVaneUni* MakeNoneTransport() {
    return new (std::nothrow) QsaVaneNone;
}

// Transports not yet in this build stand in as the null transport, as a failed choice does.
QsaVaneUni* MakeSerialTransport() {
    QsaVaneUni* t = new (std::nothrow) QsaVane232;
    return t ? t : MakeNoneTransport();
}
QsaVaneUni* MakeRpcTransport(const char* host, int number) {
    return NewQsaVaneRPC(host, number);
}

QsaVaneUni* MakeTcpTransport(const char* host, int number) {
    // The catch covers both a failed allocation and an exception from the constructor; new frees
    // the memory itself in the second case.
    try {
        return new QsaVaneTCP(host, number);
    } catch (...) {
        return nullptr;
    }
}

QsaVaneUni* MakeUsbTransport(const char* name, int number) {
    try {
        return new QsaVaneUSB(name, number);
    } catch (...) {
        return nullptr;
    }
}

QsaVaneUni* MakeUsbSearchTransport(const char* name) {
    try {
        return new QsaVaneUSB(name);
    } catch (...) {
        return nullptr;
    }
}
