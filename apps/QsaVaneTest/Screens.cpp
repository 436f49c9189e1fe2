/*
 * Produces the status line, messages, source list, help and system status, either placed by cursor
 * in a console window or as running text. Other code leaves messages and flags in the shared
 * state; StatusDisplay draws what the flags ask for and then clears the low eight flag bits. Full
 * screens go through OpenScreen and CloseScreen, which save the display flags and restore them
 * afterwards. ScreenStart has to run first, since it creates the window that direct drawing needs.
 */
#include "Screens.h"

#include "ConsoleWindow.h"
#include "Motion.h"
#include "console/Console.h"

#include <cmath>

namespace qvt {
namespace {

constexpr int kWhite = 15, kYellow = 14;
// The carriage return takes the cursor back to the start of the blanked line, ready for the new
// text.
const char* const kBlankLine = "                                                            \r";

// Positions are shown as they are and angles in degrees. Each text is 15 characters wide while its
// numbers fit four places, which fills the listener box exactly.
void rebuildHeadTexts(TestState& t) {
    const float* h = t.s.head;
    t.screen.headPosition = Format("%4.0fx%4.0fy%4.0fz", double(h[0]), double(h[1]), double(h[2]));
    t.screen.headOrientation =
        Format("%4.0fa%4.0fe%4.0fr", h[3] * kRadToDeg, h[4] * kRadToDeg, h[5] * kRadToDeg);
}

// Needs a window, which StatusDisplay checks before the call. Row 25 holds the status and row 24
// the kept line. Messages are written after them and cover them: the first on row 24, the second
// on row 25.
void directStatus(TestState& t, const std::string& status, bool headChanged) {
    ConsoleWindow* w = t.window.get();
    const int flags = t.s.display;
    w->SetWrap(false);
    // The plot and the source list use the same part of the window, so the plot wins when both
    // flags are set.
    if (flags & kPlotShown) {
        if (!t.screen.plotFrameDrawn) DrawPlotFrame(t);
        DrawPlotRows(t);
    } else if (flags & kSourceList) {
        SourceList(t);
    }
    if (headChanged) {
        w->SetColor(kYellow);
        w->GotoXY(65, 21);
        Print(t, t.screen.headPosition);
        w->GotoXY(65, 22);
        Print(t, t.screen.headOrientation);
    }
    if (!status.empty()) {
        // Moves the previous status up to row 24 before the new one takes row 25.
        if (flags & kKeepLine) {
            w->GotoXY(1, 24);
            w->SetColor(7);
            Print(t, kBlankLine + t.screen.previousStatus);
        }
        w->GotoXY(1, 25);
        w->SetColor(SourceColour(t.s.current));
        Print(t, status);
    }
    w->SetColor(kWhite);
    if (flags & kShowMessage) {
        w->GotoXY(1, 24);
        Print(t, kBlankLine + t.screen.message);
    }
    if (flags & kShowMessage2) {
        w->GotoXY(1, 25);
        Print(t, kBlankLine + t.screen.message2);
    }
    if (t.s.period >= 0) {
        w->GotoXY(70, 25);
        Print(t, t.pacer.RateText() + " fps");
    }
    w->SetColor(7);
}

// The leading carriage return makes each status overwrite the one before on the same line. A kept
// line is saved by moving to a new line first.
void textStatus(TestState& t, const std::string& status, bool headChanged) {
    const int flags = t.s.display;
    std::string out;
    if (flags & kKeepLine) out += "\r\n";
    if (!status.empty()) out += "\r" + status;
    if (headChanged)
        out += Format("  hd<%s %s>\r", t.screen.headPosition.c_str(),
                      t.screen.headOrientation.c_str());
    if (flags & kShowMessage) out += "\r\n" + t.screen.message;
    if (flags & kShowMessage2) out += "\r\n" + t.screen.message2;
    if (flags & kNewLineAfter) out += "\r\n";
    if (!out.empty()) Print(t, out);
}

} // namespace

int SourceColour(int n) {
    // Sources 0 to 13 each get a colour of their own: 0 gives 4 + 8 = 12, 1 gives 4, 2 gives 1 + 8
    // = 9. From 14 on the formula would repeat, as 14 gives 12 again, so those share 7.
    if (n > 13) return 7;
    return ((n & 2) ? 1 : 4) + (n % 2 == 0 ? 8 : 0) + n / 4;
}

std::string SourceStatusText(const Source& src) {
    // An empty text tells StatusDisplay's helpers to leave the status line alone.
    if (src.state == 0) return {};
    std::string s = Format("#%-3d(%4d) <%6.1f,%6.1f,%6.1f", src.id, int(src.angle),
                           double(src.pose[0]), double(src.pose[1]), double(src.pose[2]));
    // Yaw and pitch are shown only for a source with a radiation profile, as the facing makes no
    // difference to a uniform one.
    if (src.radiationPoints)
        s += Format(",%5.0f,%4.0f", src.pose[3] * kRadToDeg, src.pose[4] * kRadToDeg);
    // Gain is compared exactly, which works because the off value is assigned, not computed. The
    // padding makes this ending as wide as the decibel form, so it covers it fully.
    if (src.gain == kOffGain) return s + "> dB OFF  ";
    return s + Format(">%6.1f dB", double(src.gain));
}

void ShowMessage(TestState& t, const std::string& text) {
    t.screen.message = text;
    t.s.display |= kShowMessage;
}

void ShowMessage2(TestState& t, const std::string& text) {
    t.screen.message2 = text;
    t.s.display |= kShowMessage2;
}

void StatusDisplay(TestState& t, const std::string& statusText) {
    if (t.s.display & kDisplayOn) {
        // An empty text means that nothing has been built yet, so the head is shown on the first
        // display even if it has not moved.
        const bool headChanged = t.s.headChanged != 0 || t.screen.headPosition.empty();
        if (headChanged) rebuildHeadTexts(t);
        if (t.Direct() && t.window)
            directStatus(t, statusText, headChanged);
        else
            textStatus(t, statusText, headChanged);
        if (!statusText.empty()) t.screen.previousStatus = statusText;
        if (t.s.display & kShowMessage) t.screen.message.clear();
        if (t.s.display & kShowMessage2) t.screen.message2.clear();
    }
    // Happens with the display off as well, so requests do not pile up until it is switched on
    // again.
    t.s.display &= ~0xFF;
}

void SourceList(TestState& t) {
    ConsoleWindow* w = t.window.get();
    if (!w) return;
    // Source 0 is on row 22 and higher numbers go upwards; the limit of 22 keeps the row at 1 or
    // more.
    for (int n = 0; n < t.s.sources && n < 22; ++n) {
        const Source* src = t.s.Src(n);
        w->GotoXY(1, 22 - n);
        // Only orbiting sources are listed, without the current one, which has the status line.
        // Other rows are blanked so that a source that stops leaves no old text.
        if (src && src->orbiting && n != t.s.current) {
            w->SetColor(SourceColour(n));
            Print(t, SourceStatusText(*src));
        } else {
            Print(t, Format("%65s", ""));
        }
    }
    w->SetColor(7);
}

bool ScreenIsUp(const TestState& t) {
    return t.screen.up;
}

void OpenScreen(TestState& t) {
    // Saved before the flags below are cleared, so CloseScreen can tell whether the plot was
    // showing. Clearing them stops the list and plot from drawing over the screen.
    t.screen.screenUp = t.s.display;
    t.screen.up = true;
    if (t.Direct() && t.window) t.window->Clear(-1, 1, 1);
    t.s.display &= ~(kSourceList | kPlotShown);
}

void CloseScreen(TestState& t) {
    if (!t.screen.up) return;
    // Copied first because the stored flags are reset before they are used. Without an open screen
    // the function returns early and leaves the flags alone.
    const int saved = t.screen.screenUp;
    t.screen.up = false;
    t.screen.screenUp = 0;
    if ((saved & kDirectConsole) && t.window) {
        // the screen's text goes, whatever comes back over it
        for (int r = 1; r <= 23; ++r) {
            t.window->GotoXY(1, r);
            Print(t, Format("%80s", ""));
        }
    }
    // Switches the source list on after any screen, even if it was off before.
    t.s.display = saved | kSourceList;
    if ((saved & kPlotShown) && (saved & kDirectConsole)) {
        DrawPlotFrame(t);
        DrawPlotRows(t);
    } else if (saved & kPlotShown) {
        // TogglePlot flips the flag, so it is cleared here to make the call switch the plot on and
        // print it again.
        t.s.display &= ~kPlotShown;
        TogglePlot(t);
    }
}

// Works as a toggle: with a screen already up it only closes that screen.
void StatusScreen(TestState& t) {
    if (t.screen.up) {
        CloseScreen(t);
        return;
    }
    OpenScreen(t);
    Settings& s = t.s;
    std::string o =
        Format("\r\n\n%s%8s%s%s\r\n%9s%14s%7s%7s%7s%5s%5s%6s%8s",
               "SYSTEM STATUS:", "(AHM = ", t.screen.nameField.c_str(), ")", "Src ID",
               "Radiation  ", "-X-  ", "-Y-  ", "-Z-  ", "Yaw ", "Ptc ", "Gain ", "Orbit");
    for (int n = 0; n < s.sources; ++n) {
        const Source* src = s.Src(n);
        if (!src) continue;
        o += Format("\r\n%5s%2d,%-3d", n == s.current ? "*" : "", src->id, src->channel);
        o += src->radiationPoints ? Format("%3d dB pts ", src->radiationPoints) : "  UNIFORM  ";
        o += Format("%7.1f%7.1f%7.1f%5.0f%5.0f%7.1f", double(src->pose[0]), double(src->pose[1]),
                    double(src->pose[2]), src->pose[3] * kRadToDeg, src->pose[4] * kRadToDeg,
                    double(src->gain));
        // With a period in milliseconds the speed per step becomes a speed per second: 2 degrees
        // every 50 ms is 2 * 1000 / 50 = 40. Without one it is shown per step.
        if (!src->orbiting)
            o += "  stopped";
        else if (s.period > 0)
            o += Format("%7.2f \370/%s", double(src->speed) * 1000.0 / s.period, "sec");
        else
            o += Format("%7.2f \370/%s", double(src->speed), "step");
    }
    if (const Source* c = s.Current()) {
        o += "\r\n\n  Radiation Profile: {";
        for (float v : c->profile) o += Format("%7.1f", double(v));
        o += " }.";
    }
    o += Format("\r\n%19s: < %6.1f,%6.1f,%6.1f,%6.1f,%6.1f,%6.1f>.", "Head", double(s.head[0]),
                double(s.head[1]), double(s.head[2]), double(s.head[3]), double(s.head[4]),
                double(s.head[5]));
    if (t.Verbose()) {
        const Source* c = s.Current();
        o += "\r\n\nDEBUG:";
        o += Format("\r\n  SRCS:%-4d DRVR:%-4d LOOP:%-4d C4TN:%-4d\r\n  MY e:%-4d  u:%-4d  "
                    "a:%6.1f  spd:%6.3f  rad:%6.1f\r\n  HEAD:%-4d  u:%-4d",
                    s.sources, s.driver, s.run, s.unitSources, c ? c->orbiting : 0,
                    c ? c->state : 0, c ? double(c->angle) : 0.0, c ? double(c->speed) : 0.0,
                    c ? double(c->radius) : 0.0, s.listenerMode, s.headChanged);
        o += Format("\r\n  mySRC:%p", static_cast<const void*>(c));
        for (int n = 0; n < s.sources; ++n)
            o += Format("  SRC%d:%p", n, static_cast<const void*>(s.Src(n)));
    }
    PrintDrawing(t, o + "\r\n\n");
}

void HelpScreen(TestState& t, int level, bool heading) {
    // An open screen is closed first; otherwise OpenScreen would save flags already stripped of
    // the list and plot, and the plot would not come back.
    if (t.screen.up) CloseScreen(t);
    OpenScreen(t);
    Settings& s = t.s;
    std::string o;
    if (heading)
        o += Format("\r\n%s 3D Audio Test  %s  -  keyboard commands:", s.serverName.c_str(),
                    s.version.c_str());
    // Level 2 lists the advanced keys and any other level the common ones. Lines depend on the
    // driver and settings, so the text offers keys that apply to the present setup.
    if (level == 2) {
        if (s.driver == 4) o += "\r\n\r\n  MEDIUM == <Ctrl>(A)bsorption on/off.";
        o += "\r\n\r\n  PRESET == <Ctrl>(X) Stereo preset position.\r\n            If rendering "
             "is flat, pans inputs to stereo.";
        if (s.driver != 8) {
            // Names the mode the key would switch to, not the present one.
            o += Format("\r\n\r\n  RENDER == <Ctrl>(F)lat rendering mode toggle to %s.",
                        s.rendering ? "FLAT" : "NORMAL");
            o += "\r\n            <Ctrl>(N)ormal rendering mode, <Ctrl>(R)ead/(W)rite data "
                 "file.";
            o += "\r\n            <Alt>(L)ink/unlink the active source to the listener.";
        }
    } else {
        const Source* c = s.Current();
        o += Format("\r\n  SOURCE == (U)p, (D)own, (I)n, (O)ut, (<) step CCW, (>) step CW.\r\n "
                    "           %s<End> reset position%s.",
                    s.trackerSensors ? "(T)rack, " : "", s.driver == 8 ? ", (C)hannel select" : "");
        o += "\r\n   Amplify: (G)ain dB, (A)tten dB, <Ins> dB ON, <Del> dB OFF.";
        // The range stops at 9 because a digit key is one character: 16 sources still show
        // (0)-(9).
        if (s.sources > 1)
            o += Format("\r\n    Select: (0)-(%d) to set active audio source, <TAB> to cycle.",
                        std::min(s.sources - 1, 9));
        o += "\r\n     Orbit: <SPACE> on/off, <ENTER> reverse, (F)aster, (S)lower.";
        o += "\r\n   Radiate: <Alt>(R) point, <Alt>(A)tten/(G)ain point, <Alt>(D)efine profile.";
        if (c && c->radiationPoints) o += "\r\n    Orient: < [ / ] > yaw, < { / } > pitch.";
        o += Format("\r\n\r\n  LISTNR == <\x18/\x19> +/-X, <\x11/\x10> +/-Y, <PgUp/PgDn> +/-Z, "
                    "<Home> reset.\r\n            <Ctrl><\x11/\x10> yaw, <Alt><PgUp/PgDn> pitch, "
                    "<Alt><\x11/\x10> roll,\r\n            (L)istener head-%s.",
                    s.trackerSensors ? "track" : "spin");
        if (s.driver == 3 || s.driver == 4)
            o += "\r\n      Head: <Ctrl><PgUp/PgDn> in/deflate head size.";
    }
    o += "\r\n\r\n  DISPLY == (P)lot plan-view map (x,y) display of sound space.";
    // Each level points to the other: the common screen offers Alt+H for advanced and plain H for
    // itself, and the advanced screen the reverse.
    o += Format("\r\n\r\n  HELP ==== %s(H)elp %s features.  %s(H)elp this screen.",
                level == 1 ? "<Alt>" : "", level == 1 ? "advanced" : "common",
                level == 1 ? "" : "<Alt>");
    if (s.driver != 3)
        o += Format("\r\n            <F1> for help-table of %s extended features.",
                    s.serverName.c_str());
    o += "\r\n            <ESC> to quit.  (Q)uery system status.\r\n";
    PrintDrawing(t, o + "\r\n");
}

// Creates the window and sets the first plot scale. Returns false only when Esc is pressed at the
// verbose pause, which makes the program leave before its loop.
bool ScreenStart(TestState& t) {
    t.window = std::make_unique<ConsoleWindow>(30, 30, -1, -1, t.console);
    t.screen.nameField = "Velkor";
    if (t.s.driver == 8) {
        t.screen.plotSize = 2;
        t.screen.plotScale = PlotScale(2);
    }
    if (t.Verbose()) {
        Print(t, "\r\nPAUSED ...");
        if (t.console->GetKey() == 27) return false;
    }
    // The flag is already set from the start, so the first toggle clears it and the second sets it
    // again and draws the plot.
    if (t.s.display & kPlotShown) {
        TogglePlot(t);
        TogglePlot(t);
    }
    t.window->SetCursor(0);
    return true;
}

void ScreenEnd(TestState& t) {
    if (!t.window) {
        Print(t, Format("\r\n%s\r\n", "QSA_TEST normal exit."));
        return;
    }
    ConsoleWindow* w = t.window.get();
    w->SetColor(kWhite);
    w->SetWrap(true);
    w->SetCursor(-1);
    // With the plot showing, rows 24 and 25 are blanked and the cursor is left on row 23, so the
    // closing text lands below the frame. Otherwise it starts from the bottom right corner, and
    // the line break moves it to a new line.
    if ((t.s.display & kPlotShown) && t.Direct()) {
        w->GotoXY(1, 24);
        Print(t, Format("%*s\r\n%*s", 80, "", 80, ""));
        w->GotoXY(1, 23);
    } else {
        w->GotoXY(80, 25);
    }
    Print(t, Format("\r\n%s\r\n", "QSA_TEST normal exit."));
    w->SetCursor(-1);
    w->SetColor(7);
}

} // namespace qvt
