// The main window: its stopped state, the engine's start and stop with the server's grant, a
// refused start, the spin fields of the current source and listener, and how it closes.
#include "EditorFixture.h"
#include "MixlaneAttributes.h"
#include "SettingsDialog.h"

using namespace editortest;

// A new window is checked before Initialize is clicked: the controls that need a running engine
// are disabled or hidden, while the source count can be edited.
TEST_F(EditorTest, OpensStoppedWithTheTopRowReady) {
    CMixlaneDlg& d = *dialog;
    EXPECT_EQ(d.Caption(), "Pemberlin v0.940");
    EXPECT_EQ(d.At(IdcUnits).Count(), 5);
    EXPECT_EQ(d.At(IdcUnits).Selection(), 3);
    // An ASSERT rather than an EXPECT, because the next check reads index 5, the last of the six
    // entries; a shorter list ends the test here.
    ASSERT_EQ(d.At(IdcHeadMap).Count(), 6);
    EXPECT_EQ(d.At(IdcHeadMap).ItemText(5), "WLC");
    ASSERT_EQ(d.At(IdcRate).Count(), 5);
    EXPECT_EQ(d.At(IdcRate).ItemData(1), 16);
    EXPECT_EQ(d.At(IdcSourceTab).Count(), 1);
    EXPECT_EQ(d.At(IdcSourceTab).ItemText(0), "Source");
    // The trailing space belongs to this text and the comparison is exact.
    EXPECT_EQ(d.ItemText(IdcWavePath), "Source content not selected ");
    EXPECT_FALSE(d.At(IdcRestore).Enabled()); // no default setup file
    EXPECT_FALSE(d.At(IdcMute).Visible());
    EXPECT_FALSE(d.At(IdcSrcX).Enabled());
    EXPECT_FALSE(d.At(IdcLsnRoll).Enabled());
    EXPECT_TRUE(d.At(IdcNumSources).Enabled());
    EXPECT_EQ(d.ItemText(IdcSrcYaw), "0.00\xC2\xB0");
    EXPECT_EQ(d.ItemText(IdcSrcGainLabel), "0.0");
    EXPECT_EQ(d.ToolTipText(IdcHold), "Hold all audio processing");
    EXPECT_TRUE(d.ToolTipsActive());
    // The system menu's About entry runs the About box.
    std::string version;
    // The handler is registered before the command that opens the box, since it has to act while
    // the box is up. It copies the text into a local of the test before OK closes the box.
    ui.OnNextModal([&](vkui::Dialog& about) {
        version = about.ItemText(IdcAboutVersion);
        about.UserClick(vkui::IdOk);
    });
    ASSERT_TRUE(d.UserSysCommand(IdmAbout));
    EXPECT_EQ(version, "Velkor Pemberlin Version 0.940");
}

TEST_F(EditorTest, StartShowsTheGrantedSourcesAndStopResetsTheWindow) {
    CMixlaneDlg& d = *dialog;
    TypeInto(IdcNumSources, "100");
    EXPECT_EQ(Shown(IdcNumSources), 100);
    // The stand-in grants 64 of the 100, which the engine refuses: the window says so, stays
    // stopped and offers the 64.
    ui.AnswerNext(vkui::IdOk);
    ASSERT_TRUE(ui.Click(IdcInitialize));
    EXPECT_FALSE(d.Started());
    EXPECT_FALSE(engine->IsStarted());
    ASSERT_EQ(ui.Boxes().size(), 1u);
    EXPECT_EQ(ui.Boxes()[0], "Init failed because not enough sources returned.");
    // The refused start has replaced the typed 100 with the granted 64, so the next click on
    // Initialize asks for 64 with nothing retyped and succeeds.
    EXPECT_EQ(Shown(IdcNumSources), 64);
    EXPECT_EQ(d.At(IdcSourceTab).Count(), 1);
    ASSERT_TRUE(ui.Click(IdcInitialize));
    ASSERT_TRUE(d.Started());
    EXPECT_TRUE(engine->IsStarted());
    EXPECT_NE(WaitJournal("\"sources\":64"), "");
    EXPECT_EQ(d.At(IdcSourceTab).Count(), 64);
    // Tabs count from 1 and the engine from 0: tab "1:" is source 0, the CurrentSoundSrc expected
    // below. Nothing follows the colon while the source has no name or signal.
    EXPECT_EQ(d.At(IdcSourceTab).ItemText(0), "1:");
    EXPECT_EQ(d.At(IdcListenerTab).ItemText(0), "Listener 1");
    EXPECT_FALSE(d.MultiLineTabs()); // 64 tabs do not fit into two rows
    EXPECT_EQ(d.ItemText(IdcInitialize), "Audio Close");
    EXPECT_EQ(d.ItemText(IdcRestore), "Store");
    EXPECT_TRUE(d.At(IdcRestore).Enabled());
    EXPECT_EQ(d.ItemText(IdcLoad), "Save As");
    EXPECT_TRUE(d.At(IdcMute).Visible());
    EXPECT_TRUE(d.At(IdcSrcX).Enabled());
    EXPECT_FALSE(d.At(IdcNumSources).Enabled());
    EXPECT_FALSE(d.At(IdcUnits).Enabled());
    EXPECT_EQ(EngineInt(0, Attr::CurrentSoundSrc), 0);

    // The tracker is initialised here so that the stop has something to undo: "Rescan" must turn
    // back into "Initialize" and both tracker lists must be empty.
    ASSERT_TRUE(ui.Click(IdcTrackerInit));
    EXPECT_EQ(d.ItemText(IdcTrackerInit), "Rescan");
    // Restore is enabled after the stop only because this file now exists. The temporary stream
    // closes at the end of the statement, so the file is complete before the click.
    std::ofstream(dir / "PMBLdata.mld") << "MLDATv2\n"; // a default setup file to restore
    ASSERT_TRUE(ui.Click(IdcInitialize));
    EXPECT_FALSE(d.Started());
    EXPECT_FALSE(engine->IsStarted());
    EXPECT_EQ(d.ItemText(IdcInitialize), "Initialize");
    EXPECT_EQ(d.ItemText(IdcRestore), "Restore");
    EXPECT_TRUE(d.At(IdcRestore).Enabled());
    EXPECT_EQ(d.ItemText(IdcLoad), "Load");
    EXPECT_EQ(d.ItemText(IdcTrackerInit), "Initialize");
    EXPECT_EQ(d.At(IdcSrcTracker).Count(), 0);
    EXPECT_EQ(d.At(IdcLsnTracker).Count(), 0);
    EXPECT_FALSE(d.TrackerInitialised());
    EXPECT_FALSE(d.At(IdcSrcX).Enabled());
    EXPECT_TRUE(d.At(IdcNumSources).Enabled());
    EXPECT_FALSE(d.At(IdcMute).Visible());
}

TEST_F(EditorTest, TheSpinFieldsShowTheCurrentSourceAndListener) {
    Start(3);
    CMixlaneDlg& d = *dialog;
    {
        // The inner block releases the engine's lock before the tabs are selected, because
        // selecting a source also writes CurrentSoundSrc to the engine.
        CritSecLock lock(engine->GetLock());
        engine->SetPose(1, Attr::SrcLocationDeg, 1.5f, -2, 3, 45, 10, 0);
        engine->SetPose(0, Attr::ListenerLocationDeg, 4, 5, -6, 30, -5, 2);
    }
    // No clock tick is needed: selecting the tab loads the panel at once. Index 1 is the source
    // posed above, so its x of 1.5 shows as "1.50" with two decimals.
    ASSERT_TRUE(ui.Select(IdcSourceTab, 1));
    EXPECT_EQ(d.CurrentSource(), 1);
    EXPECT_EQ(EngineInt(0, Attr::CurrentSoundSrc), 1);
    EXPECT_EQ(d.ItemText(IdcSrcX), "1.50");
    EXPECT_EQ(Shown(IdcSrcY), -2);
    EXPECT_EQ(Shown(IdcSrcZ), 3);
    EXPECT_NEAR(Shown(IdcSrcYaw), 45, 1e-4);
    EXPECT_NEAR(Shown(IdcSrcPitch), 10, 1e-4);
    ASSERT_TRUE(ui.Select(IdcListenerTab, 0));
    const double listener[6] = {4, 5, -6, 30, -5, 2};
    // This relies on six consecutive control ids from IdcLsnX, in the order of the pose: i = 3
    // reads the yaw field and expects 30.
    for (int i = 0; i < 6; ++i) EXPECT_NEAR(Shown(IdcLsnX + i), listener[i], 1e-4) << i;
}

// The settings window's choices reach the spinners, the tool tips and the engine.
TEST_F(EditorTest, SettingsApplyToTheSpinnersAndToolTips) {
    CMixlaneDlg& d = *dialog;
    ui.OnNextModal([](vkui::Dialog& s) {
        s.UserSelect(SettingsDialog::IdcAngularIncrement, 0); // 10
        s.UserSelect(SettingsDialog::IdcAngularPrecision, 0);
        // The click toggles the option. Tool tips are on in a new window, so one click turns them
        // off.
        s.UserClick(SettingsDialog::IdcToolTips);
        s.UserClick(vkui::IdOk);
    });
    ASSERT_TRUE(ui.Click(IdcSettings));
    // One angle field each from the source, orbit and listener groups; the position field checked
    // afterwards must keep its step of 1 and two decimals.
    for (int id : {IdcSrcYaw, IdcOrbitElevation, IdcLsnRoll}) {
        EXPECT_EQ(d.Spinner(id).Step(), 10) << id;
        EXPECT_EQ(d.Spinner(id).Precision(), 0) << id;
    }
    EXPECT_EQ(d.Spinner(IdcSrcX).Step(), 1);
    EXPECT_EQ(d.Spinner(IdcSrcX).Precision(), 2);
    EXPECT_FALSE(d.ToolTipsActive());
    // Cancelling a second visit must leave the step of 10 from the first one in place.
    ui.AnswerNext(vkui::IdCancel);
    ASSERT_TRUE(ui.Click(IdcSettings));
    EXPECT_EQ(d.Spinner(IdcSrcYaw).Step(), 10);
}

TEST_F(EditorTest, EscapeAndTheKeyboardsOkCloseTheWindowButAChildsOkClickDoesNot) {
    CMixlaneDlg& d = *dialog;
    // OK with the click notification from a spinner with id 1 is swallowed.
    CSpinnerCtrl child(3);
    // The pointer travels as an integer, so it is converted to CommandSource* first: the receiver
    // can only cast back to the exact type that was stored, and a base class may lie at another
    // address than the spinner.
    d.SendMessage(kWmCommand, 1, reinterpret_cast<intptr_t>(static_cast<CommandSource*>(&child)));
    EXPECT_FALSE(d.Ended());
    d.SendMessage(kWmCommand, vkui::IdOk, 0); // no sending window: the keyboard's OK
    EXPECT_TRUE(d.Ended());
    // The assignment below constructs the new dialog before it deletes the old one, so the old
    // window is destroyed explicitly first.
    d.DestroyWindow();
    dialog = std::make_unique<CMixlaneDlg>(select->Ptr(), nullptr, engine.get());
    ASSERT_TRUE(dialog->Create());
    ASSERT_TRUE(ui.Key(vkui::KeyEscape));
    EXPECT_TRUE(dialog->Ended());
}

// A modeless window hides on close and keeps its state.
TEST_F(EditorTest, AModelessWindowHidesOnClose) {
    // Deletes the fixture's dialog before its replacement is constructed on the same engine.
    dialog.reset();
    dialog = std::make_unique<CMixlaneDlg>(select->Ptr(), nullptr, engine.get());
    // A modeless window is created hidden and appears only with ShowWindowAgain.
    ASSERT_TRUE(dialog->CreateModeless());
    EXPECT_FALSE(dialog->Visible());
    dialog->ShowWindowAgain();
    EXPECT_TRUE(dialog->Visible());
    Start(2);
    dialog->UserClose();
    EXPECT_FALSE(dialog->Visible());
    EXPECT_FALSE(dialog->Ended());
    EXPECT_TRUE(dialog->Started());
    EXPECT_TRUE(engine->IsStarted()); // closing never stops the engine
}

// SetUp replaces the fixture's own without calling it, so it has to make the folder and the
// connection itself.
class RefusedStart : public EditorTest {
protected:
    void SetUp() override {
        // mkdtemp writes the unique suffix over the X characters, so the template must be a
        // writable array and not a pointer to a literal.
        char templ[] = "/tmp/vkeditor-XXXXXX";
        dir = ::mkdtemp(templ);
        Connect(2); // nothing listens there
    }
};

TEST_F(RefusedStart, ARefusedStartShowsTheStatusAndStaysStopped) {
    ui.AnswerNext(vkui::IdOk);
    ASSERT_TRUE(ui.Click(IdcInitialize));
    EXPECT_FALSE(dialog->Started());
    ASSERT_EQ(ui.Boxes().size(), 1u);
    // Only the presence of a message is checked, not its wording.
    EXPECT_FALSE(ui.Boxes()[0].empty());
    ASSERT_EQ(dialog->At(IdcSourceTab).Count(), 1);
    EXPECT_EQ(dialog->At(IdcSourceTab).ItemText(0), "Source");
    EXPECT_EQ(dialog->ItemText(IdcInitialize), "Initialize");
}

int main(int argc, char** argv) {
    // This comes before any test can open a connection; if it fails, the program exits with 1 and
    // runs no test.
    if (!vktest::EnterPrivateNetwork()) return 1;
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
