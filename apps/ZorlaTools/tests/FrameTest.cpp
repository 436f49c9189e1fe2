// The main window on the model display against vkrenderd: the tree and list follow the server's
// lists, sorting, rename and delete reach the server, recent servers and VANECOM are written
// under a moved configuration root.
#include "ServerFixture.h"

#include "ConnectionSettings.h"
#include "EditDialog.h"
#include "MainFrame.h"
#include "Prompter.h"
#include "QsaVaneSelectInterface.h"

#include <chrono>
#include <cstdlib>
#include <thread>

using namespace zorlatest;
using namespace zorla;

namespace {

// Each test gets its own frame over the fixture's document, drives it through the User... calls as
// a user would, and checks the controls, the message boxes and the files in the server's store.
// Answers to popups, dialogs and boxes are queued before the action that opens them, because that
// action returns only after they have been handled.
class FrameTest : public ServerTest {
protected:
    // The base comes first because the configuration root is placed under its directory. Both
    // variables are settled before the frame is built, since the frame takes its first interface
    // and server choice from them.
    void SetUp() override {
        ServerTest::SetUp();
        ::setenv("VK_CONFIG_ROOT", (dir / "cfg").c_str(), 1);
        ::unsetenv("VANECOM");
        frame = std::make_unique<CMainFrame>(doc);
        ASSERT_TRUE(frame->Create());
        // Copied text lands in a member of the fixture, so tests can compare it without a real
        // clipboard.
        frame->List().SetClipboard([this](const std::string& t) {
            clipboard = t;
            return true;
        });
    }
    // The frame refers to the document, so it goes before the base takes its own parts down.
    void TearDown() override {
        frame.reset();
        ServerTest::TearDown();
        ::unsetenv("VK_CONFIG_ROOT");
    }
    void Seed() override {
        // the folder of stereo.wav again, in other letters
        WriteWave(dir / "store" / "waves" / "music" / "quiet.wav", 1, 44100);
        // A folder name with a colon looks like a drive to path code, yet it must show up as an
        // ordinary folder.
        WriteWave(dir / "store" / "waves" / "x:y" / "colon.wav", 1, 4410);
    }
    // A failed ASSERT leaves only this helper, not the calling test. The last check prints the
    // newest message box, which usually tells why the connection failed.
    void ConnectBar() {
        ASSERT_TRUE(frame->UserSelect(CMainFrame::IdInterface, kTcp));
        ASSERT_TRUE(frame->UserType(CMainFrame::IdServer, "127.0.0.1"));
        ASSERT_TRUE(frame->UserSelect(CMainFrame::IdService, 1));
        ASSERT_TRUE(frame->UserClick(CMainFrame::IdConnect));
        ASSERT_TRUE(frame->Connected()) << (ui.Boxes().empty() ? "" : ui.Boxes().back());
    }
    // An empty path finds the root item of the kind. Select is called on the tree view itself, so
    // the item needs no visible row in the control.
    void SelectTree(int kind, const std::string& path) {
        const int item = frame->Tree().Find(kind, path);
        ASSERT_NE(item, CWaveTreeView::kNone) << path;
        frame->Tree().Select(item);
    }
    // Cells are read in the order of the rows on display, so the result also shows how the list is
    // sorted.
    std::vector<std::string> Column(int column) {
        std::vector<std::string> out;
        for (int r = 0; r < frame->List().Rows(); ++r)
            out.push_back(CellText(frame->List().Row(r), column));
        return out;
    }
    // A missing name gives the row count, not -1. RowOf(x) < Rows() therefore means the name is
    // listed, and RowOf(x) == Rows() means it is gone.
    int RowOf(const std::string& ownName) {
        const auto names = Column(0);
        return int(std::find(names.begin(), names.end(), ownName) - names.begin());
    }

    std::unique_ptr<CMainFrame> frame;
    std::string clipboard;
};

TEST_F(FrameTest, TheTreeShowsFoldersAndTheListFollowsIt) {
    ConnectBar();
    EXPECT_EQ(frame->Caption(), "Connected to 'zorla-test' - ZorlaTools");
    EXPECT_EQ(frame->ItemText(CMainFrame::IdConnect), "Disconnect");
    // The interface cannot be changed while connected; the same button now disconnects.
    EXPECT_FALSE(frame->At(CMainFrame::IdInterface).Enabled());
    std::vector<std::string> roots;
    for (int i = 0; i < frame->Tree().Roots(); ++i)
        roots.push_back(frame->Tree().Text(frame->Tree().Root(i)));
    // The roots do not follow the ListKind numbers: waves are kind 0 but stand third. Root(2)
    // below is therefore the wave root, and Root(1) the live inputs.
    EXPECT_EQ(roots, (std::vector<std::string>{"Velkor3D Engine Info", "Live Input Channels",
                                               "Wave Files", "Acoustic Head Maps",
                                               "Equalization Files", "Acoustic Filter Maps",
                                               "Event Lists", "Open Kernel Model Plugins"}));
    SelectTree(kWaveKind, "");
    const auto names = Column(0);
    EXPECT_NE(std::find(names.begin(), names.end(), "mono.wav"), names.end());
    // A root lists only the files directly in it; stereo.wav lies in a folder and must not appear
    // here.
    EXPECT_EQ(std::find(names.begin(), names.end(), "stereo.wav"), names.end());
    std::vector<std::string> folders;
    const int root = frame->Tree().Root(2);
    for (int child : frame->Tree().Children(root)) folders.push_back(frame->Tree().Text(child));
    // "Music" and "music" are two directories in the store but must give one folder in the tree,
    // hence the count that ignores case.
    EXPECT_EQ(
        std::count_if(folders.begin(), folders.end(),
                      [](const std::string& f) { return strcasecmp(f.c_str(), "music") == 0; }),
        1)
        << testing::PrintToString(folders);

    // The three are x:y, the merged music folder and test.
    ASSERT_EQ(folders.size(), 3u);
    EXPECT_EQ(folders[0], "x:y"); // a name with a colon first
    EXPECT_EQ(folders[2], "test");
    // The label is taken from the tree, so the test does not depend on which spelling the merged
    // folder shows.
    SelectTree(kWaveKind, folders[1]);
    EXPECT_EQ(frame->List().Rows(), 2); // both spellings of the folder
    EXPECT_EQ(frame->At(CMainFrame::IdList).Columns().size(), 7u);

    SelectTree(kFilterMapKind, "");
    EXPECT_EQ(frame->List().Kind(), kFilterMapKind);
    // The columns change with the kind: seven for waves, eleven for filter maps, even when there
    // are no rows.
    EXPECT_EQ(frame->At(CMainFrame::IdList).Columns().size(), 11u);
    EXPECT_EQ(frame->List().Rows(), 0);

    // a right click on the live inputs shows no menu
    const size_t popups = ui.Popups().size();
    frame->Tree().ContextMenu(frame->Tree().Root(1));
    EXPECT_EQ(ui.Popups().size(), popups);
}

// Collapsing a folder empties it and leaves an expand button when folders lie below it;
// expanding fills it again. The tree control's rows tell both.
TEST_F(FrameTest, CollapsingAFolderEmptiesItAndExpandingFillsIt) {
    ConnectBar();
    SelectTree(kWaveKind, "");
    const vkui::Control& tree = frame->At(CMainFrame::IdTree);
    // Looks in the tree control and gives -1 for a missing text, unlike the fixture's RowOf, which
    // looks in the list and gives the row count. Rows shift when items fold, so the row is looked
    // up again after each change.
    auto rowOf = [&tree](const std::string& text) {
        for (int i = 0; i < tree.Count(); ++i)
            if (tree.ItemText(i) == text) return i;
        return -1;
    };
    const int waves = rowOf("Wave Files");
    ASSERT_GE(waves, 0);
    EXPECT_TRUE(tree.Expanded(waves));
    EXPECT_GE(rowOf("Music"), 0);
    EXPECT_FALSE(tree.Expanded(rowOf("Acoustic Head Maps")));
    // A kind not opened yet is closed but still has an expand button, which its placeholder child
    // provides.
    EXPECT_TRUE(tree.Items()[size_t(rowOf("Acoustic Head Maps"))].hasChildren);

    // Choosing a folder inside the item about to be folded forces the selection to move.
    SelectTree(kWaveKind, "Music");
    ASSERT_TRUE(frame->UserExpand(CMainFrame::IdTree, waves, false));
    EXPECT_EQ(rowOf("Music"), -1);
    // the chosen folder was inside: the folded item is chosen and the list shows its rows
    EXPECT_EQ(tree.Selection(), rowOf("Wave Files"));
    EXPECT_GE(RowOf("mono.wav"), 0);
    // This is the check that proves mono.wav is listed, since a missing name would give Rows() and
    // pass the line above.
    EXPECT_LT(RowOf("mono.wav"), frame->List().Rows());
    EXPECT_FALSE(tree.Expanded(rowOf("Wave Files")));
    EXPECT_TRUE(tree.Items()[size_t(rowOf("Wave Files"))].hasChildren);

    ASSERT_TRUE(frame->UserExpand(CMainFrame::IdTree, rowOf("Wave Files"), true));
    EXPECT_TRUE(tree.Expanded(rowOf("Wave Files")));
    ASSERT_GE(rowOf("Music"), 0);
    // a folder with nothing below it has no expand button; one with folders has
    EXPECT_FALSE(tree.Items()[size_t(rowOf("x:y"))].hasChildren);
    EXPECT_EQ(tree.Items()[size_t(rowOf("Music"))].image, 1);
    EXPECT_EQ(tree.Items()[size_t(rowOf("Music"))].selectedImage, 2);
    // a kind without folders: its placeholder goes and nothing opens
    ASSERT_TRUE(frame->UserExpand(CMainFrame::IdTree, rowOf("Event Lists"), true));
    // Opening it found no folders, so the expand button is gone as well.
    EXPECT_FALSE(tree.Items()[size_t(rowOf("Event Lists"))].hasChildren);
}

TEST_F(FrameTest, TheRowMenuFitsTheKind) {
    ConnectBar();
    std::vector<std::string> items;
    // Records the menu as text, with "-" for a separator (id 0) and a mark on disabled entries.
    // Returning 0 chooses no command, so looking at the menu changes nothing.
    auto look = [&](const std::vector<vkui::MenuSpec>& menu) {
        items.clear();
        for (const vkui::MenuSpec& m : menu)
            items.push_back(m.id == 0 ? "-"
                                      : m.text + (m.style & vkui::Disabled ? " (greyed)" : ""));
        return 0;
    };
    SelectTree(kChannelKind, "");
    ASSERT_GT(frame->List().Rows(), 0);
    ui.OnNextPopup(look);
    ASSERT_TRUE(frame->UserRightClick(CMainFrame::IdList, 0));
    // Live channels have no file behind them, so the clipboard, rename and delete entries are
    // absent. Stop is grey because nothing is playing.
    EXPECT_EQ(items, (std::vector<std::string>{"Play", "Stop (greyed)"}));

    SelectTree(kWaveKind, "");
    ui.OnNextPopup(look);
    ASSERT_TRUE(frame->UserRightClick(CMainFrame::IdList, 0));
    EXPECT_EQ(items, (std::vector<std::string>{"Play", "Stop (greyed)", "-",
                                               "Put file name onto the Clipboard", "-", "Rename",
                                               "Delete"}));
    // a right click beside the rows shows nothing
    const size_t popups = ui.Popups().size();
    ASSERT_TRUE(frame->UserRightClick(CMainFrame::IdList, -1));
    EXPECT_EQ(ui.Popups().size(), popups);
}

TEST_F(FrameTest, SortingAndCopyingNames) {
    ConnectBar();
    SelectTree(kWaveKind, "");
    ASSERT_TRUE(frame->UserColumnClick(CMainFrame::IdList, 3)); // length
    std::vector<double> lengths;
    // The lengths are compared as numbers; as text, "10" would sort before "9".
    for (const std::string& s : Column(3)) lengths.push_back(std::stod(s));
    EXPECT_TRUE(std::is_sorted(lengths.begin(), lengths.end())) << testing::PrintToString(lengths);
    ASSERT_TRUE(frame->UserColumnClick(CMainFrame::IdList, 0)); // name
    const auto names = Column(0);
    // Names sort without regard to case, so the check must use the same comparison.
    EXPECT_TRUE(std::is_sorted(names.begin(), names.end(), [](auto& a, auto& b) {
        return strcasecmp(a.c_str(), b.c_str()) < 0;
    }));

    ASSERT_TRUE(frame->UserMenu(kCmdSelectAll));
    ASSERT_TRUE(frame->UserTool(kCmdCopy));
    std::string expected;
    // Names are joined in display order with a line break between them and none at the end: a and
    // b give "a\r\nb".
    for (size_t i = 0; i < names.size(); ++i) expected += (i ? "\r\n" : "") + names[i];
    EXPECT_EQ(clipboard, expected);
}

TEST_F(FrameTest, RenameAndDeleteReachTheServer) {
    ConnectBar();
    SelectTree(kWaveKind, "");
    const fs::path waves = dir / "store" / "waves";
    // Rename from the row's menu
    ui.OnNextPopup([](const std::vector<vkui::MenuSpec>&) { return kCmdRename; });
    // Runs while the edit dialog is open, inside the right click below. The dialog must start with
    // the old name, and OK sends the new one to the server.
    ui.OnNextModal([](vkui::Dialog& edit) {
        EXPECT_EQ(edit.Caption(), "Edit new name");
        EXPECT_EQ(edit.ItemText(CEditDialog::IdText), "mono.wav");
        edit.UserType(CEditDialog::IdText, "renamed.wav");
        edit.UserClick(vkui::IdOk);
    });
    ASSERT_TRUE(frame->UserRightClick(CMainFrame::IdList, RowOf("mono.wav")));
    // The files in the store are checked, not just the rows, to show that the server itself did
    // the rename.
    EXPECT_TRUE(fs::exists(waves / "renamed.wav"));
    EXPECT_FALSE(fs::exists(waves / "mono.wav"));
    EXPECT_EQ(frame->List().Kind(), kWaveKind); // the tree kept its selection
    ASSERT_LT(RowOf("renamed.wav"), frame->List().Rows());

    // Delete key on the selected row, answered No, then Yes
    ASSERT_TRUE(frame->UserSelect(CMainFrame::IdList, RowOf("renamed.wav")));
    // The first answer is No, and the file must survive it.
    ui.AnswerNext(vkui::IdNo);
    ASSERT_TRUE(frame->UserKey(0x2E));
    EXPECT_TRUE(fs::exists(waves / "renamed.wav"));
    ui.AnswerNext(vkui::IdYes);
    ASSERT_TRUE(frame->UserSelect(CMainFrame::IdList, RowOf("renamed.wav")));
    ASSERT_TRUE(frame->UserKey(0x2E));
    EXPECT_FALSE(fs::exists(waves / "renamed.wav"));
    // The boxes are kept in the order shown, so the first is the question that was answered No.
    EXPECT_EQ(ui.Boxes()[0], "Are you sure you want to delete 'renamed.wav' from the server?");
    EXPECT_EQ(RowOf("renamed.wav"), frame->List().Rows());
}

TEST_F(FrameTest, UploadIntoASubfolderOfTheClickedFolder) {
    ConnectBar();
    SelectTree(kWaveKind, "");
    SelectTree(kWaveKind, "Music");
    const int music = frame->Tree().Find(kWaveKind, "Music");
    int row = -1;
    // Rows of the control and items of the tree are numbered separately. Each row carries its item
    // number in data, which is how the row to click is found.
    const auto& items = frame->At(CMainFrame::IdTree).Items();
    for (size_t i = 0; i < items.size(); ++i)
        if (items[i].data == music) row = int(i);
    ASSERT_GE(row, 0);
    const std::string local = (dir / "up.wav").string();
    WriteWave(local, 1, 40000); // more than one chunk
    const std::string second = (dir / "two.wav").string();
    WriteWave(second, 2, 100);

    auto subfolder = [](const std::string& name) {
        // The name is captured by value because the handler runs later, when the argument of this
        // call is gone.
        return [name](vkui::Dialog& edit) {
            EXPECT_EQ(edit.Caption(), "Subfolder name:");
            edit.UserType(CEditDialog::IdText, name);
            edit.UserClick(vkui::IdOk);
        };
    };
    // a subfolder that climbs out of the folder is refused before anything is asked
    ui.OnNextPopup([](const std::vector<vkui::MenuSpec>&) { return kCmdUploadSub; });
    ui.OnNextModal(subfolder("..\\..\\x"));
    ui.AnswerNext(vkui::IdOk);
    ASSERT_TRUE(frame->UserRightClick(CMainFrame::IdTree, row));
    // Exactly one box has appeared, the refusal. No file dialog was queued, since none may open
    // after it.
    ASSERT_EQ(ui.Boxes().size(), 1u);
    EXPECT_EQ(ui.Boxes()[0], "The subfolder name '..\\..\\x' is not accepted.");

    ui.OnNextPopup([](const std::vector<vkui::MenuSpec>&) { return kCmdUploadSub; });
    ui.OnNextModal(subfolder("New"));
    ui.OnNextModal([&](vkui::Dialog& files) {
        EXPECT_EQ(files.Caption(), "Select files to upload");
        EXPECT_EQ(files.ItemText(vkui::IdFileName), "*.wav");
        // The paths are separated by a newline, one for each chosen file.
        files.UserType(vkui::IdFileName, local + "\n" + second); // two chosen at once
        files.UserClick(vkui::IdOk);
    });
    // The transfer moves on only while events are pumped. The loop ends as soon as the dialog
    // does, and after 20000 rounds of at least 1 ms, some 20 seconds, it gives up instead of
    // hanging.
    ui.OnNextModal([&](vkui::Dialog& transfer) {
        for (int i = 0; i < 20000 && !transfer.Ended(); ++i) {
            ui.Pump();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    ASSERT_TRUE(frame->UserRightClick(CMainFrame::IdTree, row));
    // A missing file reads as an empty string, which differs from the local file, so a failed
    // upload fails the comparison too.
    auto bytes = [](const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    EXPECT_EQ(bytes(dir / "store" / "waves" / "Music" / "New" / "up.wav"), bytes(local));
    EXPECT_EQ(bytes(dir / "store" / "waves" / "Music" / "New" / "two.wav"), bytes(second));
    // the tree was rebuilt with the folder still chosen, and shows the new subfolder
    ASSERT_NE(frame->Tree().Selected(), CWaveTreeView::kNone);
    // Either spelling of the merged folder may be the one kept after the rebuild, so case is
    // ignored.
    EXPECT_EQ(strcasecmp(frame->Tree().ItemPath(frame->Tree().Selected()).c_str(), "music"), 0);
    EXPECT_NE(frame->Tree().Find(kWaveKind, "Music\\New"), CWaveTreeView::kNone);
    // Still the two waves from before: the uploads went into New, and a folder lists only its own
    // files.
    EXPECT_EQ(frame->List().Rows(), 2);
}

TEST_F(FrameTest, PlayAndStopFollowThePlayback) {
    // Reads the disabled bit of the toolbar entry, so it reports what the user would see.
    auto toolEnabled = [this](int id) { return !(frame->FindTool(id)->style & vkui::Disabled); };
    ConnectBar();
    SelectTree(kWaveKind, "");
    EXPECT_FALSE(toolEnabled(kCmdPlay)); // nothing selected
    ASSERT_TRUE(frame->UserSelect(CMainFrame::IdList, RowOf("mono.wav")));
    EXPECT_TRUE(toolEnabled(kCmdPlay));
    // A double click on a row starts playback just as Play does; Play then turns grey and Stop
    // becomes available.
    ASSERT_TRUE(frame->UserDoubleClick(CMainFrame::IdList, RowOf("mono.wav")));
    ui.Advance(100);
    EXPECT_TRUE(doc.IsPlaying());
    EXPECT_FALSE(toolEnabled(kCmdPlay));
    EXPECT_TRUE(toolEnabled(kCmdStop));
    ASSERT_TRUE(frame->UserTool(kCmdStop));
    // Stopping also empties the list of sources in use, not only the playing state.
    EXPECT_TRUE(doc.Entries().empty());
}

TEST_F(FrameTest, RecentServersAndVanecomGoUnderTheMovedRoot) {
    // at start, with VANECOM unset: USB, AUTO and an empty name at the head of the USB names
    EXPECT_EQ(frame->At(CMainFrame::IdInterface).Selection(), kUsb);
    ASSERT_EQ(frame->UsbNames(), std::vector<std::string>{""});
    ConnectBar();
    // A TCP connection saves its server under "Network" only; the empty USB name seen at start is
    // not written to the file.
    EXPECT_EQ(ReadServerNames(SettingsPath(), "Network"), std::vector<std::string>{"127.0.0.1"});
    EXPECT_EQ(ReadServerNames(SettingsPath(), "USB"), std::vector<std::string>{});

    ui.AnswerNext(vkui::IdOk);
    ASSERT_TRUE(frame->UserMenu(CMainFrame::CmdSetMachine));
    ASSERT_EQ(ui.Boxes().back(), "System wide VANECOM set to 'TCP@127.0.0.1$1'");
    const std::string file = EnvironmentFile(true);
    // rfind with position 0 is a test for a prefix: the machine-wide file must lie under the moved
    // root, not in the real system configuration.
    EXPECT_EQ(file.rfind((dir / "cfg").string(), 0), 0u) << file;
    const auto value = ReadEnvironmentValue(file, "VANECOM");
    ASSERT_TRUE(value);
    const VanecomChoice c = ParseVanecom(value->c_str());
    EXPECT_EQ(c.kind, VanecomChoice::TCP);
    EXPECT_STREQ(c.host, "127.0.0.1");
    EXPECT_EQ(c.number, 1);

    ui.AnswerNext(vkui::IdOk);
    ASSERT_TRUE(frame->UserMenu(CMainFrame::CmdSetUser));
    EXPECT_EQ(ui.Boxes().back(), "User VANECOM set to 'TCP@127.0.0.1$1'");
    // The user's file is a separate one and must hold the same value as the machine's.
    EXPECT_EQ(ReadEnvironmentValue(EnvironmentFile(false), "VANECOM"), value);

    // a root that cannot be written
    ::setenv("VK_CONFIG_ROOT", "/proc/zorla-none", 1);
    ui.AnswerNext(vkui::IdOk);
    // No directory can be created under /proc, not even by root, so the write fails and the box
    // must say so.
    ASSERT_TRUE(frame->UserMenu(CMainFrame::CmdSetMachine));
    EXPECT_EQ(ui.Boxes().back(), "Unable to set system wide VANECOM");
    ::setenv("VK_CONFIG_ROOT", (dir / "cfg").c_str(), 1);

    ASSERT_TRUE(frame->UserClick(CMainFrame::IdConnect)); // disconnect
    EXPECT_FALSE(doc.IsConnected());
    EXPECT_EQ(frame->ItemText(CMainFrame::IdConnect), "Connect");
    EXPECT_TRUE(frame->At(CMainFrame::IdServer).Enabled());
    ASSERT_TRUE(frame->UserSelect(CMainFrame::IdInterface, kEngine));
    // The engine interface takes neither a server name nor a service, so both fields are locked.
    EXPECT_FALSE(frame->At(CMainFrame::IdServer).Enabled());
    EXPECT_FALSE(frame->At(CMainFrame::IdService).Enabled());
}

// ConnectServer passes neither port nor speed for a serial line, so the bar's choice can reach the
// library only through VANECOM, which must be set before the connection is tried.
TEST_F(FrameTest, ASerialConnectPutsTheBarsChoiceIntoVanecomFirst) {
    fs::create_directories(dir / "ports"); // no COM4 there: the port cannot open
    ::setenv("VK_COMPORT_DIR", (dir / "ports").c_str(), 1);
    ASSERT_TRUE(frame->UserSelect(CMainFrame::IdInterface, kRs232));
    EXPECT_FALSE(frame->At(CMainFrame::IdServer).Enabled());
    ASSERT_TRUE(frame->UserSelect(CMainFrame::IdService, 4));
    ASSERT_TRUE(frame->UserMenu(kBaud576));
    EXPECT_TRUE(frame->MenuItemChecked(kBaud576));
    ui.AnswerNext(vkui::IdOk);
    ASSERT_TRUE(frame->UserClick(CMainFrame::IdConnect));
    ::unsetenv("VK_COMPORT_DIR");
    ASSERT_NE(std::getenv("VANECOM"), nullptr);
    // Service index 4 and the 576 speed give "4@576". The value is there although the connection
    // failed, which shows that it was set beforehand.
    EXPECT_STREQ(std::getenv("VANECOM"), "4@576");
    ::unsetenv("VANECOM");
    EXPECT_FALSE(frame->Connected());
    EXPECT_EQ(frame->ItemText(CMainFrame::IdConnect), "Connect");
    // A single box reports the failure, and the button still offers to connect.
    ASSERT_EQ(ui.Boxes().size(), 1u);
    EXPECT_FALSE(ui.Boxes()[0].empty());
}

} // namespace

int main(int argc, char** argv) {
    // The private network is entered before any test can start a server or connect to 127.0.0.1.
    // If that fails, no test runs and the program ends with 1.
    if (!vktest::EnterPrivateNetwork()) return 1;
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
