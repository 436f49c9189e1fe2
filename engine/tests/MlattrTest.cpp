/*
 * Runs the mlattr program as a separate process and checks its exit code and what it prints. The
 * tests share one helper that builds the command line and can feed standard input. Most texts are
 * compared in full, so a change in tabs, padding or digits shows up here.
 */
#include "ProcessRunner.h"

#include <gtest/gtest.h>

#include <string>

namespace {

vktest::ProcessResult Mlattr(const std::vector<std::string>& args, const std::string& input = {}) {
    std::vector<std::string> argv{vktest::BinDir() + "/mlattr"};
    argv.insert(argv.end(), args.begin(), args.end());
    return vktest::RunProcess(argv, {}, std::chrono::seconds(30), input);
}

TEST(Mlattr, LookupByIdNameAndLegacyId) {
    auto r = Mlattr({"lookup", "406"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, "406\tSrcAmplitude\tfloat\tsource\n");
    // Three spellings of one attribute: its name, the legacy id 4, and 0x84, which is 8 * 16 + 4 =
    // 132.
    r = Mlattr({"lookup", "Units", "4", "0x84"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, "132\tUnits\tint\tengine\n132\tUnits\tint\tengine\n132\tUnits\tint\tengine\n");
    // An unknown id still prints a row on the normal output; the exit code tells the failure.
    r = Mlattr({"lookup", "181"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, "-1\tinvalid attribute\tnone\tinvalid\n");
}

TEST(Mlattr, ListsEveryRow) {
    auto r = Mlattr({"list"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(vktest::Lines(r.out).size(), 163u);
}

TEST(Mlattr, WritesAndParsesLines) {
    auto r = Mlattr({"write", "SrcAmplitude", "2", "0", "-6"});
    EXPECT_EQ(r.exitCode, 0);
    // The name is padded to 20 characters before the tab.
    EXPECT_EQ(r.out, "SrcAmplitude        \t2\t0.000000\t-6.0000\t\n");

    // Carriage returns, comments and empty lines are accepted. The second attribute gets three of
    // its six values, and the rest print as 0.
    r = Mlattr({"parse"}, "# comment\r\nUnits 0 0 Meters\r\n\r\n69 0 0 1 2 3\r\n");
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "Units               \t0\t0.000000\t4\t\n"
                     "SrcLocationRad      \t0\t0.000000\t1.0000\t2.0000\t3.0000\t0.0000\t0.0000\t"
                     "0.0000\t\n");

    // a line past the cap is reported and skipped; the next one is read
    r = Mlattr({"parse"}, "SrcAmplitude 2 0 -6 " + std::string(100000, '1') + "\nMute 1 0 1\n");
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, "Line 0: longer than 65536 bytes.\n");
    EXPECT_EQ(r.out, "Mute                \t1\t0.000000\t1\t\n");

    r = Mlattr({"parse", "Loudness 0 0 1"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err,
              "Invalid attribute: \"Loudness\".\nLine 0: Parse error: \"Loudness 0 0 1\".\n");
}

TEST(Mlattr, StatusTexts) {
    auto r = Mlattr({"status", "-91"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, "Init failed because no listeners requested.\n");
    EXPECT_EQ(Mlattr({"status", "3"}).exitCode, 1);
}

} // namespace
