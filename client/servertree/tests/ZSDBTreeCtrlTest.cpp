/*
 * Checks the tree model through its public calls: categories are filled from name lists or a null
 * server, then compared as outline text, records and selections. Most tests run the model alone;
 * one attaches a tree control and checks that its rows and selection stay in step with the model.
 */
#include "ZSDBTreeCtrl.h"

#include "Control.h"

#include <gtest/gtest.h>

using namespace vkapps;

namespace {

// Gives each name the number 0 and returns the outline, so a case is one list of names and one
// expected text.
std::string Fill(CZSDBTreeCtrl& t, int kind, const std::vector<std::string>& names) {
    std::vector<CZSDBTreeCtrl::Entry> entries;
    for (const auto& n : names) entries.push_back({n, 0});
    t.FillCategory(kind, entries);
    return t.Outline();
}

} // namespace

TEST(ZSDBTreeCtrl, NamesUnfoldIntoFoldersAndSort) {
    // Only the backslash separates folders. Sorting ignores case, yet folders that differ in case
    // stay apart, as A and a do. In the sixth row the empty name and the leading backslash add
    // nothing, while an empty middle or last part leaves just the folder before it.
    const struct {
        std::vector<std::string> names;
        const char* outline;
    } cases[] = {
        {{"a\\b.wav", "a\\c.wav"}, "WAV\n  a\n    b.wav\n    c.wav\n"},
        {{"a\\b.wav", "a\\b.wav"}, "WAV\n  a\n    b.wav\n    b.wav\n"},
        {{"x/y.wav"}, "WAV\n  x/y.wav\n"},
        {{"Beta.wav", "alpha2.wav"}, "WAV\n  alpha2.wav\n  Beta.wav\n"},
        {{"z.wav", "m\\n.wav", "A\\B\\c.wav"},
         "WAV\n  A\n    B\n      c.wav\n  m\n    n.wav\n  z.wav\n"},
        {{"", "\\lead.wav", "a\\\\b.wav", "d\\"}, "WAV\n  a\n  d\n"},
        {{"A\\x.wav", "a\\y.wav"}, "WAV\n  A\n    x.wav\n  a\n    y.wav\n"},
    };
    // The failure message reads names[0], so a row needs at least one name.
    for (const auto& c : cases) {
        CZSDBTreeCtrl t;
        EXPECT_EQ(Fill(t, ZSDBWave, c.names), c.outline) << c.names[0];
    }
}

TEST(ZSDBTreeCtrl, RecordsHoldFullNamesAndFolderPrefixes) {
    CZSDBTreeCtrl t;
    Fill(t, ZSDBHeadMap, {"Heads\\Large\\h1.ahm"});
    const int root = t.Children(CZSDBTreeCtrl::kRoot)[0];
    const int heads = t.Children(root)[0];
    const int large = t.Children(heads)[0];
    const int leaf = t.Children(large)[0];
    EXPECT_EQ(t.Record(root).name, "");
    EXPECT_EQ(t.Record(heads).name, "Heads\\");
    EXPECT_EQ(t.Record(large).name, "Heads\\Large\\");
    EXPECT_EQ(t.Record(leaf).name, "Heads\\Large\\h1.ahm");
    EXPECT_EQ(t.Record(leaf).item, leaf);
    // Folder images follow the expansion: 0 while collapsed, 1 once OnItemExpanding announces it
    // open.
    EXPECT_EQ(t.Image(heads), 0);
    EXPECT_EQ(t.Image(leaf), 6);
    EXPECT_EQ(t.SelectedImage(leaf), 7);
    t.OnItemExpanding(heads, true);
    EXPECT_EQ(t.Image(heads), 1);
    EXPECT_EQ(t.SelectedImage(heads), 1);
    t.OnItemExpanding(heads, false);
    EXPECT_EQ(t.Image(heads), 0);

    // A search needs both the full name and the right kind; the leaf's own text or another
    // category finds nothing.
    EXPECT_FALSE(t.SelectItemByName(ZSDBHeadMap, "h1.ahm"));
    EXPECT_FALSE(t.SelectItemByName(ZSDBWave, "Heads\\Large\\h1.ahm"));
    ASSERT_TRUE(t.SelectItemByName(ZSDBHeadMap, "Heads\\Large\\h1.ahm"));
    bool folder = true;
    int kind = 0, number = -1;
    std::string name;
    ASSERT_TRUE(t.GetSelectedItem(folder, kind, number, name));
    EXPECT_FALSE(folder);
    EXPECT_EQ(kind, ZSDBHeadMap);
    EXPECT_EQ(name, "Heads\\Large\\h1.ahm");
}

TEST(ZSDBTreeCtrl, LiveInputsKeepTheServersOrderAndSelectByNumber) {
    vkui::Control tree(vkui::ControlSpec{1016, vkui::Kind::Tree, ""});
    CZSDBTreeCtrl t;
    t.Attach(&tree);
    t.FillCategory(ZSDBLive, {{"zeta", 7}, {"Alpha", 3}});
    t.FillCategory(ZSDBWave, {});
    EXPECT_EQ(t.Outline(), "Live inputs\n  zeta\n  Alpha\nWAV\n");
    // The rows are 0 Live inputs, 1 zeta, 2 Alpha and 3 WAV, which the row numbers below rely on.
    ASSERT_EQ(tree.Count(), 4);
    EXPECT_EQ(tree.ItemText(2), "Alpha");
    EXPECT_EQ(tree.Items()[2].parent, 0);

    ASSERT_TRUE(t.SelectItemByNumber(ZSDBLive, 3));
    EXPECT_EQ(tree.Selection(), 2);
    bool folder = true;
    int kind = 0, number = 0;
    std::string name;
    ASSERT_TRUE(t.GetSelectedItem(folder, kind, number, name));
    EXPECT_EQ(number, 3);
    EXPECT_EQ(name, "Alpha");

    // an empty category: its root is the leaf an empty name finds, and reads as a folder
    ASSERT_TRUE(t.SelectItemByName(ZSDBWave, ""));
    EXPECT_EQ(tree.Selection(), 3);
    ASSERT_TRUE(t.GetSelectedItem(folder, kind, number, name));
    EXPECT_TRUE(folder);
    EXPECT_EQ(kind, ZSDBWave);
    EXPECT_EQ(number, 0);
    EXPECT_EQ(name, "");
    // A failed search must leave the earlier selection in place.
    EXPECT_FALSE(t.SelectItemByNumber(ZSDBLive, 99));
    EXPECT_EQ(tree.Selection(), 3);

    tree.SetSelection(1); // the user picks a row
    ASSERT_TRUE(t.GetSelectedItem(folder, kind, number, name));
    EXPECT_EQ(name, "zeta");
    t.DeleteAllItems();
    EXPECT_EQ(tree.Count(), 0);
    EXPECT_FALSE(t.GetSelectedItem(folder, kind, number, name));
}

TEST(ZSDBTreeCtrl, FillWithoutServerListsShowsTheRootsInFixedOrder) {
    CZSDBTreeCtrl t;
    // The mask is a sum of ZSDBKind bits: 15 is all four kinds, 5 is wave 1 plus live 4. Each call
    // replaces the previous content, so mask 0 empties the tree.
    EXPECT_TRUE(t.FillFromServer(nullptr, 15));
    EXPECT_EQ(t.Outline(), "AHM\nEQF\nLive inputs\nWAV\n");
    EXPECT_TRUE(t.FillFromServer(nullptr, 0));
    EXPECT_EQ(t.Outline(), "");
    EXPECT_TRUE(t.FillFromServer(nullptr, 5));
    EXPECT_EQ(t.Outline(), "Live inputs\nWAV\n");
}
