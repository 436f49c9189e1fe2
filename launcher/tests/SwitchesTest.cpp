/*
 * These tests drive words from a command line through the switch parser and the option processing,
 * and check the options, the list of parsed switches and the usage text that come out. An Argv
 * turns the words into an argc and argv pair, and the fixture's Run feeds that to the parser and
 * then to ProcessSwitches. The fixture first moves the process into a directory of its own holding
 * small files, because the switches name files relative to the current directory. Separate tests
 * cover the tokeniser by itself and the mapping from file extension to kind.
 */
#include "FileKind.h"
#include "LaunchOptions.h"
#include "SwitchParser.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Owns the words and hands out pointers into them, so it must outlive any use of argv(). A copy's
// pointers would still lead into the strings of the original.
struct Argv {
    explicit Argv(std::initializer_list<std::string> words) : store(words) {
        store.insert(store.begin(), "ZorlaLaunch");
        // The program name and all words are in the store before the first pointer is taken; a
        // later insert could move the strings and leave ptrs dangling.
        for (auto& w : store) ptrs.push_back(w.data());
        // Ends the array with the null that main's argv has; argc() counts the store, so the null
        // is not included.
        ptrs.push_back(nullptr);
    }
    int argc() const { return static_cast<int>(store.size()); }
    char** argv() { return ptrs.data(); }
    std::vector<std::string> store;
    std::vector<char*> ptrs;
};

class Switches : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test processes that run at the same time out of each other's
        // directories.
        dir = fs::temp_directory_path() / ("launchsw." + std::to_string(::getpid()));
        fs::create_directories(dir);
        for (const char* name : {"a.seq", "b.seq", "c.seq", "w.zetws", "w2.zetws"})
            std::ofstream(dir / name) << "x";
        fs::current_path(dir);
    }
    void TearDown() override {
        // Steps out before the directory is removed, so that the process is not left in a current
        // directory that no longer exists.
        fs::current_path("/");
        fs::remove_all(dir);
    }
    // The Argv is a local here, so its strings stay valid until ProcessSwitches has returned.
    SwitchResult Run(std::initializer_list<std::string> words) {
        Argv a(words);
        SwitchParser p(a.argc(), a.argv());
        return ProcessSwitches(p, JoinCommandLine(a.argc(), a.argv()));
    }
    fs::path dir;
};

} // namespace

TEST(SwitchParser, TokenisesSwitchesAndArguments) {
    // Four switches come out of this: f, j, l- and x. "lead" stands before any switch and belongs
    // to none, and "-5" is an argument of -J because a dash before a digit does not start a
    // switch.
    Argv a{"lead", "/F", "a.seq", "/F", "b.seq", "c.seq", "-J", "-5", "/L-", "", "-x"};
    SwitchParser p(a.argc(), a.argv());
    EXPECT_EQ(p.Remaining(), 4u);
    // The repeated /F loses its first word; the later plain word joins /f.
    EXPECT_EQ(p.ArgCount("f"), 2);
    // /f holds a.seq and c.seq, as b.seq was dropped with the repeated switch; names match in
    // either case.
    EXPECT_EQ(p.Arg("F", 1), "c.seq");
    EXPECT_EQ(p.Arg("j", 0), "-5");
    EXPECT_EQ(p.ArgCount("l-"), 0); // an empty first argument is not stored
    // -1 marks a switch that was not given, which keeps it apart from one given without arguments,
    // whose count is 0.
    EXPECT_EQ(p.ArgCount("q"), -1);
    EXPECT_EQ(p.Arg("q", 0, "dflt"), "dflt");
    // Without a default, an index past the last argument throws just as an absent switch does.
    EXPECT_THROW(p.Arg("f", 2), std::out_of_range);
    EXPECT_THROW(p.Arg("q", 0), std::out_of_range);
    EXPECT_TRUE(p.MarkError("x", "\t<bad>"));
    EXPECT_FALSE(p.MarkError("q", "\t<bad>"));
    // Marking a switch parsed takes it off the remaining ones, so a second mark finds nothing and
    // the list below has no /j. An error mark keeps the switch and adds its text to the line.
    EXPECT_TRUE(p.MarkParsed("J"));
    EXPECT_FALSE(p.MarkParsed("j"));
    EXPECT_EQ(p.ListRemaining(), "\t/f a.seq c.seq\n\t/l-\n\t/x \t<bad>\n");
}

TEST(SwitchParser, IsSwitchAndEmptyVectors) {
    EXPECT_TRUE(SwitchParser::IsSwitch("/x"));
    EXPECT_TRUE(SwitchParser::IsSwitch("-x"));
    // A digit after a slash still makes a switch, while after a dash it makes a negative number.
    EXPECT_TRUE(SwitchParser::IsSwitch("/5"));
    EXPECT_FALSE(SwitchParser::IsSwitch("-5"));
    EXPECT_FALSE(SwitchParser::IsSwitch("/"));
    EXPECT_FALSE(SwitchParser::IsSwitch("x"));
    // A second slash turns a word that starts with one into a path; a word that starts with a dash
    // may contain a slash.
    EXPECT_FALSE(SwitchParser::IsSwitch("/tmp/a.seq"));
    EXPECT_TRUE(SwitchParser::IsSwitch("-x/y"));
    SwitchParser p;
    EXPECT_EQ(p.Parse(0, nullptr), 0);
    // Covers an argument count of 1 whose only entry is null.
    char* nothing[] = {nullptr};
    EXPECT_EQ(p.Parse(1, nothing), 0);
}

TEST_F(Switches, DefaultsWithoutSwitches) {
    // Words without a switch before them change nothing, so both lines must give the same
    // defaults.
    for (auto r : {Run({}), Run({"plain", "words"})}) {
        EXPECT_TRUE(r.ok);
        EXPECT_TRUE(r.options.loop);
        EXPECT_FALSE(r.options.playlist);
        EXPECT_EQ(r.options.file, "");
        EXPECT_EQ(r.options.joystickPort, -1);
    }
}

TEST_F(Switches, AcceptedSwitchesSetOptions) {
    auto r = Run({"/F", "a.seq", "/l-", "/P", "-w", "w.zetws", "/E"});
    ASSERT_TRUE(r.ok) << r.usageText;
    EXPECT_EQ(r.options.file, "a.seq");
    EXPECT_FALSE(r.options.loop);
    EXPECT_TRUE(r.options.playlist);
    EXPECT_EQ(r.options.workspace, "w.zetws");
    EXPECT_TRUE(r.options.exitAfterPlay);
    // /E sets its option but adds no line here, so the list ends with /w.
    EXPECT_EQ(r.parsed, "\t/f\t<Load File: \"a.seq\">\n\t/l- \t<Not Looping>\n\t/p \t<Playlist "
                        "Mode>\n\t/w w.zetws\t<ZetWorkspace: \"w.zetws\">\n");

    // The port is read with C number prefixes: "0x10" gives 16 and "010" is octal and gives 8.
    // Negative numbers are accepted too.
    struct {
        std::initializer_list<std::string> words;
        int port;
    } ports[] = {{{"-j", "2"}, 2}, {{"/J", "-5"}, -5}, {{"/J", "0x10"}, 16}, {{"/j", "010"}, 8}};
    for (const auto& c : ports) {
        auto j = Run(c.words);
        ASSERT_TRUE(j.ok) << j.usageText;
        EXPECT_EQ(j.options.joystickPort, c.port);
        // /J by itself turns playlist mode on and looping off, though neither /P nor /L- is on the
        // line.
        EXPECT_TRUE(j.options.playlist);
        EXPECT_FALSE(j.options.loop);
    }

    // /D is accepted beside a valid /R and reported under /r; recording also turns looping off.
    auto rec = Run({"/R", "out.wav", "/D"});
    ASSERT_TRUE(rec.ok) << rec.usageText;
    EXPECT_EQ(rec.options.recordFile, "out.wav");
    EXPECT_FALSE(rec.options.loop);
    EXPECT_EQ(rec.parsed, "\t/r out.wav\t<Record to: \"out.wav\">\n\t/r out.wav\t<Debug recording "
                          "output>\n");
    EXPECT_FALSE(fs::exists("out.wav")); // checked, not created
}

TEST_F(Switches, RefusedLinesListTheirSwitches) {
    // Each expected text is compared up to the end of the usage text, so it must hold all the
    // refused switches, in the order of their names. A line without a reason, such as "\t/d\n", is
    // a switch that nothing claimed: /D needs an accepted /R, so a refused /R leaves both in the
    // list. Backslashes separate folders as slashes do, so "a\..\..\x" goes down one level and up
    // two, and is refused for ending above the start.
    struct {
        std::initializer_list<std::string> words;
        const char* unrecognised; // the lines after the heading; null: no such heading
    } cases[] = {
        {{"/F", "a.seq", "/F", "b.seq", "c.seq"},
         "\t/f a.seq c.seq \t<Need one and only one filename>\n"},
        {{"/F", "missing.seq"}, "\t/f missing.seq \t<File doesn't exist>\n"},
        {{"/J", "3x"}, "\t/j 3x \t<Non integer argument given>\n"},
        {{"/J"}, "\t/j \t<Only one josystick port can be specified>\n"},
        {{"/W", "w.zetws", "w2.zetws"},
         "\t/w w.zetws w2.zetws \t<Need one and only one filename>\n"},
        {{"/W", "nope"}, "\t/w nope \t<No valid file given>\n"},
        {{"/E", "5"}, "\t/e 5 \t<No arguments allowed>\n"},
        {{"/D"}, "\t/d\n"},
        // /R names a file of the server's store: relative, and never above it
        {{"/R", "../out.wav", "/D"}, "\t/d\n\t/r ../out.wav \t<Unable to open output file>\n"},
        {{"/R", "/tmp/out.wav"}, "\t/r /tmp/out.wav \t<Unable to open output file>\n"},
        {{"/R", "a\\..\\..\\x"}, "\t/r a\\..\\..\\x \t<Unable to open output file>\n"},
        {{"/R", "."}, "\t/r . \t<Unable to open output file>\n"},
        {{"/Q"}, "\t/q\n"},
        {{"/?"}, nullptr},
        {{"-h", "/?"}, nullptr},
    };
    for (const auto& c : cases) {
        auto r = Run(c.words);
        EXPECT_FALSE(r.ok);
        const char* heading = "\nThe following switches were unrecognized or incorrect:\n";
        auto at = r.usageText.find(heading);
        // A request for help also gives ok == false, but with the usage text alone and no list of
        // faults.
        if (c.unrecognised == nullptr) {
            EXPECT_EQ(at, std::string::npos) << r.usageText;
        } else {
            // Must stop the test here: adding the heading's length to npos would wrap round to a
            // small offset and compare the wrong text.
            ASSERT_NE(at, std::string::npos) << r.usageText;
            EXPECT_EQ(r.usageText.substr(at + std::string(heading).size()), c.unrecognised);
        }
    }
}

TEST_F(Switches, UsageTextLayout) {
    auto r = Run({"/F", "a.seq", "/X", "two words"});
    ASSERT_FALSE(r.ok);
    // The blocks come in a fixed order: the command line, the usage, the switches parsed and those
    // refused. "two words" is quoted only in the echoed command line, and /f is still listed as
    // parsed although /x makes the whole line fail.
    EXPECT_EQ(r.usageText,
              ">>ZorlaLaunch /F a.seq /X \"two words\"\n\nUsage: ZorlaLaunch [/F "
              "filename.<seq|spl>] [/L-] [/P] [/J] [/W file.zetws] [/R file.wav] [/D] [/E]\n"
              "\t/F\tSpecify initial play list or sequence\n\t/L-\tDisable looping\n\t/P\tPlaylist "
              "mode\n\t/J #\tUse joystick port # for button controls.\n\t/W\tZet Workspace to "
              "load on start and on tracker reset.\n\t/R\tRecord signal output as result of "
              "sequence to file.wav.\n\t/D\tDebugging record of signal inputs and paths during "
              "sequence.\n\t/E\tExit after playing.\n"
              "\nThe following switches were parsed correctly:\n\t/f\t<Load File: \"a.seq\">\n"
              "\nThe following switches were unrecognized or incorrect:\n\t/x two words\n");
}

TEST_F(Switches, RefusedRecordFileKeepsItsContents) {
    std::ofstream("k") << "keep me";
    // /R k is acceptable by itself; the unknown /Q makes the line fail, and k must come through
    // that unchanged.
    auto r = Run({"/R", "k", "/Q"});
    EXPECT_FALSE(r.ok);
    std::ifstream in("k");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, "keep me");
    // the name is the server's, not a local file: a read-only local file of that name is
    // neither a reason to refuse it nor touched
    ::chmod("k", 0444);
    auto ro = Run({"/R", "k"});
    EXPECT_TRUE(ro.ok) << ro.usageText;
    // Folders that do not exist locally are no reason to refuse the name, and checking it must not
    // create them.
    auto sub = Run({"/R", "takes/nodir/out.wav"});
    EXPECT_TRUE(sub.ok) << sub.usageText;
    EXPECT_FALSE(fs::exists("takes"));
    std::ifstream again("k");
    EXPECT_EQ(
        std::string((std::istreambuf_iterator<char>(again)), std::istreambuf_iterator<char>()),
        "keep me");
}

// The kind comes from the extension of the last path component, in either case. Thus the dot in
// "/a/b.c/scene.Mld" does not count, and "dir.seq/noext" has no extension: kind 0 and no message,
// whereas an unknown extension gives kind 0 with one.
TEST(FileKind, FromExtension) {
    struct {
        const char* path;
        int kind;
        const char* message;
    } cases[] = {
        {"list.spl", 3, ""},         {"walk.SEQ", 2, ""},
        {"/a/b.c/scene.Mld", 1, ""}, {"a.wav", 0, "Unrecognized extension: .wav"},
        {"dir.seq/noext", 0, ""},    {"plain", 0, ""},
    };
    for (const auto& c : cases) {
        // A fresh string for each case, so that a message left by an earlier one cannot show up in
        // the next.
        std::string message;
        EXPECT_EQ(FileKindFromExtension(c.path, &message), c.kind) << c.path;
        EXPECT_EQ(message, c.message) << c.path;
    }
    // A null path gives kind 0, here also without a place for the message.
    EXPECT_EQ(FileKindFromExtension(nullptr), 0);
}
