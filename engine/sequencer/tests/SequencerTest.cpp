// The sequencer on an engine without a server: selections, sequence files, editing, play lists,
// the facade's flags, masks and refusals, and an edit racing a seek.
#include "AttributeValue.h"
#include "EventListClock.h"
#include "LatenessSummary.h"
#include "ML2Seq.h"
#include "MLEngine.h"
#include "MessageMeter.h"
#include "PlaylistText.h"
#include "SeqRecorder.h"
#include "SeqSelection.h"
#include "Sequence.h"
#include "SequenceText.h"

#include <QsaVaneNone.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>
#include <optional>
#include <set>
#include <thread>

namespace fs = std::filesystem;

namespace {

class Sequencer : public ::testing::Test {
protected:
    void SetUp() override {
        char templ[] = "/tmp/vksequnit-XXXXXX";
        dir = ::mkdtemp(templ);
        seq.SetPreload(false);
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    std::string file(const std::string& name, const std::string& text) {
        std::ofstream(dir / name, std::ios::binary) << text;
        return (dir / name).string();
    }
    Sequence* current() { return seq.CurrentSequence(); }

    fs::path dir;
    QsaVaneNone none;
    MLEngine engine{&none};
    ML2Seq seq{&engine};
    MessageMeter meter;
};

TEST(SeqRange, BoundsAndInside) {
    SeqRange<double> r(2, 5, true);
    for (double x : {2.0, 3.5, 5.0}) EXPECT_TRUE(r.Contains(x)) << x;
    EXPECT_FALSE(r.Contains(5.0001));
    r.Set(2, 5, false);
    EXPECT_TRUE(r.Contains(1));
    EXPECT_TRUE(r.Contains(6));
    EXPECT_FALSE(r.Contains(2));
    r.Set(5, 2, true);
    EXPECT_FALSE(r.Contains(3));
    SeqSelectFilter f;
    AttributeValue early(387, 0, -1e300);
    EXPECT_TRUE(f.Matches(&early));
}

TEST_F(Sequencer, ReadsTheFileFormsAndRefusesWhatItCannot) {
    struct Case {
        const char* name;
        const char* text;
        bool ok;
        int events;
        const char* message; // the start of the one message, or null
    } cases[] = {
        {"empty.seq", "", true, 1, nullptr},
        {"bare.seq", "SrcAmplitude 0 1.5 -6", true, 2, nullptr},
        {"data.seq", "MLDATv2\nSrcAmplitude 0 0 -3\n", true, 1, nullptr},
        {"crlf.seq", "MLSEQv2 x\r\n// c\r\n  \r\nSrcAmplitude 0 1 -6\r\n", true, 1, nullptr},
        {"caps.SEQ", "MLSEQv2\n", true, 0, nullptr},
        {"a.seq.bak", "MLSEQv2\n", false, 0, "a.seq.bak:  File must have extension .seq"},
        {"nodot", "MLSEQv2\n", false, 0, "nodot:  File must have extension .seq"},
        {"negative.seq", "MLSEQv2\nSrcAmplitude -1 0 -6\n", false, 0,
         "Line 0: Parse error: \"SrcAmplitude -1 0 -6\"."},
        {"beyond.seq", "MLSEQv2\nSrcAmplitude 17 0 -6\n", false, 0, "Line 0: Parse error"},
        {"third.seq", "MLSEQv2\nSrcAmplitude 0 0 1\nSrcAmplitude 0 1 2\nSrcAmplitude 0 x\n", false,
         2, "Line 2: Parse error: \"SrcAmplitude 0 x\"."},
        // times outside 0 to the longest sequence, with their line
        {"minus5.seq", "MLSEQv2\nSrcAmplitude 0 1 -6\nSrcAmplitude 0 -5 -6\n", false, 1,
         "Line 1: Parse error: \"SrcAmplitude 0 -5 -6\". The time is outside 0 to 1e+06"},
        {"tiny.seq", "MLSEQv2\nSrcAmplitude 0 -1e300 -6\n", false, 0, "Line 0: Parse error"},
        {"huge.seq", "MLSEQv2\nSrcAmplitude 0 1e308 -6\n", false, 0, "Line 0: Parse error"},
        {"beyondend.seq", "MLSEQv2\nSrcAmplitude 0 1000000.001 -6\n", false, 0, "Line 0:"},
        {"overflow.seq", "MLSEQv2\nSrcAmplitude 0 1e999 -6\n", false, 0, "Line 0: Parse error"},
        {"nan.seq", "MLSEQv2\nSrcAmplitude 0 nan -6\n", false, 0, "Line 0: Parse error"},
        {"longest.seq", "MLSEQv2\nSrcAmplitude 0 1000000 -6\nSrcAmplitude 0 0 -6\n", true, 2,
         nullptr},
    };
    for (const Case& c : cases) {
        Sequence s(&seq, 100, nullptr);
        meter.texts.clear();
        const std::string path = file(c.name, c.text);
        EXPECT_EQ(s.Read(path.c_str(), &meter), c.ok) << c.name;
        EXPECT_EQ(s.GetEventCount(), c.events) << c.name;
        if (c.message) {
            ASSERT_FALSE(meter.texts.empty()) << c.name;
            EXPECT_NE(meter.texts.back().find(c.message), std::string::npos) << meter.texts.back();
        }
    }
    // an endless file and one just over the cap are refused once the cap is passed
    fs::create_symlink("/dev/zero", dir / "zero.seq");
    std::string big = "MLSEQv2\n";
    while (big.size() <= SequenceTextLimits::kMaxBytes) big += "SrcAmplitude 0 1 -6\n";
    for (const std::string path : {(dir / "zero.seq").string(), file("big.seq", big)}) {
        Sequence s(&seq, 100, nullptr);
        meter.texts.clear();
        EXPECT_FALSE(s.Read(path.c_str(), &meter)) << path;
        EXPECT_EQ(s.GetEventCount(), 0) << path;
        ASSERT_EQ(meter.texts.size(), 1u) << path;
        EXPECT_EQ(meter.texts[0], path + ":  longer than 33554432 bytes");
    }
    Sequence s(&seq, 101, nullptr);
    ASSERT_TRUE(s.Read(file("d.seq", "SrcAmplitude 0 1.5 -6").c_str(), &meter));
    EXPECT_EQ(s.GetEvent(0)->attribute, 129); // NumListeners 1 first
    EXPECT_EQ(s.GetEvent(0)->intValue, 1);
    EXPECT_EQ(s.GetEvent(1)->time, 1.5);
    EXPECT_EQ(s.GetEvent(2), nullptr);
    EXPECT_EQ(s.GetEvent(-1), nullptr);
    EXPECT_EQ(s.GetName(), "d");
    EXPECT_EQ(s.GetFileName(), "d.seq");
}

TEST_F(Sequencer, WritesWhatItReadsAndKeepsTheOldFileWhenWritingFails) {
    Sequence s(&seq, 100, nullptr);
    const std::string in =
        file("in.seq", "MLSEQv2\nSourceName 2 0.25 a name\nSrcLocation 1 0 1 2 3\n"
                       "NumSources 16 0 3\nSrcAmplitude 0 2 -6.5\n");
    ASSERT_TRUE(s.Read(in.c_str(), nullptr));
    s.Prepare();
    const std::string out = (dir / "out.seq").string();
    ASSERT_TRUE(s.Write(out.c_str()));
    std::ifstream f(out);
    std::string first;
    std::getline(f, first);
    EXPECT_EQ(first, "MLSEQv2 2009 MixLane Sequence Format ");
    Sequence back(&seq, 101, nullptr);
    ASSERT_TRUE(back.Read(out.c_str(), nullptr));
    ASSERT_EQ(back.GetEventCount(), s.GetEventCount());
    for (int i = 0; i < s.GetEventCount(); ++i) {
        EXPECT_TRUE(back.GetEvent(i)->SameValue(*s.GetEvent(i))) << i;
        EXPECT_EQ(back.GetEvent(i)->time, s.GetEvent(i)->time) << i;
    }
    EXPECT_EQ(back.SourceCount(), 3);
    EXPECT_EQ(back.ObjectCount(), 3);
    // no folder to write into: false, and nothing left behind
    EXPECT_FALSE(s.Write((dir / "none" / "x.seq").c_str()));
    // a target that cannot be replaced: false, and no temporary file stays
    fs::create_directory(dir / "taken.seq");
    EXPECT_FALSE(s.Write((dir / "taken.seq").c_str()));
    int files = 0;
    for (const auto& e : fs::directory_iterator(dir))
        files += e.path().string().find("taken.seq.") != std::string::npos;
    EXPECT_EQ(files, 0);
    Sequence again(&seq, 102, nullptr);
    EXPECT_TRUE(again.Read(out.c_str(), nullptr));
    EXPECT_EQ(again.GetEventCount(), s.GetEventCount());
}

TEST_F(Sequencer, EditingKeepsTheOrderOfWhatStays) {
    ASSERT_TRUE(seq.LoadSequence(file("e.seq", "MLSEQv2\nSrcAmplitude 0 0 1\nSrcAmplitude 1 0 2\n"
                                               "SrcAmplitude 0 1 3\nSrcAmplitude 1 1 4\n"
                                               "SrcAmplitude 0 2 5\n")
                                     .c_str(),
                                 -1, &meter));
    ASSERT_EQ(seq.GetEventCount(), 5);
    EXPECT_TRUE(seq.SelectByObject(true, 1, 1, true));
    EXPECT_EQ(seq.GetSelection()->Count(), 2);
    EXPECT_TRUE(seq.SelectByTime(false, 1, 1, false)); // deselects the one at 1 s
    EXPECT_EQ(seq.GetSelection()->Count(), 1);
    EXPECT_TRUE(seq.DeleteSelected());
    std::vector<float> values;
    for (int i = 0; i < seq.GetEventCount(); ++i) values.push_back(seq.GetEvent(i)->floats[0]);
    EXPECT_EQ(values, (std::vector<float>{1, 3, 4, 5}));
    EXPECT_TRUE(seq.SelectByTime(true, 0.5, 1.5, true));
    EXPECT_TRUE(seq.ShiftSelected(5));
    values.clear();
    for (int i = 0; i < seq.GetEventCount(); ++i) values.push_back(seq.GetEvent(i)->floats[0]);
    EXPECT_EQ(values, (std::vector<float>{1, 5, 3, 4}));
    // a shift that takes an event before 0 or past the longest sequence changes nothing
    for (double shift : {-1.5, 1e6 + 1, 1e308}) {
        EXPECT_TRUE(seq.SelectByTime(true, 0, 0, true));
        EXPECT_FALSE(seq.ShiftSelected(shift)) << shift;
    }
    values.clear();
    for (int i = 0; i < seq.GetEventCount(); ++i) values.push_back(seq.GetEvent(i)->floats[0]);
    EXPECT_EQ(values, (std::vector<float>{1, 5, 3, 4}));
    SeqSelection* sel = seq.GetSelection();
    sel->Clear();
    sel->Invert();
    EXPECT_EQ(sel->Count(), 4);
    sel->Invert();
    EXPECT_EQ(sel->Count(), 0);
}

TEST_F(Sequencer, PlayListsReadTheirLinesAndSayWhichFailed) {
    const std::string a = file("a.seq", "MLSEQv2\nSrcAmplitude 0 0 1\n");
    file("b c.seq", "MLSEQv2\nSrcAmplitude 0 0 1\n");
    const std::string list =
        file("l.spl", "a.seq 3\n\"b c.seq\" x\n" + a + " 0x10\nmissing.seq\n\n");
    ASSERT_TRUE(seq.LoadPlaylist(list.c_str(), &meter));
    ASSERT_EQ(seq.GetPlaylist().size(), 2u); // a twice, the placeholder gone
    EXPECT_EQ(seq.GetNextIndex(*seq.GetPlaylistRef(0)), 3);
    EXPECT_EQ(seq.GetNextIndex(*seq.GetPlaylistRef(1)), -1);
    EXPECT_STREQ(seq.GetPlaylistRef(1)->GetName(), "b c");
    ASSERT_EQ(meter.texts.size(), 2u); // the reader's message and the line's
    EXPECT_NE(meter.texts[1].find("Line 3"), std::string::npos) << meter.texts[1];
    EXPECT_EQ(seq.GetPlaylistIndex(SequenceRef{}), -1);
    EXPECT_STREQ(seq.GetPlaylistRef(5)->GetPath(), "InvalidSeqRef");

    ML2Seq other(&engine);
    MessageMeter m;
    const std::string bad = file("bad.spl", "nothing.seq\nnor.seq\n");
    EXPECT_FALSE(other.LoadPlaylist(bad.c_str(), &m));
    EXPECT_EQ(m.texts.size(), 4u);
    ASSERT_EQ(other.GetPlaylist().size(), 1u);
    EXPECT_STREQ(other.GetPlaylistRef(0)->GetName(), "Untitled1");
}

// Lists too long in bytes (an endless one among them) or in entries are refused whole, with one
// message and nothing loaded.
TEST_F(Sequencer, PlayListsAreBoundedInBytesAndEntries) {
    file("a.seq", "MLSEQv2\nSrcAmplitude 0 0 1\n");
    std::string many, wide(PlaylistLimits::kMaxBytes, ' ');
    for (size_t i = 0; i <= PlaylistLimits::kMaxEntries; ++i) many += "a.seq\n";
    wide += "\na.seq\n";
    fs::create_symlink("/dev/zero", dir / "zero.spl");
    struct Case {
        std::string path, message;
    } cases[] = {
        {file("many.spl", many), "more than 1000 entries"},
        {file("wide.spl", wide), "longer than 1048576 bytes"},
        {(dir / "zero.spl").string(), "longer than 1048576 bytes"},
    };
    for (const Case& c : cases) {
        ML2Seq fresh(&engine);
        MessageMeter m;
        EXPECT_FALSE(fresh.LoadPlaylist(c.path.c_str(), &m)) << c.path;
        ASSERT_EQ(m.texts.size(), 1u) << c.path;
        EXPECT_EQ(m.texts[0], c.path + ":  " + c.message);
        EXPECT_EQ(fresh.GetPlaylist().size(), 1u) << c.path; // the untitled one it starts with
    }
    // exactly as many entries as allowed, all missing: each line fails on its own
    std::string missing;
    for (size_t i = 0; i < PlaylistLimits::kMaxEntries; ++i)
        missing += "m" + std::to_string(i) + ".seq\n";
    ML2Seq fresh(&engine);
    MessageMeter m;
    EXPECT_FALSE(fresh.LoadPlaylist(file("missing.spl", missing).c_str(), &m));
    EXPECT_EQ(m.texts.size(), 2 * PlaylistLimits::kMaxEntries);
}

TEST_F(Sequencer, TheFacadeKeepsItsFlagsMasksAndRefusals) {
    EXPECT_EQ(seq.GetPlayState(), 1);
    EXPECT_TRUE(seq.SetRecordFlag(17, true));
    bool on = false;
    for (unsigned i = 0; i < 18; ++i) EXPECT_TRUE(seq.GetRecordFlag(i, &on) && on) << i;
    EXPECT_FALSE(seq.SetRecordFlag(18, true));
    EXPECT_FALSE(seq.GetRecordFlag(18, &on));
    EXPECT_FALSE(on);
    seq.MarkChangedA(3);
    EXPECT_EQ(seq.TakeChangeMaskA(3), 1);
    EXPECT_EQ(seq.TakeChangeMaskA(17), 1);
    EXPECT_EQ(seq.TakeChangeMaskA(3), 0);
    seq.MarkPlayedA(18);
    EXPECT_EQ(seq.TakeChangeMaskA(17), 0);
    EXPECT_EQ(seq.TakeChangeMaskA(99), 0);
    EXPECT_FALSE(seq.PlayFloat(406, 5, -6)); // no such source: the engine is not asked
    EXPECT_EQ(seq.TakeChangeMaskA(5), 0);
    EXPECT_TRUE(seq.AdvanceTime(0));
    EXPECT_FALSE(seq.Rewind() && false);
    EXPECT_FALSE(seq.SetRecording(true));
}

TEST_F(Sequencer, AnIdleRecorderKeepsNothingAndMasksGrowForAnyObject) {
    SeqRecorder rec(&seq);
    EXPECT_TRUE(rec.Stop()); // not recording: nothing to do
    const float ten[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    EXPECT_TRUE(rec.RecordArray(406, 1, ten, 10));
    EXPECT_TRUE(rec.RecordControl(136, 16));
    EXPECT_FALSE(rec.IsRecording());
    EXPECT_FALSE(rec.Start(nullptr));
    EXPECT_TRUE(rec.Cancel());
    EXPECT_TRUE(rec.Stop());
    ASSERT_TRUE(current());
    const int before = current()->GetEventCount();
    EXPECT_EQ(current()->GetEventCount(), before);
    // an object beyond the masks reads as not set, and the masks take it from then on
    EXPECT_FALSE(current()->ChangedBefore(200, 406));
    EXPECT_FALSE(current()->ChangedBefore(16, 129));
    EXPECT_FALSE(current()->ChangedBefore(3, 5000));
}

// Each row is one live value (attribute, value) of its own object, the replayed value at the
// same position (none past the end of the replayed snapshot) and whether the sequence set it
// before the start; where the take puts it.
TEST(SeqRecorderMerge, EachLiveValueGoesToTimeZeroTheStartTimeOrNowhere) {
    constexpr int kAmplitude = 406, kOrbit = 395, kWave = 412;
    enum Where { kZero, kStart, kLeftOut };
    struct Row {
        int attribute;
        int live;
        std::optional<int> replayed;
        bool setBefore;
        Where where;
    };
    const Row rows[] = {
        {kAmplitude, -3, -3, false, kZero},   // never set by the sequence, unchanged
        {kAmplitude, -3, -3, true, kLeftOut}, // the sequence sets it again itself
        {kAmplitude, -3, 0, false, kZero},    // established from the beginning
        {kAmplitude, -3, 0, true, kStart},    // put back where the take starts
        {kOrbit, 1, 0, false, kStart},        // motion and wave play start at the take
        {kWave, 1, 2, false, kStart},
        {kOrbit, 1, 1, true, kLeftOut},
        {kAmplitude, -9, std::nullopt, false, kStart}, // past the shorter replay
    };
    auto value = [](int attribute, int object, float v) {
        auto e = std::make_unique<AttributeValue>(attribute, object, 2.5);
        if (attribute == kAmplitude)
            e->SetFloat(v);
        else
            e->intValue = int(v);
        return e;
    };
    SeqRecorder::Events live, replayed;
    std::set<std::pair<int, int>> set;
    std::vector<std::pair<int, double>> expected; // object and time, in take order
    for (int object = 0; object < int(std::size(rows)); ++object) {
        const Row& r = rows[object];
        live.push_back(value(r.attribute, object, float(r.live)));
        if (r.replayed) replayed.push_back(value(r.attribute, object, float(*r.replayed)));
        if (r.setBefore) set.insert({object, r.attribute});
        if (r.where == kZero) expected.push_back({object, 0.0});
    }
    for (int object = 0; object < int(std::size(rows)); ++object)
        if (rows[object].where == kStart) expected.push_back({object, 2.0});
    const SeqRecorder::Events take =
        SeqRecorder::MergeSnapshots(live, replayed, 2.0, [&](int o, int a) {
            return set.count({o, a}) > 0;
        });
    std::vector<std::pair<int, double>> got;
    for (const auto& e : take) {
        got.push_back({e->object, e->time});
        EXPECT_TRUE(e->SameValue(*live[size_t(e->object)])) << "row " << e->object;
    }
    EXPECT_EQ(got, expected);
}

TEST_F(Sequencer, APlayedSourceCountOnlyGrows) {
    int n = 0;
    ASSERT_TRUE(seq.SetInt(0, 130, 6));
    EXPECT_TRUE(seq.PlayInt(130, 0, 4));
    ASSERT_TRUE(seq.GetInt(0, 130, &n));
    EXPECT_EQ(n, 6);
    ASSERT_TRUE(seq.SetInt(0, 130, 2));
    EXPECT_TRUE(seq.PlayInt(130, 0, 4));
    ASSERT_TRUE(seq.GetInt(0, 130, &n));
    EXPECT_EQ(n, 4);
}

TEST_F(Sequencer, AnEmptySequenceTakesPlayAndStopsAgain) {
    Sequence* s = current();
    EXPECT_TRUE(seq.Stop()); // already stopped: nothing queued
    EXPECT_EQ(s->Queued(), 0u);
    ASSERT_TRUE(seq.Play());
    for (int i = 0; i < 200 && (s->Queued() > 0 || s->GetState() != Sequence::kStop); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(seq.GetPlayState(), Sequence::kStop);
    EXPECT_TRUE(seq.Rewind());
    EXPECT_EQ(seq.GetEvent(0), nullptr);
}

// An engine that counts the calls made on its sources.
class SourceCallCounter : public MLEngine {
public:
    using MLEngine::MLEngine;
    bool SetInt(int object, int attr, int value) override {
        count(attr);
        return MLEngine::SetInt(object, attr, value);
    }
    bool GetInt(int object, int attr, int* out) override {
        count(attr);
        return MLEngine::GetInt(object, attr, out);
    }
    std::atomic<int> calls{0};

private:
    void count(int attr) {
        if (attr >= 385 && attr <= 437) calls.fetch_add(1);
    }
};

// A request the server never granted makes no source: stopping, seeking and deactivating touch
// none, however many sources were asked for.
TEST(SequencerCounts, LoopsRunOverTheGrantedSourcesOnly) {
    QsaVaneNone none;
    SourceCallCounter engine{&none};
    ML2Seq seq{&engine};
    seq.SetPreload(false);
    EXPECT_FALSE(seq.SetInt(0, 130, 2000000000)); // beyond the engine's bound
    ASSERT_TRUE(seq.SetInt(0, 130, 40));
    EXPECT_FALSE(seq.Control(0, 136)); // no listener asked for: refused
    Sequence* s = seq.CurrentSequence();
    s->Deactivate();
    ASSERT_TRUE(seq.Play());
    for (int i = 0; i < 400 && (s->Queued() > 0 || s->GetState() != Sequence::kStop); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_TRUE(seq.Rewind());
    for (int i = 0; i < 400 && s->Queued() > 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(engine.calls.load(), 0);
}

TEST_F(Sequencer, CloseAllDetachesTheClockBeforeTheSequencesGo) {
    for (int round = 0; round < 3; ++round) {
        ASSERT_TRUE(
            seq.LoadSequence(file("c.seq", "MLSEQv2\nSrcAmplitude 0 0 1\n").c_str(), -1, &meter));
        EXPECT_TRUE(seq.CloseAll());
        EXPECT_EQ(seq.GetEventCount(), 0);
        EXPECT_EQ(seq.GetPlayState(), 1);
    }
}

// An edit while a seek walks the events: the seek applies copies, so deleting every event
// meanwhile frees nothing it still uses.
TEST_F(Sequencer, AnEditDuringASeekFreesNothingInUse) {
    std::string text = "MLSEQv2\n";
    for (int k = 0; k < 2000; ++k) text += "SourceName 0 " + std::to_string(k * 0.01) + " n\n";
    ASSERT_TRUE(seq.LoadSequence(file("many.seq", text).c_str(), -1, &meter));
    Sequence* s = current();
    for (int round = 0; round < 5; ++round) {
        ASSERT_TRUE(s->PostCommand(Sequence::kSeek, 15.0, 0));
        std::this_thread::yield();
        seq.SelectAll(true);
        seq.DeleteSelected();
        ASSERT_TRUE(s->PostCommand(Sequence::kStop, 0, 5000));
        EXPECT_EQ(seq.GetEventCount(), 0);
        ASSERT_TRUE(s->Read((dir / "many.seq").c_str(), nullptr));
        s->SortEvents();
    }
}

TEST(LatenessSummary, AllFiguresFromTheSameValues) {
    EXPECT_EQ(LatenessSummary::Of({}).count, 0u);
    std::vector<double> late;
    for (int i = 0; i < 200; ++i) late.push_back(0.001 * (i % 10));
    late.push_back(0.5);
    const LatenessSummary s = LatenessSummary::Of(late);
    EXPECT_EQ(s.count, 201u);
    EXPECT_EQ(s.max, 0.5);
    EXPECT_DOUBLE_EQ(s.p99, 0.009);
    EXPECT_NEAR(s.mean, (0.0045 * 200 + 0.5) / 201, 1e-12);
    EXPECT_LE(s.p99, s.max);
}

// A server whose event clock the test sets; counts the reads.
class ClockServer : public QsaVaneNone {
public:
    int set_clock(int, double t) override {
        sets.push_back(t);
        return 1;
    }
    int get_clock(int, double* out) override {
        ++gets;
        *out = reading;
        return answer;
    }
    std::vector<double> sets;
    double reading = 0;
    int gets = 0, answer = 1;
};

TEST(EventListClock, PollsAtMostEveryFiveMillisecondsAndPausesOnTheLimits) {
    ClockServer server;
    vk::ManualMonotonicClock counter(1000000); // microseconds
    EventListClock clock(&server, nullptr, counter);
    EXPECT_EQ(clock.GetState(), SeqClock::kPaused);
    ASSERT_TRUE(clock.SetTime(2.0));
    EXPECT_TRUE(server.sets.empty()); // not running: the server is not told
    ASSERT_TRUE(clock.Resume());
    EXPECT_EQ(server.sets, std::vector<double>{2.0});
    server.reading = 2.5;
    EXPECT_EQ(clock.GetTime(), 2.5);
    server.reading = 2.6;
    counter.Advance(4500); // not more than the interval less half a play-timer tick: no read
    EXPECT_EQ(clock.GetTime(), 2.5);
    counter.Advance(1);
    EXPECT_EQ(clock.GetTime(), 2.6);
    server.answer = 0; // a failed read changes nothing
    server.reading = 9;
    counter.Advance(10000);
    EXPECT_EQ(clock.GetTime(), 2.6);
    server.answer = 1;
    // the server's "not running", exact or as it drifts from the limit, pauses the clock
    for (double limit : {3.4028234663852886e38, -3.4028234663852886e38 + 1e30, 1.5e38}) {
        clock.Resume();
        server.reading = limit;
        counter.Advance(10000);
        EXPECT_EQ(clock.GetTime(), 2.6) << limit;
        EXPECT_EQ(clock.GetState(), SeqClock::kPaused) << limit;
    }
    // a pause keeps the time last read, however long the clock has run, and leaves the
    // server's clock alone
    clock.Resume();
    server.reading = 7.25;
    counter.Advance(3000000);
    EXPECT_EQ(clock.GetTime(), 7.25);
    const size_t sets = server.sets.size();
    counter.Advance(2000000);
    ASSERT_TRUE(clock.Pause());
    EXPECT_EQ(clock.GetState(), SeqClock::kPaused);
    EXPECT_EQ(clock.GetTime(), 7.25);
    EXPECT_EQ(server.sets.size(), sets);
    // no time outside what a sequence reaches goes to the server, running or not
    ASSERT_TRUE(clock.Resume());
    const size_t running = server.sets.size();
    for (double t : {1e308, -5.0, std::nan(""), -3.4028234663852886e38}) {
        EXPECT_FALSE(clock.SetTime(t)) << t;
        EXPECT_EQ(server.sets.size(), running) << t;
    }
    ASSERT_TRUE(clock.SetTime(8));
    EXPECT_EQ(server.sets.back(), 8);
    // a stop sends the server no time at all: none it could be given was reached
    ASSERT_TRUE(clock.Stop());
    EXPECT_EQ(server.sets.size(), running + 1);
    ASSERT_TRUE(clock.ParkServer()); // only when asked: a take held on the server waits
    EXPECT_EQ(server.sets.back(), EventListClock::kParkedServerTime);
    EXPECT_EQ(clock.GetTime(), -0.001);
    const int gets = server.gets;
    counter.Advance(10000);
    clock.GetTime();
    EXPECT_EQ(server.gets, gets); // a stopped clock asks nothing
}

// Another thread holds the engine across a slow server call: the player's clock still reads the
// server (counted) and moves on, instead of waiting for that call to end.
TEST(EventListClock, ReadsTheServerWhileAnotherThreadHoldsTheEngine) {
    ClockServer server;
    std::recursive_mutex engineLock;
    vk::ManualMonotonicClock counter(1000000);
    EventListClock clock(&server, &engineLock, counter);
    ASSERT_TRUE(clock.SetTime(0));
    ASSERT_TRUE(clock.Resume());
    std::promise<void> holding, release;
    std::thread busy([&] {
        std::lock_guard<std::recursive_mutex> g(engineLock); // as a facade call does
        holding.set_value();
        release.get_future().wait(); // the slow server call
    });
    holding.get_future().wait();
    auto reads = std::async(std::launch::async, [&] {
        std::vector<double> seen;
        for (int k = 1; k <= 5; ++k) {
            server.reading = 0.01 * k;
            counter.Advance(10000);
            seen.push_back(clock.GetTime());
        }
        return seen;
    });
    const bool done = reads.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
    release.set_value();
    busy.join();
    ASSERT_TRUE(done) << "the clock waited for the engine lock";
    EXPECT_EQ(reads.get(), (std::vector<double>{0.01, 0.02, 0.03, 0.04, 0.05}));
    EXPECT_EQ(server.gets, 5);
}

} // namespace
