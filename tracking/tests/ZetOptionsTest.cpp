// The command-line grammar: values attached or next, the accepted and refused forms, echoes.
#include "ZetServer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Holds a copy of everything a check needs, since the server that did the parsing is gone once
// parse returns.
struct Parsed {
    bool ok;
    ZetOptions o;
    std::string err;
};

// Runs one command line through a new server, so no option carries over from one case to the next.
// Stdout is captured and dropped to keep the test output readable, while stderr is kept because
// the echoes and the usage text are looked for there.
Parsed parse(std::vector<std::string> args) {
    // The program name takes the argv[0] place. It has to go in before the pointers below are
    // taken, because an insertion moves the strings and would leave those pointers dangling.
    args.insert(args.begin(), "VkZET_LT");
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    ZetServer server;
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    const bool ok = server.ParseOptions(int(argv.size()), argv.data());
    testing::internal::GetCapturedStdout();
    return {ok, server.Options(), testing::internal::GetCapturedStderr()};
}

TEST(ZetOptions, NoArgumentsKeepEveryDefault) {
    const Parsed p = parse({});
    EXPECT_TRUE(p.ok);
    EXPECT_EQ(p.err, "");
    EXPECT_EQ(p.o.sharedMemoryId, -1);
    EXPECT_EQ(p.o.deviceType, 2);
    EXPECT_EQ(p.o.port, 1);
    EXPECT_EQ(p.o.sensorMask, 1u);
    EXPECT_EQ(p.o.componentMask, 3u);
    EXPECT_EQ(p.o.continuous, 1);
    EXPECT_FALSE(p.o.AlignmentGiven());
}

// The pointer to member lets one table check different int options with the same loop.
struct IntCase {
    std::vector<std::string> args;
    bool ok;
    int ZetOptions::*field; // null: only the result is checked
    int expected;
};

TEST(ZetOptions, IntegerOptionsTable) {
    // Out-of-range values are not all treated alike: "-d 20" and "-w 17" succeed and leave 2 and
    // -1, while "-r 2" is refused. Slots count from 1, so "-w16" gives id 15. The sign of -z must
    // be attached, so "-z -" fails on the separate "-". A number may have trailing text, as "3x"
    // gives 3.
    const IntCase cases[] = {
        {{"-p", "U"}, true, &ZetOptions::port, 257},
        {{"-p768"}, true, &ZetOptions::port, 768},
        {{"-p", "COM1"}, false, nullptr, 0},
        {{"/D", "8"}, true, &ZetOptions::deviceType, 8},
        {{"-d", "20"}, true, &ZetOptions::deviceType, 2},
        {{"-d", "264"}, true, &ZetOptions::deviceType, 8}, // & 0xFF
        {{"-w", "0"}, true, &ZetOptions::sharedMemoryId, -1},
        {{"-w", "17"}, true, &ZetOptions::sharedMemoryId, -1},
        {{"-w16"}, true, &ZetOptions::sharedMemoryId, 15},
        {{"-z"}, true, &ZetOptions::continuous, 1},
        {{"-z-"}, true, &ZetOptions::continuous, 0},
        {{"-z", "-"}, false, &ZetOptions::continuous, 1},
        {{"-q"}, true, &ZetOptions::query, 1},
        {{"-q-"}, true, &ZetOptions::query, 0},
        {{"-k", "2"}, true, &ZetOptions::synchronization, 2},
        {{"-k", "3"}, true, &ZetOptions::synchronization, 0},
        {{"-r", "1"}, true, &ZetOptions::rollAll, 1},
        {{"-r", "2"}, false, &ZetOptions::rollAll, 0},
        {{"-j", "17"}, true, &ZetOptions::joystickPort, 1},
        {{"-x", "1"}, false, nullptr, 0},
        {{"8"}, false, nullptr, 0},
        {{"-d", "3x"}, true, &ZetOptions::deviceType, 3},
        {{"-p", "9", "-x", "-d", "8"}, false, &ZetOptions::deviceType, 2}, // stops at -x
    };
    for (const auto& c : cases) {
        const Parsed p = parse(c.args);
        std::string line;
        for (const auto& a : c.args) line += a + " ";
        EXPECT_EQ(p.ok, c.ok) << line;
        // The field is compared after a refused parse too, which shows that the refused option
        // left its value alone.
        if (c.field) {
            EXPECT_EQ(p.o.*c.field, c.expected) << line;
        }
        // Checks both directions: the usage text appears on a refusal and stays away on success.
        EXPECT_EQ(p.err.find("USAGE:") != std::string::npos, !c.ok) << line;
    }
}

// Number prefixes count: 0x0F and 017 both give 15, while a bare F is refused and the mask stays
// 1. For units, the values with bit 2 set (2, 3 and 6) end as 3, and 4 ends as 0. Components drop
// bit 8, so 12 becomes 4.
TEST(ZetOptions, MasksUnitsAndVectors) {
    struct Case {
        std::vector<std::string> args;
        bool ok;
        unsigned sensors, components, units;
    } cases[] = {
        {{"-s", "0x0F"}, true, 15, 3, 1}, {{"-s", "017"}, true, 15, 3, 1},
        {{"-s", "F"}, false, 1, 3, 1},    {{"-u", "2"}, true, 1, 3, 3},
        {{"-u", "3"}, true, 1, 3, 3},     {{"-u", "6"}, true, 1, 3, 3},
        {{"-u", "4"}, true, 1, 3, 0},     {{"-c", "32775"}, true, 1, 0x8007, 1},
        {{"-c", "12"}, true, 1, 4, 1},
    };
    for (const auto& c : cases) {
        const Parsed p = parse(c.args);
        EXPECT_EQ(p.ok, c.ok) << c.args[0] << c.args[1];
        EXPECT_EQ(p.o.sensorMask, c.sensors) << c.args[0] << c.args[1];
        EXPECT_EQ(p.o.componentMask, c.components) << c.args[0] << c.args[1];
        EXPECT_EQ(p.o.units, c.units) << c.args[0] << c.args[1];
    }

    // Three numbers set the position and leave the angles at zero.
    Parsed p = parse({"-o", "1,2,3"});
    EXPECT_TRUE(p.ok);
    EXPECT_FLOAT_EQ(p.o.offset.z, 3);
    EXPECT_FLOAT_EQ(p.o.offset.yaw, 0);
    // The semicolon starts the angles. They are given and echoed in degrees but stored in radians,
    // so 90 becomes 1.5707963.
    p = parse({"-o1,2,3;90,0,0"});
    EXPECT_NEAR(p.o.offset.yaw, 1.5707963, 1e-6);
    EXPECT_NE(p.err.find("Transmitter orientation offset to <90.000,0.000,0.000>."),
              std::string::npos);
    // With a comma in place of the semicolon the last three numbers do not reach the angles.
    p = parse({"-o", "1,2,3,90,0,0"});
    EXPECT_FLOAT_EQ(p.o.offset.yaw, 0);
    // The minus belongs to the number, not to a new option, so the value is "-1,2" and is refused
    // for having two numbers.
    p = parse({"-o-1,2"});
    EXPECT_FALSE(p.ok);
    EXPECT_NE(p.err.find("Offsets (-1,2) ill-formed."), std::string::npos);
    p = parse({"-h-1,0,0"});
    EXPECT_TRUE(p.ok);
    EXPECT_FLOAT_EQ(p.o.hemisphere.x, -1);
    p = parse({"-a", "1,0,0;0,1,0"});
    EXPECT_TRUE(p.ok);
    EXPECT_TRUE(p.o.AlignmentGiven());
}

TEST(ZetOptions, EchoTexts) {
    // The bad device type, the bad slot and the unread configuration file are reported, yet the
    // parse still succeeds. Components 5 is 1 + 4, hence the gap in the middle of its echo.
    const Parsed p = parse({"-d", "20", "-p", "768", "-w", "17", "-c", "5", "-i", "cfg.txt"});
    EXPECT_TRUE(p.ok);
    for (const char* text :
         {"\nProcessing command line arguments ...", "\n\tDevice type (20) is invalid.",
          "\n\tDevice port address set to 0x300.",
          "\n\tSpecified shared memory slot(17) is out of range(1:16).",
          "\n\tComponents set to CART | -- | QUAT.",
          "\n\tInitial configuration to be read from cfg.txt",
          "\nDon't know how to read Configuration file \"cfg.txt\"."})
        EXPECT_NE(p.err.find(text), std::string::npos) << text;
    const Parsed r = parse({"-r", "2"});
    EXPECT_NE(r.err.find("\n\tRoll must be 1 or 0."), std::string::npos);
    EXPECT_NE(r.err.find("\n\t-z {+/-}     \tStreaming(+) vs. polled(-): <streaming>"),
              std::string::npos);
}

} // namespace
