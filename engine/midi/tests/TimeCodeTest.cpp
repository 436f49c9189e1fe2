// Time code assembled from quarter frames and full frames, and a clock slaving a recorded
// sequence to it.
#include "SeekSlot.h"
#include "SeqClock.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

// Packs the status byte 0xF1 lowest and the data byte above it, with the piece number in the data
// byte's high four bits: qf(3, 1) is 0x31F1.
uint32_t qf(int piece, int value) {
    return 0xF1u | uint32_t(piece << 4 | value) << 8;
}

// The eight pieces of a time code, piece 0 first.
std::vector<uint32_t> pieces(int h, int m, int s, int f, int rate) {
    // Each field goes out low four bits first. Piece 7 shares its value between bit 4 of the hour
    // and the rate above it: hour 23 at rate 3 gives 1 | 6 = 7.
    return {qf(0, f & 15), qf(1, f >> 4), qf(2, s & 15), qf(3, s >> 4),
            qf(4, m & 15), qf(5, m >> 4), qf(6, h & 15), qf(7, (h >> 4 & 1) | rate << 1)};
}

// The hour byte is passed through as given, so a caller packs the rate into it: 0x20 | 1 is hour 1
// at rate 1.
std::vector<uint8_t> fullFrame(int hr, int mn, int sc, int fr) {
    return {0xF0, 0x7F, 0x7F, 0x01, 0x01, uint8_t(hr), uint8_t(mn), uint8_t(sc), uint8_t(fr), 0xF7};
}

using Words = std::vector<uint32_t>;

void feed(MidiIn& in, const Words& words) {
    for (uint32_t w : words) in.OnMidiShort(w, 0);
}

void feedSysex(MidiIn& in, const std::vector<uint8_t>& sysex) {
    in.OnMidiSysex(sysex.data(), sysex.size(), 0);
}

// Counts notifications, which tells an accepted message from a refused one.
struct Counter : MidiInCallback {
    int calls = 0;
    void OnMidiTimeCode(MidiTimeCodeIn&) override { ++calls; }
};

TEST(MidiTimeCodeIn, EightPiecesInOrderMakeATimeCode) {
    MidiTimeCodeIn in;
    Counter c;
    in.SetCallback(&c);
    auto p = pieces(1, 2, 10, 5, 1);
    for (size_t i = 0; i < 7; ++i) in.OnMidiShort(p[i], 0);
    EXPECT_FALSE(in.HasTimeCode());
    EXPECT_EQ(in.Complete().Seconds(), 0.0);
    in.OnMidiShort(p[7], 0);
    MidiTimeCode t = in.Complete();
    EXPECT_EQ(t.hours, 1);
    EXPECT_EQ(t.minutes, 2);
    EXPECT_EQ(t.seconds, 10);
    EXPECT_EQ(t.frames, 5);
    EXPECT_EQ(t.rate, 1);
    // 3600 + 120 + 10 seconds and 5 frames at 25 per second, 0.2 s.
    EXPECT_NEAR(t.Seconds(), 3730.2, 1e-9);
    EXPECT_TRUE(in.Arriving());
    EXPECT_EQ(in.Pieces(), 0u);
    // Every accepted quarter frame notifies, not just the one that completes the set.
    EXPECT_EQ(c.calls, 8);
    EXPECT_EQ(in.Count(), 0); // time code is not queued
    // The counter is declared after the input and so is destroyed first; the input must not keep a
    // pointer to it.
    in.SetCallback(nullptr);
}

TEST(MidiTimeCodeIn, PiecesOutOfOrderStartTheSetAgain) {
    MidiTimeCodeIn in;
    auto p = pieces(0, 0, 7, 3, 3);
    feed(in, Words{p[0], p[1], p[3]});
    // Piece 3 straight after piece 1 breaks the order: bits 0 and 1 are dropped and piece 3
    // becomes the first of a new set.
    EXPECT_EQ(in.Pieces(), 1u << 3);
    feed(in, Words{p[4], p[5], p[6], p[7], p[0], p[1]});
    EXPECT_FALSE(in.HasTimeCode());
    feed(in, Words{p[2]}); // 3..7, 0..2: eight in order
    EXPECT_TRUE(in.HasTimeCode());
    EXPECT_NEAR(in.Complete().Seconds(), 7 + 3 / 30.0, 1e-9);
    // a repeated piece keeps the set
    feed(in, Words{p[3], p[3], p[4]});
    // Bits 3 and 4. Piece 2 completed the previous set and emptied the mask, so these are the only
    // pieces since.
    EXPECT_EQ(in.Pieces(), 3u << 3);
    // the top bit set: refused, nothing changes
    EXPECT_FALSE(in.OnShortMessage(0xF1 | 0x80 << 8, 0));
    EXPECT_EQ(in.Pieces(), 3u << 3);
}

TEST(MidiTimeCodeIn, RatesAndPeriods) {
    // Twelve frames at each rate. Rate 2 runs at 30000/1001 frames per second, so its twelve
    // frames last 0.4004 s rather than 0.4 s.
    const struct {
        int rate;
        double seconds;
    } cases[] = {{0, 10 + 12 / 24.0},
                 {1, 10 + 12 / 25.0},
                 {2, 10 + 12 * 1001 / 30000.0},
                 {3, 10 + 12 / 30.0}};
    for (const auto& c : cases) {
        MidiTimeCodeIn in;
        feed(in, pieces(0, 0, 10, 12, c.rate));
        EXPECT_NEAR(in.Complete().Seconds(), c.seconds, 1e-12) << c.rate;
    }
    // A rate outside 0 to 3 counts as 30 frames per second: 3 frames make 0.1 s.
    MidiTimeCode odd;
    odd.rate = 7;
    odd.frames = 3;
    EXPECT_NEAR(odd.Seconds(), 0.1, 1e-12);
}

TEST(MidiTimeCodeIn, FullFramesAreCheckedAndTaken) {
    // The taken cases include the highest value of each field, and the next four go one past a
    // limit in a single field. 0xA0 holds hour 0 but 5 in the bits above the hour. The last two
    // differ in the fifth byte and in length.
    const struct {
        std::vector<uint8_t> msg;
        bool taken;
    } cases[] = {
        {fullFrame(0x20 | 1, 2, 3, 4), true},
        {fullFrame(23, 59, 59, 29), true},
        {fullFrame(1, 2, 3, 30), false},
        {fullFrame(1, 60, 3, 4), false},
        {fullFrame(1, 2, 60, 4), false},
        {fullFrame(24, 2, 3, 4), false},
        {fullFrame(0xA0, 2, 3, 4), false},
        {{0xF0, 0x7F, 0x7F, 0x01, 0x02, 1, 2, 3, 4, 0xF7}, false},
        {{0xF0, 0x7F, 0x7F, 0x01, 0x01, 1, 2, 3, 4, 0, 0xF7}, false},
    };
    for (const auto& c : cases) {
        MidiTimeCodeIn in;
        Counter cb;
        in.SetCallback(&cb);
        feed(in, pieces(5, 5, 5, 5, 0)); // arriving, with pieces of a later set under way
        feed(in, Words{qf(0, 1)});
        feedSysex(in, c.msg);
        // Eight pieces, one more piece and the full frame make ten calls; a refused frame leaves
        // the count at nine.
        EXPECT_EQ(cb.calls == 10, c.taken);
        EXPECT_EQ(!in.Arriving(), c.taken);
        if (c.taken) {
            EXPECT_EQ(in.Pieces(), 0u);
            EXPECT_EQ(in.Count(), 0);
            // The hour byte is split again: 0x21 gives hour 1 and rate 1.
            EXPECT_EQ(in.Complete().hours, c.msg[5] & 0x1F);
            EXPECT_EQ(in.Complete().rate, c.msg[5] >> 5);
            EXPECT_EQ(in.Assembling().frames, c.msg[8]);
            // piece 0 follows in order
            feed(in, Words{qf(0, 0)});
            EXPECT_EQ(in.Pieces(), 1u);
        } else {
            EXPECT_EQ(in.Count(), 1); // a plain system-exclusive message
            // The time code from the quarter frames survives a refused frame: 5 h 5 min 5 s is 5 *
            // 3661 seconds, plus 5 frames at 24 per second.
            EXPECT_NEAR(in.Complete().Seconds(), 5 * 3661 + 5 / 24.0, 1e-9);
        }
        in.SetCallback(nullptr);
    }
}

TEST(MidiTimeCodeIn, TimeCodeIsTakenWhateverTheQueueHolds) {
    MidiTimeCodeIn in;
    for (int i = 0; i < 10000; ++i) in.OnMidiShort(0x90 | uint32_t(60 << 8) | 100 << 16, i);
    EXPECT_TRUE(in.IsFull());
    // Nothing is popped meanwhile, so the queue keeps the newest 1023 and counts the other 8977 as
    // dropped.
    EXPECT_EQ(in.Dropped(), 10000u - 1023u);
    feedSysex(in, fullFrame(0, 1, 2, 3));
    EXPECT_NEAR(in.Complete().Seconds(), 62 + 3 / 24.0, 1e-9); // rate 0: 24 per second
    feed(in, pieces(0, 2, 0, 0, 3));
    EXPECT_NEAR(in.Complete().Seconds(), 120.0, 1e-9);
    // and the queue still takes the newest messages
    in.OnMidiShort(0x80, 77777);
    std::unique_ptr<MidiBase> last;
    while (auto m = in.Pop()) last = std::move(m);
    EXPECT_EQ(last->time, 77777);
}

// Stands in for a sequence: records what the clock asks of it, and seeks when told to.
struct RecordingSequence : SeqClockTarget {
    double time = 0;
    bool playing = false;
    // A posted seek waits here and leaves time alone until TakeSeek, so a test decides when the
    // player reacts.
    SeekSlot seek;
    std::vector<std::string> calls;
    double GetClockTime() override { return time; }
    bool Pause() override {
        calls.push_back("pause");
        playing = false;
        return true;
    }
    bool PostSeek(double t) override {
        calls.push_back("seek " + std::to_string(t));
        seek.Post(t);
        return true;
    }
    bool Play() override {
        // The clock calls Play on each quarter frame once it has a whole time code; logging only
        // the change from not playing keeps the expected lists short.
        if (!playing) calls.push_back("play");
        playing = true;
        return true;
    }
    bool Stop() override {
        calls.push_back("stop");
        playing = false;
        return true;
    }
    bool Rewind() override {
        calls.push_back("rewind");
        time = -0.001;
        return true;
    }
    // what the player does on its next turn
    void TakeSeek() {
        double t;
        if (seek.Take(&t)) time = t;
    }
};

using Calls = std::vector<std::string>;

// Only piece 7 makes the first time code whole, so the clock reacts once during the first set and
// the call list shows a single decision.
TEST(SeqClock, DriftBeyondASecondSeeksOnce) {
    const struct {
        double sequenceAt;
        Calls calls;
    } cases[] = {
        {9.5, {"play"}},
        {10.5, {"play"}},
        {9.0, {"play"}}, // exactly the limit
        {11.0, {"play"}},
        {8.5, {"pause", "seek 10.000000", "play"}},
        {11.5, {"pause", "seek 10.000000", "play"}},
        {-0.001, {"pause", "seek 10.000000", "play"}},
    };
    for (const auto& c : cases) {
        SeqClock clock;
        RecordingSequence seq;
        seq.time = c.sequenceAt;
        ASSERT_TRUE(clock.Attach(&seq, 4));
        EXPECT_EQ(clock.GetId(), 4);
        MidiTimeCodeIn& in = clock.TimeCodeIn();
        feed(in, pieces(0, 0, 10, 0, 1));
        EXPECT_EQ(clock.LastTimeCodeTime(), 10.0);
        seq.TakeSeek();
        // the sequence now follows within the limit: the next pieces bring no further seek
        seq.time = 10.08 - 0.25;
        // The first seven pieces are still compared with 10.0 and the eighth with 10.08. Against
        // 9.83 both drifts are below the limit, and Play is not logged again because the sequence
        // already plays.
        feed(in, pieces(0, 0, 10, 2, 1));
        EXPECT_EQ(seq.calls, c.calls) << c.sequenceAt;
        EXPECT_NEAR(clock.LastTimeCodeTime(), 10.08, 1e-9);
        // The sequence is destroyed before the clock, so it is detached first.
        clock.Attach(nullptr, 0);
    }
}

TEST(SeqClock, SeeksPostedBeforeThePlayerTakesThemKeepOnlyTheLatest) {
    SeqClock clock;
    RecordingSequence seq;
    clock.Attach(&seq, 0);
    feed(clock.TimeCodeIn(), pieces(0, 0, 10, 0, 3));
    // The sequence stays at 0 throughout. The first set posts once, at its last piece; the second
    // posts 10 seven times and then 20. That is nine posts, of which all but the first replace one
    // still waiting.
    feed(clock.TimeCodeIn(), pieces(0, 0, 20, 0, 3));
    // every piece after the first whole time code posts again; the player takes the latest once
    EXPECT_EQ(seq.seek.Replaced(), 8u);
    seq.TakeSeek();
    EXPECT_DOUBLE_EQ(seq.time, 20.0);
    double t;
    EXPECT_FALSE(seq.seek.Take(&t));
    clock.Attach(nullptr, 0);
}

TEST(SeqClock, FullFrameStopsAndRewinds) {
    SeqClock clock;
    RecordingSequence seq;
    seq.time = 3.0;
    clock.Attach(&seq, 0);
    feed(clock.TimeCodeIn(), pieces(0, 0, 3, 0, 1));
    // The frame's own time plays no part in the reaction: a full frame clears Arriving(), and that
    // alone leads to stop and rewind.
    feedSysex(clock.TimeCodeIn(), fullFrame(0x20, 0, 0, 0));
    EXPECT_EQ(seq.calls, (Calls{"play", "stop", "rewind"}));
    clock.Attach(nullptr, 0);
}

TEST(SeqClock, NothingHappensBeforeAWholeTimeCodeOrWithoutASequence) {
    SeqClock clock;
    RecordingSequence seq;
    seq.time = 50;
    feed(clock.TimeCodeIn(), pieces(0, 0, 3, 0, 1)); // no sequence attached
    clock.Attach(&seq, 0);
    // The set fed before attaching left a whole time code behind. Without this reset the first
    // piece below would already act on it.
    clock.TimeCodeIn().ResetTimeCode();
    auto p = pieces(0, 0, 3, 0, 1);
    feed(clock.TimeCodeIn(), Words{p[0], p[1], p[2], p[3], p[4], p[5], p[6]});
    EXPECT_TRUE(seq.calls.empty());
    feed(clock.TimeCodeIn(), Words{p[7]});
    // The eighth piece brings the first reaction: 50 against 3 is far beyond the limit.
    EXPECT_EQ(seq.calls, (Calls{"pause", "seek 3.000000", "play"}));
    clock.Attach(nullptr, 0);
}

TEST(SeqClock, CountsTheCounterWhileRunning) {
    // The counter runs at 1000 ticks per second, so 1500 ticks are 1.5 s.
    vk::ManualMonotonicClock counter(1000, 500);
    SeqClock clock(counter);
    EXPECT_EQ(clock.GetState(), SeqClock::kStopped);
    EXPECT_EQ(clock.GetTime(), 0.0);
    counter.Advance(1000);
    // Ticks that pass while stopped are discarded, not saved up for Resume.
    EXPECT_EQ(clock.GetTime(), 0.0);
    EXPECT_TRUE(clock.Resume());
    counter.Advance(1500);
    EXPECT_DOUBLE_EQ(clock.GetTime(), 1.5);
    EXPECT_TRUE(clock.Pause());
    counter.Advance(1000);
    EXPECT_DOUBLE_EQ(clock.GetTime(), 1.5);
    clock.SetTime(10);
    clock.Resume();
    counter.Advance(250);
    // The time set during the pause is the new base: 10 plus 250 ticks.
    EXPECT_DOUBLE_EQ(clock.GetTime(), 10.25);
    EXPECT_TRUE(clock.Rewind());
    EXPECT_DOUBLE_EQ(clock.GetTime(), -0.001);
    // Rewind moves only the time and the clock runs on; Stop below changes both, so later ticks no
    // longer count.
    EXPECT_EQ(clock.GetState(), SeqClock::kRunning);
    EXPECT_TRUE(clock.Stop());
    counter.Advance(250);
    EXPECT_DOUBLE_EQ(clock.GetTime(), -0.001);
    EXPECT_EQ(clock.GetState(), SeqClock::kStopped);
}

} // namespace
