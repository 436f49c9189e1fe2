/*
 * Checks the program's text and number helpers by direct calls: the command-line parser and its
 * usage text, the test on library version strings, and the rate codes and toggle captions. The
 * first two run tables whose rows are independent, so a new case needs just a new row.
 */
#include "PelucentApp.h"
#include "CPelucentDlg.h"

#include <gtest/gtest.h>

using namespace pelucent;

TEST(PelucentApp, CommandLines) {
    const struct {
        std::vector<std::string> tokens;
        std::string headMap, unrecognized;
        bool usage;
    } cases[] = {
        {{"/A", "Heads\\h1.ahm"}, "Heads\\h1.ahm", "", false},
        {{"/Ah1.ahm"}, "h1.ahm", "", false},
        {{"-a", "x.ahm", "y.ahm"}, "y.ahm", "", false},
        {{"bare.ahm"}, "bare.ahm", "", false},
        {{"/A"}, "", "", false},
        {{"-x"}, "", "-x", true},
        {{"/?"}, "", "", true},
        {{"-h", "n.ahm"}, "n.ahm", "", true},
    };
    // Each row needs at least one word, since a failure prints tokens[0].
    for (const auto& c : cases) {
        const CommandLine line = ParseCommandLine(c.tokens);
        EXPECT_EQ(line.headMap, c.headMap) << c.tokens[0];
        EXPECT_EQ(line.usage, c.usage) << c.tokens[0];
        EXPECT_EQ(line.unrecognized, c.unrecognized) << c.tokens[0];
    }
    EXPECT_EQ(UsageText(ParseCommandLine({"-x"})),
              "Pelucent v1.240 - Velkor3D Acoustic Head Map Renderer\n\nUSAGE:> Pelucent "
              "[/A AHMFILENAME]\n\n\tUnrecognized = \"-x\"");
}

TEST(PelucentApp, LibraryVersions) {
    const struct {
        const char* text;
        bool accepted;
    } cases[] = {{"VkClient TCP v2.506", true},
                 {"VkClient TCP v2.505", false},
                 {"VkClient USB v3.100", true},
                 {"QSA_VANE Wrapper 1.0", true},
                 {"VkClient v2.800", true},
                 {"VkClient v2.505", false},
                 {"", false}};
    // The limit lies between 2.505 and 2.506 for the VkClient names, while the wrapper passes with
    // 1.0.
    for (const auto& c : cases) EXPECT_EQ(LibraryAccepted(c.text), c.accepted) << c.text;
}

TEST(PelucentApp, RateCodesAndToggleTexts) {
    EXPECT_EQ(RateCodeForRate(44100), 16);
    EXPECT_EQ(RateCodeForRate(48000.7), 13);
    EXPECT_EQ(RateCodeForRate(88200), 14);
    EXPECT_EQ(RateCodeForRate(96000), 15);
    EXPECT_EQ(RateCodeForRate(22050), 12);
    EXPECT_EQ(ToggleText("Heads\\Large\\h1.ahm"), "Toggle: h1");
    EXPECT_EQ(ToggleText("averyveryverylongname.ahm"), "averyveryverylongname");
    // The first dot cuts before the folder is dropped: "a.b\c.ahm" becomes "a", not "c".
    EXPECT_EQ(ToggleText("a.b\\c.ahm"), "Toggle: a");
    EXPECT_EQ(ToggleText(""), "");
}
