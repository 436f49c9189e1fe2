/*
 * Drives ConsoleWindow against a MemoryConsole and checks the results on both sides: the window's
 * own getters and the state read back from the console. Each test has a console of its own. Most
 * construct the window with -1, -1 so that it isn't moved, and some change the console directly
 * between calls, which the window must notice because it reads the geometry afresh.
 */
#include "ConsoleWindow.h"
#include "console/MemoryConsole.h"

#include <gtest/gtest.h>

namespace {

// Growing from 25 to 30 rows works only if the buffer is enlarged before the window. The getters
// give last minus first, hence 79 and 29 for 80 by 30.
TEST(ConsoleWindow, GrowsTo80By30InPlace) {
    MemoryConsole m(80, 25);
    ConsoleRect before;
    m.WindowRect(&before);
    ConsoleWindow w(30, 30, -1, -1, &m);
    EXPECT_EQ(w.BufferColumns(), 80);
    EXPECT_EQ(w.BufferRows(), 30);
    EXPECT_EQ(w.WindowWidth(), 79);
    EXPECT_EQ(w.WindowHeight(), 29);
    ConsoleRect after;
    m.WindowRect(&after);
    EXPECT_EQ(after.left, before.left);
    EXPECT_EQ(after.top, before.top);
}

TEST(ConsoleWindow, SizeRules) {
    MemoryConsole m(80, 25);
    ConsoleWindow w(25, 25, -1, -1, &m);
    // The window's last row is 24, so a buffer of 20 rows would cut it off; the call must fail and
    // change nothing.
    EXPECT_FALSE(w.SetBufferSize(80, 20)); // smaller than the window
    ConsoleInfo info;
    m.GetInfo(&info);
    EXPECT_EQ(info.rows, 25);
    EXPECT_FALSE(w.SetWindowSize(81, 25));
    EXPECT_FALSE(w.SetWindowSize(0, 10));
    // a taller buffer; a window whose bottom would pass the buffer moves up
    EXPECT_TRUE(w.SetBufferSize(80, 50));
    // Set on the console behind the window object's back. Twenty rows from top 40 would end at 59
    // while the buffer ends at 49, so the top moves to 30.
    ASSERT_TRUE(m.SetWindow({0, 40, 79, 49}));
    EXPECT_TRUE(w.SetWindowSize(80, 20));
    EXPECT_EQ(w.WindowTop(), 30);
    EXPECT_EQ(w.WindowHeight(), 19);
}

TEST(ConsoleWindow, CursorShape) {
    MemoryConsole m;
    ConsoleWindow w(25, 25, -1, -1, &m);
    int size = 0;
    bool visible = false;
    EXPECT_TRUE(w.SetCursor(0));
    m.GetCursorInfo(&size, &visible);
    EXPECT_FALSE(visible);
    // Does two things at once: 250 is capped at 100, and setting a size doesn't show the cursor
    // hidden before. Only the negative call further down shows it, with the size still 100.
    EXPECT_TRUE(w.SetCursor(250));
    m.GetCursorInfo(&size, &visible);
    EXPECT_EQ(size, 100);
    EXPECT_FALSE(visible);
    EXPECT_TRUE(w.SetCursor(-1));
    m.GetCursorInfo(&size, &visible);
    EXPECT_TRUE(visible);
    EXPECT_EQ(size, 100);
}

TEST(ConsoleWindow, ClearAndGoto) {
    MemoryConsole m(80, 25);
    ConsoleWindow w(25, 25, -1, -1, &m);
    m.Fill('#');
    EXPECT_FALSE(w.Clear(0, 1, 1));
    m.SetCursorPosition(10, 10);
    // A negative count from 1,1 blanks the 2000 cells of the window and also takes the cursor home
    // from 10,10.
    EXPECT_TRUE(w.Clear(-1, 1, 1));
    for (int y = 0; y < 25; ++y) EXPECT_EQ(m.Row(y), std::string(80, ' ')) << y;
    ConsoleInfo info;
    m.GetInfo(&info);
    EXPECT_EQ(info.cursorX, 0);
    EXPECT_EQ(info.cursorY, 0);

    m.Fill('#');
    EXPECT_TRUE(w.Clear(85, 78, 3)); // 3 cells on row 3, then 80 on row 4, 2 on row 5
    // Row counts from 0, so row 3 of the call is Row(2). Columns 78 to 80 are blanked there, which
    // leaves 77 marks.
    EXPECT_EQ(m.Row(2), std::string(77, '#') + "   ");
    EXPECT_EQ(m.Row(3), std::string(80, ' '));
    EXPECT_EQ(m.Row(4), "  " + std::string(78, '#'));

    // Positions below 1 are raised to 1, so 0,0 lands on the first cell.
    EXPECT_TRUE(w.GotoXY(0, 0));
    m.GetInfo(&info);
    EXPECT_EQ(info.cursorX, 0);
    // The last cell of the window is still allowed with the check, one column further is not.
    // Without the check it is the buffer's edge that refuses column 81.
    EXPECT_TRUE(w.GotoXY(80, 25, true));
    EXPECT_FALSE(w.GotoXY(81, 25, true));
    EXPECT_FALSE(w.GotoXY(81, 1, false)); // outside the buffer
    EXPECT_TRUE(w.GotoXY(5, 7));
    m.GetInfo(&info);
    EXPECT_EQ(info.cursorX, 4);
    EXPECT_EQ(info.cursorY, 6);
}

TEST(ConsoleWindow, ColoursWrapAndPlacement) {
    MemoryConsole m;
    ConsoleWindow w(25, 25, -1, -1, &m);
    EXPECT_TRUE(w.SetAttributes(0x1F));
    // Only the low four bits change, so the 1 in the upper half of 0x1F stays.
    EXPECT_TRUE(w.SetColor(0x0C));
    ConsoleInfo info;
    m.GetInfo(&info);
    EXPECT_EQ(info.attributes, 0x1C);
    EXPECT_TRUE(w.SetWrap(false));
    uint32_t mode = 0;
    m.GetMode(&mode);
    // Turning wrapping off clears its own bit and keeps the other one.
    EXPECT_EQ(mode, 0x1u);
    m.SetDesktop({0, 0, 1000, 800});
    m.SetWindowPixels({0, 0, 640, 400});
    EXPECT_TRUE(w.MoveWindow(900, 700));
    ConsoleRect r;
    m.WindowRect(&r);
    // 900 + 640 passes the desktop's 1000, so the window is drawn back to 1000 - 640. Vertically
    // 27 more is kept free.
    EXPECT_EQ(r.left, 360);
    EXPECT_EQ(r.top, 800 - 400 - 27);
    EXPECT_TRUE(w.MoveWindow(-1, 10)); // keeps x
    m.WindowRect(&r);
    EXPECT_EQ(r.left, 360);
    EXPECT_EQ(r.top, 10);
}

} // namespace

// The titled form neither sizes nor moves the console; it reads its geometry and names it.
TEST(ConsoleWindow, TitledFormKeepsTheGeometry) {
    MemoryConsole m(80, 25);
    ConsoleWindow w("VkVirelle Console", &m);
    EXPECT_EQ(m.Title(), "VkVirelle Console");
    EXPECT_EQ(w.BufferRows(), 25);
    EXPECT_EQ(w.WindowHeight(), 24);
    EXPECT_FALSE(w.SetTitle(""));
    EXPECT_FALSE(w.SetTitle(nullptr));
    EXPECT_EQ(m.Title(), "VkVirelle Console");
    // An empty title is not passed on, so the console's title stays as it was, but the geometry is
    // read all the same.
    MemoryConsole plain(80, 25);
    ConsoleWindow untitled("", &plain);
    EXPECT_EQ(plain.Title(), "");
}
