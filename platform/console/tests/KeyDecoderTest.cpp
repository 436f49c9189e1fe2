#include "console/KeyDecoder.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

std::vector<int> decode(const std::string& bytes, int64_t t = 0) {
    KeyDecoder d;
    d.Feed(bytes.data(), bytes.size(), t);
    d.Tick(t + KeyDecoder::kEscGapMs);
    std::vector<int> keys;
    for (int k; (k = d.Next()) >= 0;) keys.push_back(k);
    return keys;
}

TEST(KeyDecoder, Table) {
    struct Case {
        const char* bytes;
        std::vector<int> keys;
    } cases[] = {
        {"a", {'a'}},
        {"\r", {13}},
        {"\n", {13}},
        {"\x7f", {8}},
        {" ", {32}},
        {"\x1b[A", {224, 72}}, // xterm up
        {"\x1bOB", {224, 80}}, // application-mode down
        {"\x1b[C\x1b[D", {224, 77, 224, 75}},
        {"\x1b[H", {224, 71}},
        {"\x1b[1~", {224, 71}}, // linux Home
        {"\x1b[7~", {224, 71}}, // rxvt Home
        {"\x1b[8~", {224, 79}}, // rxvt End
        {"\x1b[2~", {224, 82}},
        {"\x1b[3~", {224, 83}},
        {"\x1b[5~", {224, 73}},
        {"\x1b[6~", {224, 81}},
        {"\x1bOP", {0, 59}},       // xterm F1
        {"\x1b[[A", {0, 59}},      // linux F1
        {"\x1b[[E", {0, 63}},      // linux F5
        {"\x1b[11~", {0, 59}},     // rxvt F1
        {"\x1b[21~", {0, 68}},     // F10
        {"\x1b[24~", {224, 134}},  // F12
        {"\x1b[1;2P", {0, 84}},    // Shift-F1
        {"\x1b[25~", {0, 86}},     // rxvt Shift-F3
        {"\x1b[15;5~", {0, 98}},   // Ctrl-F5
        {"\x1b[1;3Q", {0, 105}},   // Alt-F2
        {"\x1b[5;5~", {224, 132}}, // Ctrl-PgUp
        {"\x1b", {27}},            // lone Esc after its gap
        {"\x1b\x1b[A", {27, 224, 72}},
        {"\x1bx", {0, 45}}, // Alt-x
        {"\x1bR", {0, 19}}, // Alt-Shift-R
        {"\x1b"
         "1",
         {27, '1'}},                            // Alt-1: Esc then the key
        {"\x1b[1;5D", {224, 115}},              // Ctrl-Left
        {"\x1b[2;5~", {224, 146}},              // Ctrl-Ins
        {"\x1b[1;3C", {0, 157}},                // Alt-Right
        {"\x1b[6;3~", {0, 161}},                // Alt-PgDn
        {"\x1b[99~", {27, '[', '9', '9', '~'}}, // unknown: passed through
    };
    for (const auto& c : cases) EXPECT_EQ(decode(c.bytes), c.keys) << c.bytes + 1;
}

TEST(KeyDecoder, EscWaitsForItsGap) {
    KeyDecoder d;
    d.Feed("\x1b", 1, 1000);
    EXPECT_FALSE(d.HasKey());
    d.Tick(1000 + KeyDecoder::kEscGapMs - 1);
    EXPECT_FALSE(d.HasKey());
    d.Feed("[B", 2, 1010); // a sequence split across reads
    EXPECT_EQ(d.Next(), 224);
    EXPECT_EQ(d.Next(), 80);
    d.Feed("\x1b", 1, 2000);
    d.Tick(2000 + KeyDecoder::kEscGapMs);
    EXPECT_EQ(d.Next(), 27);
    EXPECT_EQ(d.Next(), -1);
}

} // namespace
