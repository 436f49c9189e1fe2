/*
 * Turns argument words into settings and flag bits in one pass from left to right, and builds the
 * usage text. ParseFlags runs a Parser made for that one call; its helpers write straight into the
 * caller's settings and share the index i_, so a helper that takes its value from the next word
 * also moves the pass beyond it. The first word that cannot be read ends the pass with the usage
 * text, and what earlier words set stays set. The source and sensor counts are settled after the
 * last word, because the driver flag they depend on may come anywhere.
 */
#include "CommandLine.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>

namespace qvt {
namespace {

// The flag is stored without its leading slash, which UsageText puts in front: "TBn" prints as
// "/TBn".
struct UsageLine {
    const char* flag;
    const char* text;
};
constexpr UsageLine kUsage[] = {
    {"A[R]", "Autostart with default wavefile [R = read data file]."},
    {"Dxn", "driver family: (B)asevane [2|3|4], (C)VANE, or default Ambivane."},
    {"Fn", "set simulation rate to n frames/second <60>."},
    {"H /?", "display this help screen."},
    {"Sn", "set number of sources to n."},
    {"T", "use Polhemus Tracker,"},
    {"Tn", "    set max tracker sensors to n <1>,"},
    {"TDx", "    set device to (P)olhemus,(L)ogitech,or intertra(X) <P>,"},
    {"TPn", "    set port to COM n <COM1>,"},
    {"TBn", "    set baud rate in 100's to n <1152>,"},
    {"TSstr", "    append setup string with \"str\"."},
    {"V", "set verbose text output."},
    {"Wwave", "use \"wave\" file for sound playback."},
    {"X", "detect/display 'vane and terminate."},
    {"Z", "simulate, but don't use 'vanes."},
    {"!x", "video display control switch (x):"},
    {"![B|D|P|-]", "    BIOS/Direct/Plots/Off <Plots>."},
};

struct OlderDriver {
    char digit; // 0: none given
    int driver, unitSources;
};
// Looked up by the digit after "DB": "/DB3" gives driver 6 with 2 sources per unit, "/DB" alone
// the row with digit 0. A digit without a row makes the flag an error.
constexpr OlderDriver kOlderDrivers[] = {{0, 4, 2}, {'2', 5, 6}, {'3', 6, 2}, {'4', 7, 4}};
constexpr const char* kOlderFamily = "Basevane";

struct TrackerDevice {
    char letter;
    int code;
};
// Several letters may share one code, so "/TDF" and "/TDP" select the same device.
constexpr TrackerDevice kTrackerDevices[] = {
    {'A', kTrackerAscension}, {'B', kTrackerAscension},  {'F', kTrackerPolhemus},
    {'P', kTrackerPolhemus},  {'I', kTrackerInterSense}, {'L', kTrackerLogitech},
    {'U', kTrackerLogitech},  {'X', kTrackerInterTrax},
};
// In hundreds of baud, as the user types them: 1152 stands for 115200.
constexpr int kBauds[] = {96, 192, 384, 576, 1152};

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// A whole number: optional "-" then digits; false on anything else or overflow.
bool readNumber(const std::string& text, int& out) {
    // Needed because strtol stops at once on an empty text and would pass it off as a valid 0.
    if (text.empty()) return false;
    char* end = nullptr;
    // strtol sets errno on overflow but does not clear it on success, so an old error would reject
    // a good number.
    errno = 0;
    long v = std::strtol(text.c_str(), &end, 10);
    // A character left at end rejects words such as "12x"; the int limits matter where long is
    // wider than int.
    if (*end || errno || v < INT_MIN || v > INT_MAX) return false;
    out = int(v);
    return true;
}

class Parser {
public:
    Parser(const std::vector<std::string>& args, Settings& s, int& flags)
        : args_(args), s_(s), flags_(flags) {}

    ParseResult Run() {
        ParseResult& r = result_;
        // Collected apart from the settings and stored after the loop, so a usage error leaves the
        // old sensor count in place.
        int requestedSensors = s_.trackerSensors;
        for (i_ = 1; i_ < args_.size(); ++i_) {
            const std::string& a = args_[i_];
            if (a.empty()) return usage();
            // A bare number is a source count: "6" means the same as "/S6".
            if (isDigit(a[0])) {
                if (!sourceCount(a)) return usage();
                continue;
            }
            if ((a[0] != '/' && a[0] != '-') || a.size() < 2) return usage();
            // The cast keeps characters above 127 from reaching toupper as negative values, which
            // is undefined.
            const char letter = char(std::toupper((unsigned char)a[1]));
            const std::string rest = a.substr(2);
            // The marker is dropped before reading, so "-3" asks for three sources, not for a
            // negative number.
            if (isDigit(letter)) {
                if (!sourceCount(a.substr(1))) return usage();
                continue;
            }
            switch (letter) {
            case 'A':
                // A toggle: giving the flag twice restores the first state.
                s_.startWord = !s_.startWord;
                if (!rest.empty() && std::toupper((unsigned char)rest[0]) == 'R')
                    s_.waveWord = 0x2000;
                break;
            case 'D':
                if (!driver(rest, r.output)) return usage();
                break;
            case 'F': {
                int n;
                if (!number(rest, n, true)) return usage();
                // Whole milliseconds, rounded toward zero: "/F60" gives 16. Zero is kept apart to
                // avoid the division, and a negative rate such as "/F-1" gives -1000, a period for
                // which FramePacer::Frame does nothing.
                s_.period = n == 0 ? 0 : 1000 / n;
                break;
            }
            case 'S': {
                std::string text;
                if (!numberText(rest, text, false) || !sourceCount(text)) return usage();
                break;
            }
            case 'T':
                if (!tracker(rest, requestedSensors)) return usage();
                break;
            case 'V':
                flags_ |= kVerbose;
                break;
            case 'W': {
                std::string name = rest;
                // The following word is taken as the name whatever it begins with, even a slash.
                if (name.empty()) {
                    if (i_ + 1 >= args_.size()) return usage();
                    name = args_[++i_];
                }
                // Once the list is full, each further name replaces the one in the last slot.
                const size_t slot = size_t(std::min(s_.waveListWritten, kWaveSlots - 1));
                if (s_.waveList.size() <= slot) s_.waveList.resize(slot + 1);
                s_.waveList[slot] = name;
                ++s_.waveListWritten;
                break;
            }
            case 'X':
                flags_ |= kDetectOnly;
                break;
            case '!':
                if (!display(rest)) return usage();
                break;
            case '*':
                break;
            // Help has no case of its own: "/H" and "/?" arrive here and get the usage text like
            // an unknown letter.
            default:
                return usage();
            }
        }
        // An explicit count wins over the driver's default wherever the two flags stand. With
        // "/DB3 /T4" the sources become 2, so at most 3 of the 4 sensors remain.
        if (!s_.sourceCountGiven) s_.sources = s_.unitSources;
        s_.trackerSensors = requestedSensors;
        // at most one sensor more than there are sources (the listener's)
        s_.trackerSensors = std::min({s_.trackerSensors, s_.sources + 1, kSensors});
        return r;
    }

private:
    ParseResult usage() {
        result_.ok = false;
        // Settled here too, so that the defaults in the usage text show the count of the driver
        // chosen so far.
        if (!s_.sourceCountGiven) s_.sources = s_.unitSources;
        result_.output += UsageText(args_.empty() ? "QsaVaneTest" : args_[0], s_);
        return result_;
    }

    // Out-of-range counts are clamped, not refused: "/S0" gives 1 source. Only text that is no
    // number fails.
    bool sourceCount(const std::string& text) {
        int n;
        if (!readNumber(text, n)) return false;
        s_.sources = std::clamp(n, 1, kMaxSources);
        s_.sourceCountGiven = true;
        return true;
    }

    // The number's text, attached or in the next argument (which must begin with a digit, or
    // also "-" when negative numbers are allowed).
    bool numberText(const std::string& attached, std::string& out, bool negative) {
        // Attached text is handed on unchecked and judged by readNumber, so "/S-5" is read and
        // clamped to 1, whereas "/S -5" fails below.
        if (!attached.empty()) {
            out = attached;
            return true;
        }
        if (i_ + 1 >= args_.size()) return false;
        const std::string& next = args_[i_ + 1];
        if (next.empty() || !(isDigit(next[0]) || (negative && next[0] == '-'))) return false;
        out = next;
        // Without this step Run would read the number again as a source count: "/F 30" would also
        // ask for 30 sources.
        ++i_;
        return true;
    }
    bool number(const std::string& attached, int& out, bool negative) {
        std::string text;
        return numberText(attached, text, negative) && readNumber(text, out);
    }

    bool driver(const std::string& rest, std::string& output) {
        if (rest.empty()) return false;
        const char family = char(std::toupper((unsigned char)rest[0]));
        if (family == 'C' && rest.size() == 1) {
            s_.driver = 3;
            s_.unitSources = 4;
            s_.serverName = "Spirovane";
            output += "\nCVANE driver selected.";
            return true;
        }
        if (family != 'B' || rest.size() > 2) return false;
        const char digit = rest.size() == 2 ? rest[1] : 0;
        for (const auto& d : kOlderDrivers)
            if (d.digit == digit) {
                s_.driver = d.driver;
                s_.unitSources = d.unitSources;
                s_.serverName = kOlderFamily;
                return true;
            }
        return false;
    }

    bool tracker(const std::string& rest, int& requestedSensors) {
        // Any tracker flag turns the tracker on, so "/TP2" alone asks for one sensor. Only "/T0"
        // and "/T-" bring the request back to none.
        if (requestedSensors == 0) requestedSensors = 1;
        if (rest.empty()) return true;
        const char what = char(std::toupper((unsigned char)rest[0]));
        const std::string value = rest.substr(1);
        if (isDigit(what) && rest.size() == 1) {
            // 0 to 4 sensors; other digits leave the tracker on as it is
            if (what <= '4') requestedSensors = what - '0';
            return true;
        }
        int n;
        switch (what) {
        case '-':
            requestedSensors = 0;
            return value.empty();
        case 'B':
            if (!number(value, n, false)) return false;
            // A rate outside the table is accepted as an argument but leaves the setting
            // unchanged; ports and device letters below are treated alike.
            if (std::find(std::begin(kBauds), std::end(kBauds), n) != std::end(kBauds))
                s_.trackerBaud = n;
            return true;
        case 'P':
            if (!number(value, n, false)) return false;
            if (n >= 1 && n <= 4) s_.trackerPort = n;
            return true;
        case 'D': {
            if (value.size() != 1) return false;
            const char d = char(std::toupper((unsigned char)value[0]));
            for (const auto& t : kTrackerDevices)
                if (t.letter == d) s_.trackerDevice = t.code;
            return true;
        }
        case 'S': {
            std::string text = value;
            if (text.empty()) {
                if (i_ + 1 >= args_.size()) return false;
                text = args_[++i_];
            }
            // The inner min keeps the unsigned subtraction from wrapping when the text is already
            // at or over its limit. Repeated flags append, and what exceeds the room is cut off.
            const size_t room =
                size_t(kSetupTextMax) - std::min(s_.trackerSetup.size(), size_t(kSetupTextMax));
            s_.trackerSetup += text.substr(0, room);
            return true;
        }
        default:
            return false;
        }
    }

    // "+", D and P add bits to those already set, while B and "-" replace them all: after "/!P
    // /!B" only kDisplayOn is left.
    bool display(const std::string& rest) {
        if (rest.size() != 1) return false;
        switch (std::toupper((unsigned char)rest[0])) {
        case '+':
            s_.display |= kDisplayOn;
            return true;
        case '-':
            s_.display = 0;
            return true;
        case 'B':
            s_.display = kDisplayOn;
            return true;
        case 'D':
            s_.display |= kDisplayOn | kDirectConsole;
            return true;
        case 'P':
            s_.display |= kDisplayOn | kPlotShown | kDirectConsole;
            return true;
        default:
            return false;
        }
    }

    const std::vector<std::string>& args_;
    Settings& s_;
    int& flags_;
    size_t i_ = 1;
    ParseResult result_;
};

} // namespace

ParseResult ParseFlags(const std::vector<std::string>& args, Settings& s, int& flagWord) {
    return Parser(args, s, flagWord).Run();
}

std::string UsageText(const std::string& program, const Settings& s) {
    std::string t =
        Format("\n%s 3D Audio Test Program  %s", s.serverName.c_str(), s.version.c_str());
    t += Format("\n\n  Usage: %s [/FLAG [Argument] ] ... ", program.c_str());
    t += "\n  Flags:        (* use '-' or '/' marker, flags are case-INsensitive.)";
    for (const auto& u : kUsage) t += Format("\n\t   /%-12s%s", u.flag, u.text);
    t += "\n  Defaults:";
    t += Format("\n       Driver: %s   Sources: %d   ", s.serverName.c_str(), s.sources);
    // Slot 1 is the one shown as the default; a list with fewer than two entries shows an empty
    // name.
    t += Format("Waveform: %s.", s.waveList.size() > 1 ? s.waveList[1].c_str() : "");
    return t + "\n";
}

} // namespace qvt
