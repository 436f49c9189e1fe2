// The connection bar's texts: the preset read from VANECOM, the connection text built from the
// bar, and the recent names.
#include "ConnectionSettings.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using namespace zorla;

// An unset variable selects interface 0, while unknown text falls back to interface 2 with service
// 1. Prefixes match in either case, and a text without a baud rate gives kBaud1152. A service must
// be a single digit: both 40@96 and $33 end up as service 0.
TEST(ConnectionSettings, PresetFromVanecom) {
    struct Case {
        const char* vanecom;
        int iface, service;
        const char* server;
        int baud;
    } cases[] = {
        {nullptr, 0, 0, "", kBaud1152},
        {"tcp@render.example$3", 3, 3, "render.example", kBaud1152},
        {"RPC@10.0.0.2", 1, 0, "10.0.0.2", kBaud1152},
        {"USB$2", 0, 2, "", kBaud1152},
        {"3@576", 2, 3, "", kBaud576},
        {"40@96", 2, 0, "", kBaud96},
        {"TCP@h$33", 3, 0, "h", kBaud1152},
        {"garbage", 2, 1, "", kBaud1152},
        {"eng", 4, 0, "", kBaud1152},
    };
    for (const Case& c : cases) {
        const ConnectionPreset p = PresetFromVanecom(c.vanecom);
        // The unset case is a null pointer, from which no std::string may be built.
        const std::string what = c.vanecom ? c.vanecom : "(unset)";
        EXPECT_EQ(p.interfaceIndex, c.iface) << what;
        EXPECT_EQ(p.serviceIndex, c.service) << what;
        EXPECT_EQ(p.server, c.server) << what;
        EXPECT_EQ(p.baudCommand, c.baud) << what;
    }
}

// The reverse of the preset. Fields that an interface has no use for are dropped: the server for
// interface 2, server and service for ENG. Service 0 is left out of the RPC and USB texts but
// written for interface 2. An index past 4 gives no text.
TEST(ConnectionSettings, ConnectionText) {
    struct Case {
        int iface;
        const char* server;
        int service, baud;
        const char* text; // null: none
    } cases[] = {
        {2, "", 0, kBaud1152, "0@1152"},
        {2, "ignored", 4, kBaud24, "4@24"},
        {3, "127.0.0.1", 2, 0, "TCP@127.0.0.1$2"},
        {1, "", 0, 0, "RPC"},
        {0, "dev", 0, 0, "USB@dev"},
        {4, "x", 3, 0, "ENG"},
        {5, "", 0, 0, nullptr},
        // the text goes into an environment file: no line ends, blanks or grammar marks
        {3, "a\nVAR=1", 0, 0, nullptr},
        {3, "a b", 0, 0, nullptr},
        {3, "a$2", 0, 0, nullptr},
    };
    for (const Case& c : cases) {
        const auto t = BuildConnectionText(c.iface, c.server, c.service, c.baud);
        if (c.text) {
            // Stops the test here if there is no text, since the next line dereferences it.
            ASSERT_TRUE(t) << c.server;
            EXPECT_EQ(*t, c.text);
        } else {
            EXPECT_FALSE(t) << c.server;
        }
    }
}

TEST(ConnectionSettings, RecentNamesMoveToTheHeadAndTenAreStored) {
    std::vector<std::string> names;
    // Twelve names go into a list that keeps ten. Remembering h5 again moves its entry, so the
    // size stays ten and the name occurs once.
    for (int i = 0; i < 12; ++i) ASSERT_TRUE(RememberName(names, "h" + std::to_string(i)));
    ASSERT_TRUE(RememberName(names, "h5"));
    EXPECT_EQ(names.size(), 10u);
    EXPECT_EQ(names[0], "h5");
    EXPECT_EQ(std::count(names.begin(), names.end(), "h5"), 1);
    // The semicolon separates names in the stored list, so a name containing one can't be kept.
    EXPECT_FALSE(RememberName(names, "a;b"));
    ASSERT_TRUE(RememberName(names, "H5")); // case counts
    EXPECT_EQ(names[1], "h5");

    // mkdtemp writes the generated name into this array, so it must be writable and can't be a
    // string literal.
    char templ[] = "/tmp/vkzorla-ini-XXXXXX";
    const std::string dir = ::mkdtemp(templ);
    // The subdirectory does not exist yet; the first write has to create it.
    const std::string ini = dir + "/Velkor/ZorlaTools.ini";
    ASSERT_TRUE(WriteServerNames(ini, "Network", names));
    // The second write must leave the Network list in place. The empty name is dropped, so only
    // dev1 is read back.
    ASSERT_TRUE(WriteServerNames(ini, "USB", {"", "dev1"}));
    EXPECT_EQ(ReadServerNames(ini, "Network"), names);
    EXPECT_EQ(ReadServerNames(ini, "USB"), std::vector<std::string>{"dev1"});
    std::filesystem::remove_all(dir);
}

TEST(ConnectionSettings, AnOversizedSettingsFileIsNeitherReadNorWrittenOver) {
    char templ[] = "/tmp/vkzorla-ini-XXXXXX";
    const std::string dir = ::mkdtemp(templ);
    const std::string ini = dir + "/ZorlaTools.ini";
    // The valid entry stands before the filler, so a reader that took just the first part of the
    // file would return a. The test expects nothing from a file over the cap.
    const std::string big = "[ServerNames]\nNetwork=a;\n" + std::string(70 * 1024, '#') + "\n";
    { std::ofstream(ini) << big; }
    EXPECT_EQ(ReadServerNames(ini, "Network"), std::vector<std::string>{});
    // Writing means putting the rest of the file back as well. If it was not read whole, that
    // would lose the remainder, so both writers must refuse.
    EXPECT_FALSE(WriteServerNames(ini, "Network", {"b"}));
    EXPECT_FALSE(WriteEnvironmentValue(ini, "VANECOM", "ENG"));
    EXPECT_EQ(std::filesystem::file_size(ini), big.size()); // left as it was
    // An endless file costs no more than the cap.
    EXPECT_EQ(ReadEnvironmentValue("/dev/zero", "VANECOM"), std::nullopt);
    std::filesystem::remove_all(dir);
}
