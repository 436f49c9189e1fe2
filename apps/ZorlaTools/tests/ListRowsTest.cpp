// Cell texts and sort order of the list view's rows.
#include "ListRows.h"

#include <gtest/gtest.h>

using namespace zorla;

TEST(ListRows, CellTexts) {
    WaveItem w{"Music\\a.wav", 0, 0, 44100, 16, 2, "desc"};
    EXPECT_EQ(CellText(w, 0), "a.wav");
    EXPECT_EQ(CellText(w, 1), "2");
    EXPECT_EQ(CellText(w, 3), ""); // no rate, no length
    w.sampleRate = 22050;
    EXPECT_EQ(CellText(w, 3), "2.00");
    w.length = -1; // taken as unsigned
    EXPECT_EQ(CellText(w, 3), "194783.10");

    ChannelItem c{"Live\\In 1", "hw\\card0", 48000, 24, 5, 256, 3, ""};
    EXPECT_EQ(CellText(c, 0), "3");
    EXPECT_EQ(CellText(c, 1), "In 1");
    EXPECT_EQ(CellText(c, 2), "card0");

    struct Case {
        SystemItem item;
        const char* value;
    } cases[] = {
        {{"Rate", 0, 48000, 0, "", "Hz"}, "48000"},
        {{"Supply", 1, 0, 4.98765f, "", "volts"}, "4.988"},
        {{"Load", 1, 0, 12.34f, "", "%"}, "12.3"},
        {{"Name", 2, 0, 0, "vkrenderd", ""}, "vkrenderd"},
        {{"Odd", 7, 5, 5, "x", ""}, ""},
    };
    for (const Case& k : cases) EXPECT_EQ(CellText(k.item, 1), k.value) << k.item.name;
}

TEST(ListRows, Comparisons) {
    HeadMapItem a, b;
    a.name = "b\\x.ahm", a.created = 5, a.sampleRate = 44100.0;
    b.name = "A\\y.ahm", b.created = 1LL << 32 | 3, b.sampleRate = 44100.9;
    EXPECT_GT(CompareRows(a, b, 0), 0); // full names, ignoring case
    EXPECT_EQ(CompareRows(a, b, 2), 0); // rates less than 1 apart are equal
    EXPECT_GT(CompareRows(a, b, 9), 0); // dates by their low 32 bits
    const SystemItem s{"a", 0, 1, 0, "", ""}, t{"b", 0, 2, 0, "", ""};
    EXPECT_EQ(CompareRows(s, t, 0), 0); // system values never sort
    EXPECT_FALSE(KindSorts(5));
    EXPECT_EQ(ColumnsOf(6).size(), 6u);
    EXPECT_EQ(FullName(s), "");
}
