// The main window's edit commands against the engine and the rendering stand-in: spin fields,
// their tolerances and the listener's ±180° seam, gains, mute, orbit, spatialisation, tracker
// sensors and renaming.
#include "CEditDialog.h"
#include "EditorFixture.h"
#include "MixlaneAttributes.h"
#include "ServerSideTrackerDlg.h"

#include <array>

using namespace editortest;

namespace {

// Puts a value in a spinner and lets its command arrive, as a user's change does.
void Change(CMixlaneDlg& d, int id, double value) {
    // OnCommand is called directly, so the edit has finished when this returns; TypeInto instead
    // posts its command and has to pump for it.
    CSpinnerCtrl& s = d.Spinner(id);
    s.SetValue(value);
    d.OnCommand(id, &s);
}

// Reads all six components under one lock, so they belong to the same moment. Index 0 to 2 is the
// position and index 3 the yaw.
std::array<float, 6> Pose(MLEngine& e, int object, int attr) {
    CritSecLock lock(e.GetLock());
    std::array<float, 6> p{};
    e.GetPose(object, attr, &p[0], &p[1], &p[2], &p[3], &p[4], &p[5]);
    return p;
}

} // namespace

TEST_F(EditorTest, ASpinFieldMovesTheSourceOnTheServer) {
    Start(2);
    ASSERT_TRUE(ui.Select(IdcSourceTab, 1));
    EXPECT_EQ(dialog->Focus(), IdcSourceTab); // the tabs take the focus
    TypeInto(IdcSrcX, "12.5");
    TypeInto(IdcSrcYaw, "90");
    auto p = Pose(*engine, 1, Attr::SrcLocationDeg);
    EXPECT_FLOAT_EQ(p[0], 12.5f);
    EXPECT_FLOAT_EQ(p[3], 90.0f);
    EXPECT_EQ(EngineInt(0, Attr::CurrentSoundSrc), 1);
    // The journal is written by another process, so the line is waited for. The pattern stops
    // after the first pose number, so the X edit alone can satisfy it; the yaw is checked only in
    // the engine.
    EXPECT_NE(WaitJournal("\"op\":\"locate_source\",\"id\":9,\"source\":1,\"pose\":[12.5"), "")
        << JournalText();
}

// Below its tolerance a change is not written; above it, it is.
TEST_F(EditorTest, ChangesWithinTheToleranceAreNotWritten) {
    // Each below/above pair brackets one field's threshold: source Y must ignore a change of
    // 0.0004 and write one of 0.0006, while the orbit speed must already write 0.000025.
    Start(1);
    struct Case {
        int id, attr, component;
        double below, above;
    } cases[] = {
        {IdcSrcY, Attr::SrcLocationDeg, 1, 0.0004, 0.0006},
        {IdcOrbitElevation, Attr::OrbitParamsDeg, 1, 0.00004, 0.00006},
        {IdcOrbitSpeed, Attr::OrbitSpeed, 0, 0.000015, 0.000025},
        {IdcOrbitZ, Attr::OrbitOrigin, 2, 0.00004, 0.00006},
        {IdcLsnZ, Attr::ListenerLocationDeg, 2, 0.000015, 0.000025},
    };
    CMixlaneDlg& d = *dialog;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        // The attributes differ in shape (one float, a vector of three, a pose of six), so the
        // getter is picked by attribute and the component index then selects the number to
        // compare.
        auto read = [&] {
            CritSecLock lock(engine->GetLock());
            float v[6] = {};
            if (c.attr == Attr::OrbitSpeed)
                engine->GetFloat(0, c.attr, &v[0]);
            else if (c.attr == Attr::OrbitParamsDeg || c.attr == Attr::OrbitOrigin)
                engine->GetVector(0, c.attr, &v[0], &v[1], &v[2]);
            else
                engine->GetPose(0, c.attr, &v[0], &v[1], &v[2], &v[3], &v[4], &v[5]);
            return v[c.component];
        };
        // The spin fields take the engine's values (a pose written moves the orbit's too).
        d.RefreshSourcePanel();
        // Both changes are measured from this value, not from each other. The comparison is exact
        // because a change that is not written must leave the engine's float untouched.
        const float before = read();
        Change(d, c.id, before + c.below);
        EXPECT_EQ(read(), before);
        Change(d, c.id, before + c.above);
        EXPECT_NE(read(), before);
    }
}

// -180 and 180 are the same heading. In the first three cases the yaw ends on the side the engine
// was already on: from 90, a shown -180 becomes 180, while from -180 a shown 180 stays -180. The
// last case is an ordinary change away from the seam.
TEST_F(EditorTest, TheListenersYawSeamAndTheCurrentSource) {
    Start(2);
    CMixlaneDlg& d = *dialog;
    ASSERT_TRUE(ui.Select(IdcSourceTab, 1));
    struct Case {
        float engineYaw;
        double shown;
        float written;
    } cases[] = {
        {180, -180, 180}, // through the spinner's wrap from +180
        {90, -180, 180},
        {-180, 180, -180},
        {10, 20, 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        {
            // The lock covers only this preparing write and is released before the dialog handles
            // its command.
            CritSecLock lock(engine->GetLock());
            engine->SetPose(0, Attr::ListenerLocationDeg, 0, 0, 0, c.engineYaw, 0, 0);
        }
        Change(d, IdcLsnYaw, c.shown);
        EXPECT_FLOAT_EQ(Pose(*engine, 0, Attr::ListenerLocationDeg)[3], c.written);
    }
    // Editing the listener leaves the engine with no current source, yet the dialog keeps its own
    // selected tab.
    EXPECT_EQ(EngineInt(0, Attr::CurrentSoundSrc), -1);
    EXPECT_EQ(d.CurrentSource(), 1);
}

TEST_F(EditorTest, GainMuteAndOrbitReachTheEngine) {
    Start(2);
    CMixlaneDlg& d = *dialog;
    // The slider runs downward from the loudest: position 36 gives 30 - 36 = -6 dB, and 40 on the
    // listener's slider gives -10 dB.
    ASSERT_TRUE(ui.Select(IdcSrcGain, 36)); // +30 dB at the top, 1 dB a step
    EXPECT_FLOAT_EQ(EngineFloat(0, Attr::SrcAmplitude), -6.0f);
    EXPECT_EQ(d.ItemText(IdcSrcGainLabel), "-6.0");
    EXPECT_NE(WaitJournal("\"op\":\"amplfy_source\",\"id\":10,\"source\":0,\"gain\":-6"), "")
        << JournalText();
    ASSERT_TRUE(ui.Select(IdcLsnGain, 40));
    EXPECT_FLOAT_EQ(EngineFloat(0, Attr::Amplitude), -10.0f);

    ASSERT_TRUE(ui.Click(IdcMute));
    EXPECT_EQ(EngineInt(0, Attr::Mute), 1);
    EXPECT_EQ(d.ItemText(IdcSrcGainLabel), "MUTE");
    EXPECT_FALSE(d.At(IdcSrcGain).Enabled());
    EXPECT_EQ(d.MuteBitmap(), 3518);
    {
        // The gain is changed behind the dialog while muted. Unmuting must therefore show the
        // engine's present -20 dB, at position 30 + 20 = 50, and not the -6 dB from before the
        // mute.
        CritSecLock lock(engine->GetLock());
        engine->SetFloat(0, Attr::SrcAmplitude, -20);
    }
    ASSERT_TRUE(ui.Click(IdcMute));
    EXPECT_EQ(EngineInt(0, Attr::Mute), 0);
    EXPECT_EQ(d.ItemText(IdcSrcGainLabel), "-20.0");
    EXPECT_EQ(d.At(IdcSrcGain).Pos(), 50);
    EXPECT_TRUE(d.At(IdcSrcGain).Enabled());
    EXPECT_EQ(d.MuteBitmap(), 3517);

    // While the source orbits, its position and the orbit azimuth cannot be edited, but its yaw
    // and the orbit's origin can. Stop brings the position fields back.
    ASSERT_TRUE(ui.Click(IdcOrbitRight));
    EXPECT_EQ(EngineInt(0, Attr::OrbitDirection), 1);
    EXPECT_TRUE(d.At(IdcOrbitStop).Enabled());
    EXPECT_FALSE(d.At(IdcSrcX).Enabled());
    EXPECT_FALSE(d.At(IdcOrbitAzimuth).Enabled());
    EXPECT_TRUE(d.At(IdcSrcYaw).Enabled());
    EXPECT_TRUE(d.At(IdcOrbitX).Enabled());
    ASSERT_TRUE(ui.Click(IdcOrbitStop));
    EXPECT_EQ(EngineInt(0, Attr::OrbitDirection), 0);
    EXPECT_FALSE(d.At(IdcOrbitStop).Enabled());
    EXPECT_TRUE(d.At(IdcSrcX).Enabled());
}

TEST_F(EditorTest, TheGlobalCheckBoxCountsTheSpatialisedSources) {
    Start(3);
    CMixlaneDlg& d = *dialog;
    // Every source starts spatialised.
    EXPECT_EQ(d.IsChecked(IdcGlobalSpatialize), 1);
    EXPECT_EQ(d.IsChecked(IdcSrcSpatialize), 1);
    // The global box has three states: 1 when all sources are spatialised, 0 when none is, 2 for a
    // mixture. Switching off one of three gives 2.
    ASSERT_TRUE(ui.Click(IdcSrcSpatialize));
    EXPECT_EQ(EngineInt(0, Attr::Spatialize), 0);
    EXPECT_EQ(d.IsChecked(IdcGlobalSpatialize), 2);
    for (int tab : {1, 2}) {
        ASSERT_TRUE(ui.Select(IdcSourceTab, tab));
        // Selecting a tab must load that source's own state first, since the click below only
        // toggles what the box shows.
        ASSERT_EQ(d.IsChecked(IdcSrcSpatialize), 1);
        ASSERT_TRUE(ui.Click(IdcSrcSpatialize));
        EXPECT_EQ(EngineInt(tab, Attr::Spatialize), 0);
    }
    EXPECT_EQ(d.IsChecked(IdcGlobalSpatialize), 0);
    EXPECT_EQ(CMixlaneDlg::SpatializedCount(), 0);
    // The indeterminate state counts as unchecked; checked sets every source.
    d.CheckButton(IdcGlobalSpatialize, 2);
    ASSERT_TRUE(ui.Click(IdcGlobalSpatialize)); // indeterminate -> unchecked
    EXPECT_EQ(EngineInt(0, Attr::GlobalSpatialize), 0);
    ASSERT_TRUE(ui.Click(IdcGlobalSpatialize)); // -> checked
    EXPECT_EQ(EngineInt(0, Attr::GlobalSpatialize), 1);
    // Tab 2 is still selected, so its own box must follow the global change too.
    EXPECT_EQ(d.IsChecked(IdcSrcSpatialize), 1);
    for (int s = 0; s < 3; ++s) EXPECT_EQ(EngineInt(s, Attr::Spatialize), 1);
}

TEST_F(EditorTest, ServerSideTrackersAndRenaming) {
    Start(2);
    CMixlaneDlg& d = *dialog;
    ASSERT_TRUE(ui.Click(IdcTrackerInit));
    // The reference stays valid while the list grows, so Count() is asked again each time to find
    // the last entry.
    const vkui::Control& combo = d.At(IdcSrcTracker);
    ASSERT_GE(combo.Count(), 2);
    EXPECT_EQ(combo.ItemText(0), "none");
    EXPECT_EQ(combo.ItemText(combo.Count() - 1), "Add server side...");
    EXPECT_TRUE(combo.Enabled());
    // Instrument 2, station 5 on the server, entered in the server-side tracker dialog.
    ui.OnNextModal([](vkui::Dialog& t) {
        t.UserType(ServerSideTrackerDlg::IdcInstrument, "2");
        t.UserType(ServerSideTrackerDlg::IdcStation, "5");
        t.UserClick(vkui::IdOk);
    });
    // Choosing the last entry opens the dialog inside this call, so the handler above has to be
    // queued beforehand. Afterwards the new entry is selected and its item data equals the sensor
    // number given to the engine.
    ASSERT_TRUE(ui.Select(IdcSrcTracker, combo.Count() - 1));
    EXPECT_EQ(EngineInt(0, Attr::SrcTrackerSensor), 4132);
    EXPECT_EQ(combo.ItemText(combo.Selection()), "SST I2 S5");
    EXPECT_EQ(combo.ItemData(combo.Selection()), 4132);
    EXPECT_FALSE(d.Busy());
    // A cancelled dialog sets none.
    ui.AnswerNext(vkui::IdCancel);
    const vkui::Control& lcombo = d.At(IdcLsnTracker);
    ASSERT_TRUE(ui.Select(IdcLsnTracker, lcombo.Count() - 1));
    EXPECT_EQ(EngineInt(0, Attr::TrackerSensor), -1);

    std::string shown;
    ui.OnNextModal([&](vkui::Dialog& e) {
        // The caption and old name are captured before typing replaces the text.
        shown = e.Caption() + ":" + e.ItemText(CEditDialog::IdcText);
        e.UserType(CEditDialog::IdcText, "Bird");
        e.UserClick(vkui::IdOk);
    });
    {
        CritSecLock lock(engine->GetLock());
        // The name goes straight into the engine, so seeing it in the edit box shows that the
        // dialog takes it from there. The length 4 leaves out the terminator.
        engine->SetString(1, Attr::SourceName, "Tape", 4);
    }
    // Source 0 is the selected one; the rename must apply to the tab that was clicked.
    ASSERT_TRUE(d.UserRightClick(IdcSourceTab, 1));
    EXPECT_EQ(shown, "Rename Source:Tape");
    char name[64] = "";
    {
        CritSecLock lock(engine->GetLock());
        engine->GetString(1, Attr::SourceName, name, sizeof name);
    }
    EXPECT_STREQ(name, "Bird");
    EXPECT_TRUE(d.UserRightClick(IdcSourceTab, -1)); // off the tabs: nothing
}

// Runs the editor beside a process that publishes tracker stations in shared memory. The prefix
// holds the process id, which keeps the segments of parallel runs apart, and it must be in the
// environment before the editor is created.
class TrackedStations : public EditorTest {
protected:
    void SetUp() override {
        prefix = "vkeditor" + std::to_string(::getpid()) + "-";
        ::setenv("VK_SHM_PREFIX", prefix.c_str(), 1);
        publisher = std::make_unique<vktest::BackgroundProcess>(
            std::vector<std::string>{vktest::BinDir() + "/trakpub", "-d", "1", "-s", "3", "-r",
                                     "100", "-t", "30"},
            std::map<std::string, std::string>{{"VK_SHM_PREFIX", prefix}});
        // The editor starts only once the stations are published. If this fails, the base set-up
        // is skipped, but TearDown still runs and copes with the empty pointers.
        ASSERT_TRUE(publisher->WaitForOutput("ready"));
        EditorTest::SetUp();
    }
    void TearDown() override {
        // The editor goes first, then the publisher; only then are the segments left under this
        // prefix removed.
        EditorTest::TearDown();
        publisher.reset();
        for (const auto& e : fs::directory_iterator("/dev/shm"))
            if (e.path().filename().string().rfind(prefix, 0) == 0) fs::remove(e.path());
        ::unsetenv("VK_SHM_PREFIX");
    }
    std::string prefix;
    std::unique_ptr<vktest::BackgroundProcess> publisher;
};

// Station 3 of the second instrument publishes: address 35.
TEST_F(TrackedStations, InitialisingTheTrackersListsTheActiveStations) {
    Start(1);
    {
        CritSecLock lock(engine->GetLock());
        // Set before the trackers are initialised; 64 leaves room for address 35.
        engine->SetInt(0, Attr::NumTrackers, 64);
    }
    ASSERT_TRUE(ui.Click(IdcTrackerInit));
    CMixlaneDlg& d = *dialog;
    for (int id : {IdcSrcTracker, IdcLsnTracker}) {
        const vkui::Control& c = d.At(id);
        // The three entries are "none", the one station found and the server-side entry. Labels
        // count from 1 but addresses from 0, so station 3 of the second instrument reads "Stn: 4"
        // and has address 32 + 3 = 35.
        ASSERT_EQ(c.Count(), 3);
        EXPECT_EQ(c.ItemText(1), "I: 2, Stn: 4");
        EXPECT_EQ(c.ItemData(1), 35);
        EXPECT_EQ(c.Selection(), 0);
    }
    EXPECT_EQ(d.ItemText(IdcTrackerInfo), "Found 1 sensors");
    // The engine receives the entry's item data, 35, and not its list index, 1.
    ASSERT_TRUE(ui.Select(IdcLsnTracker, 1));
    EXPECT_EQ(EngineInt(0, Attr::TrackerSensor), 35);
}
