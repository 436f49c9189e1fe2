// The plan-view plot: x grows upwards, y to the left, the listener's origin in the middle.
#include "ConsoleWindow.h"
#include "Motion.h"
#include "Screens.h"

#include <cmath>

namespace qvt {
namespace {

constexpr uint16_t kFrameAttribute = 0x1F; // white on blue
// Must match the 10 and 30 that PlotCell uses for the origin, or the axes would miss the objects
// plotted around them.
constexpr int kMidRow = 10, kMidColumn = 30;
constexpr char kNote = 14; // flanks an orbiting source
constexpr char kFace = 2;  // the listener at the smallest scale

// One character for each source: 9 is '9', 10 is 'A' and 15 is 'F'.
char sourceChar(int n) {
    return char(n < 10 ? '0' + n : 'A' + (n - 10));
}

// Drops what falls outside the field, so callers can place neighbours of an edge cell, such as the
// notes beside a source in column 0, without a check.
void put(std::vector<std::vector<PlotCellText>>& f, int row, int column, char c, uint16_t a) {
    if (row < 0 || row >= kPlotRows || column < 0 || column >= kPlotColumns) return;
    f[size_t(row)][size_t(column)] = {c, a};
}

void drawListener(TestState& t, std::vector<std::vector<PlotCellText>>& f, uint16_t a) {
    int row, column;
    if (!PlotCell(t.s.head[0], t.s.head[1], t.screen.plotScale, row, column)) return;
    // Rounds the yaw to one of eight headings; the extra 0.125 is half a sector. Yaw 0 gives 1.125
    // * 4 = 4.5, so 4, and half a turn gives 8.5, so 8, which the remainder brings to 0, the same
    // as minus half a turn.
    const int sector = int(std::floor((t.s.head[3] / kPi + 1.125) * 4)) % 8;
    // the heading of the sector: 0 looks down the plot (-x), 4 up (+x)
    const double yaw = (sector - 4) * kPi / 4;
    // Turns a heading into a cell step. Yaw 0 gives row -1, upwards, and a quarter turn gives a
    // step to the left. Rounding makes a diagonal a full step both ways, and width 2 makes up for
    // the narrow columns.
    auto offset = [](double angle, int& dr, int& dc, int width) {
        dr = -int(std::lround(std::cos(angle)));
        dc = -int(std::lround(std::sin(angle))) * width;
    };
    int dr, dc;
    switch (t.screen.plotSize) {
    // The nose is an O ahead, with the ears a quarter turn to each side: at yaw 0 the O is one row
    // up, L two columns left and R two right.
    case 1:
        offset(yaw, dr, dc, 2);
        put(f, row + dr, column + dc, 'O', a);
        offset(yaw + kPi / 2, dr, dc, 2);
        put(f, row + dr, column + dc, 'L', a);
        offset(yaw - kPi / 2, dr, dc, 2);
        put(f, row + dr, column + dc, 'R', a);
        break;
    case 2:
        put(f, row, column - 1, '(', a);
        put(f, row, column + 1, ')', a);
        // The nose goes in last, so when the head looks left or right it replaces the bracket on
        // that side.
        offset(yaw, dr, dc, 1);
        put(f, row + dr, column + dc, 'o', a);
        break;
    default:
        put(f, row, column, kFace, a);
        break;
    }
}

} // namespace

// Builds the field in layers, each overwriting the one before: axes, listener, then sources in
// rising number. Where two sources share a cell, the higher number shows.
std::vector<std::vector<PlotCellText>> PlotField(TestState& t, bool direct) {
    const uint16_t field = direct ? kFrameAttribute : 0x07;
    std::vector<std::vector<PlotCellText>> f(
        kPlotRows, std::vector<PlotCellText>(kPlotColumns, PlotCellText{' ', field}));
    for (int r = 0; r < kPlotRows; ++r) put(f, r, kMidColumn, direct ? char(179) : '.', field);
    // The text form dots every second column; the middle column, 30, is even and so falls on a
    // dot.
    for (int c = 0; c < kPlotColumns; ++c)
        if (direct || c % 2 == 0) put(f, kMidRow, c, direct ? char(196) : '.', field);
    // Comes after both axes so that the crossing replaces their line characters.
    put(f, kMidRow, kMidColumn, direct ? char(197) : '.', field);
    if (!direct) {
        put(f, 0, kMidColumn + 1, '+', field), put(f, 0, kMidColumn + 2, 'X', field);
        put(f, kPlotRows - 1, kMidColumn + 1, '-', field);
        put(f, kPlotRows - 1, kMidColumn + 2, 'X', field);
        put(f, kMidRow - 1, 0, '+', field), put(f, kMidRow - 1, 1, 'Y', field);
        put(f, kMidRow - 1, kPlotColumns - 2, '-', field);
        put(f, kMidRow - 1, kPlotColumns - 1, 'Y', field);
    }
    drawListener(t, f, direct ? uint16_t(0x1E) : field);
    for (int n = 0; n < t.s.sources; ++n) {
        const Source* src = t.s.Src(n);
        int row, column;
        if (!src || !PlotCell(src->pose[0], src->pose[1], t.screen.plotScale, row, column))
            continue;
        // Keeps the field's background in the upper four bits and puts the source's colour in the
        // lower four.
        const uint16_t a = direct ? uint16_t((field & 0xF0) | SourceColour(n)) : field;
        put(f, row, column, sourceChar(n), a);
        if (src->orbiting) {
            put(f, row, column - 1, kNote, a);
            put(f, row, column + 1, kNote, a);
        }
    }
    return f;
}

// Gives 23 lines of 63 characters: the field of 21 by 61 inside a one-character border.
std::vector<std::string> TextPlot(TestState& t) {
    auto f = PlotField(t, false);
    const std::string border = "+" + std::string(kPlotColumns, '-') + "+";
    std::vector<std::string> lines{border};
    for (const auto& row : f) {
        std::string line = "|";
        for (const auto& cell : row) line += cell.c;
        lines.push_back(line + "|");
    }
    lines.push_back(border);
    return lines;
}

// Draws the parts that stay put: the border, the side panel and the listener box. The border
// starts at 1,1, so the field begins at 2,2, where DrawPlotRows writes. Does nothing without a
// window.
void DrawPlotFrame(TestState& t) {
    ConsoleWindow* w = t.window.get();
    if (!w) return;
    w->SetWrap(false);
    w->SetAttributes(kFrameAttribute);
    // The crossing character sits at the middle column, so the border's marks meet the vertical
    // axis.
    auto edge = [](char left, char mid, char cross, char right) {
        std::string s(1, left);
        for (int c = 0; c < kPlotColumns; ++c) s += c == kMidColumn ? cross : mid;
        return s + right;
    };
    w->GotoXY(1, 1);
    PrintDrawing(t, edge(char(201), char(205), char(209), char(187)));
    for (int r = 0; r < kPlotRows; ++r) {
        const bool axis = r == kMidRow;
        w->GotoXY(1, 2 + r);
        PrintDrawing(t, std::string(1, axis ? char(199) : char(186)));
        w->GotoXY(63, 2 + r);
        PrintDrawing(t, std::string(1, axis ? char(182) : char(186)));
    }
    w->GotoXY(1, 23);
    PrintDrawing(t, edge(char(200), char(205), char(207), char(188)));
    // the side panel
    w->SetAttributes(0x07);
    const std::string panel[] = {"",
                                 "Velkor Audio",
                                 "Laboratories",
                                 "",
                                 t.s.serverName.substr(0, 17),
                                 "3D Audio RarEred",
                                 t.s.version.substr(0, 17)};
    for (int k = 0; k < 7; ++k) {
        const std::string& line = panel[k];
        // Centres a line in 17 columns: 12 characters get 2 spaces before and 3 after. The names
        // are cut to 17 above because a longer line would wrap this unsigned subtraction round.
        const size_t left = (17 - line.size()) / 2;
        w->GotoXY(64, 2 + k);
        Print(t, std::string(left, ' ') + line + std::string(17 - left - line.size(), ' '));
    }
    w->GotoXY(64, 15);
    Print(t, " (H)elp listing");
    w->GotoXY(64, 20);
    // The box leaves 15 columns free from column 65 in rows 21 and 22, the width of the head texts
    // that directStatus writes there.
    PrintDrawing(t, std::string(1, char(218)) + std::string(3, char(196)) + "Listener" +
                        std::string(4, char(196)) + char(191));
    for (int r = 21; r <= 22; ++r) {
        w->GotoXY(64, r);
        PrintDrawing(t, std::string(1, char(179)) + std::string(15, ' ') + char(179));
    }
    w->GotoXY(64, 23);
    PrintDrawing(t, std::string(1, char(192)) + std::string(15, char(196)) + char(217));
    // Tells directStatus that the frame stands, so later frames redraw only the rows.
    t.screen.plotFrameDrawn = true;
}

void DrawPlotRows(TestState& t) {
    ConsoleWindow* w = t.window.get();
    if (!w) return;
    const auto f = PlotField(t, true);
    for (int r = 0; r < kPlotRows; ++r) {
        w->GotoXY(2, 2 + r);
        // one write per run of cells of one attribute
        size_t c = 0;
        while (c < f[size_t(r)].size()) {
            // A run ends where the attribute changes, so a row without objects is a single write,
            // and a source in mid-row splits it into three.
            const uint16_t a = f[size_t(r)][c].attribute;
            std::string run;
            while (c < f[size_t(r)].size() && f[size_t(r)][c].attribute == a)
                run += f[size_t(r)][c++].c;
            w->SetAttributes(a);
            PrintDrawing(t, run);
        }
    }
    w->SetAttributes(0x07);
}

// In direct mode the window is cleared both ways: switching off removes the plot, and switching on
// starts from an empty window. In text mode the plot is printed once when it goes on, and nothing
// is printed when it goes off.
void TogglePlot(TestState& t) {
    t.s.display ^= kPlotShown;
    const bool on = t.s.display & kPlotShown;
    if (t.Direct()) {
        if (t.window) t.window->Clear(-1, 1, 1);
        if (on) {
            DrawPlotFrame(t);
            DrawPlotRows(t);
        }
        return;
    }
    if (on) {
        std::string text;
        for (const auto& line : TextPlot(t)) text += "\r\n" + line;
        PrintDrawing(t, text + "\r\n");
    }
}

} // namespace qvt
