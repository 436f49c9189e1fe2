// Makers of the concrete transports; each returns null when its object cannot be made.
#pragma once

#include "QsaVaneUni.h"

QsaVaneUni* MakeNoneTransport();
QsaVaneUni* MakeSerialTransport();
QsaVaneUni* MakeTcpTransport(const char* host, int number);
QsaVaneUni* MakeRpcTransport(const char* host, int number);
// channel 100 + number
QsaVaneUni* MakeUsbTransport(const char* name, int number);
// searches the devices for a server named `name` (any when empty or null)
QsaVaneUni* MakeUsbSearchTransport(const char* name);
