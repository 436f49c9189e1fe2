// vkled show | set N on|off | mode M: shows or changes the shared LED display.
#include "SharedStateLedDisplay.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

int Usage() {
    std::fprintf(stderr, "usage: vkled show | set N on|off | mode M\n"
                         "  the port is VK_LED_PORT (ppdev:/dev/parportN or file:PATH)\n");
    return 2;
}

// Base 0 lets strtol take decimal, 0x hex and leading-zero octal, so "0x10" is 16 and "010" is 8.
// Empty text and trailing characters give false, but *out is written either way.
bool ToNumber(const char* text, long* out) {
    char* end = nullptr;
    *out = std::strtol(text, &end, 0);
    return *text != '\0' && *end == '\0';
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) return Usage();
    std::string cmd = argv[1];
    long n = 0;
    bool on = false;
    if (cmd == "show") {
        if (argc != 2) return Usage();
    } else if (cmd == "set") {
        // Negative numbers stop here because the bit is later cast to unsigned.
        if (argc != 4 || !ToNumber(argv[2], &n) || n < 0 ||
            (std::strcmp(argv[3], "on") != 0 && std::strcmp(argv[3], "off") != 0))
            return Usage();
        on = std::strcmp(argv[3], "on") == 0;
    } else if (cmd == "mode") {
        if (argc != 3 || !ToNumber(argv[2], &n)) return Usage();
    } else {
        return Usage();
    }

    auto port = LedPort::FromEnvironment();
    // A missing port is not fatal: the display is still built and the shared state can still be
    // shown or changed.
    if (!port) std::fprintf(stderr, "vkled: no port could be opened; the lamps are kept only\n");
    SharedStateLedDisplay led(std::move(port));
    if (!led.HasSharedState()) {
        std::fprintf(stderr, "vkled: the shared display state cannot be opened\n");
        return 1;
    }
    bool ok = true;
    // The range test is done on the long, before the cast, so a huge number cannot wrap round to a
    // low bit. For show, ok stays true.
    if (cmd == "set")
        ok = n <= static_cast<long>(SharedStateLedDisplay::kMaxBit) &&
             led.SetBit(static_cast<unsigned>(n), on);
    else if (cmd == "mode")
        ok = led.SetMode(static_cast<int>(n));
    if (!ok) {
        std::fprintf(stderr, "vkled: %s refused\n", cmd.c_str());
        return 1;
    }
    // Values are read back from the display, so after set or mode this prints the state that
    // resulted.
    std::printf("bits 0x%06x mode %d attached %d byte 0x%02x\n", static_cast<unsigned>(led.Bits()),
                led.Mode(), led.Attached(),
                SharedStateLedDisplay::PortByte(led.Bits(), led.Mode()));
    return 0;
}
