// The byte-stream parser against tables of streams and the messages they must give.
#include "midi/MidiByteParser.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

using vkplatform::MidiByteParser;

namespace {

// Records messages as text: "90 3C 40" for a short one, "S:F0 7F F7" for system exclusive.
struct Recorder : vkplatform::MidiReceiver {
    std::vector<std::string> got;
    std::vector<uint32_t> times;
    void OnMidiShort(uint32_t word, uint32_t timeMs) override {
        char b[16];
        // Always three bytes, so a shorter message shows zeros: program change C2 05 reads "C2 05
        // 00".
        std::snprintf(b, sizeof b, "%02X %02X %02X", word & 0xFF, (word >> 8) & 0xFF,
                      (word >> 16) & 0xFF);
        got.push_back(b);
        times.push_back(timeMs);
    }
    void OnMidiSysex(const uint8_t* bytes, size_t n, uint32_t timeMs) override {
        std::string s = "S:";
        char b[4];
        // Only the first 12 bytes are spelled out; a longer message ends in its total length, such
        // as " ...1024", which the truncation test looks for.
        for (size_t i = 0; i < n && i < 12; ++i) {
            std::snprintf(b, sizeof b, i ? " %02X" : "%02X", bytes[i]);
            s += b;
        }
        if (n > 12) s += " ..." + std::to_string(n);
        got.push_back(s);
        times.push_back(timeMs);
    }
};

struct Case {
    const char* what;
    std::vector<uint8_t> in;
    std::vector<std::string> out;
};

// Each stream is fed whole and then one byte per call, so running status, partial messages and
// open system exclusive must all survive between Feed calls.
TEST(MidiByteParser, StreamsGiveTheirMessages) {
    // Real-time bytes (F8, FE) come out at once, ahead of the message they interrupt, and leave
    // its state alone. Other status bytes end an open system exclusive, which is then delivered
    // with an F7 added.
    const Case cases[] = {
        {"note on, then running status", {0x90, 0x3C, 0x40, 0x3E, 0x41}, {"90 3C 40", "90 3E 41"}},
        {"program change takes one byte, running", {0xC2, 5, 6}, {"C2 05 00", "C2 06 00"}},
        {"clock inside a message", {0x90, 0x3C, 0xF8, 0x40}, {"F8 00 00", "90 3C 40"}},
        {"sensing inside running status",
         {0xB0, 1, 2, 0xFE, 3, 4},
         {"B0 01 02", "FE 00 00", "B0 03 04"}},
        {"data without status is dropped", {0x3C, 0x40, 0x80, 1, 2}, {"80 01 02"}},
        {"quarter frame, no running status after", {0xF1, 0x25, 0x31}, {"F1 25 00"}},
        {"song position", {0xF2, 0x10, 0x20}, {"F2 10 20"}},
        {"tune request, undefined and stray end", {0xF6, 0xF4, 0xF7, 0xF5}, {"F6 00 00"}},
        {"system common ends running status", {0x90, 1, 2, 0xF6, 3, 4}, {"90 01 02", "F6 00 00"}},
        {"sysex", {0xF0, 0x7F, 0x01, 0xF7}, {"S:F0 7F 01 F7"}},
        {"clock inside sysex", {0xF0, 0x7D, 0xF8, 0x05, 0xF7}, {"F8 00 00", "S:F0 7D 05 F7"}},
        {"a status byte ends sysex", {0xF0, 0x7D, 0x05, 0x90, 1, 2}, {"S:F0 7D 05 F7", "90 01 02"}},
        {"sysex ends running status", {0x90, 1, 2, 0xF0, 0xF7, 3, 4}, {"90 01 02", "S:F0 F7"}},
        {"new status drops a partial message", {0x90, 1, 0x80, 2, 3}, {"80 02 03"}},
    };
    for (const auto& c : cases) {
        Recorder r;
        MidiByteParser p(r);
        p.Feed(c.in.data(), c.in.size(), 7);
        EXPECT_EQ(r.got, c.out) << c.what;
        // byte by byte gives the same
        Recorder one;
        MidiByteParser q(one);
        for (uint8_t b : c.in) q.Feed(&b, 1, 7);
        EXPECT_EQ(one.got, c.out) << c.what << " (byte by byte)";
    }
}

TEST(MidiByteParser, SysexIsCutAtTheBufferAndLaterMessagesSurvive) {
    Recorder r;
    MidiByteParser p(r);
    std::vector<uint8_t> in = {0xF0};
    // F0, 2000 data bytes and F7 make 2002 bytes, of which 1024 are delivered. The note and the
    // short system exclusive after it must arrive whole.
    in.insert(in.end(), 2000, 0x11);
    in.push_back(0xF7);
    in.insert(in.end(), {0x90, 1, 2, 0xF0, 0x7E, 0xF7});
    p.Feed(in.data(), in.size(), 1);
    ASSERT_EQ(r.got.size(), 3u);
    EXPECT_EQ(r.got[0].substr(r.got[0].size() - 7), "...1024");
    EXPECT_EQ(r.got[1], "90 01 02");
    EXPECT_EQ(r.got[2], "S:F0 7E F7");
    // Counts cut messages, not lost bytes: the 978 bytes left out add one.
    EXPECT_EQ(p.Truncated(), 1u);

    // exactly the buffer with its end fits; one more byte does not
    for (size_t body : {1022u, 1023u}) {
        // With F0 and F7 around it, a body of 1022 makes exactly 1024 bytes and is not cut; 1023
        // makes 1025, so the same length is delivered but counted as truncated.
        Recorder s;
        MidiByteParser q(s);
        std::vector<uint8_t> m = {0xF0};
        m.insert(m.end(), body, 0x22);
        m.push_back(0xF7);
        q.Feed(m.data(), m.size(), 1);
        ASSERT_EQ(s.got.size(), 1u);
        EXPECT_EQ(s.got[0].substr(s.got[0].size() - 7), "...1024");
        EXPECT_EQ(q.Truncated(), body == 1022 ? 0u : 1u) << body;
    }
}

TEST(MidiByteParser, ResetForgetsRunningStatus) {
    Recorder r;
    MidiByteParser p(r);
    // The trailing 3 starts a second note under running status. Had Reset kept either the status
    // or that byte, the 4 would complete "90 03 04".
    const uint8_t a[] = {0x90, 1, 2, 3};
    p.Feed(a, sizeof a, 0);
    p.Reset();
    const uint8_t b[] = {4, 5};
    p.Feed(b, sizeof b, 0);
    EXPECT_EQ(r.got, std::vector<std::string>{"90 01 02"});
    // Only 4 and 5 count as stray; the 3 had a status when it came.
    EXPECT_EQ(p.Stray(), 2u);
}

} // namespace

namespace {

// Any byte stream gives only well-formed messages: a status byte first, data bytes below 0x80,
// system exclusive within the buffer.
TEST(MidiByteParser, RandomStreamsGiveWellFormedMessages) {
    struct Check : vkplatform::MidiReceiver {
        int bad = 0, count = 0;
        void OnMidiShort(uint32_t word, uint32_t) override {
            ++count;
            // The low byte must be a status, the next two data and the top byte empty. F0 and F7
            // belong to system exclusive and may not come as short messages.
            if ((word & 0x80) == 0 || (word >> 8 & 0x80) || (word >> 16 & 0x80) || word >> 24 ||
                (word & 0xFF) == 0xF0 || (word & 0xFF) == 0xF7)
                ++bad;
        }
        void OnMidiSysex(const uint8_t* b, size_t n, uint32_t) override {
            ++count;
            // The shortest system exclusive is F0 F7, hence at least two bytes.
            if (n < 2 || n > vkplatform::kMidiSysexBufferSize || b[0] != 0xF0) ++bad;
            // Stops before the last byte, which may be the F7 that ends the message.
            for (size_t i = 1; i + 1 < n; ++i)
                if (b[i] & 0x80) ++bad;
        }
    } check;
    // One parser takes all 256 chunks, about a million bytes, so messages also straddle chunk
    // borders.
    MidiByteParser p(check);
    // A fixed seed gives the same stream on each run, so a failure can be repeated.
    uint32_t seed = 12345;
    std::vector<uint8_t> chunk(4096);
    for (int round = 0; round < 256; ++round) {
        for (auto& b : chunk) {
            seed = seed * 1664525u + 1013904223u;
            // mostly data, some status bytes, now and then a long system-exclusive run
            uint8_t v = uint8_t(seed >> 24);
            // Every 16th round is 4096 data bytes without a status, enough to overrun the buffer
            // if a system exclusive is open. In the other rounds the top bit is left as generated.
            b = round % 16 == 0 ? uint8_t(v & 0x7F) : v;
        }
        p.Feed(chunk.data(), chunk.size(), 0);
    }
    // Guards against an empty pass: a parser that delivered nothing would also have no bad
    // messages.
    EXPECT_GT(check.count, 1000);
    EXPECT_EQ(check.bad, 0);
}

} // namespace
