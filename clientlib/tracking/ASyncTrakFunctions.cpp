/*
 * Packs a device, bin, station and active bit into one integer address and takes it apart again,
 * with small helpers beside it for unit names, the terminal title and sleeping. The address
 * functions are plain bit arithmetic without state. The title and the nap carry on after a signal
 * interrupts them.
 */
#include "ASyncTrakFunctions.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <iterator>
#include <unistd.h>

// Values too large for their field are cut by its mask, so device 200 is stored as 72. Device 1,
// bin 2, station 3, active gives 0x01028003.
int ASyncStationAddress(int id, int bin, int station, bool active) {
    return int((unsigned(id) & 0x7F) << 24) + ((bin & 0xFF) << 16) + (active ? 0x8000 : 0) +
           (station & 0x3FFF);
}

int ASyncAddressDecodeID(int address) {
    return (address >> 24) & 0x7F;
}
int ASyncAddressDecodeBin(int address) {
    return (address >> 16) & 0xFF;
}
int ASyncAddressDecodeStation(int address) {
    return address & 0x3FFF;
}
bool ASyncAddressActive(int address) {
    return (address & 0xC000) == 0x8000;
}

int ASyncActiveAddress(int address, bool active) {
    return active ? ((address & ~0x4000) | 0x8000) : (address & ~0xC000);
}

// False has two meanings: a negative address, which leaves the outputs untouched, or a decoded
// address that is not active.
bool ASyncAddressDecode(int address, int& id, int& bin, int& station) {
    if (address < 0) return false;
    id = ASyncAddressDecodeID(address);
    bin = ASyncAddressDecodeBin(address);
    station = ASyncAddressDecodeStation(address);
    return ASyncAddressActive(address);
}

namespace {
struct UnitsName {
    const char* longName;
    const char* shortName;
};
constexpr UnitsName kUnits[] = {
    {"inches", "\""}, {"centimeters", " cm"}, {"meters", " m"}, {"meters", " m"}};
constexpr UnitsName kUnknownUnits = {"unknown unit", "?"};
} // namespace

const char* UnitsString(unsigned units, bool longForm) {
    const UnitsName& n = units < std::size(kUnits) ? kUnits[units] : kUnknownUnits;
    return longForm ? n.longName : n.shortName;
}

bool ASyncConsoleTitle(const char* title) {
    if (!title || !isatty(STDOUT_FILENO)) return false;
    char text[512];
    size_t n = 0;
    const char start[] = "\033]0;";
    for (const char* p = start; *p; ++p) text[n++] = *p;
    // The limit keeps one byte free for the closing bell character.
    for (const char* p = title; *p && n < sizeof text - 1; ++p)
        if (static_cast<unsigned char>(*p) >= 0x20 && *p != 0x7F) text[n++] = *p;
    text[n++] = '\a';
    // write bypasses the stdio buffer, so pending output must leave first to keep its order.
    std::fflush(stdout);
    size_t done = 0;
    while (done < n) {
        const ssize_t w = ::write(STDOUT_FILENO, text + done, n - done);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return false;
        done += size_t(w);
    }
    return true;
}

void ASyncTrakNap(int ms) {
    if (ms <= 0) return;
    timespec t{ms / 1000, long(ms % 1000) * 1000000L};
    // nanosleep stores the time left in t, so the loop sleeps only the remainder.
    while (nanosleep(&t, &t) != 0 && errno == EINTR) {
    }
}
