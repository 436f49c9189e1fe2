// The command line, the "VIZO" file and the default layout, without a window.
#include "VizoConfig.h"
#include <climits>

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

struct MaskCase {
    const char* text;
    bool ok;
    // On success the expected value keeps only the low 28 bits. "123456789" is expected to give
    // 0x3456789, and eight F digits give seven.
    uint32_t value; // the result, or what out keeps on failure
};

// A single trailing space is accepted in "1A " but a leading one is refused in " 1". Empty text
// and text with any non-hex letter, first or last, also fail, so "1G" must not pass as 1.
TEST(VizoCommandLine, HexMasks) {
    const MaskCase cases[] = {
        {"F", true, 0xF},
        {"ff", true, 0xFF},
        {"FFFFFFFF", true, 0xFFFFFFF},
        {"123456789", true, 0x3456789},
        {"1A ", true, 0x1A},
        {"", false, 0x55},
        {"1G", false, 0x55},
        {"x1", false, 0x55},
        {" 1", false, 0x55},
    };
    for (const MaskCase& c : cases) {
        // The preset 0x55 is the value every failing row expects back, so a parser that clears or
        // half-writes its output before refusing the text is caught.
        uint32_t out = 0x55;
        EXPECT_EQ(ParseHexMask(c.text, out), c.ok) << c.text;
        EXPECT_EQ(out, c.value) << c.text;
    }
}

// One command line and the settings it must leave behind. The args omit the program name, which
// the test puts in front, and fields a switch does not touch are expected at their defaults of 3
// objects and masks 0x1, 0x3 and 0xF.
struct LineCase {
    std::vector<const char*> args;
    bool ok;
    int objects;
    uint32_t instruments, bins, stations;
    int verbose;
    bool maximised;
    const char* config; // null: none
};

// A bad value does not make the parse fail: "/O0", "/O17" and "/Tx1K" return true and keep the
// default, while an unknown switch such as "/Q" returns false. "/X" flips the window state, so
// giving it twice ends at false. "/tmp/a.vizo" starts like a switch but must be taken as a path,
// and the later of two paths wins.
TEST(VizoCommandLine, Switches) {
    const LineCase cases[] = {
        {{}, true, 3, 0x1, 0x3, 0xF, 0, false, nullptr},
        {{"/O1"}, true, 1, 0x1, 0x3, 0xF, 0, false, nullptr},
        {{"-o7"}, true, 7, 0x1, 0x3, 0xF, 0, false, nullptr},
        {{"/O0"}, true, 3, 0x1, 0x3, 0xF, 0, false, nullptr},
        {{"/O17"}, true, 3, 0x1, 0x3, 0xF, 0, false, nullptr},
        {{"/O"}, true, 3, 0x1, 0x3, 0xF, 0, false, nullptr},
        {{"/TxFFFFFFFF"}, true, 3, 0x1, 0x3, 0xFFFFFFF, 0, false, nullptr},
        {{"/Tx"}, true, 3, 0x1, 0x3, 0xF, 0, false, nullptr},
        {{"/Tx1K"}, true, 3, 0x1, 0x3, 0xF, 0, false, nullptr},
        {{"/Txi3", "-txb1"}, true, 3, 0x3, 0x1, 0xF, 0, false, nullptr},
        {{"/TxB7"}, true, 3, 0x1, 0x3, 0xB7, 0, false, nullptr}, // "B" is no bin switch
        {{"/Ty12"}, true, 3, 0x1, 0x3, 0xF, 0, false, nullptr},
        {{"/TX12"}, true, 3, 0x1, 0x3, 0xF, 0, false, nullptr},
        {{"/V"}, true, 3, 0x1, 0x3, 0xF, 1, false, nullptr},
        {{"-v3"}, true, 3, 0x1, 0x3, 0xF, 3, false, nullptr},
        // past the int range: held at its ends, never wrapped into a small count
        {{"/O4294967298"}, true, 3, 0x1, 0x3, 0xF, 0, false, nullptr},
        {{"/V99999999999"}, true, 3, 0x1, 0x3, 0xF, INT_MAX, false, nullptr},
        {{"/X"}, true, 3, 0x1, 0x3, 0xF, 0, true, nullptr},
        {{"/x", "/X"}, true, 3, 0x1, 0x3, 0xF, 0, false, nullptr},
        {{"a.vizo", "b.vizo"}, true, 3, 0x1, 0x3, 0xF, 0, false, "b.vizo"},
        {{""}, true, 3, 0x1, 0x3, 0xF, 0, false, ""},
        {{"/tmp/a.vizo", "/V2"}, true, 3, 0x1, 0x3, 0xF, 2, false, "/tmp/a.vizo"},
        {{"/Q"}, false, 3, 0x1, 0x3, 0xF, 0, false, nullptr},
        {{"/"}, false, 3, 0x1, 0x3, 0xF, 0, false, nullptr},
    };
    for (const LineCase& c : cases) {
        // The vector holds no null pointer after the last argument, unlike the argv of main, so
        // the parser has to stay within the count it is given.
        std::vector<const char*> argv{"VizoClient"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        std::string label;
        for (const char* a : c.args) label += std::string(a) + " ";
        VizoSettings s;
        // GoogleTest allows one stdout capture at a time, so each capture has to be collected
        // before the next row starts another.
        testing::internal::CaptureStdout();
        EXPECT_EQ(ParseCommandLine(int(argv.size()), argv.data(), s), c.ok) << label;
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(s.objects, c.objects) << label;
        EXPECT_EQ(s.instrumentMask, c.instruments) << label;
        EXPECT_EQ(s.binMask, c.bins) << label;
        EXPECT_EQ(s.stationMask, c.stations) << label;
        EXPECT_EQ(s.verbose, c.verbose) << label;
        EXPECT_EQ(s.maximised, c.maximised) << label;
        // hasConfig is checked apart from the path because an empty argument still counts as a
        // given file name: the row {""} expects true with the path "", not the state of no file at
        // all.
        EXPECT_EQ(s.hasConfig, c.config != nullptr) << label;
        if (c.config) {
            EXPECT_EQ(s.configPath, c.config) << label;
        }
        // With no arguments not even the "Processing command line parameters" line is printed. It
        // appears only once there is something to process.
        if (c.args.empty()) {
            EXPECT_EQ(out, "");
        }
        if (!c.ok) {
            EXPECT_NE(out.find("Tracker types supported:"), std::string::npos) << label;
        }
    }
}

// Pins the exact console text, including where newlines are absent: the mask messages begin with
// one but do not end with one. The "V" passed as program name comes back at the start of the usage
// text, and "1f" is echoed in upper case as 0x1F.
TEST(VizoCommandLine, Messages) {
    auto run = [](std::vector<const char*> argv) {
        VizoSettings s;
        testing::internal::CaptureStdout();
        ParseCommandLine(int(argv.size()), argv.data(), s);
        return testing::internal::GetCapturedStdout();
    };
    EXPECT_EQ(run({"V", "/O5"}),
              "\nProcessing command line parameters ...Number of Tracked Objects set to 5.\n");
    EXPECT_EQ(run({"V", "/Tx1K"}),
              "\nProcessing command line parameters ...\n\tTracker mask setting invalid: 1K");
    EXPECT_EQ(run({"V", "/Txb1f"}),
              "\nProcessing command line parameters ...\n\tTracker bin mask set to: 0x1F");
    EXPECT_EQ(run({"V", "/Ty"}), "\nProcessing command line parameters ...");
    EXPECT_EQ(run({"V", "/Q"}),
              "\nProcessing command line parameters ...\nV [CFGfile] [/S/T/V|/X|/Z]\n\t/O[#]     "
              "\tNumber of tracked Objects <3>\n\t/Tx[mask] \tTracker sensor mask <0xF>\n\t/Txi["
              "mask]\tTracker instrument mask <0x1>\n\t/Txb[mask]\tTracker bin mask <0x3>\n\t/V[#"
              "]     \tVerbose console level<0>\n\t/X        \tMaximum window size <NORMAL>\n\n"
              "Tracker types supported:\n\t(A)SyncTrak\n");
}

// The number after "VIZO" counts by value, not by its first digit: "1.0" passes and "1.5" does
// not. The gap before it may be missing or a tab, text after it is ignored, and the word itself is
// case-sensitive.
TEST(VizoConfigFile, Headers) {
    const std::pair<const char*, bool> cases[] = {
        {"VIZO 1\n", true},    {"VIZO1", true},   {"VIZO 1.0\n", true}, {"VIZO\t1 extra", true},
        {"VIZO 1.5\n", false}, {"VIZO\n", false}, {"VIZO one", false},  {"vizo 1", false},
        {"VIZ 1", false},      {"", false},       {"VIZO 0", false},
    };
    for (const auto& [line, ok] : cases) EXPECT_EQ(IsConfigHeader(line), ok) << line;
}

// type and pose are compared only when the result is kVizoLineObject, so the skipped and refused
// rows leave them zero as filler.
struct ObjectCase {
    const char* line;
    VizoLine result;
    int type;
    float pose[6];
};

// Positions come out at a quarter of the file's number, so 4 -8 40 becomes 1 -2 10, and angles
// turn from degrees into radians. The wrapped row shows the ranges: 270 becomes -90, 190 becomes
// -170, but the middle angle is held at its limit, so 100 becomes 90. Angles left out are zero,
// while a missing coordinate makes the line skipped. A keyword with extra letters, as in REFPNTX,
// still matches.
TEST(VizoConfigFile, ObjectLines) {
    // One degree in radians, so the expected angles can be written in the degrees of the input
    // lines.
    constexpr float d = 0.017453292519943295f;
    constexpr VizoLine ok = kVizoLineObject, skip = kVizoLineSkipped, bad = kVizoLineRefused;
    const ObjectCase cases[] = {
        {"REFPNTX ref 1 2 3", ok, kVizoRefPoint, {0.25f, 0.5f, 0.75f, 0, 0, 0}},
        {"refpnt ref 1 2 3", skip, 0, {}},
        {"REFPNT ref 1 2", skip, 0, {}},
        {"PCKOBJ box 4 -8 40 90 45 -30 tail",
         ok,
         kVizoPickable,
         {1, -2, 10, 90 * d, 45 * d, -30 * d}},
        {"BUTTON b 0 0 0 10", ok, kVizoButton, {0, 0, 0, 10 * d, 0, 0}},
        {"PCKOBJ wrapped 0 0 0 270 100 190",
         ok,
         kVizoPickable,
         {0, 0, 0, -90 * d, 1.5707964f, -170 * d}},
        {"PCKOB box 1 2 3", skip, 0, {}},
        {"PCKOBJ box one 2 3", skip, 0, {}},
        {"", skip, 0, {}},
        {"   \n", skip, 0, {}},
        // numbers that are not finite, or too large for a float, refuse the line
        {"PCKOBJ a inf 0 0", bad, 0, {}},
        {"PCKOBJ a 0 0 0 NaN", bad, 0, {}},
        {"BUTTON b 1e39 0 0", bad, 0, {}},
        {"REFPNT r 0 0 0 0 0 -1e39", bad, 0, {}},
        {"REFPNT r 0 -infinity", bad, 0, {}},
        {"REFPNT r 1e30 -1e30 0", ok, kVizoRefPoint, {2.5e29f, -2.5e29f, 0, 0, 0, 0}},
    };
    for (const ObjectCase& c : cases) {
        VizoConfigObject o{};
        ASSERT_EQ(ParseConfigLine(c.line, o), c.result) << c.line;
        if (c.result != ok) continue;
        EXPECT_EQ(o.type, c.type) << c.line;
        // The tolerance has an absolute part for values near zero and a relative part for the
        // 2.5e29 row, where neighbouring floats lie far more than 2e-6 apart.
        for (int i = 0; i < 6; ++i)
            EXPECT_NEAR(o.pose[i], c.pose[i], 2e-6 + 1e-6 * std::fabs(c.pose[i]))
                << c.line << " " << i;
    }
}

// Gives each test real temporary files. Every path made by Write is remembered, and TearDown
// removes them even when an ASSERT ends the test early.
class ConfigFiles : public ::testing::Test {
protected:
    std::string Write(const std::string& text) {
        // mkstemp writes the final name over the X characters, so this has to be a writable array
        // and not a pointer to a literal.
        char path[] = "/tmp/vizocfgXXXXXX";
        const int fd = mkstemp(path);
        EXPECT_GE(fd, 0);
        // Writing by size rather than up to a terminator lets a test put zero bytes into the file.
        EXPECT_EQ(write(fd, text.data(), text.size()), ssize_t(text.size()));
        close(fd);
        paths_.push_back(path);
        return path;
    }
    std::vector<VizoConfigObject> Objects(const std::string& path) {
        std::FILE* f = std::fopen(path.c_str(), "r");
        char header[256];
        EXPECT_TRUE(std::fgets(header, sizeof header, f));
        auto objects = ParseConfigLines(f);
        std::fclose(f);
        return objects;
    }
    void TearDown() override {
        for (const auto& p : paths_) unlink(p.c_str());
    }
    std::vector<std::string> paths_;
};

TEST_F(ConfigFiles, CheckAndRead) {
    EXPECT_FALSE(CheckConfigFile(nullptr));
    testing::internal::CaptureStdout();
    EXPECT_FALSE(CheckConfigFile(""));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "\nInvalid empty filename.\a\n");
    EXPECT_FALSE(CheckConfigFile("/nonexistent/file.vizo"));
    EXPECT_FALSE(CheckConfigFile(Write("").c_str()));
    EXPECT_FALSE(CheckConfigFile(Write("VIZO 2\nPCKOBJ a 1 2 3\n").c_str()));
    EXPECT_FALSE(CheckConfigFile(Write(std::string(300, 'V')).c_str()));

    // The body has a blank line and a nonsense line that must drop out, leaving three objects. It
    // runs once without and once with a final newline, so that a last line cut off by the end of
    // the file is still read.
    const std::string body = "VIZO 1\nPCKOBJ a 4 0 0\n\nnonsense\nBUTTON b 0 4 0\nREFPNT c 0 0 4";
    for (const std::string& text : {body, body + "\n"}) {
        const std::string path = Write(text);
        EXPECT_TRUE(CheckConfigFile(path.c_str()));
        const auto objects = Objects(path);
        // ASSERT rather than EXPECT, since the checks below index the vector and must not run on a
        // shorter one.
        ASSERT_EQ(objects.size(), 3u);
        EXPECT_EQ(objects[0].type, kVizoPickable);
        EXPECT_FLOAT_EQ(objects[0].pose[0], 1);
        EXPECT_EQ(objects[1].type, kVizoButton);
        EXPECT_EQ(objects[2].type, kVizoRefPoint);
        EXPECT_FLOAT_EQ(objects[2].pose[2], 1);
    }
}

// A line longer than 254 characters goes on as a line of its own after 254; binary junk and
// overlong words are skipped or cut, never read past.
TEST_F(ConfigFiles, LongAndMalformedLines) {
    // The six letters of PCKOBJ plus 248 spaces fill exactly 254 characters, so the second PCKOBJ
    // begins the next piece. The first piece has a keyword but no name or numbers and yields
    // nothing.
    const std::string pad(254 - 6, ' ');
    // The explicit length 4 keeps the zero byte and what follows it in the string. The REFPNT line
    // with its 100-letter name must give no object, which leaves the two that are checked.
    const std::string text = "VIZO 1\nPCKOBJ" + pad + "PCKOBJ b 8 0 0\n" + std::string(5000, 'P') +
                             "\n" + std::string("\x01\xff\0\x7f", 4) + "\nREFPNT " +
                             std::string(100, 'n') + " 1 2 3\nBUTTON b 4 4 4\n";
    const auto objects = Objects(Write(text));
    ASSERT_EQ(objects.size(), 2u);
    EXPECT_EQ(objects[0].type, kVizoPickable); // the piece after the first 254 characters
    EXPECT_FLOAT_EQ(objects[0].pose[0], 2);
    EXPECT_EQ(objects[1].type, kVizoButton);
}

// A refused line is reported with its number and the lines after it are read; the objects and
// the bytes read are bounded as they arrive.
TEST_F(ConfigFiles, RefusedLinesAndBounds) {
    testing::internal::CaptureStdout();
    auto objects = Objects(Write("VIZO 1\nPCKOBJ a 1 2 3\n\nBUTTON b 1 inf 3\nREFPNT c 4 4 4\n"));
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(objects.size(), 2u);
    EXPECT_EQ(out, "\n\tConfiguration line 4: a number is not finite or out of range; the line "
                   "is skipped.");

    std::string many = "VIZO 1\n";
    for (int i = 0; i <= kMaxConfigObjects; ++i) many += "PCKOBJ o 0 0 0\n";
    testing::internal::CaptureStdout();
    objects = Objects(Write(many));
    out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(objects.size(), size_t(kMaxConfigObjects));
    EXPECT_EQ(out, "\n\tConfiguration line 4098: more than 4096 objects; the rest is not read.");

    std::string big = "VIZO 1\nREFPNT first 0 0 0\n";
    while (big.size() <= size_t(kMaxConfigBytes)) big += std::string(200, '#') + "\n";
    // This object lies beyond the byte budget, so a result of one object proves that reading
    // stopped there. The # lines before it are skipped as they are no objects.
    big += "REFPNT late 0 0 0\n";
    testing::internal::CaptureStdout();
    objects = Objects(Write(big));
    out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(objects.size(), 1u);
    EXPECT_EQ(out, "\n\tConfiguration file longer than 1048576 bytes; the rest is not read.");
    // one line that never ends is cut by the same budget
    testing::internal::CaptureStdout();
    objects = Objects(Write("VIZO 1\n" + std::string(size_t(kMaxConfigBytes) * 2, 'x')));
    // The text is thrown away here, but the call is still needed to end the capture.
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(objects.empty());
}

// Counts of 3, 0 and -2 all give the same fixed three objects, in red, green and blue. Other
// counts give a computed layout. In both, user is the index plus 2, as in 2 for the first object
// and 4 for the third.
TEST(VizoDefaults, Layouts) {
    for (int n : {3, 0, -2}) {
        const auto objects = DefaultObjectLayout(n);
        ASSERT_EQ(objects.size(), 3u);
        EXPECT_EQ(objects[0].pose[1], -6);
        EXPECT_EQ(objects[0].colour[0], 1);
        EXPECT_EQ(objects[1].pose[0], 6);
        EXPECT_EQ(objects[1].colour[1], 1);
        EXPECT_EQ(objects[2].pose[1], 6);
        EXPECT_EQ(objects[2].colour[2], 1);
        EXPECT_EQ(objects[2].user, 4);
    }
    auto one = DefaultObjectLayout(1);
    ASSERT_EQ(one.size(), 1u);
    // EXPECT_FLOAT_EQ allows only four float steps, which next to zero is almost exact, so
    // coordinates that should come out as zero are checked with an absolute tolerance.
    EXPECT_NEAR(one[0].pose[0], 0, 1e-6);
    EXPECT_FLOAT_EQ(one[0].pose[1], 6);
    EXPECT_FLOAT_EQ(one[0].pose[2], 1);
    EXPECT_EQ(one[0].user, 2);
    const float red[4] = {1, 0, 0, 1};
    for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(one[0].colour[i], red[i]);
    // Two objects stand opposite each other on the y axis at 7 and -7, one step further out than
    // the single object at 6. Their colours are opposite too: red and its complement, cyan.
    auto two = DefaultObjectLayout(2);
    ASSERT_EQ(two.size(), 2u);
    EXPECT_FLOAT_EQ(two[0].pose[1], 7);
    EXPECT_NEAR(two[1].pose[0], 0, 1e-5);
    EXPECT_FLOAT_EQ(two[1].pose[1], -7);
    const float cyan[4] = {0, 1, 1, 1};
    for (int i = 0; i < 4; ++i) {
        EXPECT_FLOAT_EQ(two[0].colour[i], red[i]);
        EXPECT_NEAR(two[1].colour[i], cyan[i], 1e-6);
    }
    EXPECT_EQ(two[1].user, 3);
    auto sixteen = DefaultObjectLayout(16);
    ASSERT_EQ(sixteen.size(), 16u);
    // The range test is written so that a NaN fails as well, since both comparisons are false for
    // it.
    for (const auto& o : sixteen)
        for (float c : o.colour) EXPECT_TRUE(c >= 0 && c <= 1);
}

} // namespace
