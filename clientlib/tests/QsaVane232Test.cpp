// The legacy serial transport against the stand-in server's serial face over a pty.
#include "QsaVane232.h"
#include "LegacyLink.h"
#include "LegacyLogs.h"
#include "LegacySerialPeer.h"

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

namespace {

// The link is declared before the client because `vane` is built from a reference to it. Members
// are constructed in declaration order and destroyed in reverse, so swapping the two would hand
// the client a link that does not exist yet.
class Vane232 : public LegacySerialPeer {
protected:
    LegacyLink link;
    QsaVane232 vane{link};
};

// The init frame carries driver 12 as 0C, head 0 and two sources, and ends in 00 because no client
// number is known yet. The reply sets `link.client` to 1, which later frames carry. The four
// `fetch_value` calls send nothing, since the meter request that follows them is still frame 1.
TEST_F(Vane232, InitGrantsLearnsTheClientAndCarriesIt) {
    StartServer();
    EXPECT_EQ(vane.init(12, 0, 2, 0), 2);
    EXPECT_EQ(Frame(0), "C0 0C 00 02 00 00 00");
    EXPECT_EQ(link.client, 1);
    EXPECT_EQ(vane.fetch_value(0), 1);
    EXPECT_EQ(vane.fetch_value(1), 2);
    EXPECT_EQ(vane.fetch_value(3), 0);
    EXPECT_EQ(vane.fetch_value(5), -2);
    vkstandin::Listener l;
    ASSERT_TRUE(scene.GetListener(0, &l));
    EXPECT_TRUE(l.open);
    // Starts away from the expected 0.0, so the check below fails if the call returns 1 without
    // storing a level.
    float level = 1;
    EXPECT_EQ(vane.pmeter_source(1, &level), 1);
    EXPECT_EQ(Frame(1), "91 01 01") << "the learned client number ends the frame";
    EXPECT_EQ(level, 0.0f);
    EXPECT_EQ(vane.test_avane(0), 1);
    EXPECT_EQ(Frame(2).substr(0, 6), "FD 4A ");
}

// Refusals must happen before any byte is sent, so the frame count stays 0 until the first
// acceptable call. The head range error is logged with flags 0, while the driver errors are logged
// only when flag 0x8000 is set.
TEST_F(Vane232, InitChecksBeforeSending) {
    StartServer();
    EXPECT_EQ(vane.init(12, 20, 2, 0), -4);
    EXPECT_EQ(legacylog::Newest(legacylog::Log::Error), "\a\nHead ID out of range (MAX=16).\n");
    // A known newest entry makes silence testable: if the refused init logged anything, the marker
    // would no longer be the newest.
    legacylog::Add(legacylog::Log::Error, "marker");
    EXPECT_EQ(vane.init(9, 0, 2, 0), -5);
    EXPECT_EQ(legacylog::Newest(legacylog::Log::Error), "marker") << "silent unless verbose";
    EXPECT_EQ(vane.init(9, 0, 2, 0x8000), -5);
    EXPECT_EQ(legacylog::Newest(legacylog::Log::Error),
              "\a\nUnsupported driver (Use NRD1, KLX1-4, or WTE1).\n");
    EXPECT_EQ(vane.init(2, 0, 2, 0x8000), -5);
    EXPECT_EQ(legacylog::Newest(legacylog::Log::Error),
              "\a\nRetired driver (Use NRD1, KLX1-4, or WTE1).\n");
    EXPECT_EQ(FrameCount(), 0u);

    // A request for 100 sources is not refused but cut to 64, sent as 40 hex, and bit 0 of
    // `link.warnings` records the cut.
    EXPECT_EQ(vane.init(12, 1, 100, 0), 64);
    EXPECT_EQ(Frame(0), "C0 0C 01 40 00 00 00");
    EXPECT_EQ(link.warnings & 1u, 1u);
}

// The grant comes back as a seven-bit value, so failures use the upper half of the range: 122 -
// 128 = -6. Such an init must leave no listener marked open and no sources granted.
TEST_F(Vane232, InitReadsLargeValuesAsSigned) {
    vkstandin::LegacySerialServer::Options o;
    o.initValue = 122;
    StartServer(o);
    EXPECT_EQ(vane.init(12, 0, 8, 0), -6);
    EXPECT_EQ(link.listenerMask, 0u);
    EXPECT_EQ(vane.fetch_value(1), 0);
}

// The server's answer overrides the request: eight are asked for and five granted, and
// `fetch_value(1)` must report the five.
TEST_F(Vane232, InitGrantsWhatTheServerGives) {
    vkstandin::LegacySerialServer::Options o;
    o.initValue = 5;
    StartServer(o);
    EXPECT_EQ(vane.init(12, 0, 8, 0), 5);
    EXPECT_EQ(vane.fetch_value(1), 5);
}

// The stray bytes all have the top bit clear, whereas a reply starts with a byte that has it set.
// The second exchange shows that skipping them does not leave the reader out of step.
TEST_F(Vane232, StrayDataBytesBeforeAReplyAreSkipped) {
    vkstandin::LegacySerialServer::Options o;
    o.replyPrefix = {0x11, 0x22, 0x04};
    StartServer(o);
    EXPECT_EQ(vane.init(12, 0, 2, 0), 2);
    EXPECT_EQ(vane.test_avane(0), 1);
}

// `n` follows the next expected frame, so a refused call that did send something would shift every
// later comparison. Frame 0 is the init, hence the start at 1.
TEST_F(Vane232, SceneFramesAndTheirChecks) {
    StartServer();
    ASSERT_EQ(vane.init(12, 0, 4, 0), 4);
    size_t n = 1;
    EXPECT_EQ(vane.select_source(2, 200), 1);
    // Values travel in seven-bit groups, low group first: 48 hex is 72, and 72 + 1 * 128 gives
    // 200.
    EXPECT_EQ(Frame(n++), "C3 02 49 48 01");
    EXPECT_EQ(vane.amplfy_source(2, 2000.5f), -1);
    EXPECT_EQ(vane.define_head(0, 7, 1, nullptr), -1);
    EXPECT_EQ(vane.define_head(0, 5, -1, nullptr), 1);
    EXPECT_EQ(vane.ctrl_wave(0, nullptr, 7, nullptr), 1);
    EXPECT_EQ(Frame(n++), "90 7F 7F 00 07 01") << "nothing sent for the refused calls";
    EXPECT_EQ(vane.amplfy_source(1, -1.25f), 1);
    // Gain is sent as tenths in fourteen bits. -1.25 rounds to -13 tenths, and 16384 - 13 = 16371
    // splits into 73 and 7F. This is why the scene holds -1.3 at the end of the test.
    EXPECT_EQ(Frame(n++), "84 01 73 7F");
    const float pose[6] = {1, 2, 3, 0, 0, 0};
    EXPECT_EQ(vane.locate_source(3, pose), 1);
    // Coordinates are hundredths in three seven-bit bytes each. For y, 2 becomes 200, sent as 48
    // 01 00; for z, 3 becomes 300, sent as 2C 02 00, since 44 + 2 * 128 = 300. The angles are left
    // out for this source.
    EXPECT_EQ(Frame(n++), "82 03 64 00 00 48 01 00 2C 02 00");
    EXPECT_EQ(vane.locate_source(7, pose), 0) << "not granted";
    EXPECT_EQ(vane.locate_head(0, nullptr), -1);
    EXPECT_EQ(vane.locate_head(3, pose), -2);
    EXPECT_EQ(vane.update_audio(), 1);
    EXPECT_EQ(Frame(n++), "80");
    EXPECT_EQ(vane.update_audio(), 1) << "nothing pending: nothing sent";
    const float two[2] = {0.5f, 0.25f};
    EXPECT_EQ(vane.define_source(1, 0, 2, const_cast<float*>(two)), 1);
    EXPECT_EQ(vane.query_head(0, 22, 1, nullptr), 4) << "a reply ends the define frame";
    EXPECT_EQ(Frame(n++).substr(0, 9), "C3 01 00 ");
    EXPECT_EQ(vane.locate_source(1, pose), 1);
    // Frame `n` is the `query_head` request, which was sent after the define, so the pose is one
    // further on.
    EXPECT_EQ(Frame(n + 1).substr(0, 6), "83 01 ") << "an oriented source takes the full pose";
    vkstandin::Source s;
    ASSERT_TRUE(scene.GetSource(1, &s));
    EXPECT_FLOAT_EQ(s.pose[1], 2.0f);
    EXPECT_FLOAT_EQ(s.gainDb, -1.3f);
}

// Both calls pass one integer, 7. For property 12 the value itself takes the place of the count,
// giving 0C 07, while property 9 sends the real count, 09 01.
TEST_F(Vane232, OnlyTheMoveSetTakesASingleIntegerAsTheCount) {
    StartServer();
    ASSERT_EQ(vane.init(12, 0, 4, 0), 4);
    int seven = 7;
    EXPECT_EQ(vane.define_source(1, 12, 1, &seven), 1);
    EXPECT_EQ(vane.define_source(1, 9, 1, &seven), 1);
    EXPECT_EQ(vane.update_audio(), 1);
    EXPECT_EQ(Frame(1), "C3 01 0C 07");
    EXPECT_EQ(Frame(2), "C3 01 09 01") << "property 9 is not moved on this line";
}

TEST_F(Vane232, LevelsRouterQueriesAndVersion) {
    StartServer();
    ASSERT_EQ(vane.init(12, 0, 3, 0), 3);
    ASSERT_EQ(vane.amplfy_source(1, -6.5f), 1);
    ASSERT_EQ(vane.amplfy_source(2, 3.0f), 1);
    float one = 0;
    EXPECT_EQ(vane.pmeter_source(2, &one), 1);
    EXPECT_FLOAT_EQ(one, 3.0f);
    // Index -1 asks for all levels at once, so the array needs room for every granted source, here
    // three. The nines show that each slot is overwritten.
    float all[3] = {9, 9, 9};
    EXPECT_EQ(vane.pmeter_source(-1, all), 1);
    EXPECT_FLOAT_EQ(all[0], 0.0f);
    EXPECT_FLOAT_EQ(all[1], -6.5f);
    EXPECT_FLOAT_EQ(all[2], 3.0f);
    EXPECT_EQ(vane.pmeter_source(3, &one), 0);
    EXPECT_EQ(vane.pmeter_source(0, nullptr), -1);

    int32_t items[2] = {7, 9};
    EXPECT_EQ(vane.define_router(1, 4, 2, items), 1);
    // Each router item takes two seven-bit bytes, low first, so 7 is 07 00 and 9 is 09 00.
    EXPECT_EQ(Frame(FrameCount() - 1), "E0 01 00 04 02 07 00 09 00 01");
    items[1] = 20000;
    // 20000 does not fit in fourteen bits, whose largest value is 16383, so the call is refused.
    EXPECT_EQ(vane.define_router(1, 4, 2, items), -5);
    float pose[6];
    EXPECT_EQ(vane.query_head(0, 23, 6, pose), 6);
    EXPECT_EQ(vane.query_head(0, 5, 1, pose), -9);
    char version[64];
    EXPECT_EQ(vane.fetch_version(2, version, sizeof version), 1);
    EXPECT_STREQ(version, "Velkor3D Int v1.990");
    EXPECT_EQ(vane.test_avane(0), 1) << "every reply was read to its end";
}

// The status byte is built from kind and channel: kind 1 on channel 2 of an odd head gives 90 + 2
// + 8 = 9A. The value 300 keeps its low seven bits, 300 - 256 = 44, or 2C.
TEST_F(Vane232, MidiFrames) {
    StartServer();
    ASSERT_EQ(vane.init(12, 0, 2, 0), 2);
    EXPECT_EQ(vane.msg_midi(1, 1, 2, 60, 300), 1);
    EXPECT_EQ(Frame(1), "8F 01 9A 3C 2C") << "odd head: channel + 8; data cut to 7 bits";
    // Head -1 addresses every head, so the message goes out twice, once for the even channels'
    // base and once with 8 added. A program change has a single data byte, so the 9 is dropped.
    EXPECT_EQ(vane.msg_midi(-1, 4, 0, 5, 9), 1);
    EXPECT_EQ(Frame(2), "8F 7F C0 05");
    EXPECT_EQ(Frame(3), "8F 7F C8 05");
    EXPECT_EQ(vane.msg_midi(0, 7, 0, 0, 0), -1);
    EXPECT_EQ(vane.msg_midi(0, 1, 8, 0, 0), -2);
    // `send_midi` takes no length; the FD byte ends the list and must be there. One call splits
    // into a frame for each message, with the system exclusive block sent whole.
    const unsigned char bytes[] = {0xF0, 1, 2, 3, 0xF7, 0xC0, 5, 0xF8, 0x90, 60, 64, 0xFD};
    EXPECT_EQ(vane.send_midi(0, bytes), 1);
    EXPECT_EQ(Frame(4), "CF 00 04 F0 01 02 03 F7");
    EXPECT_EQ(Frame(5), "8F 00 C0 05") << "a status byte is never taken as data";
    EXPECT_EQ(Frame(6), "8F 00 F8");
    EXPECT_EQ(Frame(7), "8F 00 90 3C 40");
    // A list that opens with a data byte has no status to belong to and gives -1, while status F4
    // gives -2.
    const unsigned char bad[] = {0x3C, 0xFD};
    EXPECT_EQ(vane.send_midi(0, bad), -1);
    const unsigned char f4[] = {0xF4, 0xFD};
    EXPECT_EQ(vane.send_midi(0, f4), -2);
    EXPECT_EQ(vane.set_midi(0, 3, "bank"), 1);
    EXPECT_EQ(Frame(8), "CF 40 04 03 62 61 6E 6B");
    EXPECT_EQ(vane.set_midi(0, 6, nullptr), -1);
}

// The threads mix two exchanges with different replies, so a reply handed to the wrong caller
// shows up as a failed call or a level other than 4.5. Four threads of twenty rounds must give 80
// good results.
TEST_F(Vane232, ThreadsNeverInterleaveFramesOrReplies) {
    StartServer();
    ASSERT_EQ(vane.init(12, 0, 4, 0), 4);
    ASSERT_EQ(vane.amplfy_source(3, 4.5f), 1);
    std::atomic<int> good{0};
    std::vector<std::thread> threads;
    for (int k = 0; k < 4; ++k)
        threads.emplace_back([&, k] {
            QsaVane232 own(link); // objects share the link and its lock
            for (int i = 0; i < 20; ++i) {
                float level = 0;
                if (k % 2)
                    good += own.test_avane(0) == 1;
                else
                    good += own.pmeter_source(3, &level) == 1 && level == 4.5f;
            }
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(good, 80);
}

// 12.625 is exact in binary (101 / 8), so the round trip can be compared without a tolerance.
TEST_F(Vane232, ClockRoundTrip) {
    StartServer();
    ASSERT_EQ(vane.init(12, 0, 1, 0), 1);
    EXPECT_EQ(vane.set_clock(0, 12.625), 1);
    double t = 0;
    EXPECT_EQ(vane.get_clock(0, &t), 1);
    EXPECT_EQ(t, 12.625);
    EXPECT_EQ(vane.set_clock(-1, 1), 0);
}

// No init comes first: opening a wave is enough to open the link, and with no listener open the
// last wave to close also shuts it.
TEST_F(Vane232, WavesAndTheLastCloseClosesTheLink) {
    StartServer();
    QsaWaveHandle* w = vane.open_wave("tone.wav", 0);
    ASSERT_NE(w, nullptr);
    EXPECT_STREQ(w->name, "tone.wav");
    EXPECT_EQ(w->values[4], 1);
    EXPECT_EQ(w->values[5], 65535);
    EXPECT_EQ(link.openWaves, 1);
    // `ctrl_wave` refreshes the caller's handle from the reply, as `real20` shows, but must leave
    // the `user` field alone.
    w->user = 42;
    EXPECT_EQ(vane.ctrl_wave(0, w, 12, nullptr), 1);
    EXPECT_EQ(w->real20, 44100.0f);
    EXPECT_EQ(w->user, 42);
    EXPECT_EQ(vane.ctrl_wave(0, w, 3, nullptr), 1);
    const int v = 5;
    EXPECT_EQ(vane.ctrl_wave(0, w, 3, &v), -2);
    EXPECT_EQ(vane.ctrl_wave(0, w, 11, nullptr), -1);
    const size_t before = FrameCount();
    EXPECT_EQ(vane.close_wave(w), 1);
    EXPECT_EQ(Frame(before), "D0 01 00 00");
    EXPECT_EQ(Frame(before + 1).substr(0, 2), "FD") << "the test exchange runs before closing";
    EXPECT_FALSE(link.Open());
    EXPECT_EQ(vane.close_wave(nullptr), -1);
    EXPECT_EQ(vane.update_audio(), -1202);
}

// Closing reuses the C0 frame of init with a source count of 0, and ends it with the learned
// client number 1. Once no listener is left, the link shuts and the granted count returns to 0.
TEST_F(Vane232, ClosingTheLastListener) {
    StartServer();
    ASSERT_EQ(vane.init(12, 2, 1, 0), 1);
    EXPECT_EQ(vane.close(0, 5), -2);
    EXPECT_EQ(vane.close(17, 2), -1);
    EXPECT_EQ(vane.close(12, 2), 1);
    EXPECT_EQ(Frame(1), "C0 0C 02 00 00 00 01");
    EXPECT_FALSE(link.Open());
    EXPECT_EQ(vane.fetch_value(1), 0);
    vkstandin::Listener l;
    ASSERT_TRUE(scene.GetListener(2, &l));
    EXPECT_FALSE(l.open);
}

TEST_F(Vane232, ZModeSendsTrailersAndRefusesWaves) {
    setenv("VANECOM", "4@1152.z", 1);
    StartServer();
    EXPECT_EQ(vane.test_avane(0), 1) << "no exchange in z mode";
    EXPECT_EQ(vane.open_wave("x.wav", 0), nullptr);
    EXPECT_EQ(legacylog::Newest(legacylog::Log::Error), "\nZvane Error:  Use External Audio.");
    ASSERT_EQ(vane.init(12, 0, 2, 0), 2);
    EXPECT_EQ(vane.select_source(1, 3), 1);
    EXPECT_EQ(vane.update_audio(), 1);
    EXPECT_EQ(vane.query_head(0, 22, 1, nullptr), 2);
    // The query comes after `update_audio` and has already been answered, so a frame sent by the
    // update would have arrived and made the count four.
    ASSERT_TRUE(server->WaitFrames(3, 5000));
    const auto frames = server->Frames();
    ASSERT_EQ(frames.size(), 3u) << "update_audio sends nothing in z mode";
    EXPECT_EQ(frames[1], "C2 01 03");
}

// The server is never started here. The open check comes before the argument checks: `locate_head`
// with a null pose gives -1206, not the -1 it gives on an open link. Outputs are still set, so the
// clock reads 0 after the failure.
TEST_F(Vane232, NotOpenCodes) {
    EXPECT_EQ(vane.update_audio(), -1202);
    EXPECT_EQ(vane.hold_audio(1), -1203);
    EXPECT_EQ(vane.define_head(0, 0, 1, nullptr), -1241);
    EXPECT_EQ(vane.locate_head(0, nullptr), -1206);
    EXPECT_EQ(vane.query_system(0, 1, 1, nullptr), -1257);
    EXPECT_EQ(vane.fetch_message(-1, nullptr, 0), -1214);
    double t = 5;
    EXPECT_EQ(vane.get_clock(0, &t), -1225);
    EXPECT_EQ(t, 0.0);
    EXPECT_EQ(vane.set_dplr(0, 1), -1259);
    EXPECT_EQ(vane.define_dplr(0, 0, 1), -1258);
    EXPECT_EQ(vane.get_polar(0, 0, 0), -1213);
    EXPECT_EQ(vane.locate_source_ex(0, nullptr), -1255);
    EXPECT_EQ(vane.QueryFile("x", 2, 0, nullptr, nullptr), 8);
    EXPECT_EQ(vane.fetch_value(1), 0);
    QsaConnectionDescription d;
    std::strcpy(d.address, "x");
    EXPECT_TRUE(vane.ConnectionDescription(&d));
    EXPECT_STREQ(d.address, "");
    EXPECT_STREQ(d.transport, "RS232");
    char version[64];
    EXPECT_EQ(vane.fetch_version(2, version, sizeof version), 1);
    EXPECT_STREQ(version, "Velkor3D Int v2.800");
    EXPECT_STREQ(QsaVane232(link).TransportName(), "COM4") << "named after the port set";
}

// `holder` keeps the port for the whole test, so each call that needs the link fails to open it.
// `test_avane` reports -1, but `init` reports 0, meaning nothing granted.
TEST_F(Vane232, PortInUseFailsTheOpen) {
    vkplatform::SerialDevice holder;
    ASSERT_EQ(holder.Open("COM4"), vkplatform::SerialError::Success);
    EXPECT_EQ(vane.test_avane(0), -1);
    EXPECT_EQ(legacylog::Newest(legacylog::Log::Error),
              "Attempt to open serial port COM4 at 115200 baud FAILED\nThe failure status "
              "reports: \"\"\nPort could be already in use, or not exist.");
    EXPECT_EQ(vane.init(12, 0, 1, 0), 0);
}

} // namespace

namespace {

// Replies written by hand on the pty master.
class LinkReplies : public LegacySerialPeer {
protected:
    // The base set-up must run first, because it prepares the pty that `OpenLink` connects to.
    void SetUp() override {
        LegacySerialPeer::SetUp();
        ASSERT_EQ(link.OpenLink(), 1);
    }
    // The bytes wait in the pty until the link reads them, so a test can write its replies first
    // and call the reader afterwards on the same thread.
    void reply(std::vector<uint8_t> bytes) {
        ASSERT_EQ(write(pty->Master(), bytes.data(), bytes.size()), ssize_t(bytes.size()));
    }
    LegacyLink link;
};

// B2 names client 2, then come id 17, start 0 and count 5. Items are two bytes in tenths, so 10 0
// is 1.0. The three surplus items and the 04 trailer must be consumed too, or the next header
// would be sought among leftovers.
TEST_F(LinkReplies, ItemsBeyondTheCapacityAreReadAndDropped) {
    // five Tenths14 items for room of two, then a second reply
    reply({0xB2, 17, 0, 5, 10, 0, 20, 0, 30, 0, 40, 0, 50, 0, 0x04, 0xB2, 33, 7});
    float levels[2] = {};
    EXPECT_EQ(link.ReadData(17, levels, LegacyLink::Item::Tenths, 2), 2);
    EXPECT_FLOAT_EQ(levels[0], 1.0f);
    EXPECT_FLOAT_EQ(levels[1], 2.0f);
    EXPECT_EQ(link.client, 2);
    EXPECT_EQ(link.ReadHeader(0x30, 33), 7) << "the next reply starts in step";
}

// Start index 9 lies beyond a buffer of two, so both three-byte items are read and thrown away and
// the result is 0.
TEST_F(LinkReplies, AStartIndexPastTheBufferStoresNothing) {
    reply({0xB1, 43, 9, 2, 1, 0, 0, 2, 0, 0, 0x04, 0xB1, 33, 3});
    float out[2] = {-1, -1};
    EXPECT_EQ(link.ReadData(43, out, LegacyLink::Item::Positions, 2), 0);
    EXPECT_EQ(out[0], -1.0f);
    EXPECT_EQ(link.ReadHeader(0x30, 33), 3);
}

// With a capacity of 3, two characters and the terminator fit; the result counts only the
// characters.
TEST_F(LinkReplies, CharactersKeepTheirTerminatorInside) {
    reply({0xB1, 125, 0, 4, 'a', 'b', 'c', 'd', 0x04});
    char text[3] = {'x', 'x', 'x'};
    EXPECT_EQ(link.ReadData(125, text, LegacyLink::Item::Chars, 3), 2);
    EXPECT_STREQ(text, "ab");
}

// Each failure can leave part of its reply unread, so the port is purged before the next one is
// written. The cases are a reply for client 3 when 1 is expected, id 34 instead of 33, listener 5
// when only bit 4 is set, and 05 where the trailer 04 belongs.
TEST_F(LinkReplies, HeaderFailures) {
    reply({0xB3, 33, 1});
    link.client = 1;
    EXPECT_EQ(link.ReadHeader(0x30, 33), LegacyLink::kWrongClient);
    link.PurgePort();
    reply({0xB1, 34, 1});
    EXPECT_EQ(link.ReadHeader(0x30, 33), LegacyLink::kWrongId);
    link.PurgePort();
    reply({0xB1, 5, 1});
    link.listenerMask = 1u << 4;
    EXPECT_EQ(link.ReadHeader(0x30, -1), LegacyLink::kNotOurListener);
    link.PurgePort();
    reply({0xB1, 125, 0, 2, 'a', 'b', 0x05});
    char text[8];
    EXPECT_EQ(link.ReadData(125, text, LegacyLink::Item::Chars, 8), LegacyLink::kNoTrailer);
}

} // namespace
