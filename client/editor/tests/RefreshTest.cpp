// The refresh cycle on the driver's clock: twelve phases of 50 ms, what each shows of changes
// made in the engine behind the window's back, and starts and stops made elsewhere.
#include "EditorFixture.h"
#include "MixlaneAttributes.h"

#include <cstring>

using namespace editortest;

namespace {

class Refresh : public EditorTest {
protected:
    // Ticks until the next tick runs phase p.
    void ToPhase(int p) {
        for (int i = 0; i < CMixlaneDlg::kPhases && CMixlaneDlg::Phase() != p; ++i)
            ui.Advance(CMixlaneDlg::kRefreshPeriodMs);
        ASSERT_EQ(CMixlaneDlg::Phase(), p);
    }
    void Tick() { ui.Advance(CMixlaneDlg::kRefreshPeriodMs); }
    void InEngine(const std::function<void(MLEngine&)>& f) {
        CritSecLock lock(engine->GetLock());
        f(*engine);
    }
    // Starts or restarts the engine behind the window's back.
    void StartElsewhere(int sources) {
        InEngine([&](MLEngine& e) {
            if (e.IsStarted()) e.Control(0, Attr::CtrlStop);
            e.SetInt(0, Attr::NumListeners, 1);
            e.SetInt(0, Attr::NumSources, sources);
            e.Control(0, Attr::CtrlStart);
        });
        ASSERT_TRUE(engine->IsStarted());
    }
};

} // namespace

TEST(RefreshNames, BaseNameKeepsTheTextBeforeTheFirstDot) {
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"C:\\waves\\bird.song.wav", "bird"},
        {"C:\\a.b\\c.wav", "a"},
        {"waves/rain.wav", "rain"},
        {"plain", "plain"},
        {"", ""},
    };
    for (const auto& c : cases) {
        char text[64];
        std::strcpy(text, c.in);
        CMixlaneDlg::BaseName(text);
        EXPECT_STREQ(text, c.out) << c.in;
    }
}

// A still source's panel follows the engine in phase 8 only.
TEST_F(Refresh, AStillSourceShowsAnEngineChangeInPhaseEight) {
    Start(2);
    ToPhase(9);
    const double before = Shown(IdcSrcX);
    InEngine([](MLEngine& e) { e.SetPose(0, Attr::SrcLocationDeg, 33, -4, 5, 20, 0, 0); });
    for (int p = 9; p != 8; p = (p + 1) % CMixlaneDlg::kPhases) {
        Tick();
        ASSERT_EQ(Shown(IdcSrcX), before) << "phase " << p;
    }
    Tick();
    EXPECT_EQ(Shown(IdcSrcX), 33);
    EXPECT_EQ(Shown(IdcSrcY), -4);
    EXPECT_NEAR(Shown(IdcSrcYaw), 20, 1e-4);
    // Nothing was echoed back: the engine holds what it was given.
    float x = 0;
    InEngine([&](MLEngine& e) {
        float y, z;
        e.GetVector(0, Attr::SrcLocation, &x, &y, &z);
    });
    EXPECT_EQ(x, 33);
}

TEST_F(Refresh, PanelsFollowTheEngine) {
    Start(4);
    CMixlaneDlg& d = *dialog;
    InEngine([](MLEngine& e) {
        e.SetString(1, Attr::SourceName, "Bird", 4);
        e.SetInt(3, Attr::InputChannel, 3);
        e.SetInt(0, Attr::CurrentSoundSrc, 2);
        e.SetFloat(2, Attr::SrcAmplitude, -12);
        e.SetInt(2, Attr::Mute, 1);
        e.SetInt(2, Attr::Spatialize, 0);
        e.SetInt(0, Attr::HoldAudio, 1);
        e.SetPose(0, Attr::ListenerLocationDeg, 7, 8, 9, 10, 11, 12);
        e.SetFloat(0, Attr::Amplitude, -20);
    });
    ToPhase(8);
    Tick();
    EXPECT_EQ(d.At(IdcSourceTab).ItemText(1), "2: Bird");
    EXPECT_EQ(d.At(IdcSourceTab).ItemText(3), "4: AudChnl 3");
    EXPECT_EQ(d.At(IdcSourceTab).ItemText(0), "1:");
    // The viewer or the sequencer chose source 3: its tab is selected.
    EXPECT_EQ(d.At(IdcSourceTab).Selection(), 2);
    EXPECT_EQ(d.CurrentSource(), 2);
    EXPECT_EQ(d.ItemText(IdcSrcGainLabel), "MUTE");
    EXPECT_FALSE(d.At(IdcSrcGain).Enabled());
    EXPECT_EQ(d.MuteBitmap(), 3518);
    EXPECT_EQ(d.IsChecked(IdcSrcSpatialize), 0);
    ToPhase(10);
    Tick();
    EXPECT_EQ(d.IsChecked(IdcHold), 1);
    const double pose[6] = {7, 8, 9, 10, 11, 12};
    for (int i = 0; i < 6; ++i) EXPECT_NEAR(Shown(IdcLsnX + i), pose[i], 1e-4) << i;
    EXPECT_EQ(d.ItemText(IdcLsnGainLabel), "-20.0");
    EXPECT_EQ(d.IsChecked(IdcGlobalSpatialize), 2); // three of four
}

TEST_F(Refresh, ATrackerCodeShowsUnlessTheListIsOpen) {
    Start(1);
    CMixlaneDlg& d = *dialog;
    ASSERT_TRUE(ui.Click(IdcTrackerInit));
    InEngine([](MLEngine& e) { e.SetInt(0, Attr::SrcTrackerSensor, 4132); });
    ASSERT_TRUE(ui.DropDown(IdcSrcTracker, true));
    ToPhase(8);
    Tick();
    EXPECT_EQ(d.At(IdcSrcTracker).Selection(), 0);
    ASSERT_TRUE(ui.DropDown(IdcSrcTracker, false));
    ToPhase(8);
    Tick();
    const vkui::Control& c = d.At(IdcSrcTracker);
    ASSERT_GE(c.Selection(), 0);
    EXPECT_EQ(c.ItemText(c.Selection()), "SST I2 S5");
}

// Phase 7 picks up starts and stops made elsewhere, and a changed source count.
TEST_F(Refresh, AnEngineStartedOrStoppedElsewhereIsPickedUp) {
    CMixlaneDlg& d = *dialog;
    StartElsewhere(4);
    ToPhase(7);
    EXPECT_FALSE(d.Started());
    Tick();
    EXPECT_TRUE(d.Started());
    EXPECT_EQ(Shown(IdcNumSources), 4);
    EXPECT_EQ(d.At(IdcSourceTab).Count(), 4);
    EXPECT_EQ(d.ItemText(IdcInitialize), "Audio Close");
    EXPECT_TRUE(d.At(IdcSrcX).Enabled());

    StartElsewhere(6);
    ToPhase(7);
    Tick();
    EXPECT_TRUE(d.Started());
    EXPECT_EQ(Shown(IdcNumSources), 6);
    EXPECT_EQ(d.At(IdcSourceTab).Count(), 6);

    InEngine([](MLEngine& e) { e.Control(0, Attr::CtrlStop); });
    ToPhase(7);
    Tick();
    EXPECT_FALSE(d.Started());
    EXPECT_EQ(d.ItemText(IdcInitialize), "Initialize");
    EXPECT_FALSE(d.At(IdcSrcX).Enabled());
    EXPECT_TRUE(d.At(IdcNumSources).Enabled());
}

TEST_F(Refresh, SourceTabLabelsWithoutAnEngine) {
    CMixlaneDlg lone(nullptr, nullptr, nullptr);
    char label[32];
    EXPECT_TRUE(lone.SourceTabLabel(4, label, sizeof label));
    EXPECT_STREQ(label, "5: Closed");
}

// A listener's head-map file that is no built-in one shows as an extra, selected entry with
// its base name; a built-in id again removes it.
TEST_F(Refresh, AHeadMapFileShowsAsAnExtraEntry) {
    Start(1);
    CMixlaneDlg& d = *dialog;
    char kept[260] = "";
    InEngine([&](MLEngine& e) {
        e.SetInt(0, Attr::InitAHMID, 6);
        e.SetString(0, Attr::ListenerAHMFile, "Heads\\kemar.large.ahm", 21);
        e.GetString(0, Attr::ListenerAHMFile, kept, sizeof kept);
    });
    ASSERT_STREQ(kept, "Heads\\kemar.large.ahm") << "the stand-in refused the head map";
    ToPhase(8);
    Tick();
    const vkui::Control& heads = d.At(IdcHeadMap);
    ASSERT_EQ(heads.Count(), 7);
    EXPECT_EQ(heads.ItemText(6), "kemar");
    EXPECT_EQ(heads.Selection(), 6);
    EXPECT_EQ(d.ExtraHeadMapEntry(), 6);
    InEngine([&](MLEngine& e) { e.SetInt(0, Attr::InitAHMID, 2); });
    ToPhase(8);
    Tick();
    EXPECT_EQ(heads.Count(), 6);
    EXPECT_EQ(heads.Selection(), 2);
    EXPECT_EQ(d.ExtraHeadMapEntry(), 0);
}
