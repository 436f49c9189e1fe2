// The player's command line: what each switch sets, and the usage text of a refused one.
#include "MerrodinOptions.h"
#include "SwitchParser.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Builds an argv as main would get it, program name first, and runs the player's parser on it. The
// char pointers point into the strings of words, a copy owned by this function, so words must not
// change size once they are taken.
MerrodinSwitches Switches(std::vector<std::string> words) {
    words.insert(words.begin(), "Merrodin");
    std::vector<char*> argv;
    for (auto& w : words) argv.push_back(w.data());
    // The closing null stands outside the count handed to the parser, which is words.size() with
    // the program name: 1 for a case with no words.
    argv.push_back(nullptr);
    SwitchParser parser(static_cast<int>(words.size()), argv.data());
    return ProcessMerrodinSwitches(parser, "Merrodin CMD");
}

} // namespace

TEST(MerrodinSwitches, AcceptedSwitchesSetTheOptions) {
    // The process id in the name keeps test runs side by side from sharing or removing each
    // other's file.
    const fs::path file = fs::temp_directory_path() / ("merrodinsw" + std::to_string(::getpid()));
    // The temporary stream is closed at the end of this statement, so the file /F has to find is
    // on disk before any case is parsed.
    std::ofstream(file) << "x";
    const std::string f = file.string();
    // The port follows C number prefixes: 0x1 gives 1 and 010 is octal, giving 8. The word -1
    // after /j is taken as its number, although a dash can also open a switch, as in -P.
    struct Case {
        std::vector<std::string> words;
        bool loop, playlist;
        std::string file;
        int port;
    } cases[] = {
        {{}, true, false, "", -1},
        {{"/l-", "/p"}, false, true, "", -1},
        {{"-P", "/F", f}, true, true, f, -1},
        {{"/j", "0x1"}, true, false, "", 1},
        {{"/J", "010"}, true, false, "", 8},
        {{"/j", "-1"}, true, false, "", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.words));
        const MerrodinSwitches r = Switches(c.words);
        ASSERT_TRUE(r.ok) << r.usageText;
        EXPECT_EQ(r.options.loop, c.loop);
        EXPECT_EQ(r.options.playlist, c.playlist);
        EXPECT_EQ(r.options.file, c.file);
        EXPECT_EQ(r.options.joystickPort, c.port);
    }
    fs::remove(file);
}

TEST(MerrodinSwitches, RefusedSwitchesShowTheUsageWithWhatWasWrong) {
    const std::string head =
        ">>Merrodin CMD\n\nUsage: Merrodin [/F Filename] [/L-] [/P] \n\t/F\tSpecify initial play "
        "list or sequence\n\t/L-\tDisable looping\n\t/P\tPlaylist mode\n\t/J #\tUse joystick "
        "port # for button controls.\n";
    const std::string bad = "\nThe following switches were unrecognized or incorrect:\n";
    const std::string good = "\nThe following switches were parsed correctly:\n";
    // Correctly parsed switches come before the refused ones, whatever their order on the command
    // line: /x stands first in its case but is listed last. A help switch refuses the line without
    // a list of wrong switches, and 99999999999 is refused because it does not fit a 32-bit int.
    struct Case {
        std::vector<std::string> words;
        std::string tail; // the text after the usage lines
    } cases[] = {
        {{"/f", "/nowhere/x.seq"}, bad + "\t/f /nowhere/x.seq \t<File doesn't exist>\n"},
        {{"/f", "a", "b"}, bad + "\t/f a b \t<Need excatly one filename>\n"},
        {{"/l-", "/j", "1a"},
         good + "\t/l- \t<Not Looping>\n" + bad + "\t/j 1a \t<Non integer argument given>\n"},
        {{"/j", "99999999999"}, bad + "\t/j 99999999999 \t<Non integer argument given>\n"},
        {{"/j", "1", "2"}, bad + "\t/j 1 2 \t<Only one josystick port can be specified>\n"},
        {{"/j"}, bad + "\t/j \t<Only one josystick port can be specified>\n"},
        {{"/p", "/?"}, good + "\t/p \t<Playlist Mode>\n"},
        {{"/h"}, ""},
        {{"/x", "/j", "7"}, good + "\t/j 7\t<Joystick Port: 7>\n" + bad + "\t/x\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.words));
        const MerrodinSwitches r = Switches(c.words);
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.usageText, head + c.tail);
    }
    // A bad port leaves the default.
    EXPECT_EQ(Switches({"/j", "1", "2"}).options.joystickPort, -1);
}
