#include "MerrodinOptions.h"

#include "SwitchParser.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <filesystem>

const char* const kMerrodinUsageCaption = "Usage ZorlaLaunch 1.140";

namespace {

const char kUsage[] = "\n\nUsage: Merrodin [/F Filename] [/L-] [/P] \n"
                      "\t/F\tSpecify initial play list or sequence\n"
                      "\t/L-\tDisable looping\n"
                      "\t/P\tPlaylist mode\n"
                      "\t/J #\tUse joystick port # for button controls.\n";

// strtol with the base taken from the text; false when text is left over, there is no number
// at all, or the value does not fit an int.
bool ToInt(const std::string& text, int* out) {
    if (text.empty()) return false;
    errno = 0;
    char* end = nullptr;
    const long value = std::strtol(text.c_str(), &end, 0);
    if (end == text.c_str() || *end != '\0' || errno == ERANGE || value < INT_MIN ||
        value > INT_MAX)
        return false;
    *out = static_cast<int>(value);
    return true;
}

} // namespace

MerrodinSwitches ProcessMerrodinSwitches(SwitchParser& p, const std::string& commandLine) {
    MerrodinSwitches r;
    MerrodinOptions& o = r.options;
    bool usage = false;
    auto reject = [&](const char* name, const char* message) {
        p.MarkError(name, message);
        usage = true;
    };
    if (p.Remaining() > 0) {
        if (p.Has("h") || p.Has("?")) {
            p.MarkParsed("h");
            p.MarkParsed("?");
            usage = true;
        }
        if (p.Has("f")) {
            std::error_code ec;
            if (p.ArgCount("f") != 1) {
                reject("f", "\t<Need excatly one filename>");
            } else if (!std::filesystem::exists(p.Arg("f", 0), ec)) {
                reject("f", "\t<File doesn't exist>");
            } else {
                o.file = p.Arg("f", 0);
                r.parsed += "\t/f\t<Load File: \"" + o.file + "\">\n";
                p.MarkParsed("f");
            }
        }
        if (p.Has("l-")) {
            o.loop = false;
            r.parsed += "\t/l- \t<Not Looping>\n";
            p.MarkParsed("l-");
        }
        if (p.Has("p")) {
            o.playlist = true;
            r.parsed += "\t/p \t<Playlist Mode>\n";
            p.MarkParsed("p");
        }
        if (p.Has("j")) {
            int port = -1;
            if (p.ArgCount("j") != 1) {
                reject("j", "\t<Only one josystick port can be specified>");
            } else if (!ToInt(p.Arg("j", 0, "-1"), &port)) {
                reject("j", "\t<Non integer argument given>");
            } else {
                o.joystickPort = port;
                const std::string n = std::to_string(port);
                r.parsed += "\t/j " + n + "\t<Joystick Port: " + n + ">\n";
                p.MarkParsed("j");
            }
        }
    }
    const std::string remaining = p.ListRemaining();
    r.ok = !usage && remaining.empty();
    if (!r.ok) {
        r.usageText = ">>" + commandLine + kUsage;
        if (!r.parsed.empty())
            r.usageText += "\nThe following switches were parsed correctly:\n" + r.parsed;
        if (!remaining.empty())
            r.usageText += "\nThe following switches were unrecognized or incorrect:\n" + remaining;
    }
    return r;
}
