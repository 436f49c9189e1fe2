/*
 * Runs the settings dialog and the server side tracker dialog without a user, and checks what they
 * show and hand back. Owner supplies the values a main window would, and Fixture adds an engine on
 * a recording connection for the heart beat and localisation attributes. Each test sets the owner
 * and engine first, then opens the dialog through Run, whose callback acts on the open dialog.
 * Results are read from the settings or the engine afterwards. Attributes of the engine are read
 * and set here under its lock.
 */
#include "SettingsDialog.h"
#include "AttributeIds.h"
#include "CritSecLock.h"
#include "MLEngine.h"
#include "ModelBackend.h"
#include "RecordingConnection.h"
#include "ServerSideTrackerDlg.h"

#include <gtest/gtest.h>

using namespace vkui;
using D = SettingsDialog;

namespace {

// The values are plain fields, so a test can change them before the dialog opens, or while it is
// open to see whether the dialog asks again.
class Owner : public SettingsOwner {
public:
    Dialog window{DialogTemplate{}};
    double angularStep = 1, linearStep = 1;
    uint8_t angularPrecision = 1, linearPrecision = 2;
    bool toolTips = true, autoStart = false, useTracking = true;
    int units = 4;
    int activations = 0;

    Dialog* Window() override { return &window; }
    void GetSpinnerSettings(double* as, uint8_t* ap, double* ls, uint8_t* lp) const override {
        *as = angularStep, *ap = angularPrecision, *ls = linearStep, *lp = linearPrecision;
    }
    bool ToolTipsEnabled() const override { return toolTips; }
    bool AutoStartWavefiles() const override { return autoStart; }
    bool UseTrackingSettings() const override { return useTracking; }
    int Units() const override { return units; }
    // Only counted. The tests check how often the dialog calls this, and the owner's toolTips
    // field stays as the test set it.
    void ActivateToolTips() override { ++activations; }
};

// The server is declared before the engine, which is given its address and so must be made later
// and destroyed earlier.
struct Fixture {
    UiDriver ui;
    Owner owner;
    RecordingConnection server;
    MLEngine engine{&server};

    void SetRate(int rate) {
        CritSecLock lock(engine.GetLock());
        engine.SetInt(0, vkattr::HeartBeatRate, rate);
    }
    int Rate() {
        CritSecLock lock(engine.GetLock());
        int rate = 0;
        engine.GetInt(0, vkattr::HeartBeatRate, &rate);
        return rate;
    }
    // A listener and a source are set before the control call. The result has to be checked, since
    // the cases for a running engine mean nothing if it did not start.
    bool Start() {
        CritSecLock lock(engine.GetLock());
        engine.SetInt(0, vkattr::NumListeners, 1);
        engine.SetInt(0, vkattr::NumSources, 1);
        return engine.Control(0, 136);
    }
    // Opens the dialog, runs what the user does in it, and gives back the result.
    int Run(SettingsDialog& d, const std::function<void(Dialog&)>& user) {
        // The expectations of a test sit inside the callback. Without this flag a dialog that
        // never opened would skip them and the test would still pass.
        bool ran = false;
        ui.OnNextModal([&](Dialog& shown) {
            ran = true;
            user(shown);
        });
        // The callback need not close the dialog. Some only look at the controls, and DoModal
        // still returns after them.
        const int result = d.DoModal();
        EXPECT_TRUE(ran);
        return result;
    }
};

std::vector<std::string> Texts(const Dialog& d, int id) {
    std::vector<std::string> out;
    for (const Item& i : d.Item(id)->Items()) out.push_back(i.text);
    return out;
}

} // namespace

TEST(SettingsDialog, LinearListsFollowTheUnits) {
    using V = std::vector<std::string>;
    // The entry shown is the first one not larger than the step. In millimetres a step of 5 passes
    // over 100 and 10 and stops at 1, index 2; in centimetres 50 is above the whole list and gives
    // index 0. The unknown unit 7 gets placeholder texts and disabled lists.
    const struct {
        int units;
        double step;
        V increments;
        int shown;
        V precisions;
        bool enabled;
    } cases[] = {
        {2, 100, {"100", "10", "1", "0.1", "0.01"}, 0, {"mm", "0.1", "0.01", "0.001"}, true},
        {2, 5, {"100", "10", "1", "0.1", "0.01"}, 2, {"mm", "0.1", "0.01", "0.001"}, true},
        {0, 12, {"12", "1", "0.1", "0.01", "0.001"}, 0, {"inch", "0.1", "0.01", "0.001"}, true},
        {0, 1, {"12", "1", "0.1", "0.01", "0.001"}, 1, {"inch", "0.1", "0.01", "0.001"}, true},
        {0, 0.001, {"12", "1", "0.1", "0.01", "0.001"}, 4, {"inch", "0.1", "0.01", "0.001"}, true},
        {1, 0.01, {"1", "0.1", "0.01", "0.001"}, 2, {"foot", "0.1", "0.01", "0.001"}, true},
        {3, 50, {"10", "1", "0.1", "0.01"}, 0, {"cm", "0.1", "0.01", "0.001"}, true},
        {3, 0.1, {"10", "1", "0.1", "0.01"}, 2, {"cm", "0.1", "0.01", "0.001"}, true},
        {4, 0.1, {"1", "0.1", "0.01"}, 1, {"m", "0.1", "0.01", "0.001"}, true},
        {4, 10, {"1", "0.1", "0.01"}, 0, {"m", "0.1", "0.01", "0.001"}, true},
        {7, 1, {"NO UNITS"}, 0, {"NO UNITS", "--------", "0.1", "0.01", "0.001"}, false},
    };
    for (const auto& c : cases) {
        Fixture f;
        f.owner.units = c.units;
        f.owner.linearStep = c.step;
        SettingsDialog d(&f.owner, &f.engine);
        f.Run(d, [&](Dialog& s) {
            EXPECT_EQ(Texts(s, D::IdcLinearIncrement), c.increments) << c.units;
            EXPECT_EQ(s.At(D::IdcLinearIncrement).Selection(), c.shown) << c.units << " " << c.step;
            EXPECT_EQ(Texts(s, D::IdcLinearPrecision), c.precisions) << c.units;
            // The precision is the index itself: the owner's 2 selects "0.01", two places after
            // the point. With no known unit nothing is selected.
            EXPECT_EQ(s.At(D::IdcLinearPrecision).Selection(), c.enabled ? 2 : -1);
            EXPECT_EQ(s.At(D::IdcLinearIncrement).Enabled(), c.enabled);
            EXPECT_EQ(s.At(D::IdcLinearPrecision).Enabled(), c.enabled);
        });
    }
}

TEST(SettingsDialog, AngularListsAndWhatOkHandsBack) {
    Fixture f;
    f.owner.angularStep = 10;
    f.owner.angularPrecision = 2;
    f.owner.linearStep = 0.01;
    f.owner.units = 2;
    SettingsDialog d(&f.owner, &f.engine);
    // Opened and closed with OK: what was shown is kept.
    EXPECT_EQ(f.Run(d,
                    [&](Dialog& s) {
                        // The blanks after the 1 are no-break spaces, so the comparison has to
                        // spell them out.
                        EXPECT_EQ(Texts(s, D::IdcAngularIncrement),
                                  (std::vector<std::string>{"10  [°]", "1\u00a0\u00a0\u00a0 [°]",
                                                            "0.1 [°]", "0.01[°]"}));
                        EXPECT_EQ(s.At(D::IdcAngularIncrement).Selection(), 0);
                        EXPECT_EQ(Texts(s, D::IdcAngularPrecision),
                                  (std::vector<std::string>{"1 [°]", "1 [']", "1 [\"]"}));
                        // The angular precision is also an index: 0 is degrees, 1 minutes and 2
                        // seconds, so the owner's 2 selects the last entry.
                        EXPECT_EQ(s.At(D::IdcAngularPrecision).Selection(), 2);
                        // The step 0.01 is the fifth of the millimetre entries, which start at
                        // 100.
                        EXPECT_EQ(s.At(D::IdcLinearIncrement).Selection(), 4);
                        EXPECT_EQ(s.IsChecked(D::IdcToolTips), 1);
                        EXPECT_EQ(s.IsChecked(D::IdcUseTracking), 1);
                        s.UserClick(IdOk);
                    }),
              IdOk);
    EditorSettings kept = d.Settings();
    EXPECT_EQ(kept.angularStep, 10);
    EXPECT_EQ(kept.AngularPrecision(), 2);
    EXPECT_EQ(kept.linearStep, 0.01);
    EXPECT_EQ(kept.LinearPrecision(), 2);
    EXPECT_TRUE(kept.toolTips);

    // Chosen entries: the number at the start of the text is the step.
    SettingsDialog e(&f.owner, &f.engine);
    // The second linear entry in millimetres is "10" and gives a step of 10. The precisions hand
    // back their indexes, 0 and 3. Each check box is clicked once and so ends opposite to the
    // owner's value.
    EXPECT_EQ(f.Run(e,
                    [&](Dialog& s) {
                        s.UserSelect(D::IdcAngularIncrement, 1);
                        s.UserSelect(D::IdcAngularPrecision, 0);
                        s.UserSelect(D::IdcLinearIncrement, 1);
                        s.UserSelect(D::IdcLinearPrecision, 3);
                        s.UserClick(D::IdcToolTips);
                        s.UserClick(D::IdcAutoStart);
                        s.UserClick(D::IdcUseTracking);
                        s.UserClick(IdOk);
                    }),
              IdOk);
    const EditorSettings& chosen = e.Settings();
    EXPECT_EQ(chosen.angularStep, 1);
    EXPECT_EQ(chosen.AngularPrecision(), 0);
    EXPECT_EQ(chosen.linearStep, 10);
    EXPECT_EQ(chosen.LinearPrecision(), 3);
    EXPECT_FALSE(chosen.toolTips);
    EXPECT_TRUE(chosen.autoStartWavefiles);
    EXPECT_FALSE(chosen.useTrackingSettings);
}

TEST(SettingsDialog, HeartBeatEntriesFromTheEngine) {
    // A negative rate counts audio blocks and a positive one milliseconds, with the frequency as
    // 1000 divided by it: 30 gives 33.3 Hz. A rate missing from the ten standard entries is added
    // as an eleventh, marked with a star. On a started engine the controls are disabled, except at
    // rate 0, where 20 msecs is offered instead.
    const struct {
        int rate;
        bool start;
        bool atBlock;
        std::string selected;
        int count;
        bool enabled;
    } cases[] = {
        {-4, false, true, "4 blocks", 10, true},
        {30, false, false, "* 30 msecs 33.3 Hz", 11, true},
        {-7, false, true, "* 7 blocks", 11, true},
        {100, false, false, "100 msecs 10.0 Hz", 10, true},
        {100, true, false, "100 msecs 10.0 Hz", 10, false}, // started: not to be changed
        {0, true, false, "20 msecs 50.0 Hz", 10, true},     // unless the rate is 0
    };
    for (const auto& c : cases) {
        Fixture f;
        if (c.start) {
            ASSERT_TRUE(f.Start());
        }
        f.SetRate(c.rate);
        SettingsDialog d(&f.owner, &f.engine);
        f.Run(d, [&](Dialog& s) {
            EXPECT_EQ(s.IsChecked(D::IdcAtAudioBlock), c.atBlock ? 1 : 0) << c.rate;
            EXPECT_EQ(s.IsChecked(D::IdcAtGivenPeriod), c.atBlock ? 0 : 1) << c.rate;
            const Control& list = s.At(D::IdcHeartBeatRate);
            EXPECT_EQ(list.Count(), c.count) << c.rate;
            EXPECT_EQ(list.ItemText(list.Selection()), c.selected) << c.rate;
            // The group, both radio buttons and the list have to change together, so one loop
            // compares them all.
            for (int id : {D::IdcHeartBeatRate, D::IdcAtAudioBlock, D::IdcAtGivenPeriod,
                           D::IdcHeartBeatGroup})
                EXPECT_EQ(s.At(id).Enabled(), c.enabled) << c.rate << " " << id;
        });
        // This callback never clicks OK, so the settings must hold the rate from the moment the
        // dialog has loaded it.
        EXPECT_EQ(d.Settings().HeartBeatRate(), c.rate == 0 ? 20 : c.rate);
    }
}

TEST(SettingsDialog, HeartBeatChoicesAreWrittenOnlyWhenApplied) {
    Fixture f;
    f.SetRate(-4);
    SettingsDialog d(&f.owner, &f.engine);
    std::vector<std::string> periods;
    EXPECT_EQ(f.Run(d,
                    [&](Dialog& s) {
                        // Changing the kind refills the list and selects a default entry: index 2
                        // for periods here, and index 0 for blocks further down.
                        s.UserClick(D::IdcAtGivenPeriod);
                        periods = Texts(s, D::IdcHeartBeatRate);
                        EXPECT_EQ(s.At(D::IdcHeartBeatRate).Selection(), 2);
                        s.UserSelect(D::IdcHeartBeatRate, 7);
                        s.UserClick(IdCancel);
                    }),
              IdCancel);
    EXPECT_EQ(periods.front(), "10 msecs 100.0 Hz");
    EXPECT_EQ(periods.back(), "1000 msecs 1.0 Hz");
    EXPECT_EQ(f.Rate(), -4); // Cancel: nothing written
    EXPECT_EQ(f.owner.activations, 0);

    SettingsDialog e(&f.owner, &f.engine);
    f.Run(e, [&](Dialog& s) {
        // Going to periods and back shows that the block list is built anew and does not keep the
        // 4 it opened with.
        s.UserClick(D::IdcAtGivenPeriod);
        s.UserClick(D::IdcAtAudioBlock);
        EXPECT_EQ(s.At(D::IdcHeartBeatRate).Selection(), 0);
        s.UserSelect(D::IdcHeartBeatRate, 9);
        s.UserClick(IdOk);
    });
    // The engine gets the rate through this separate call on the settings. The last of the ten
    // block entries is 32 blocks, kept as the negative rate -32.
    ASSERT_TRUE(WriteHeartBeat(f.engine, e.Settings()));
    EXPECT_EQ(f.Rate(), -32);
}

TEST(SettingsDialog, ToolTipsAndTheHiddenLocalisationList) {
    Fixture f;
    ASSERT_TRUE(f.Start());
    SettingsDialog d(&f.owner, &f.engine);
    f.Run(d, [&](Dialog& s) {
        ASSERT_EQ(d.ToolTips().size(), 9u);
        EXPECT_EQ(d.ToolTips()[0].id, D::IdcToolTips);
        EXPECT_EQ(d.ToolTips()[8].text, "Close window without changing settings");
        EXPECT_TRUE(d.ToolTipsActive());
        EXPECT_FALSE(s.At(D::IdcLocalizationMode).Visible());
        EXPECT_EQ(s.At(D::IdcLocalizationMode).Count(), 5);
        // The owner's tool tips went off meanwhile: the command follows them.
        f.owner.toolTips = false;
        // Routing the command stands for choosing it. The dialog has to ask the owner again, since
        // its own state still says the tool tips are on.
        s.Route(D::IdmToolTips, Clicked);
        EXPECT_FALSE(d.ToolTipsActive());
        EXPECT_EQ(f.owner.activations, 1);

        // The list is hidden, so the test sets the selection and routes the notification itself.
        // Mode 2 brings up no message box.
        s.At(D::IdcLocalizationMode).SetSelection(2);
        s.Route(D::IdcLocalizationMode, SelChange);
        // The answer has to be queued before the notification that opens the message box. Entry 4
        // is refused with that box, and the selection falls back to 0.
        f.ui.AnswerNext(IdOk);
        s.At(D::IdcLocalizationMode).SetSelection(4);
        s.Route(D::IdcLocalizationMode, SelChange);
        EXPECT_EQ(s.At(D::IdcLocalizationMode).Selection(), 0);
        s.UserClick(IdCancel);
    });
    ASSERT_EQ(f.ui.Boxes().size(), 1u);
    EXPECT_EQ(f.ui.Boxes()[0], "Dolby 5.1 Simulation is not available at this time");
    // Mode 2 is still in the engine after the refused entry and after Cancel, so this choice is
    // written at once and Cancel does not take it back.
    CritSecLock lock(f.engine.GetLock());
    int mode = -1;
    f.engine.GetInt(0, vkattr::LocalizationMode, &mode);
    EXPECT_EQ(mode, 2);
}

TEST(ServerSideTrackerDlg, TheRangeCheckKeepsTheDialogOpen) {
    UiDriver ui;
    ServerSideTrackerDlg d;
    d.instrument = 2;
    d.station = 5;
    std::string shown;
    ui.OnNextModal([&](Dialog& s) {
        shown = s.ItemText(ServerSideTrackerDlg::IdcInstrument) + "/" +
                s.ItemText(ServerSideTrackerDlg::IdcStation);
        // One above the range, one below, one that is no number, and 4294967297, which is 2 to the
        // 32nd plus 1 and would pass as 1 if it were cut to 32 bits.
        for (const char* bad : {"17", "0", "4294967297", "x"}) {
            s.UserType(ServerSideTrackerDlg::IdcInstrument, bad);
            // Each refused OK opens a message box, so its answer is queued first. The last OK
            // queues none, because both values are then at their upper limits and accepted.
            ui.AnswerNext(IdOk);
            s.UserClick(IdOk);
            EXPECT_FALSE(s.Ended()) << bad;
        }
        s.UserType(ServerSideTrackerDlg::IdcInstrument, "16");
        s.UserType(ServerSideTrackerDlg::IdcStation, "33");
        ui.AnswerNext(IdOk);
        s.UserClick(IdOk);
        EXPECT_FALSE(s.Ended());
        s.UserType(ServerSideTrackerDlg::IdcStation, "32");
        s.UserClick(IdOk);
    });
    EXPECT_EQ(d.DoModal(), IdOk);
    EXPECT_EQ(shown, "2/5");
    EXPECT_EQ(d.instrument, 16);
    EXPECT_EQ(d.station, 32);
    // Four boxes came from the instrument and one from the station, which is why the message with
    // 32 is at index 4.
    ASSERT_EQ(ui.Boxes().size(), 5u);
    EXPECT_EQ(ui.Boxes()[0], "Please enter an integer between 1 and 16.");
    EXPECT_EQ(ui.Boxes()[4], "Please enter an integer between 1 and 32.");
}
