// The player dialog on the model backend, with a sequencer on an engine without a server.
#include "MerrodinDlg.h"
#include "MerrodinTemplates.h"
#include "PlayerDialogTest.h"
#include "Prompter.h"
#include "RecentFiles.h"
#include "Script.h"
#include "Sequence.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <thread>

namespace fs = std::filesystem;
using namespace merrodin;

namespace {

// Each test opens the real dialog on the base fixture's sequencer and drives it through drv,
// either by user actions or by moving the clock. The sequencer belongs to the base, so it outlives
// a dialog that a test destroys. CloseDialog lets the base drop the dialog, which only this class
// knows.
class MerrodinDialog : public vktest::PlayerDialogTest {
protected:
    MerrodinDialog() : PlayerDialogTest("vkmerrodin") {}
    void CloseDialog() override { dialog.reset(); }
    // The recent list is attached before Create, so it is there when a start file gets loaded. Its
    // ini file lies in the test's directory.
    CMerrodinDlg& Open(bool loop = true, bool playlist = false, const std::string& file = "") {
        dialog = std::make_unique<CMerrodinDlg>(&seq, loop, playlist, file, -1);
        recent = std::make_unique<RecentFiles>((dir / "Merrodin.ini").string());
        dialog->SetRecentFiles(recent.get());
        EXPECT_TRUE(dialog->Create());
        return *dialog;
    }
    // A play list of n sequences, loaded.
    void LoadList(CMerrodinDlg& d, int n) {
        std::ofstream list(dir / "list.spl");
        // Entry i is named by a letter and lasts 2 + i seconds: n = 3 gives a.seq, b.seq and c.seq
        // with 2, 3 and 4 seconds.
        for (int i = 0; i < n; ++i) {
            const std::string name = std::string(1, char('a' + i)) + ".seq";
            Seq(name, 2 + i);
            list << name << "\n";
        }
        // Closing writes out the buffered names; the dialog reads the file right after.
        list.close();
        ASSERT_TRUE(d.LoadFile((dir / "list.spl").string()));
        ASSERT_EQ(d.At(IdcList).Count(), n);
    }
    // For use only while the sequencer has a current entry, as the reference is dereferenced.
    int Current() { return seq.GetPlaylistIndex(*seq.GetCurrentRef()); }
    // The state label once the player has taken every command (the status timer shows it).
    std::string SettledState(CMerrodinDlg& d) {
        // The queue is emptied in real time, so this sleeps, for at most 400 times 5 ms, or 2
        // seconds. The label follows the test's own clock, which is then moved on by hand.
        for (int i = 0; i < 400 && seq.CurrentSequence() && seq.CurrentSequence()->Queued() > 0;
             ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        drv.Advance(100);
        return d.ItemText(IdcTitle);
    }

    std::unique_ptr<CMerrodinDlg> dialog;
    std::unique_ptr<RecentFiles> recent;
};

} // namespace

TEST_F(MerrodinDialog, WithoutASequencePlayAndRestartAreDisabled) {
    auto& d = Open();
    EXPECT_EQ(d.Caption(), "Merrodin");
    EXPECT_EQ(seq.GetPlayMode(), 1);
    // The buttons and the time label follow the status timer, so the clock must move before they
    // are read.
    drv.Advance(100);
    EXPECT_FALSE(d.At(IdcPlayPause).Enabled());
    EXPECT_FALSE(d.At(IdcRestart).Enabled());
    EXPECT_EQ(d.ItemText(IdcLength), "0:00 / 0:00");
    EXPECT_FALSE(d.At(IdcTracker).Visible());
    // A loaded sequence enables both; closing everything disables them again.
    ASSERT_TRUE(d.LoadFile(Seq("a.seq", 75.5)));
    drv.Advance(100);
    EXPECT_TRUE(d.At(IdcPlayPause).Enabled());
    EXPECT_TRUE(d.At(IdcRestart).Enabled());
    // The half second of 75.5 is dropped: 75 seconds show as 1:15.
    EXPECT_EQ(d.ItemText(IdcLength), "0:00 / 1:15");
    EXPECT_EQ(d.ItemText(IdcTitle), "Stopped");
    EXPECT_EQ(d.At(IdcList).ItemText(0), "a");
    EXPECT_EQ(recent->Entries(), std::vector<std::string>{(dir / "a.seq").string()});
    EXPECT_TRUE(drv.Menu(IdmCloseAll));
    drv.Advance(100);
    EXPECT_FALSE(d.At(IdcPlayPause).Enabled());
    // An emptied list still has one row, so the count is 1 and not 0.
    EXPECT_EQ(d.At(IdcList).Count(), 1);
}

TEST_F(MerrodinDialog, TheStartFileAndTheModeSwitches) {
    // The mode adds 1 for looping and 2 for play-list mode, so both together give 3.
    struct Case {
        bool loop, playlist;
        int mode;
    } cases[] = {{false, true, 2}, {true, true, 3}, {true, false, 1}, {false, false, 0}};
    for (const Case& c : cases) {
        auto& d = Open(c.loop, c.playlist, Seq("start.seq", 3));
        EXPECT_EQ(seq.GetPlayMode(), c.mode);
        EXPECT_EQ(d.At(IdcList).Selection(), 0);
        EXPECT_FALSE(d.At(IdcCaption).Visible());
        // The menu is opened first, and its check marks are read after that.
        EXPECT_TRUE(drv.Popup(1));
        EXPECT_EQ(d.MenuItemChecked(IdmLoop), c.loop);
        EXPECT_EQ(d.MenuItemChecked(IdmPlaylist), c.playlist);
        dialog.reset();
        // The sequencer is shared by all four cases; what one case loaded must be gone before the
        // next expects its own file at index 0.
        seq.CloseAll();
    }
}

TEST_F(MerrodinDialog, FilesItCannotLoadAreReportedAndLoadNothing) {
    auto& d = Open();
    std::ofstream(dir / "scene.MLD") << "MLDATv2\n";
    std::ofstream(dir / "notes.txt") << "x\n";
    // The boxes are modal, so their answers are queued before the loads, one for each file that is
    // refused.
    for (int i = 0; i < 3; ++i) drv.AnswerNext(vkui::IdOk);
    EXPECT_FALSE(d.LoadFile((dir / "scene.MLD").string()));
    EXPECT_FALSE(d.LoadFile((dir / "notes.txt").string()));
    EXPECT_FALSE(d.LoadFile((dir / "missing.seq").string()));
    ASSERT_EQ(drv.Boxes().size(), 3u);
    EXPECT_NE(drv.Boxes()[0].find("Do not know how to load a MLD file."), std::string::npos);
    EXPECT_EQ(drv.Modals().front(), "MLD File Load");
    EXPECT_NE(drv.Boxes()[1].find("Unrecognized extension: .txt"), std::string::npos);
    EXPECT_NE(drv.Boxes()[1].find("Warning: Sequence Loaded, but didn't select.\n"),
              std::string::npos);
    EXPECT_NE(drv.Boxes()[2].find("Load Failed on sequence: \n\t" + (dir / "missing.seq").string()),
              std::string::npos);
    // One entry and no events are what an empty sequencer has, so none of the three files left
    // anything behind.
    EXPECT_EQ(seq.GetPlaylist().size(), 1u);
    EXPECT_EQ(seq.GetEventCount(), 0);
    EXPECT_TRUE(recent->Entries().empty());
}

TEST_F(MerrodinDialog, JoystickButtonsStepThroughTheListAndStopAtItsEnds) {
    auto& d = Open(true, true);
    LoadList(d, 3);
    ASSERT_EQ(Current(), 0);
    // The rows build on each other: a press counts only if its bit was clear in the row before,
    // and the entry reached carries over. In the row 0x08 | 0x10 only 0x08 is new, which steps
    // from 2 back to 1.
    struct {
        int buttons;
        int entry;
    } presses[] = {
        {0x08, 0},                                         // button 4 on the first entry: nothing
        {0x10, 1},                                         // button 5: next
        {0x10, 1},                                         // held: no new press
        {0x00, 1},        {0x10, 2}, {0x00, 2}, {0x10, 2}, // button 5 on the last entry: nothing
        {0x08 | 0x10, 1},                                  // button 4 pressed (5 still held)
        {0x20 | 0x08, 1},            // with button 6 held the others do nothing
        {0x00, 1},        {0x02, 0}, // button 2 restarts: the first entry in play-list mode
    };
    for (const auto& p : presses) {
        d.PollButtons(p.buttons);
        EXPECT_EQ(Current(), p.entry) << std::hex << p.buttons;
        EXPECT_EQ(d.At(IdcList).Selection(), p.entry) << std::hex << p.buttons;
    }
    EXPECT_TRUE(drv.Boxes().empty());
    const int before = d.IsChecked(Idc3D);
    // Clears the remembered mask first, so that 0x04 is a new press whatever the table ended with.
    d.PollButtons(0);
    d.PollButtons(0x04);
    EXPECT_NE(d.IsChecked(Idc3D), before);
}

// A seek lasts only as long as it takes: changing entries by the joystick while paused, and
// closing the current entry, leave the next entry stopped at its start, not "ChangingTime".
TEST_F(MerrodinDialog, ChangingEntriesOrClosingOneEndsStopped) {
    auto& d = Open(true, true);
    LoadList(d, 2);
    EXPECT_EQ(SettledState(d), "Stopped");
    d.PollButtons(0x01); // pause
    EXPECT_EQ(SettledState(d), "Paused");
    // No release is needed in between: the last mask was 0x01, so 0x10 is new.
    d.PollButtons(0x10); // next
    ASSERT_EQ(Current(), 1);
    EXPECT_EQ(SettledState(d), "Stopped");
    d.PollButtons(0x08); // previous
    ASSERT_EQ(Current(), 0);
    EXPECT_EQ(SettledState(d), "Stopped");
    d.PollButtons(0x01);
    EXPECT_EQ(SettledState(d), "Paused");
    // Closes the paused entry only; the other one stays and becomes current.
    EXPECT_TRUE(drv.Menu(IdmClose));
    ASSERT_EQ(d.At(IdcList).Count(), 1);
    EXPECT_EQ(SettledState(d), "Stopped");
    EXPECT_TRUE(seq.Rewind()); // a rewind is taken again, and ends stopped as well
    EXPECT_EQ(SettledState(d), "Stopped");
}

TEST_F(MerrodinDialog, KeysAndTheListSelectEntriesAndAMissingOneIsRefused) {
    auto& d = Open();
    LoadList(d, 2);
    EXPECT_TRUE(drv.Select(IdcList, 1));
    EXPECT_EQ(Current(), 1);
    // Digit keys count from 1, so '1' selects index 0, and '5' further down names an entry that a
    // list of two does not have.
    EXPECT_TRUE(drv.Key('1'));
    EXPECT_EQ(Current(), 0);
    drv.AnswerNext(vkui::IdOk);
    EXPECT_TRUE(drv.Key('5'));
    ASSERT_EQ(drv.Boxes().size(), 1u);
    EXPECT_NE(drv.Boxes()[0].find("Could not select sequence!\n"), std::string::npos);
    EXPECT_EQ(Current(), 0);
    // After the refusal both the sequencer and the list still stand on the old entry.
    EXPECT_EQ(d.At(IdcList).Selection(), 0);
    // Escape must not end the player; only the Exit command does.
    EXPECT_TRUE(drv.Key(vkui::KeyEscape));
    EXPECT_FALSE(d.Ended());
    EXPECT_TRUE(drv.Menu(IdmExit));
    EXPECT_TRUE(d.Ended());
}

TEST_F(MerrodinDialog, OpenLoadsTheChosenFileAndCloseAndResetEmptyTheList) {
    auto& d = Open();
    LoadList(d, 2);
    EXPECT_TRUE(drv.Menu(IdmClose));
    ASSERT_EQ(d.At(IdcList).Count(), 1);
    EXPECT_EQ(d.At(IdcList).ItemText(0), "b");
    const std::string c = Seq("c.seq", 4);
    // Set up before the Open command, because the chooser runs modally inside that command and has
    // to be answered from within.
    drv.OnNextModal([&](vkui::Dialog& f) {
        f.UserType(vkui::IdFileName, c);
        f.UserClick(vkui::IdOk);
    });
    EXPECT_TRUE(drv.Menu(IdmOpen));
    drv.Advance(100);
    ASSERT_EQ(d.At(IdcList).Count(), 2);
    EXPECT_EQ(d.At(IdcList).ItemText(1), "c");
    // The new file goes behind "b" and is selected at once.
    EXPECT_EQ(d.At(IdcList).Selection(), 1);
    EXPECT_EQ(recent->Entries().front(), c);
    ASSERT_NE(d.FindMenuItem(IdmRecentFirst), nullptr);
    // The newest file takes the first recent id, with its number as the access key.
    EXPECT_EQ(d.FindMenuItem(IdmRecentFirst)->text, "&1 " + c);
    EXPECT_TRUE(drv.Menu(IdmReset));
    ASSERT_EQ(d.At(IdcList).Count(), 1);
    EXPECT_EQ(seq.GetEventCount(), 0);
    EXPECT_TRUE(drv.Boxes().empty());
}

TEST_F(MerrodinDialog, AboutShowsTheVersion) {
    Open();
    std::string caption, text;
    // The texts are copied out while the box is open, as it is gone once the menu command returns.
    // EndDialog lets that command return.
    drv.OnNextModal([&](vkui::Dialog& about) {
        caption = about.Caption();
        text = about.ItemText(IdcAboutText);
        about.EndDialog(vkui::IdOk);
    });
    EXPECT_TRUE(drv.Menu(IdmAbout));
    EXPECT_EQ(caption, "About Merrodin");
    EXPECT_EQ(text, "Merrodin 1.140");
}
