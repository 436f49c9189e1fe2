// MidiIn fed as its port feeds it: control-change groups, system exclusive, the queue.
#include "MidiIn.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

uint32_t cc(int channel, int controller, int value) {
    return uint32_t(0xB0 | channel) | uint32_t(controller) << 8 | uint32_t(value) << 16;
}

void sysex(MidiIn& in, std::vector<uint8_t> bytes, uint32_t time = 0) {
    in.OnMidiSysex(bytes.data(), bytes.size(), time);
}

std::vector<std::unique_ptr<MidiBase>> drain(MidiIn& in) {
    std::vector<std::unique_ptr<MidiBase>> all;
    while (auto m = in.Pop()) all.push_back(std::move(m));
    return all;
}

TEST(MidiIn, ControllerGroupsCompleteOneFloatArray) {
    MidiIn in;
    for (int c = 0; c < 12; ++c) {
        EXPECT_TRUE(in.OnControlChange(cc(2, c, c + 1), 40 + c));
        EXPECT_EQ(in.Count(), c == 11 ? 1 : 0) << c;
    }
    auto m = in.Pop();
    ASSERT_TRUE(m);
    ASSERT_EQ(m->kind, kMidiFloatArray);
    auto& f = static_cast<MidiFloatArrayMessage&>(*m);
    EXPECT_EQ(f.attributeId, 260);
    EXPECT_EQ(f.channel, 2);
    EXPECT_EQ(f.len, 3);
    EXPECT_TRUE(f.complete);
    EXPECT_EQ(f.time, 51);
    for (int i = 0; i < 12; ++i) EXPECT_EQ(f.raw[size_t(i)], i + 1);
    EXPECT_EQ(f.values, std::vector<float>(3, 0.0f));

    // controller 0 starts the value afresh: the bytes before it are forgotten
    for (int c = 1; c < 12; ++c) in.OnControlChange(cc(2, c, 9), 0);
    EXPECT_EQ(in.Count(), 0);
    in.OnControlChange(cc(2, 0, 9), 0); // all 0x80 again, only byte 0 set
    for (int c = 1; c < 11; ++c) in.OnControlChange(cc(2, c, 9), 0);
    EXPECT_EQ(in.Count(), 0);
    in.OnControlChange(cc(2, 11, 9), 0);
    EXPECT_EQ(in.Count(), 1);

    // a one-component attribute on its own channel; a byte of 0x80 or more is not stored
    MidiIn one;
    EXPECT_TRUE(one.OnControlChange(cc(5, 24, 1), 0)); // 265 Amplitude
    EXPECT_TRUE(one.OnControlChange(cc(5, 25, 2), 0));
    EXPECT_TRUE(one.OnControlChange(cc(5, 26, 3), 0));
    EXPECT_TRUE(one.OnControlChange(cc(5, 27, 0x80), 0));
    EXPECT_EQ(one.Count(), 0);
    EXPECT_TRUE(one.OnControlChange(cc(5, 27, 0x7F), 0));
    ASSERT_EQ(one.Count(), 1);
    EXPECT_EQ(static_cast<MidiFloatArrayMessage&>(*one.Pop()).attributeId, 265);
}

TEST(MidiIn, ControllersWithoutAttributeAreRefused) {
    MidiIn in;
    for (int c : {96, 99, 100, 103, 116, 120, 127})
        EXPECT_FALSE(in.OnControlChange(cc(0, c, 1), 0)) << c;
    for (int c : {92, 104, 108, 112, 115}) EXPECT_TRUE(in.OnControlChange(cc(0, c, 1), 0)) << c;
    // through the callback too: a control change never becomes a plain message
    in.OnMidiShort(cc(0, 120, 1), 0);
    EXPECT_EQ(in.Count(), 0);
}

TEST(MidiIn, SeventeenPendingAttributesDropThemAll) {
    MidiIn in;
    // 16 (channel, attribute) pairs pending: channels 0..15 on Listener X byte 1
    for (int ch = 0; ch < 16; ++ch) EXPECT_TRUE(in.OnControlChange(cc(ch, 1, 1), 0));
    EXPECT_FALSE(in.OnControlChange(cc(0, 29, 1), 0)); // a seventeenth: Source X
    // all were deleted: completing channel 0's listener location now needs all twelve bytes
    for (int c = 2; c < 12; ++c) in.OnControlChange(cc(0, c, 1), 0);
    EXPECT_EQ(in.Count(), 0);
    EXPECT_TRUE(in.OnControlChange(cc(0, 29, 1), 0)); // slots are free again
}

TEST(MidiIn, SystemExclusivePayloadsAreUnpacked) {
    MidiIn in;
    sysex(in, {0xF0, 0x7D, 0x7F, 0x01, 0xF7}, 12);
    sysex(in, {0xF0, 0x7D, 0xF7});
    sysex(in, {0xF0, 0xF7}); // too short: refused, and it does not block what follows
    sysex(in, {0xF0, 0x42, 0x01, 0x02, 0x04, 0x08, 0x10, 0x20, 0x40, 0x00, 0xF7});
    auto all = drain(in);
    ASSERT_EQ(all.size(), 3u);
    auto& a = static_cast<MidiSysexMessage&>(*all[0]);
    EXPECT_EQ(a.kind, kMidiSysex);
    EXPECT_EQ(a.id, 0x7D);
    EXPECT_EQ(a.time, 12);
    ASSERT_EQ(a.length, 1);
    EXPECT_EQ(a.data[0], 0xFF);
    EXPECT_EQ(static_cast<MidiSysexMessage&>(*all[1]).length, 0);
    auto& c = static_cast<MidiSysexMessage&>(*all[2]);
    EXPECT_EQ(c.id, 0x42);
    // input bit 7i+i set for byte i: stream bits 0, 8, 16, ...: every output byte is 1
    ASSERT_EQ(c.length, 7);
    for (int i = 0; i < 7; ++i) EXPECT_EQ(c.data[i], 0x01) << i;

    // the scratch holds 585 payload bytes; a longer payload is refused, later ones are not
    std::vector<uint8_t> m = {0xF0, 0x01};
    m.insert(m.end(), 586, 0x7F);
    m.push_back(0xF7);
    EXPECT_EQ(m.size(), 589u);
    sysex(in, m);
    EXPECT_EQ(in.Count(), 0);
    m.erase(m.begin() + 2);
    sysex(in, m);
    auto big = in.Pop();
    ASSERT_TRUE(big);
    EXPECT_EQ(static_cast<MidiSysexMessage&>(*big).length, 585 * 7 / 8);
    EXPECT_EQ(static_cast<MidiSysexMessage&>(*big).data[0], 0xFF);
}

TEST(MidiIn, FullQueueDropsTheOldest) {
    MidiIn in;
    in.OnMidiShort(0xF8, 0);
    in.OnMidiShort(0xFE, 0);
    EXPECT_EQ(in.Count(), 0);
    EXPECT_FALSE(in.DataFlag());
    for (int i = 0; i < 1023; ++i) in.OnMidiShort(0x90 | uint32_t(i & 0x7F) << 8, i);
    EXPECT_TRUE(in.IsFull());
    EXPECT_EQ(in.Dropped(), 0u);
    EXPECT_TRUE(in.DataEvent().IsSet());
    in.OnMidiShort(0x80, 5000); // the 1024th gets in; message 0 goes
    EXPECT_EQ(in.Count(), 1023);
    EXPECT_EQ(in.Dropped(), 1u);
    EXPECT_EQ(in.Pop()->time, 1);
    auto all = drain(in);
    EXPECT_EQ(all.back()->time, 5000);
    EXPECT_FALSE(in.DataFlag());
    EXPECT_FALSE(in.DataEvent().IsSet());
}

// Each input unpacks in a scratch of its own: two inputs fed at once both stay right.
TEST(MidiIn, InputsUnpackApart) {
    MidiIn a, b;
    auto feed = [](MidiIn& in, uint8_t v) {
        std::vector<uint8_t> m = {0xF0, 0x01, v, v, v, v, v, v, v, v, 0xF7};
        for (int i = 0; i < 500; ++i) {
            in.OnMidiSysex(m.data(), m.size(), 0);
            auto got = in.Pop();
            if (!got || static_cast<MidiSysexMessage&>(*got).data[0] != (v ? 0xFF : 0))
                return false;
        }
        return true;
    };
    bool okA = false, okB = false;
    std::thread t([&] { okA = feed(a, 0x7F); });
    okB = feed(b, 0x00);
    t.join();
    EXPECT_TRUE(okA);
    EXPECT_TRUE(okB);
}

TEST(MidiIn, OpenNeedsANamedDevice) {
    MidiIn in;
    ::setenv("VK_MIDI_IN7", "tape:/x", 1);
    EXPECT_FALSE(in.Open(7));
    EXPECT_NE(in.LastResult().find("VK_MIDI_IN7"), std::string::npos) << in.LastResult();
    ::setenv("VK_MIDI_IN7", "fifo:/nonexistent/fifo", 1);
    EXPECT_FALSE(in.Open(7));
    EXPECT_FALSE(in.IsOpen());
    EXPECT_FALSE(in.Open(-1));
    for (const char* notAStream : {"fifo:/etc/hostname", "raw:/etc/hostname", "raw:/tmp"}) {
        ::setenv("VK_MIDI_IN7", notAStream, 1);
        EXPECT_FALSE(in.Open(7)) << notAStream;
        EXPECT_NE(in.LastResult().find("is not a"), std::string::npos) << in.LastResult();
    }
    // a JACK port without a server: a clear refusal
    ::setenv("JACK_DEFAULT_SERVER", ("vknone" + std::to_string(::getpid())).c_str(), 1);
    ::setenv("VK_MIDI_IN7", "jack:vkwatch:in", 1);
    EXPECT_FALSE(in.Open(7));
    EXPECT_NE(in.LastResult().find("no JACK server"), std::string::npos) << in.LastResult();
    ::unsetenv("JACK_DEFAULT_SERVER");
    ::unsetenv("VK_MIDI_IN7");
}

} // namespace
