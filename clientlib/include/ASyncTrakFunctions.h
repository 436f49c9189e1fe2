// Station addresses (device id, bin and station packed into one int), units names, the console
// title and a nap, exported with the tracking reader.
#pragma once

#include "TrakTypes.h"

// Bits 24-30 device id, 16-23 bin, 15 active, 14 must be clear for an active address, 0-13
// station; a negative value is no address.
VKCLIENT_API int ASyncStationAddress(int id, int bin, int station, bool active);
VKCLIENT_API int ASyncAddressDecodeID(int address);
VKCLIENT_API int ASyncAddressDecodeBin(int address);
VKCLIENT_API int ASyncAddressDecodeStation(int address);
VKCLIENT_API bool ASyncAddressActive(int address);
VKCLIENT_API int ASyncActiveAddress(int address, bool active);
// False for a negative address (outputs untouched); else stores the parts and returns
// ASyncAddressActive.
VKCLIENT_API bool ASyncAddressDecode(int address, int& id, int& bin, int& station);

// Long ("inches") or short (the inch mark) name of a units code.
VKCLIENT_API const char* UnitsString(unsigned units, bool longForm);

// Sets the terminal's title when standard output is a terminal; true when it was written.
VKCLIENT_API bool ASyncConsoleTitle(const char* title);

VKCLIENT_API void ASyncTrakNap(int ms);
