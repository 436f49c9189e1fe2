// The screen layer of the test program: the status line, the plan-view plot, the source list,
// the status and help screens, and the start and end of the screen.
#pragma once

#include "TestState.h"

#include <string>
#include <vector>

namespace qvt {

int SourceColour(int n);
// The status text of a source; empty when it has nothing new to show.
std::string SourceStatusText(const Source& src);

// Called once a frame with the current source's status text.
void StatusDisplay(TestState& t, const std::string& statusText);

// Message lines, shown once by the next status display.
void ShowMessage(TestState& t, const std::string& text);
void ShowMessage2(TestState& t, const std::string& text);

// P: the plot on or off.
void TogglePlot(TestState& t);
void DrawPlotFrame(TestState& t);
void DrawPlotRows(TestState& t);

struct PlotCellText {
    char c = ' ';
    uint16_t attribute = 0x07;
};
// The 21 x 61 cells of the plot: axes, the listener and the sources.
std::vector<std::vector<PlotCellText>> PlotField(TestState& t, bool direct);
// The plot as plain text lines between their borders.
std::vector<std::string> TextPlot(TestState& t);

void SourceList(TestState& t);

// Help and status screens stay up until the next key.
void OpenScreen(TestState& t);
bool ScreenIsUp(const TestState& t);
void CloseScreen(TestState& t);
void StatusScreen(TestState& t);
void HelpScreen(TestState& t, int level, bool heading = false);

// false when the start-up pause was left with Esc.
bool ScreenStart(TestState& t);
void ScreenEnd(TestState& t);

} // namespace qvt
