/*
 * Turns the command line into player options and builds the text shown when it is refused.
 * ProcessPlayerSwitches takes each known switch from an already filled SwitchParser, marking it as
 * parsed or attaching an error. What stays in the parser can then be passed to PlayerUsageText as
 * the remaining switches, next to the accepted ones.
 */
#include "PlayerOptions.h"

#include "SwitchParser.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <filesystem>

// Base 0 lets the prefix decide: "0x10" gives 16, "010" gives 8 and "12a" is refused. On failure
// *out keeps its value.
bool SwitchInt(const std::string& text, int* out) {
    if (text.empty()) return false;
    errno = 0;
    char* end = nullptr;
    const long value = std::strtol(text.c_str(), &end, 0);
    // Where long is wider than int, a value can pass strtol without ERANGE and still not fit,
    // hence the separate limits.
    if (end == text.c_str() || *end != '\0' || errno == ERANGE || value < INT_MIN ||
        value > INT_MAX)
        return false;
    *out = static_cast<int>(value);
    return true;
}

// Goes on after a refusal, so one run reports every bad switch. Options accepted before or after
// it are still set, and the caller must look at the result before using them.
bool ProcessPlayerSwitches(SwitchParser& p, const PlayerSwitchRules& rules, PlayerOptions& o,
                           std::string& parsed) {
    bool refused = false;
    // A rejected switch stays in the parser with the message as an extra argument, so it is listed
    // among the remaining ones.
    auto reject = [&](const char* name, const char* message) {
        p.MarkError(name, message);
        refused = true;
    };
    if (p.Has("h") || p.Has("?")) {
        p.MarkParsed("h");
        p.MarkParsed("?");
        refused = true;
    }
    if (p.Has("f")) {
        std::error_code ec;
        if (p.ArgCount("f") != 1) {
            // The count is tested first because Arg without a fallback throws when the argument is
            // absent.
            reject("f", rules.needOneFile);
        } else if (!std::filesystem::exists(p.Arg("f", 0), ec)) {
            // With the error code passed, a path that cannot be examined counts as not existing
            // and does not throw.
            reject("f", "\t<File doesn't exist>");
        } else {
            o.file = p.Arg("f", 0);
            parsed += "\t/f\t<Load File: \"" + o.file + "\">\n";
            p.MarkParsed("f");
        }
    }
    if (p.Has("l-")) {
        o.loop = false;
        parsed += "\t/l- \t<Not Looping>\n";
        p.MarkParsed("l-");
    }
    if (p.Has("p")) {
        o.playlist = true;
        parsed += "\t/p \t<Playlist Mode>\n";
        p.MarkParsed("p");
    }
    if (p.Has("j")) {
        int port = -1;
        if (p.ArgCount("j") != 1) {
            reject("j", "\t<Only one josystick port can be specified>");
        } else if (!SwitchInt(p.Arg("j", 0, "-1"), &port)) {
            reject("j", "\t<Non integer argument given>");
        } else {
            o.joystickPort = port;
            const std::string n = std::to_string(port);
            parsed += "\t/j " + n + "\t<Joystick Port: " + n + ">\n";
            // Runs after /L- and /P and so has the last word: with this rule, "/j 2" gives port 2,
            // play list on and loop off.
            if (rules.joystickPlaysList) {
                o.playlist = true;
                o.loop = false;
            }
            p.MarkParsed("j");
        }
    }
    return !refused;
}

std::string PlayerUsageText(const std::string& commandLine, const char* usage,
                            const std::string& parsed, const std::string& remaining) {
    std::string text = ">>" + commandLine + usage;
    if (!parsed.empty()) text += "\nThe following switches were parsed correctly:\n" + parsed;
    if (!remaining.empty())
        text += "\nThe following switches were unrecognized or incorrect:\n" + remaining;
    return text;
}

std::string JoinCommandLine(int argc, char** argv) {
    std::string line;
    for (int i = 0; i < argc && argv[i] != nullptr; ++i) {
        std::string word = argv[i];
        if (i > 0) line += ' ';
        // An empty word is quoted too, or it would vanish from the line. Inner quotes get a
        // backslash: a "b" becomes "a \"b\"".
        if (word.empty() || word.find_first_of(" \t\"") != std::string::npos) {
            line += '"';
            for (char c : word) {
                if (c == '"') line += '\\';
                line += c;
            }
            line += '"';
        } else {
            line += word;
        }
    }
    return line;
}
