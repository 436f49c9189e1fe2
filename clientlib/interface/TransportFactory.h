// The one table of transport kinds and their makers.
#pragma once

#include "QsaVaneUni.h"

enum class TransportKind { None, Serial, TCP, USB, USBSearch, RPC, Engine };

// Makes the transport of a kind; null when its object cannot be made. A null host is the
// transport's default. USB: channel 100 + number, for any number; USBSearch: searches the
// devices for a server named `host` (any when empty or null). The serial transport reads its port
// from VANECOM and uses neither host nor number. The engine's transport is made by the selection
// object that loads the engine library, never here (null).
QsaVaneUni* MakeTransport(TransportKind kind, const char* host, int number);
