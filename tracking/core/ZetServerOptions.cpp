/*
 * Turns the command line into the server's options. ParseOptions walks argv, pairs each flag
 * letter with its value and hands both to applyOption, which checks the text, stores the result
 * and reports it on stderr. The first refused option ends the walk and brings up the usage text.
 * Values go straight into options_ with no rollback, so whatever was accepted before a refusal
 * stays in force.
 */
#include "ZetServer.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {
constexpr double kDegToRad = 0.017453292519943295;
constexpr double kRadToDeg = 57.29577951308232;

// The cast keeps isdigit defined for characters that are negative as plain char. For an empty
// value the terminator is tested, which is not a digit, so the value is refused.
bool digitLed(const char* v) {
    return std::isdigit(static_cast<unsigned char>(v[0]));
}

// Lets one character of any kind stand before the digit, which admits "-1,0,0" but not "-.5,0,0";
// the sscanf that follows decides whether that character was valid. Testing v[0] first keeps v[1]
// from being read beyond an empty string.
bool signedDigitLed(const char* v) {
    return digitLed(v) || (v[0] && std::isdigit(static_cast<unsigned char>(v[1])));
}

int decimal(const char* v) {
    return int(std::strtol(v, nullptr, 10));
}

void usage(const char* program, const ZetOptions& o) {
    std::fprintf(stderr, "\n\nUSAGE: %s [-flag <param>] ...", program);
    std::fprintf(stderr, "\n\t-a {X1,Y1,Z1;X2,Y2,Z2}   \tAlignment frame: <1,0,0;0,1,0>");
    std::fprintf(stderr,
                 "\n\t-c {CMPMASK} \tComponent mask: bit0=CART, bit1=EULER, bit2=QUAT <0x03>");
    std::fprintf(stderr, "\n\t-d {DEVTYPE} \tDevice type <Polhemus>");
    std::fprintf(stderr, "\n\t             \t(1=FKS, 2=PLH/INS, 3=ASC, 4=LGT, 6=ITS, ");
    std::fprintf(stderr,
                 "\n\t             \t 8=ATJ, 9=TRX, 10=PDI, 11=RLY, 12=GSP, 14=USD, 15=FSP)");
    std::fprintf(stderr, "\n\t-h {X,Y,Z}   \tHemisphere zenith: <1,0,0>");
    std::fprintf(stderr, "\n\t-j {JOYPORT} \tJoystick sampling: <0>");
    // Null has to be replaced before printing, because %s requires a real string.
    const char* sync = SyncText(o.synchronization);
    std::fprintf(stderr, "\n\t-k (SYNCTYP) \tSychronization 0=int, 1=ext, 2=crt: <%s>",
                 sync ? sync : "Internal");
    std::fprintf(stderr, "\n\t-o {X,Y,Z}   \tTransmitter offset: <0,0,0>");
    std::fprintf(stderr, "\n\t-p {PORTNUM} \tPort: COM number or ISA hex address <COM1>");
    std::fprintf(stderr, "\n\t-q {+/-}     \tQuery and report instrument status: <%s>",
                 o.query ? "QUERY" : "NO_REPORT");
    std::fprintf(stderr, "\n\t-r {1/0}     \tRoll all sensors or not: <0>");
    std::fprintf(stderr, "\n\t-s {SNRMASK} \tSensor mask: <0x01>");
    std::fprintf(stderr, "\n\t-u {UNITSCL} \tUnits: 0 = INCH, 1 = CM, 2 = METER <CM>");
    std::fprintf(stderr, "\n\t-w {SHMEMID} \tShared Memory ID to write: <same as port>");
    std::fprintf(stderr, "\n\t-z {+/-}     \tStreaming(+) vs. polled(-): <%s>",
                 o.continuous ? "streaming" : "polled");
}

// One option; false when it is refused.
bool applyOption(ZetOptions& o, char letter, const char* v, std::string& configFile) {
    // Returning false stops ParseOptions. An unknown device type, sync type or shared memory slot
    // is milder: it prints a complaint, keeps the earlier setting and returns true, so parsing
    // goes on.
    switch (letter) {
    case 'a': {
        if (!signedDigitLed(v)) return false;
        float f[6];
        // All six numbers are needed. "1,0,0" converts three and is refused before alignX or
        // alignY is touched.
        if (std::sscanf(v, "%f,%f,%f;%f,%f,%f", &f[0], &f[1], &f[2], &f[3], &f[4], &f[5]) != 6) {
            std::fprintf(stderr, "\n\tOffsets (%s) ill-formed.", v);
            return false;
        }
        o.alignX = {f[0], f[1], f[2]};
        o.alignY = {f[3], f[4], f[5]};
        std::fprintf(stderr, "\n\tReference frame aligned to <%.3f,%.3f,%.3f;%.3f,%.3f,%.3f>.",
                     f[0], f[1], f[2], f[3], f[4], f[5]);
        return true;
    }
    case 'c':
        if (!digitLed(v)) return false;
        // Bits outside the mask are dropped without a message: "11" (binary 1011) is stored as 3,
        // CART and EULER.
        o.componentMask = unsigned(decimal(v)) & 0x8007;
        std::fprintf(stderr, "\n\tComponents set to %s | %s | %s.",
                     (o.componentMask & 1) ? "CART" : "--", (o.componentMask & 2) ? "EULER" : "--",
                     (o.componentMask & 4) ? "QUAT" : "--");
        return true;
    case 'd': {
        if (!digitLed(v)) return false;
        // Only the low byte counts, so 258 becomes 2 and is accepted, while 20 stays 20 and is
        // reported as invalid.
        const int type = decimal(v) & 0xFF;
        if (type <= 15) {
            o.deviceType = type;
            std::fprintf(stderr, "\n\tDevice type set to %d : %s.", type, DeviceTypeText(type));
        } else {
            std::fprintf(stderr, "\n\tDevice type (%d) is invalid.", type);
        }
        return true;
    }
    case 'h': {
        if (!signedDigitLed(v)) return false;
        float f[3];
        if (std::sscanf(v, "%f,%f,%f", &f[0], &f[1], &f[2]) != 3) {
            std::fprintf(stderr, "\n\tHemisphere zenith vector (%s) ill-formed.", v);
            return false;
        }
        o.hemisphere = {f[0], f[1], f[2]};
        std::fprintf(stderr, "\n\tHemisphere zenith vectored to <%.1f,%.1f,%.1f>.", f[0], f[1],
                     f[2]);
        return true;
    }
    case 'i':
        if (!v[0]) return false;
        configFile = v;
        std::fprintf(stderr, "\n\tInitial configuration to be read from %s", v);
        return true;
    case 'j':
        if (!digitLed(v)) return false;
        // Only the low four bits are kept, so 16 becomes 0 and disables the joystick.
        o.joystickPort = decimal(v) & 0xF;
        if (o.joystickPort)
            std::fprintf(stderr, "\n\tJoystick enabled on port %d.", o.joystickPort);
        else
            std::fprintf(stderr, "\n\tJoystick disabled.");
        return true;
    case 'k': {
        if (!digitLed(v)) return false;
        const unsigned sync = unsigned(decimal(v));
        if (sync <= 2) {
            o.synchronization = int(sync);
            std::fprintf(stderr, "\n\tSynchronization set to %s.", SyncText(int(sync)));
        } else {
            std::fprintf(stderr, "\n\tGiven sync type (%d) is not recognized.", int(sync));
        }
        return true;
    }
    case 'o': {
        if (!signedDigitLed(v)) return false;
        float f[6];
        const int n = std::sscanf(v, "%f,%f,%f;%f,%f,%f", &f[0], &f[1], &f[2], &f[3], &f[4], &f[5]);
        // Three numbers are enough. With four or five the position is still taken, but the
        // orientation keeps its earlier value because it needs all six.
        if (n < 3) {
            std::fprintf(stderr, "\n\tOffsets (%s) ill-formed.", v);
            return false;
        }
        o.offset.x = f[0], o.offset.y = f[1], o.offset.z = f[2];
        std::fprintf(stderr, "\n\tTransmitter origin offset to <%.3f,%.3f,%.3f>.", f[0], f[1],
                     f[2]);
        if (n == 6) {
            // Angles are typed in degrees and kept in radians: 90 is stored as about 1.571. The
            // message below converts them back for display.
            o.offset.yaw = float(f[3] * kDegToRad);
            o.offset.pitch = float(f[4] * kDegToRad);
            o.offset.roll = float(f[5] * kDegToRad);
            std::fprintf(stderr, "\n\tTransmitter orientation offset to <%.3f,%.3f,%.3f>.",
                         o.offset.yaw * kRadToDeg, o.offset.pitch * kRadToDeg,
                         o.offset.roll * kRadToDeg);
        }
        return true;
    }
    case 'p':
        // Has to come before the digit test, which would refuse a value such as "USB".
        if (v[0] == 'U' || v[0] == 'u') {
            o.port = ZetOptions::kUsbPort;
            std::fprintf(stderr, "\n\tDevice port set to USB.");
            return true;
        }
        if (!digitLed(v)) return false;
        o.port = decimal(v);
        if (o.port <= 16)
            std::fprintf(stderr, "\n\tDevice port set to COM%d.", o.port);
        else
            std::fprintf(stderr, "\n\tDevice port address set to 0x%X.", unsigned(o.port));
        return true;
    case 'q':
        // Only a leading minus switches this off. A bare "-q" with nothing to take as its value
        // arrives here empty and switches it on; -z works the same way.
        o.query = v[0] == '-' ? 0 : 1;
        std::fprintf(stderr, "\n\tInstrument will %sbe queried and reported.",
                     o.query ? "" : "NOT ");
        return true;
    case 'r': {
        if (!digitLed(v)) return false;
        const int roll = decimal(v);
        if (roll != 0 && roll != 1) {
            std::fprintf(stderr, "\n\tRoll must be 1 or 0.");
            return false;
        }
        o.rollAll = roll;
        if (roll) std::fprintf(stderr, "\n\tAll Sensors are rolled.");
        return true;
    }
    case 's':
        if (!digitLed(v)) return false;
        // Base 0 lets the prefix choose the notation: "15" and "0x0F" both give 15, while "010" is
        // octal and gives 8.
        o.sensorMask = unsigned(std::strtoul(v, nullptr, 0));
        std::fprintf(stderr, "\n\tSensor mask set to 0x%x.", o.sensorMask);
        return true;
    case 'u': {
        if (!digitLed(v)) return false;
        unsigned u = unsigned(decimal(v)) & 3;
        // The stored codes are 0, 1 and 3, so a typed 2 (metres in the usage text) has to become 3
        // before it is stored and named.
        if (u == 2) u = 3;
        o.units = u;
        std::fprintf(stderr, "\n\tUnits type set to %s.", UnitsText(u));
        return true;
    }
    case 'w': {
        if (!digitLed(v)) return false;
        const int slot = decimal(v);
        if (slot >= 1 && slot <= 16) {
            // Slots are typed from 1 and stored from 0, so "1" is kept as 0. SampleThread adds the
            // 1 back in its messages.
            o.sharedMemoryId = slot - 1;
            std::fprintf(stderr, "\n\tTracking data to be written to shared memory slot %d.", slot);
        } else {
            std::fprintf(stderr, "\n\tSpecified shared memory slot(%d) is out of range(1:%d).",
                         slot, 16);
        }
        return true;
    }
    case 'z':
        o.continuous = v[0] == '-' ? 0 : 1;
        std::fprintf(stderr, "\n\tDevice will be %s.", o.continuous ? "streaming" : "polled");
        return true;
    default:
        return false;
    }
}
} // namespace

bool ZetServer::ParseOptions(int argc, char** argv) {
    // Held for the whole walk, so a thread that takes lock_ can't see a half-parsed set of
    // options.
    std::lock_guard<ServerLock> hold(lock_);
    ResetMappings();
    if (argc > 1) std::fprintf(stderr, "\nProcessing command line arguments ...");
    bool ok = true;
    std::string configFile;
    for (int i = 1; i < argc && ok; ++i) {
        const char* arg = argv[i];
        if (!arg || (arg[0] != '-' && arg[0] != '/') || !arg[1]) {
            ok = false;
            break;
        }
        const char letter = char(std::tolower(static_cast<unsigned char>(arg[1])));
        const char* value = arg + 2;
        // "-c3" and "-c 3" mean the same. A following argument that starts with '-' or '/' counts
        // as the next flag, so a value with a leading minus must be attached, as in "-o-1,0,0" or
        // "-z-".
        if (!value[0] && i + 1 < argc && argv[i + 1][0] != '-' && argv[i + 1][0] != '/')
            value = argv[++i];
        ok = applyOption(options_, letter, value, configFile);
    }
    if (!configFile.empty())
        std::fprintf(stderr, "\nDon't know how to read Configuration file \"%s\".",
                     configFile.c_str());
    // Printed after the walk, so the sync, query and streaming entries show the settings reached
    // so far, not fixed defaults.
    if (!ok) usage(argc > 0 ? argv[0] : "VkZET_LT", options_);
    std::fflush(stderr);
    std::printf("\n");
    std::fflush(stdout);
    return ok;
}
