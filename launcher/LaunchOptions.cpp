/*
 * Turns the parsed command line into the launcher's options, or into a usage text when it is
 * refused. The switches shared by the players are handled first, then the launcher's own; an
 * accepted one stores its value, adds a line to the parsed text and is marked in the parser. A
 * refused one is marked there with its message. The result is good only if no switch failed and
 * the parser has nothing left to list.
 */
#include "LaunchOptions.h"

#include "SwitchParser.h"

#include <unistd.h>

#include <algorithm>
#include <filesystem>

const char* const kUsageCaption = "Usage ZorlaLaunch 1.140";

namespace {

const char kUsage[] =
    "\n\nUsage: ZorlaLaunch [/F filename.<seq|spl>] [/L-] [/P] [/J] [/W file.zetws] [/R "
    "file.wav] [/D] [/E]\n"
    "\t/F\tSpecify initial play list or sequence\n"
    "\t/L-\tDisable looping\n"
    "\t/P\tPlaylist mode\n"
    "\t/J #\tUse joystick port # for button controls.\n"
    "\t/W\tZet Workspace to load on start and on tracker reset.\n"
    "\t/R\tRecord signal output as result of sequence to file.wav.\n"
    "\t/D\tDebugging record of signal inputs and paths during sequence.\n"
    "\t/E\tExit after playing.\n";

const char kNeedOneFile[] = "\t<Need one and only one filename>";
const PlayerSwitchRules kRules = {kNeedOneFile, true};

// The error code overload makes a path that cannot be examined count as absent instead of
// throwing.
bool PathExists(const std::string& path) {
    std::error_code ec;
    return std::filesystem::exists(path, ec);
}

// Whether a recording name can name a file in the server's store: relative, no "..", at
// least one part that is not ".", no part longer than a file name may be. The server has the
// last word when the recording is prepared; nothing is made or opened here.
bool StoreNameAcceptable(const std::string& name) {
    if (name.empty() || name.find('\0') != std::string::npos) return false;
    std::string clean = name;
    // Backslashes count as separators, so a name such as a\..\b is split and refused like a/../b.
    std::replace(clean.begin(), clean.end(), '\\', '/');
    if (clean.front() == '/' || (clean.size() > 1 && clean[1] == ':')) return false;
    bool named = false;
    // The last part has no slash after it, so its end is capped at the length: "a/b" gives parts
    // at 0 and 2, then start becomes 4 and the loop ends.
    for (size_t start = 0; start <= clean.size();) {
        const size_t slash = std::min(clean.find('/', start), clean.size());
        const std::string part = clean.substr(start, slash - start);
        if (part == ".." || part.size() > 251) return false; // room for ".wav"
        // A name such as "./" yields only "." and an empty part, names no file and is refused.
        named = named || (!part.empty() && part != ".");
        start = slash + 1;
    }
    return named;
}

std::string Quoted(const std::string& text) {
    return "\"" + text + "\"";
}

} // namespace

SwitchResult ProcessSwitches(SwitchParser& p, const std::string& commandLine) {
    SwitchResult r;
    LaunchOptions& o = r.options;
    bool error = false;
    auto reject = [&](const char* name, const std::string& message) {
        p.MarkError(name, message);
        error = true;
    };
    if (p.Remaining() > 0) {
        if (!ProcessPlayerSwitches(p, kRules, o, r.parsed)) error = true;
        if (p.Has("w")) {
            // The count is tested first, so that argument 0 is read only when it exists.
            if (p.ArgCount("w") != 1) {
                reject("w", kNeedOneFile);
            } else if (!PathExists(p.Arg("w", 0))) {
                reject("w", "\t<No valid file given>");
            } else {
                o.workspace = p.Arg("w", 0);
                r.parsed +=
                    "\t/w " + o.workspace + "\t<ZetWorkspace: " + Quoted(o.workspace) + ">\n";
                p.MarkParsed("w");
            }
        }
        if (p.Has("r")) {
            if (p.ArgCount("r") != 1) {
                reject("r", kNeedOneFile);
            } else if (!StoreNameAcceptable(p.Arg("r", 0))) {
                reject("r", "\t<Unable to open output file>");
            } else {
                o.recordFile = p.Arg("r", 0);
                // This comes after the shared switches, so a recording turns looping off whatever
                // they chose.
                o.loop = false;
                r.parsed +=
                    "\t/r " + o.recordFile + "\t<Record to: " + Quoted(o.recordFile) + ">\n";
                p.MarkParsed("r");
                // Looked at only within an accepted /r; without one, this code leaves /d unmarked.
                if (p.Has("d")) {
                    p.MarkParsed("d");
                    o.debugRecording = true;
                    r.parsed += "\t/r " + o.recordFile + "\t<Debug recording output>\n";
                }
            }
        }
        if (p.Has("e")) {
            if (p.ArgCount("e") != 0) {
                reject("e", "\t<No arguments allowed>");
            } else {
                o.exitAfterPlay = true;
                p.MarkParsed("e");
            }
        }
    }
    std::string remaining = p.ListRemaining();
    // Both tests are needed: the flag holds failures met above, the list holds what was left over.
    r.ok = !error && remaining.empty();
    if (!r.ok) r.usageText = PlayerUsageText(commandLine, kUsage, r.parsed, remaining);
    return r;
}
