// The launcher dialog on the model backend, with a sequencer on an engine without a server.
#include "CMixlaneDlg.h"
#include "PlayerDialogTest.h"
#include "RecentFiles.h"
#include "Script.h"
#include "SharedStateLedDisplay.h"
#include "ZorlaLaunchDlg.h"
#include "ZorlaLaunchTemplates.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>
#include <thread>

namespace fs = std::filesystem;
using namespace zorlalaunch;

namespace {

class LaunchDialog : public vktest::PlayerDialogTest {
protected:
    LaunchDialog() : PlayerDialogTest("vklaunchdlg") {}
    void CloseDialog() override { dialog.reset(); }
    CZorlaLaunchDlg& Open(LaunchOptions options = {}) {
        auto led = std::make_unique<SharedStateLedDisplay>(
            LedPort::Open("file:" + (dir / "led").string()));
        dialog = std::make_unique<CZorlaLaunchDlg>(&none, &seq, options, std::move(led));
        recentFiles = std::make_unique<RecentFiles>((dir / "ZorlaLaunch.ini").string());
        recentFiles->Load();
        dialog->SetRecentFiles(recentFiles.get());
        EXPECT_TRUE(dialog->Create());
        return *dialog;
    }
    std::string LedBytes() const {
        std::ifstream in(dir / "led", std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }

    std::unique_ptr<CZorlaLaunchDlg> dialog;
    std::unique_ptr<RecentFiles> recentFiles;
    const std::vector<std::string>& Recent() const { return recentFiles->Entries(); }
};

} // namespace

TEST_F(LaunchDialog, StartsWithTheFileAndShowsWholeSeconds) {
    LaunchOptions o;
    o.file = Seq("walk.seq", 59.9);
    o.loop = false;
    auto& d = Open(o);
    EXPECT_EQ(d.Caption(), "Velkor ZorlaLaunch");
    EXPECT_EQ(seq.GetPlayMode(), 0);
    ASSERT_EQ(d.At(IdcList).Count(), 1);
    EXPECT_EQ(d.At(IdcList).Selection(), 0);
    EXPECT_EQ(Recent(), std::vector<std::string>{o.file});
    EXPECT_FALSE(d.At(IdcCaption).Visible());
    drv.Advance(100);
    EXPECT_EQ(d.ItemText(IdcLength), "0:00 / 0:59");
    EXPECT_EQ(d.At(IdcProgress).Max(), 59);
    EXPECT_TRUE(d.At(IdcPlayPause).Enabled());
    EXPECT_FALSE(d.At(IdcTracker).Visible());
    // Loop and play list toggle their bits of the play mode.
    EXPECT_TRUE(d.UserMenu(IdmLoop));
    EXPECT_EQ(seq.GetPlayMode(), 1);
    EXPECT_TRUE(d.UserMenu(IdmPlaylist));
    EXPECT_EQ(seq.GetPlayMode(), 3);
    EXPECT_TRUE(d.UserMenu(IdmLoop));
    EXPECT_EQ(seq.GetPlayMode(), 2);
}

TEST_F(LaunchDialog, LoadFailuresAreReportedInBoxes) {
    auto& d = Open();
    EXPECT_EQ(seq.GetPlayMode(), 1);
    std::ofstream(dir / "scene.MLD") << "MLDATv2\n";
    std::ofstream(dir / "notes.txt") << "x\n";
    for (int i = 0; i < 3; ++i) drv.AnswerNext(vkui::IdOk);
    EXPECT_FALSE(d.LoadFile((dir / "scene.MLD").string()));
    EXPECT_FALSE(d.LoadFile((dir / "notes.txt").string()));
    EXPECT_FALSE(d.LoadFile((dir / "missing.seq").string()));
    ASSERT_EQ(drv.Boxes().size(), 3u);
    EXPECT_NE(drv.Boxes()[0].find("Do not know how to load a MLD file."), std::string::npos);
    EXPECT_NE(drv.Boxes()[1].find("Unrecognized extension: .txt"), std::string::npos);
    EXPECT_NE(drv.Boxes()[1].find("Warning: Sequence Loaded, but didn't select.\n"),
              std::string::npos);
    EXPECT_NE(drv.Boxes()[2].find("Load Failed on sequence: \n\t" + (dir / "missing.seq").string()),
              std::string::npos);
    EXPECT_TRUE(Recent().empty());
    EXPECT_TRUE(d.IsOpen());
}

TEST_F(LaunchDialog, KeysSelectEntriesAndAMissingOneIsRefused) {
    std::ofstream(dir / "three.spl") << "a.seq\nb.seq\nc.seq\n";
    Seq("a.seq", 2);
    Seq("b.seq", 3);
    Seq("c.seq", 4);
    auto& d = Open();
    ASSERT_TRUE(d.LoadFile((dir / "three.spl").string()));
    ASSERT_EQ(d.At(IdcList).Count(), 3);
    EXPECT_TRUE(drv.Key('2'));
    drv.Advance(100);
    EXPECT_EQ(d.At(IdcList).Selection(), 1);
    EXPECT_EQ(d.ItemText(IdcLength), "0:00 / 0:03");
    drv.AnswerNext(vkui::IdOk);
    EXPECT_TRUE(drv.Key('9'));
    ASSERT_EQ(drv.Boxes().size(), 1u);
    EXPECT_NE(drv.Boxes()[0].find("Could not select sequence!\n"), std::string::npos);
    EXPECT_EQ(d.At(IdcList).Selection(), 1);
    // Escape does not close the launcher; its close box does.
    EXPECT_TRUE(drv.Key(vkui::KeyEscape));
    EXPECT_FALSE(d.Ended());
    drv.Close();
    EXPECT_TRUE(d.Ended());
}

TEST_F(LaunchDialog, ExitAfterPlayEndsOnTheFirstStoppedTick) {
    LaunchOptions o;
    o.exitAfterPlay = true;
    auto& d = Open(o);
    drv.Advance(99);
    EXPECT_FALSE(d.Ended());
    drv.Advance(1);
    EXPECT_TRUE(d.Ended());
}

TEST_F(LaunchDialog, TheStateIsMirroredOnTheLeds) {
    Seq("a.seq", 2);
    auto& d = Open();
    ASSERT_TRUE(d.LoadFile((dir / "a.seq").string()));
    std::string before = LedBytes();
    drv.Advance(100);
    EXPECT_EQ(d.ItemText(IdcTitle), "Stopped");
    EXPECT_EQ(d.ItemText(IdcPlayPause), kPlayText);
    std::string bytes = LedBytes();
    ASSERT_GT(bytes.size(), before.size());
    // Ticking, stopped, entry 0 current (bit 16: not on a line in mode 0); 3D as the engine says.
    unsigned char last = static_cast<unsigned char>(bytes.back());
    EXPECT_EQ(last & 0x3, 0x3);
    dialog.reset();
    EXPECT_EQ(static_cast<unsigned char>(LedBytes().back()) & 0x1F, 0);
}

TEST_F(LaunchDialog, JoystickButtonsPlayEntriesAndToggle3D) {
    std::ofstream(dir / "five.spl") << "a.seq\nb.seq\nc.seq\nd.seq\ne.seq\n";
    for (const char* n : {"a.seq", "b.seq", "c.seq", "d.seq", "e.seq"}) Seq(n, 2);
    auto& d = Open();
    ASSERT_TRUE(d.LoadFile((dir / "five.spl").string()));
    auto current = [&] { return seq.GetPlaylistIndex(*seq.GetCurrentRef()); };
    struct {
        int buttons;
        int entry;
    } presses[] = {{0x02, 2},        {0x02, 2}, {0x00, 2}, {0x08, 3},
                   {0x10 | 0x08, 4}, {0x01, 1}, {0x20, 0}, {0x20 | 0x02, 0}};
    for (const auto& p : presses) {
        d.PollButtons(p.buttons);
        EXPECT_EQ(current(), p.entry) << std::hex << p.buttons;
    }
    int before = d.IsChecked(Idc3D);
    d.PollButtons(0);
    d.PollButtons(0x04);
    EXPECT_NE(d.IsChecked(Idc3D), before);
}

// The Sequence items show the play mode and File's Close items what there is to close, as
// their drop-down opens; the client dialog is not built, so disabled.
TEST_F(LaunchDialog, MenusShowThePlayModeAndWhatCanBeClosed) {
    enum { File = 0, Sequence = 3 };
    LaunchOptions o;
    o.loop = true;
    o.playlist = false;
    auto& d = Open(o);
    EXPECT_TRUE(drv.Popup(Sequence));
    EXPECT_TRUE(d.MenuItemChecked(IdmLoop));
    EXPECT_FALSE(d.MenuItemChecked(IdmPlaylist));
    seq.SetPlayMode(2);
    EXPECT_TRUE(drv.Popup(Sequence));
    EXPECT_FALSE(d.MenuItemChecked(IdmLoop));
    EXPECT_TRUE(d.MenuItemChecked(IdmPlaylist));
    EXPECT_TRUE(drv.Menu(IdmLoop));
    EXPECT_EQ(seq.GetPlayMode(), 3);
    EXPECT_TRUE(drv.Popup(Sequence));
    EXPECT_TRUE(d.MenuItemChecked(IdmLoop) && d.MenuItemChecked(IdmPlaylist));

    EXPECT_TRUE(drv.Popup(File));
    EXPECT_FALSE(d.MenuItemEnabled(IdmClose));
    EXPECT_FALSE(drv.Menu(IdmCloseAll));
    EXPECT_TRUE(d.MenuItemEnabled(IdmViewer));
    // The scene editor, made hidden with the window, shows on its command and hides on close.
    ASSERT_NE(d.SceneEditor(), nullptr);
    EXPECT_FALSE(d.SceneEditor()->Visible());
    EXPECT_TRUE(drv.Menu(IdmClient));
    EXPECT_TRUE(d.SceneEditor()->Visible());
    EXPECT_EQ(drv.Active(), d.SceneEditor());
    d.SceneEditor()->UserClose();
    EXPECT_FALSE(d.SceneEditor()->Visible());
    EXPECT_EQ(drv.Active(), &d);
    // One entry: closable only while its sequence holds events.
    std::ofstream(dir / "empty.seq") << "MLSEQv2 2009 MixLane Sequence Format \n";
    std::ofstream(dir / "one.spl") << "empty.seq\n";
    std::ofstream(dir / "two.spl") << "empty.seq\na.seq\n";
    Seq("a.seq", 2);
    struct {
        const char* file;
        bool closable;
    } cases[] = {{"one.spl", false}, {"a.seq", true}, {"two.spl", true}};
    for (const auto& c : cases) {
        ASSERT_TRUE(d.LoadFile((dir / c.file).string())) << c.file;
        EXPECT_TRUE(drv.Popup(File));
        EXPECT_EQ(d.MenuItemEnabled(IdmClose), c.closable) << c.file;
        EXPECT_EQ(d.MenuItemEnabled(IdmCloseAll), c.closable) << c.file;
        ASSERT_TRUE(drv.Menu(IdmCloseAll) || !c.closable);
        seq.CloseAll();
    }
    const std::string dump = vkui::DumpWindow(d);
    EXPECT_NE(dump.find("337 bar \"&Pemberlin\"\n336 bar \"&Tarrowind\"\n"), std::string::npos)
        << dump;
}

// The recent files are File entries that open their file; an empty list leaves a disabled
// placeholder.
TEST_F(LaunchDialog, RecentFileEntriesOpenTheirFiles) {
    const std::string a = Seq("a.seq", 2), b = Seq("b&c.seq", 3);
    {
        CZorlaLaunchDlg fresh(&none, &seq, {}, nullptr);
        ASSERT_EQ(fresh.At(IdcList).Count(), 2);
        EXPECT_EQ(fresh.At(IdcList).ItemText(1), "No playlist loaded");
    }
    auto& d = Open();
    ASSERT_EQ(d.At(IdcList).Count(), 1); // the sequencer's own list replaced them
    EXPECT_EQ(d.At(IdcList).ItemText(0), "Untitled1");
    ASSERT_NE(d.FindMenuItem(IdmRecentFirst), nullptr);
    EXPECT_EQ(d.FindMenuItem(IdmRecentFirst)->text, kRecentPlaceholder);
    EXPECT_FALSE(drv.Menu(IdmRecentFirst));

    ASSERT_TRUE(d.LoadFile(a));
    ASSERT_TRUE(d.LoadFile(b));
    ASSERT_NE(d.FindMenuItem(IdmRecentFirst + 1), nullptr);
    EXPECT_EQ(d.FindMenuItem(IdmRecentFirst)->text, "&1 " + (dir / "b&&c.seq").string());
    EXPECT_EQ(d.FindMenuItem(IdmRecentFirst + 1)->text, "&2 " + a);
    EXPECT_EQ(d.FindMenuItem(IdmRecentFirst + 2), nullptr);

    seq.CloseAll();
    EXPECT_TRUE(drv.Menu(IdmRecentFirst + 1));
    ASSERT_EQ(seq.GetPlaylist().size(), 1u);
    EXPECT_STREQ(seq.GetPlaylist().front().GetPath(), a.c_str());
    EXPECT_EQ(Recent(), (std::vector<std::string>{a, b}));
    EXPECT_EQ(d.FindMenuItem(IdmRecentFirst)->text, "&1 " + a);

    // A list written before: read at start, and a file since gone is reported when chosen.
    dialog.reset();
    seq.CloseAll();
    fs::remove(a);
    auto& again = Open();
    ASSERT_NE(again.FindMenuItem(IdmRecentFirst + 1), nullptr);
    drv.AnswerNext(vkui::IdOk);
    EXPECT_TRUE(drv.Menu(IdmRecentFirst));
    ASSERT_EQ(drv.Boxes().size(), 1u);
    EXPECT_NE(drv.Boxes()[0].find("Load Failed on sequence: \n\t" + a), std::string::npos);
    EXPECT_TRUE(again.IsOpen());
}

// The play-list box is left alone while its list is open, and caught up once it closes.
TEST_F(LaunchDialog, TheOpenListIsNotRefreshed) {
    std::ofstream(dir / "two.spl") << "a.seq\nb.seq\n";
    Seq("a.seq", 2);
    Seq("b.seq", 2);
    auto& d = Open();
    const auto before = d.At(IdcList).Items().size();
    ASSERT_TRUE(drv.DropDown(IdcList, true));
    ASSERT_TRUE(d.LoadFile((dir / "two.spl").string()));
    drv.Advance(200);
    EXPECT_EQ(d.At(IdcList).Items().size(), before);
    ASSERT_TRUE(drv.DropDown(IdcList, false));
    drv.Advance(100);
    ASSERT_EQ(d.At(IdcList).Count(), 2);
    EXPECT_EQ(d.At(IdcList).ItemText(1), "b");
}

// With /R, a recording that cannot be prepared (no server here) fails the load with a box, plays
// nothing, and the end of the dialog reports that nothing was recorded.
TEST_F(LaunchDialog, ARecordingThatCannotBePreparedFailsTheLoad) {
    LaunchOptions o;
    o.file = Seq("walk.seq", 3);
    o.recordFile = "take.wav";
    o.loop = false;
    drv.AnswerNext(vkui::IdOk);
    auto& d = Open(o);
    ASSERT_FALSE(drv.Boxes().empty());
    EXPECT_TRUE(Recent().empty());
    EXPECT_NE(seq.GetPlayState(), 0);
    std::string why;
    EXPECT_FALSE(d.FinishRecording(&why));
    EXPECT_NE(why.find("no recording was prepared"), std::string::npos) << why;
}

// A connection whose list fetches look, from another thread, whether the engine lock is free.
// The player of the start file takes it for a moment at each event; only a lock that stays taken
// while the fetch waits is the fetching thread's own.
class ListServer : public QsaVaneNone {
public:
    explicit ListServer(std::recursive_mutex* engineLock) : engineLock_(engineLock) {}
    AHMList* GetAHMList() override {
        ++fetches;
        const bool held = std::async(std::launch::async, [this] {
                              for (int attempt = 0; attempt < 100; ++attempt) {
                                  if (engineLock_->try_lock()) {
                                      engineLock_->unlock();
                                      return false;
                                  }
                                  std::this_thread::sleep_for(std::chrono::milliseconds(2));
                              }
                              return true;
                          }).get();
        if (held) ++fetchesUnderLock;
        return QsaVaneNone::GetAHMList();
    }
    int fetches = 0, fetchesUnderLock = 0;

private:
    std::recursive_mutex* engineLock_;
};

// The scene editor made with the launcher fetches the server's lists without the engine lock,
// which the player of the start file needs for each event meanwhile.
TEST_F(LaunchDialog, TheSceneEditorFetchesTheListsWithoutTheEngineLock) {
    ListServer lists(seq.GetLock());
    LaunchOptions o;
    o.file = Seq("walk.seq", 3);
    dialog = std::make_unique<CZorlaLaunchDlg>(&lists, &seq, o, nullptr);
    ASSERT_TRUE(dialog->Create());
    EXPECT_GT(lists.fetches, 0);
    EXPECT_EQ(lists.fetchesUnderLock, 0);
    dialog.reset(); // before the connection it uses
}

// The INI reader: entries in File order, each path once, no more than kept; numbers that are
// not plain digits or lie outside 1 to the count are passed over.
TEST(RecentFilesIni, ReadsTheEntriesInOrderAndRefusesLongFiles) {
    struct Row {
        const char* text;
        std::vector<std::string> entries;
    } rows[] = {
        {"[Recent File List]\nFile2=/b\r\nFile1=/a\n", {"/a", "/b"}},
        {"[Other]\nFile1=/x\n[Recent File List]\nFile1=/a\n", {"/a"}},
        {"[Recent File List]\nFile1=/a\nFile2=/a\nFile3=\n", {"/a"}},
        {"[Recent File List]\nFile-1=/a\nFile+2=/b\nFile 3=/c\nFile99999999999=/d\nFile9=/e\n", {}},
        {"[Recent File List]\nFile=/a\nFileX=/b\nFile01=/c\n", {"/c"}},
        {"", {}},
    };
    for (const Row& r : rows) EXPECT_EQ(RecentFiles::Parse(r.text, 8), r.entries) << r.text;

    char templ[] = "/tmp/vkrecent-XXXXXX";
    const fs::path dir = ::mkdtemp(templ);
    std::string big = "[Recent File List]\nFile1=/a\n";
    big.resize(RecentFiles::kMaxBytes + 1, '\n');
    std::ofstream(dir / "big.ini") << big;
    fs::create_symlink("/dev/zero", dir / "zero.ini");
    for (const char* name : {"big.ini", "zero.ini", "missing.ini"}) {
        RecentFiles list((dir / name).string());
        EXPECT_FALSE(list.Load()) << name;
        EXPECT_TRUE(list.Entries().empty()) << name;
    }
    big.resize(RecentFiles::kMaxBytes);
    std::ofstream(dir / "full.ini", std::ios::trunc) << big;
    RecentFiles full((dir / "full.ini").string());
    EXPECT_TRUE(full.Load());
    EXPECT_EQ(full.Entries(), std::vector<std::string>{"/a"});
    fs::remove_all(dir);
}
