/*
 * Checks how names become a tree of folders, and how the source and head map selectors use that
 * tree. Small builders make the list entries, and the Selector fixture keeps them together with an
 * owner window that records the messages it is sent. The dialog tests act as a user would by
 * typing, selecting and clicking, then compare the property texts, the result name and the
 * recorded messages. The lists and the owner must outlive each dialog, which is given pointers to
 * both.
 */
#include "AttributeIds.h"
#include "CritSecLock.h"
#include "MLEngine.h"
#include "ModelBackend.h"
#include "RecordingConnection.h"
#include "SelectorTree.h"
#include "SourceSelectDialog.h"

#include <gtest/gtest.h>

using namespace vkui;
using S = SourceSelectDialog;

namespace {

// The defaults describe a mono wave of 16 bits with no frames, so a test names only the properties
// it looks at.
SelectorEntry Wave(const std::string& name, double rate = 44100, long long frames = 0,
                   int channels = 1) {
    SelectorEntry e;
    e.name = name;
    e.sampleRate = rate;
    e.bitDepth = 16;
    e.frames = frames;
    e.channels = channels;
    return e;
}

// The device becomes the folder of the channel, and an empty one leaves the channel at the top
// level. The id is the number a user can type instead of the path.
SelectorEntry Channel(const std::string& name, const std::string& device, int id) {
    SelectorEntry e;
    e.name = name;
    e.device = device;
    e.id = id;
    e.sampleRate = 48000;
    e.bitDepth = 24;
    return e;
}

// Built on a wave, so the depth is 16 bits. The taps and the subject are what the last two
// property texts show for a head map.
SelectorEntry HeadMap(const std::string& name, double rate) {
    SelectorEntry e = Wave(name, rate);
    e.taps = 128;
    e.subject = "KEMAR";
    return e;
}

std::string Outline(int kind, const SelectorLists& lists, double rate = 0) {
    SelectorTree t;
    t.FillTree(kind, lists, rate);
    return t.Outline();
}

} // namespace

// Waves are sorted without regard to case: a.wav comes before Large, which plain byte order would
// turn round. Both slashes divide, a leading double backslash stays with the server name, and
// "\z.wav" gets no node. Channels follow NONE in list order. "Line In 2" begins with the existing
// folder "Line In", so its rest " 2" becomes a folder inside that one; of the three blanks before
// the 2, two are indentation.
TEST(SelectorTree, FoldersFromNamesAndDevices) {
    const struct {
        int kind;
        std::vector<SelectorEntry> entries;
        const char* outline;
    } cases[] = {
        {SelectorTree::Wave,
         {Wave("Heads\\Large\\c.wav"), Wave("Heads\\a.wav"), Wave("Heads\\Large\\b.wav")},
         "Heads\n  a.wav\n  Large\n    b.wav\n    c.wav\n"},
        {SelectorTree::Wave, {Wave("x.wav"), Wave("C:\\y.wav")}, "C:\n  y.wav\nx.wav\n"},
        {SelectorTree::Wave, {Wave("\\z.wav"), Wave("a/b.wav")}, "a\n  b.wav\n"},
        {SelectorTree::Wave,
         {Wave("\\\\server\\share\\s.wav"), Wave("b.wav"), Wave("a.wav")},
         "\\\\server\n  share\n    s.wav\na.wav\nb.wav\n"},
        {SelectorTree::Live,
         {Channel("L", "Line In", 1), Channel("L", "Line In 2", 2), Channel("R", "Line In", 3),
          Channel("Mic", "", 4)},
         "NONE\nLine In\n  L\n   2\n    L\n  R\nMic\n"},
    };
    for (const auto& c : cases) {
        // The entries go into the list that belongs to the kind, and the other list stays empty.
        SelectorLists lists;
        (c.kind == SelectorTree::Live ? lists.channels : lists.waves) = c.entries;
        EXPECT_EQ(Outline(c.kind, lists), c.outline);
    }
}

TEST(SelectorTree, PathsImagesAndExpanding) {
    SelectorLists lists;
    lists.waves = {Wave("Heads\\a.wav"), Wave("Heads\\Large\\b.wav")};
    lists.channels = {Channel("L", "Line In", 1)};
    SelectorTree t;
    t.FillTree(SelectorTree::Live, lists);
    // The second fill adds to the tree and clears nothing, so the channel nodes keep indexes 0 to
    // 2 and the waves begin at 3.
    t.FillTree(SelectorTree::Wave, lists);
    // NONE, Line In, L, Heads, a.wav, Large, b.wav
    ASSERT_EQ(t.Nodes().size(), 7u);
    EXPECT_EQ(t.GetSelectedPath(6), "Heads\\Large\\b.wav");
    EXPECT_EQ(t.GetSelectedPath(2), "Line In\\L");
    EXPECT_EQ(t.GetSelectedPath(0), "NONE");
    EXPECT_EQ(t.GetSelectedPath(-1), "");
    // Each pair is the normal and the selected image. NONE has 4 and 7, a folder 0 and 1, a
    // channel 2 and 3, a wave 5 and 6.
    const int images[][2] = {{4, 7}, {0, 1}, {2, 3}, {0, 1}, {5, 6}, {0, 1}, {5, 6}};
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(t.Nodes()[size_t(i)].image, images[i][0]) << i;
        EXPECT_EQ(t.Nodes()[size_t(i)].selectedImage, images[i][1]) << i;
    }
    // Until a folder was selected, expanding one selects it too.
    EXPECT_TRUE(t.OnItemExpanding(3, true));
    EXPECT_EQ(t.Nodes()[3].image, 1);
    EXPECT_EQ(t.GetSelectedPath(3), ""); // a folder
    // A folder counts as selected by now, so expanding another one no longer asks for it to be
    // selected.
    EXPECT_FALSE(t.OnItemExpanding(5, true));
    EXPECT_EQ(t.Nodes()[3].image, 0); // the last folder selected
    EXPECT_EQ(t.Nodes()[3].selectedImage, 1);
    // Collapsing puts both images back to 0, the selected one included, which differs from the
    // pair a folder starts with.
    t.OnItemExpanding(5, false);
    EXPECT_EQ(t.Nodes()[5].image, 0);
    EXPECT_EQ(t.Nodes()[5].selectedImage, 0);

    using V = std::vector<std::string>;
    // Empty parts between or after slashes are dropped, and a path of a single slash has no parts
    // at all.
    EXPECT_EQ(SelectorTree::SplitPath("\\\\srv\\share/x"), (V{"\\\\srv", "share", "x"}));
    EXPECT_EQ(SelectorTree::SplitPath("a//b/"), (V{"a", "b"}));
    EXPECT_EQ(SelectorTree::SplitPath("\\"), V{});
}

namespace {

// Tests declare their dialog after this fixture, so the dialog is destroyed first, while the lists
// and the owner it points to still exist.
struct Selector {
    UiDriver ui;
    Dialog owner{DialogTemplate{}};
    SelectorLists lists;
    std::vector<std::pair<intptr_t, intptr_t>> told;
    Selector() {
        owner.Create();
        // Both message parameters are kept, so a test can check how often the owner was told as
        // well as what it was told.
        owner.OnMessage(S::kSelectedMessage, [this](intptr_t w, intptr_t l) {
            told.push_back({w, l});
            return 0;
        });
        // The first wave has 88200 frames at 44100, which is 2.00 seconds. The second has neither
        // a rate nor frames, so its length cannot be worked out.
        lists.waves = {Wave("Heads\\a.wav", 44100, 88200, 2), Wave("Heads\\Large\\b.wav", 0)};
        lists.channels = {Channel("L", "Line In", 12), Channel("Mic", "", 4)};
        lists.headMaps = {HeadMap("maps\\k44.ahm", 44100), HeadMap("maps\\k48.ahm", 48000)};
    }
    // Reads four controls with consecutive ids: rate, bit depth, channel count and length, or taps
    // and subject in the last two for a head map.
    std::vector<std::string> Info(Dialog& d) {
        std::vector<std::string> v;
        for (int i = 0; i < 4; ++i) v.push_back(d.ItemText(S::IdcInfo1 + i));
        return v;
    }
};

} // namespace

TEST(SourceSelectDialog, TypedTextsAndTheirProperties) {
    using V = std::vector<std::string>;
    // A number is taken as a channel id. Even the unknown 99 counts as a channel, with one
    // channel, no length and no options. A leading backslash marks a channel without a device.
    // Other texts are looked up as waves, and the options stay enabled even if no such wave
    // exists.
    const struct {
        const char* typed;
        V info;
        bool options;
    } cases[] = {
        {"12", {"48000", "24", "1", "N/A"}, false},
        {"99", {"Unknown", "Unknown", "1", "N/A"}, false},
        {"Line In\\L", {"48000", "24", "1", "N/A"}, false},
        {"\\Mic", {"48000", "24", "1", "N/A"}, false},
        {"Mic", {"Unknown", "Unknown", "Unknown", "Unknown"}, true}, // a wave's name
        {"heads/A", {"44100", "16", "2", "2.00"}, true},
        {"Heads\\Large\\b.wav", {"0", "16", "1", "Unknown"}, true},
        {"Heads\\none.wav", {"Unknown", "Unknown", "Unknown", "Unknown"}, true},
    };
    Selector s;
    S d(&s.lists, &s.owner);
    ASSERT_TRUE(d.Create());
    EXPECT_EQ(d.Caption(), "Source Selector");
    EXPECT_EQ(d.Icon().width, 16);
    for (const auto& c : cases) {
        d.UserType(S::IdcPath, c.typed);
        EXPECT_EQ(s.Info(d), c.info) << c.typed;
        EXPECT_EQ(d.At(S::IdcOptions).Enabled(), c.options) << c.typed;
    }
    EXPECT_EQ(d.ItemText(S::IdcInfoLabel3), "Channel count:");
    ASSERT_EQ(d.ToolTips().size(), 4u);
    EXPECT_EQ(d.ToolTips()[1].stringId, 7423);
    // what the toolkit is asked when the pointer rests on a control: off until the owner says
    EXPECT_FALSE(d.ToolTipsShown());
    d.SetToolTipsActive(true);
    EXPECT_TRUE(d.ToolTipsShown());
    EXPECT_EQ(d.ToolTipFor(S::IdcTree), "Select a wave file or an audio channel as your source");
    EXPECT_EQ(d.ToolTipFor(S::IdcInfoLabel3), "");
}

TEST(SourceSelectDialog, ChoosingReportsToTheOwnerAndCancelKeepsTheResult) {
    Selector s;
    S d(&s.lists, &s.owner);
    ASSERT_TRUE(d.Create());
    // NONE, Line In, L, Mic, Heads, a.wav, Large, b.wav
    EXPECT_EQ(d.Tree().Outline(), "NONE\nLine In\n  L\nMic\nHeads\n  a.wav\n  Large\n    b.wav\n");
    EXPECT_EQ(d.At(S::IdcTree).Count(), 8);
    d.UserSelect(S::IdcTree, 7);
    EXPECT_EQ(d.ItemText(S::IdcPath), "Heads\\Large\\b.wav");
    d.UserSelect(S::IdcTree, 4); // a folder
    EXPECT_EQ(d.ItemText(S::IdcPath), "");
    d.UserClick(IdOk); // nothing typed, a folder chosen: an empty name
    EXPECT_EQ(d.ResultName(), "");
    d.ShowAgain();
    // Setting the selection and then routing the double click checks that the notification alone
    // is enough to take the leaf and close.
    d.At(S::IdcTree).SetSelection(5);
    d.Route(S::IdcTree, NmDblClick); // a leaf: chosen at once
    EXPECT_FALSE(d.Visible());
    EXPECT_EQ(d.ResultName(), "Heads\\a.wav");
    // One message came from OK with the empty name and one from the double click.
    ASSERT_EQ(s.told.size(), 2u);
    EXPECT_EQ(s.told[1], (std::pair<intptr_t, intptr_t>{17, 1}));

    d.ShowAgain();
    d.UserType(S::IdcPath, "other.wav");
    d.UserClick(IdCancel);
    EXPECT_FALSE(d.Visible());
    // Cancel also puts the edit text back to the last result, so the typed name does not reappear
    // at the next showing.
    EXPECT_EQ(d.ItemText(S::IdcPath), "Heads\\a.wav");
    EXPECT_EQ(d.ResultName(), "Heads\\a.wav");
    EXPECT_EQ(s.told.size(), 2u);

    // A long path is cut to what the result holds.
    d.ShowAgain();
    d.UserType(S::IdcPath, std::string(300, 'w'));
    d.UserClick(IdOk);
    EXPECT_EQ(d.ResultName().size(), 149u);
}

TEST(SourceSelectDialog, OptionsEditACopyWithTheWavesChannels) {
    Selector s;
    S d(&s.lists, &s.owner);
    ASSERT_TRUE(d.Create());
    // EXPECT_EQ takes its arguments by reference, which a packed field does not allow. The unary
    // plus passes a value instead.
    EXPECT_EQ(+d.signalOptions.memory, 1);
    d.UserType(S::IdcPath, "Heads\\a.wav");
    int limit = 0;
    s.ui.OnNextModal([&](Dialog& o) {
        o.UserClick(1344); // disk streaming
        o.UserClick(IdCancel);
    });
    d.UserClick(S::IdcOptions);
    EXPECT_EQ(+d.signalOptions.memory, 1); // cancelled
    s.ui.OnNextModal([&](Dialog& o) {
        // Three steps up are more than the wave allows. The spin stops at channel 1, and one more
        // than that is the count of two.
        for (int i = 0; i < 3; ++i) o.UserSpin(1371, 1);
        limit = std::stoi(o.ItemText(1366)) + 1;
        o.UserClick(1344);
        o.UserClick(IdOk);
    });
    d.UserClick(S::IdcOptions);
    EXPECT_EQ(limit, 2); // the wave's two channels
    EXPECT_EQ(+d.signalOptions.memory, 0);
    EXPECT_EQ(+d.signalOptions.channel, 1);
}

TEST(CAHMSelectDlg, OnlyHeadMapsOfTheEnginesRate) {
    // Driver 12 leaves only the 44100 map, 13 only the 48000 one, and 16 matches neither, so the
    // tree is empty.
    const struct {
        int driver;
        const char* outline;
    } cases[] = {{12, "maps\n  k44.ahm\n"}, {13, "maps\n  k48.ahm\n"}, {16, ""}};
    for (const auto& c : cases) {
        Selector s;
        RecordingConnection server;
        MLEngine engine(&server);
        {
            // The inner block gives the lock back before the dialog is created on the same engine.
            CritSecLock lock(engine.GetLock());
            engine.SetInt(0, vkattr::Driver, c.driver);
        }
        Dialog page{DialogTemplate{}};
        page.Create();
        int told = 0;
        page.OnMessage(S::kSelectedMessage, [&](intptr_t, intptr_t) { return ++told, 0; });
        CAHMSelectDlg d(&s.lists, &s.owner, &page, &engine);
        ASSERT_TRUE(d.Create());
        EXPECT_EQ(d.Tree().Outline(), c.outline) << c.driver;
        EXPECT_EQ(d.Caption(), "AHM Selector");
        EXPECT_FALSE(d.At(S::IdcOptions).Enabled());
        EXPECT_EQ(d.ItemText(S::IdcPrompt), "Please enter the path for the AHM:");
        // The rate limits only the tree. A typed path finds k48 even with driver 12, whose tree
        // shows k44 alone.
        d.UserType(S::IdcPath, "MAPS/k48");
        EXPECT_EQ(s.Info(d), (std::vector<std::string>{"48000", "16", "128", "KEMAR"}));
        d.UserClick(IdOk);
        EXPECT_EQ(told, 1);
        EXPECT_TRUE(s.told.empty()); // the page hears of it, not the owner
        EXPECT_EQ(d.ResultName(), "MAPS/k48");
    }
}
