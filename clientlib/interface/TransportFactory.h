// Makers of the concrete transports; each returns null when its object cannot be made.
#pragma once

#include "QsaVaneUni.h"

QsaVaneUni* MakeNoneTransport();
QsaVaneUni* MakeSerialTransport();
QsaVaneUni* MakeTcpTransport(const char* host, int number);
QsaVaneUni* MakeRpcTransport(const char* host, int number);
// number < 0: search the devices for a server named `name` (any when empty)
QsaVaneUni* MakeUsbTransport(const char* name, int number);
