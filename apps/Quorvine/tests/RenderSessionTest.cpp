/*
 * Drives a RenderSession against a test server and checks what it sent. A test changes the
 * session, takes the server's log with Calls(), joins it into one string and asks MissingInOrder
 * for the fragments it expects; an empty result means they were all found in that order. Taking
 * the log also empties it, so a bare Calls() discards what came before the step under test.
 * Message boxes are answered from a script and time comes from a manual clock, so neither a user
 * nor real time decides what the session does.
 */
#include "RenderSession.h"
#include "SessionFixture.h"

#include "Template.h"

#include <chrono>
#include <thread>

using namespace quorvine;
using namespace quorvine_test;

namespace {

// Stands in for the user at message boxes: it keeps what was shown and plays back scripted
// answers. A test can therefore check both that a question was asked and what the session does
// with the reply.
struct Boxes {
    std::vector<std::string> texts;
    std::vector<int> answers; // in turn; IdOk when none is left
    // The returned callback holds a pointer to this object, so the Boxes must stay in place for as
    // long as a session may prompt. In the fixture it is declared before the session and so
    // outlives it.
    RenderSession::Prompt Prompt() {
        return [this](const std::string& text, const std::string& caption, unsigned) {
            // Caption and text are joined into one string, so a box captioned "Error" is compared
            // as "Error: ..." in the tests.
            texts.push_back(caption + ": " + text);
            if (answers.empty()) return int(vkui::IdOk);
            const int a = answers.front();
            answers.erase(answers.begin());
            return a;
        };
    }
};

// The gain comes before the position: Wave("a.wav", -3, 1, 0, 0) is a source at x = 1 with gain
// -3.
SourceRecord Wave(const std::string& name, float gain, float x, float y, float z) {
    SourceRecord r;
    r.name = name;
    r.gain = gain;
    r.SetRectangular(x, y, z);
    return r;
}

// Gives each record its position as id. UpdatePlaying refuses an id the session does not have, so
// records passed to Start and later edits of them must agree on these numbers.
std::vector<SourceRecord> Numbered(std::vector<SourceRecord> records) {
    for (size_t i = 0; i < records.size(); ++i) records[i].id = int(i);
    return records;
}

// Gives each test a fresh session with one default listener at 20 updates a second. Tests that
// need other listeners or another rate call SetListeners again.
class RenderSessionTest : public ServerTest {
protected:
    void SetUp() override {
        ServerTest::SetUp();
        // The base fixture is set up first because the session is built on its select interface.
        session = std::make_unique<RenderSession>(select, clock);
        // The pause before each listener stays: a stop's closing calls end their connection
        // and the next start comes on a new one, which the server may serve first without it.
        session->SetPrompt(boxes.Prompt());
        session->SetListeners({ListenerEntry{}}, 20);
    }
    void TearDown() override {
        // The session goes before the base fixture, so its destructor cannot run against a fixture
        // that is already torn down.
        session.reset();
        ServerTest::TearDown();
    }
    // Stands still until a test calls AdvanceNs, which makes update timing exact. Declared before
    // the session, which is built with it.
    vk::ManualMonotonicClock clock;
    Boxes boxes;
    std::unique_ptr<RenderSession> session;
    // Documents are told apart by address. The values are equal on purpose of no account: &doc and
    // &other differ because they are separate members.
    const int doc = 0, other = 0;
};

} // namespace

TEST_F(RenderSessionTest, PlaysPausesRewindsAndStops) {
    SourceRecord live;
    live.name = "3";
    live.live = true;
    live.channelNumber = 3;
    live.enabled = false;
    live.SetRectangular(0, 2, 0);
    const auto sources =
        Numbered({Wave("a.wav", -3, 1, 0, 0), live, Wave("Music\\b.wav", 0, 0, 0, 1)});
    // The whole set-up is expected between hold_audio flag 1 and flag 0, with the sources placed,
    // given their gains and opened inside the hold. Wave numbers count opened waves, not sources:
    // the live source 1 opens none, so source 2 gets wave 2.
    ASSERT_TRUE(session->Start(&doc, UnitMeters, sources));
    EXPECT_TRUE(session->IsPlaying(&doc));
    EXPECT_FALSE(session->IsPlaying(&other));
    // The message after << is evaluated on failure alone, so texts[0] is not read when the list is
    // empty.
    EXPECT_TRUE(boxes.texts.empty()) << boxes.texts[0];
    std::string calls = Joined(Calls());
    EXPECT_EQ(
        MissingInOrder(
            calls,
            {"\"op\":\"init\",\"id\":1,\"driver\":12,\"head\":0,\"sources\":3,\"flags\":4}",
             "\"type\":24,\"count\":1,\"text\":null,\"ints\":[],\"floats\":[20]",
             "\"type\":25,\"count\":6", "\"type\":28,\"count\":4",
             "\"type\":11,\"count\":1,\"text\":null,\"ints\":[],\"floats\":[0]",
             "locate_head\",\"id\":6,\"head\":0,\"pose\":[0,0,0,0,0,0]",
             "\"op\":\"define_source\",\"id\":42,\"object\":-1,\"type\":17,\"count\":1",
             "\"hold_audio\",\"id\":3,\"flag\":1", "\"source\":0,\"pose\":[1,0,0,0,0,0]",
             "\"source\":0,\"gain\":-3",
             "\"desc\":[0,0,-1,1,0,-1],\"rate\":0,\"name\":\"a.wav\",\"loop_count\":0,"
             "\"loop_start\":0,\"loop_end\":9223372036854775807",
             "\"source\":0,\"wave\":1,\"command\":6",
             // the disabled live source is muted
             "\"source\":1,\"gain\":-120",
             "\"select_source\",\"id\":7,\"source\":1,"
             "\"channel\":3",
             "\"source\":2,\"wave\":2,\"command\":6", "\"type\":17,\"count\":2",
             "\"type\":12,\"count\":1", "update_audio", "\"hold_audio\",\"id\":3,\"flag\":0"}),
        "")
        << calls;

    // Pause toggles the hold; asking for the state it is in sends nothing.
    EXPECT_TRUE(session->SetPause(true));
    EXPECT_TRUE(session->IsPaused(&doc));
    EXPECT_TRUE(session->SetPause(true));
    EXPECT_TRUE(session->SetPause(false));
    calls = Joined(Calls());
    EXPECT_EQ(MissingInOrder(calls, {"\"flag\":1", "\"flag\":0"}), "") << calls;
    // Searching again from just past the first match proves that the repeated SetPause(true) sent
    // no second hold. The check before it has already shown that a first one exists.
    EXPECT_EQ(calls.find("\"flag\":1", calls.find("\"flag\":1") + 1), std::string::npos) << calls;

    // Rewinding moves every wave to its start inside a hold.
    EXPECT_TRUE(session->Rewind());
    // Source 1 is live and has no wave, so the expected rewind commands go to sources 0 and 2,
    // between the two hold flags.
    calls = Joined(Calls());
    EXPECT_EQ(MissingInOrder(calls, {"\"flag\":1", "\"source\":0,\"wave\":1,\"command\":1",
                                     "\"source\":2,\"wave\":2,\"command\":1", "\"flag\":0"}),
              "")
        << calls;

    // Looping off and on: only the waves are told.
    session->SetLooping(false);
    session->SetLooping(true);
    calls = Joined(Calls());
    EXPECT_EQ(MissingInOrder(calls, {"\"source\":0,\"wave\":1,\"command\":3",
                                     "\"source\":2,\"wave\":2,\"command\":3",
                                     "\"source\":0,\"wave\":1,\"command\":6",
                                     "\"source\":2,\"wave\":2,\"command\":6"}),
              "")
        << calls;
    // The live source has no wave to loop, so its number must not appear in the log at all.
    EXPECT_EQ(calls.find("\"source\":1"), std::string::npos) << calls;

    // Master gain, and a source switched off and on.
    session->SetMasterGain(3.0f);
    session->SetMasterGain(3.0f);
    EXPECT_FLOAT_EQ(session->GetMasterGain(), 3.0f);
    EXPECT_TRUE(session->SetSourceEnabled(0, true));
    EXPECT_TRUE(session->SetSourceEnabled(0, false));
    // Three sources have indices 0 to 2, so index 3 is refused.
    EXPECT_FALSE(session->SetSourceEnabled(3, true));
    calls = Joined(Calls());
    EXPECT_EQ(MissingInOrder(calls, {"\"type\":11,\"count\":1,\"text\":null,\"ints\":[],"
                                     "\"floats\":[3]",
                                     "\"source\":0,\"gain\":-120", "\"source\":0,\"gain\":-3"}),
              "")
        << calls;
    // The master gain was set to 3 twice, yet it may be sent just once, as the second call changes
    // nothing.
    EXPECT_EQ(calls.find("\"type\":11", calls.find("\"type\":11") + 1), std::string::npos);

    EXPECT_TRUE(session->Stop());
    EXPECT_FALSE(session->IsPlaying());
    calls = Joined(Calls());
    EXPECT_EQ(MissingInOrder(calls, {"close_wave", "close_wave", "close_all"}), "") << calls;
    // With nothing playing there is nothing to pause, and the call reports that with false.
    EXPECT_FALSE(session->SetPause(true));
}

TEST_F(RenderSessionTest, EmptyDocumentsDoNotReachTheServer) {
    // Start succeeds on an empty document although nothing plays afterwards, so its result alone
    // does not tell whether a session is running; IsPlaying does. Stop also succeeds when idle.
    EXPECT_TRUE(session->Start(&doc, UnitInches, {}));
    EXPECT_FALSE(session->IsPlaying());
    EXPECT_TRUE(session->Stop());
    EXPECT_TRUE(Calls().empty());
}

TEST_F(RenderSessionTest, ModesAndUnits) {
    const auto sources = Numbered({Wave("a.wav", 0, 1, 0, 0)});
    // Absolute delay and propagation are stored while idle and sent once playing.
    session->SetAbsoluteDelay(true);
    session->SetStreaming(true);
    EXPECT_TRUE(Calls().empty());
    ASSERT_TRUE(session->Start(&doc, UnitInches, sources));
    std::string calls = Joined(Calls());
    // With streaming on, the fourth number of desc is 0; it is 1 in the restart below, where the
    // wave is held in memory.
    EXPECT_EQ(MissingInOrder(calls, {"\"flags\":0}", "\"desc\":[0,0,-1,0,0,-1]",
                                     "\"type\":17,\"count\":2", "\"type\":12,\"count\":2"}),
              "")
        << calls;
    session->SetPropagation(-1);
    calls = Joined(Calls());
    EXPECT_EQ(
        MissingInOrder(calls, {"\"type\":0,\"count\":1,\"text\":null,\"ints\":[],"
                               "\"floats\":[0.8",
                               "\"type\":1,\"count\":1,\"text\":null,\"ints\":[],"
                               "\"floats\":[78.74",
                               "\"type\":22,\"count\":1,\"text\":null,\"ints\":[],"
                               "\"floats\":[1.5]",
                               "\"command\":6,\"flag\":1,\"text_capacity\":0,\"real_capacity\":0,"
                               "\"int_capacity\":0,\"address\":[0],\"ints\":[1]",
                               "\"command\":1,\"flag\":1,\"text_capacity\":0,\"real_capacity\":0,"
                               "\"int_capacity\":0,\"address\":[0],\"ints\":[1]"}),
        "")
        << calls;
    session->SetPropagation(0);
    calls = Joined(Calls());
    // Going from -1 to 0 turns the command 6 value from 1 to 0, while command 1 is sent again with
    // 1 unchanged.
    EXPECT_EQ(
        MissingInOrder(calls, {"\"command\":6,\"flag\":1,\"text_capacity\":0,\"real_capacity\":0,"
                               "\"int_capacity\":0,\"address\":[0],\"ints\":[0]",
                               "\"command\":1,\"flag\":1,\"text_capacity\":0,\"real_capacity\":0,"
                               "\"int_capacity\":0,\"address\":[0],\"ints\":[1]"}),
        "")
        << calls;
    // Streaming off restarts the document with the wave held in memory.
    session->SetStreaming(false);
    EXPECT_TRUE(session->IsPlaying(&doc));
    calls = Joined(Calls());
    // The close_all before the new init shows a full stop and start, not a change made to the open
    // wave.
    EXPECT_EQ(MissingInOrder(calls, {"close_all", "\"op\":\"init\"", "\"desc\":[0,0,-1,1,0,-1]"}),
              "")
        << calls;
}

// UpdatePlaying returns true when the running session can take the edited records and false when
// it cannot. Position, gain, the enabled state, the file extension and the file channel can
// change; the name before the extension, compared with case, the live flag and the ids cannot.
TEST_F(RenderSessionTest, EditingAPlayingDocument) {
    auto sources = Numbered({Wave("a.wav", 0, 1, 0, 0), Wave("Music\\b.wav", 0, 0, 1, 0)});
    ASSERT_TRUE(session->Start(&doc, UnitMeters, sources));
    Calls();
    EXPECT_TRUE(session->UpdatePlaying(&other, {})); // another document: nothing to do
    const struct {
        const char* what;
        std::function<void(std::vector<SourceRecord>&)> edit;
        bool kept;
    } cases[] = {
        {"moved, louder and disabled",
         [](auto& s) {
             s[1].SetRectangular(0, 0, 2), s[1].gain = 6;
             s[0].enabled = false;
         },
         true},
        {"a new extension keeps the wave", [](auto& s) { s[0].name = "a.aif"; }, true},
        {"a new file channel is not compared", [](auto& s) { s[0].fileChannel = 1; }, true},
        {"a change of case before the stop", [](auto& s) { s[0].name = "A.wav"; }, false},
        {"a wave turned live", [](auto& s) { s[0].live = true; }, false},
        {"a source the session does not have", [](auto& s) { s[1].id = 7; }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case edits a new copy of the original records, so one case's change does not carry
        // over into the next one's input.
        auto edited = sources;
        c.edit(edited);
        EXPECT_EQ(session->UpdatePlaying(&doc, edited), c.kept);
    }
    // The log covers all six cases together. The fragments looked for come from the first: source
    // 0 is muted at -120, and source 1 moves to z = 2 with gain 6.
    const std::string calls = Joined(Calls());
    EXPECT_EQ(
        MissingInOrder(calls, {"\"source\":0,\"pose\":[1,0,0,0,0,0]", "\"source\":0,\"gain\":-120",
                               "\"source\":1,\"pose\":[0,0,2,0,0,0]", "\"source\":1,\"gain\":6",
                               "update_audio"}),
        "")
        << calls;
    // The edits that were accepted must not reopen a file, not even the one with a new extension.
    EXPECT_EQ(calls.find("open_wave"), std::string::npos);
}

TEST_F(RenderSessionTest, WavesThatDoNotOpen) {
    const auto sources = Numbered({Wave("a.wav", 0, 1, 0, 0), Wave("missing.wav", 0, 1, 0, 0)});
    // Yes means play without the missing wave. The source keeps its slot with a null wave, so slot
    // positions still match the sources, and code that walks the slots must allow for null.
    boxes.answers = {vkui::IdYes};
    ASSERT_TRUE(session->Start(&doc, UnitMeters, sources));
    ASSERT_EQ(boxes.texts.size(), 1u);
    EXPECT_EQ(boxes.texts[0], "Error: Unable to load wavefile \"missing.wav\"\nPlay without the "
                              "wavefile?");
    ASSERT_EQ(session->Slots().size(), 2u);
    EXPECT_EQ(session->Slots()[1].wave, nullptr);
    EXPECT_TRUE(session->Rewind()); // the slot without a wave does not stop it
    EXPECT_TRUE(session->IsPlaying());

    // No gives up the whole start: a.wav, which did open, is closed again and no slots remain.
    boxes.answers = {vkui::IdNo};
    EXPECT_FALSE(session->Start(&doc, UnitMeters, sources));
    EXPECT_FALSE(session->IsPlaying());
    EXPECT_TRUE(session->Slots().empty());
    // The log has not been taken since the test began, so it holds the calls of both starts.
    const std::string calls = Joined(Calls());
    EXPECT_EQ(MissingInOrder(calls, {"\"op\":\"init\"", "open_wave", "close_wave", "close_all"}),
              "")
        << calls;
}

// Listeners are initialised in order and before any wave is opened. When the second fails, the
// first is closed, the third is not tried and the user sees one message.
TEST_F(RenderSessionTest, AListenerThatFailsStopsTheSession) {
    ListenerEntry a, b, c;
    b.head = 40; // no such listener on the server
    c.head = 2;
    ASSERT_TRUE(session->SetListeners({a, b, c}, 20));
    const auto sources = Numbered({Wave("a.wav", 0, 1, 0, 0)});
    EXPECT_FALSE(session->Start(&doc, UnitMeters, sources));
    EXPECT_FALSE(session->IsPlaying());
    EXPECT_FALSE(session->IsInitialised());
    ASSERT_EQ(boxes.texts.size(), 1u);
    const std::string calls = Joined(Calls());
    EXPECT_EQ(MissingInOrder(calls, {"\"head\":0,\"sources\":1", "\"head\":40,\"sources\":1",
                                     "\"op\":\"close\"", "close_all"}),
              "")
        << calls;
    EXPECT_EQ(calls.find("\"head\":2,"), std::string::npos) << calls;
    EXPECT_EQ(calls.find("open_wave"), std::string::npos) << calls;

    // Codes without a text of their own, such as -1000, share the text given for 0.
    EXPECT_EQ(ListenerInitFailureText(-1000), ListenerInitFailureText(0));
    EXPECT_EQ(ListenerInitFailureText(-3), "AHM failed to load");
    // rfind with position 0 can match at the very start alone, so this tests the beginning of the
    // text and leaves the rest open.
    EXPECT_EQ(ListenerInitFailureText(-6).rfind("Failed to initialize an Velkor3D server!", 0), 0u);
}

TEST_F(RenderSessionTest, NewListenersRestartThePlayingDocument) {
    const auto sources = Numbered({Wave("a.wav", 0, 1, 0, 0)});
    ASSERT_TRUE(session->Start(&doc, UnitMeters, sources));
    Calls();
    ListenerEntry one, two;
    two.head = 1;
    two.gain = -6;
    // Changing the listeners during play restarts the same document by itself; the caller does not
    // call Start again. The new log must show both listeners initialised, the second one's gain of
    // -6 and the wave opened anew.
    ASSERT_TRUE(session->SetListeners({one, two}, 30));
    EXPECT_EQ(session->UpdateRate(), 30);
    EXPECT_TRUE(session->IsPlaying(&doc));
    const std::string calls = Joined(Calls());
    EXPECT_EQ(
        MissingInOrder(calls, {"close_all", "\"head\":0,\"sources\":1", "\"head\":1,\"sources\":1",
                               "\"floats\":[-6]", "\"name\":\"a.wav\""}),
        "")
        << calls;
}

// Needs no server, since the session is never started and Due() is asked directly. At 20 Hz a
// period is 50 ms.
TEST(RateLimiter, SendsAtTheRateAndDropsTheBacklog) {
    QsaVaneSelectInterface none;
    vk::ManualMonotonicClock clock;
    RenderSession session(none, clock);
    session.SetListeners({}, 20);
    // 10 ms ticks at 20 Hz: one tick in five is due.
    int due = 0;
    for (int tick = 0; tick < 100; ++tick) {
        clock.AdvanceNs(10'000'000);
        due += session.Due();
    }
    // 100 ticks of 10 ms make one second, which holds 20 periods; 19 is allowed for where the
    // first period begins.
    EXPECT_GE(due, 19);
    EXPECT_LE(due, 20);
    // Blocked for a second: one update, then the rate again.
    clock.AdvanceNs(1'000'000'000);
    EXPECT_TRUE(session.Due());
    clock.AdvanceNs(10'000'000);
    EXPECT_FALSE(session.Due());
    // A backlog of up to three periods is worked off one update a call.
    clock.AdvanceNs(140'000'000);
    EXPECT_TRUE(session.Due());
    EXPECT_TRUE(session.Due());
    EXPECT_FALSE(session.Due());
    session.SetListeners({}, 0);
    EXPECT_TRUE(session.Due()); // no limit
}

TEST_F(RenderSessionTest, ATrackedListenerFollowsItsSensor) {
    // Station 2 of device 1 in metres (-u 3), turned by 0.5 rad.
    vktest::BackgroundProcess publisher({vktest::BinDir() + "/trakpub", "-d", "1", "-s", "2", "-u",
                                         "3", "-r", "100", "-t", "30", "-p",
                                         "0.5,-1,0.25,0.5,0,0"});
    TrackerSet trackers;
    bool found = false;
    // The publisher is a separate process and takes real time to appear, so the sensors are listed
    // again up to 200 times with 20 ms between tries, about four seconds in all.
    for (int i = 0; i < 200 && !found; ++i) {
        trackers.EnumerateSensors();
        for (const SensorRef& s : trackers.Sensors()) found |= s == SensorRef{1, 0, 2, false};
        if (!found) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_TRUE(found) << publisher.Err();
    ListenerEntry tracked;
    tracked.linked = true;
    tracked.sensor = {1, 0, 2, false};
    ASSERT_TRUE(session->SetListeners({tracked}, 20));
    ASSERT_TRUE(session->Start(&doc, UnitCentimeters, Numbered({Wave("a.wav", 0, 1, 0, 0)})));
    Calls();
    session->TrackerUpdate(trackers); // not due yet
    // 50 ms is one full period at 20 Hz, so the next update is due.
    clock.AdvanceNs(50'000'000);
    session->TrackerUpdate(trackers);
    clock.AdvanceNs(50'000'000);
    session->TrackerUpdate(trackers); // the same pose: nothing sent
    const std::string calls = Joined(Calls());
    // The document is in centimetres, so the sensor's 0.5, -1 and 0.25 m become 50, -100 and 25,
    // while the angle of 0.5 rad is sent unchanged.
    EXPECT_EQ(MissingInOrder(calls, {"\"op\":\"locate_head\",\"id\":6,\"head\":0,\"pose\":[50,-100,"
                                     "25,0.5,0,0]",
                                     "update_audio"}),
              "")
        << calls;
    EXPECT_EQ(calls.find("locate_head", calls.find("locate_head") + 1), std::string::npos) << calls;
    // The listener's stored pose is in document units too, not in the sensor's metres.
    EXPECT_FLOAT_EQ(session->Listeners()[0].pose[0], 50.0f);
}
