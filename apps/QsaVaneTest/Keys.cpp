// The key commands of the test program: regular keys by their upper-case code, extended keys
// by their scan code; extended keys no table handles go to the function-key menu.
#include "ConsoleWindow.h"
#include "FunctionKeys.h"
#include "Motion.h"
#include "Screens.h"
#include "Simulation.h"
#include "TestDataFile.h"

#include <algorithm>
#include <cctype>
#include <cmath>

namespace qvt {
namespace {

// Control codes are the letter's place in the alphabet, so Tab is also Ctrl+I (9) and Enter is
// Ctrl+M (13).
constexpr int kCtrlA = 1, kCtrlD = 4, kCtrlF = 6, kTab = 9, kEnter = 13, kCtrlN = 14, kCtrlR = 18,
              kCtrlV = 22, kCtrlW = 23, kCtrlX = 24, kEsc = 27;

// Extended scan codes
enum : int {
    kAltR = 19,
    kAltP = 25,
    kAltA = 30,
    kAltD = 32,
    kAltG = 34,
    kAltH = 35,
    kAltL = 38,
    kHome = 71,
    kUp = 72,
    kPgUp = 73,
    kLeft = 75,
    kRight = 77,
    kEnd = 79,
    kDown = 80,
    kPgDn = 81,
    kIns = 82,
    kDel = 83,
    kCtrlLeft = 115,
    kCtrlRight = 116,
    kCtrlPgDn = 118,
    kCtrlPgUp = 132,
    kCtrlIns = 146,
    kAltPgUp = 153,
    kAltLeft = 155,
    kAltRight = 157,
    kAltPgDn = 161,
};

// In radians, as orientations are: at speed 2 one bracket key turns the source by 30 degrees.
constexpr float kSourceTurn = 0.2617994f; // 15 degrees per unit of speed
// Also radians, about 11.5 degrees a press, and independent of any source's speed.
constexpr float kHeadTurn = 0.2f;
const float kMinusOne = -1.0f;

// Bundles what the key handlers share. The reference c is bound when the key arrives and stays on
// that source, even after selectSource has changed s.current.
struct Ctx {
    TestState& t;
    Settings& s;
    Source& c; // the current source
};

float flatLevel(const Source& c) {
    // the level that flat rendering gives the current source at its distance
    const float radius = std::max(c.radius, 0.01f);
    return -15 - (std::log(radius / 5) * 8.571428571428571f + c.gain);
}

// Makes source n current, or changes nothing when there is no such source. The new source takes
// its saved gain, so one silenced with Del is heard again. If the source left behind was orbiting,
// its last status line is kept on display.
void selectSource(Ctx& k, int n) {
    Source* next = k.s.Src(n);
    if (!next) return;
    const bool wasOrbiting = k.c.orbiting;
    k.s.current = n;
    next->gain = next->savedGain;
    FollowSourceWave(k.t, n);
    if (wasOrbiting) k.s.display |= kKeepLine;
}

// The flag flips first, and the count sent for parameter 3 follows the new state: 1 with the flat
// level, or -1 for normal rendering. Source -1 stands in place of a single source's id here.
void toggleRendering(Ctx& k) {
    k.s.rendering = !k.s.rendering;
    float v = flatLevel(k.c);
    qsa_define_source(-1, 3, k.s.rendering ? -1 : 1, &v);
    ShowMessage(k.t, Format(" HRTFs are %s.", k.s.rendering ? "NORMAL" : "FLAT"));
}

// Places the current source's pair at 45 and -45 degrees, stopped, at the head's height. Each yaw
// is the angle plus or minus half a turn, 45 - 180 = -135 degrees, so both sources face back to
// the centre.
void stereoPreset(Ctx& k) {
    int left, right;
    StereoPair(k.s, left, right);
    // Copied before the loop, because one member of the pair is the current source itself and both
    // must end up with its values.
    const float gain = k.c.gain, radius = k.c.radius;
    const struct {
        int n;
        float angle, yaw;
    } pair[] = {{left, 45, -2.3561945f}, {right, -45, 2.3561945f}};
    for (const auto& p : pair) {
        Source* src = k.s.Src(p.n);
        if (!src) continue; // a pair that lacks its second member
        src->gain = gain;
        src->radius = radius;
        src->orbiting = 0;
        src->state = -1;
        src->pose[2] = k.s.head[2];
        src->pose[4] = src->pose[5] = 0;
        src->angle = p.angle;
        src->pose[3] = p.yaw;
    }
    // In flat mode each source gets two levels, one per side: the left source sounds in the first
    // and is off in the second, the right source the reverse.
    if (!k.s.rendering) {
        const float v = flatLevel(k.c);
        float l[2] = {v, kOffGain}, r[2] = {kOffGain, v};
        if (k.s.Src(left)) qsa_define_source(left, 3, 2, l);
        if (k.s.Src(right)) qsa_define_source(right, 3, 2, r);
    }
    // Size and scale are separate fields and must change together, or the plot would be drawn at
    // the wrong scale.
    k.t.screen.plotSize = PlotSizeForRadius(radius);
    k.t.screen.plotScale = PlotScale(k.t.screen.plotSize);
    ShowMessage(k.t, Format(" Stereo set:  left=%d, right=%d.", left, right));
}

// listenerMode has two meanings: with a tracker it holds a sensor or its complement, which
// NextListenerSensor manages; without one it is a plain 0 or 1 for spinning.
void listenerKey(Ctx& k) {
    if (k.s.trackerSensors > 0) {
        ShowMessage(k.t, NextListenerSensor(k.s));
        return;
    }
    k.s.listenerMode = !k.s.listenerMode;
    ShowMessage(k.t, Format("Listener is %s.", k.s.listenerMode ? "spinning" : "stopped"));
}

// Returns false for a key that does not apply, including one the driver rules out; HandleKey then
// leaves lastKey and the source's state as they were.
bool regularKey(Ctx& k, int key) {
    Source& c = k.c;
    Settings& s = k.s;
    switch (key) {
    case kCtrlA: {
        if (s.driver != 4) return false;
        // The old state picks the count: switching off passes one value, -1, and switching on
        // passes a count of 0.
        const bool wasOn = s.absorption;
        s.absorption = !s.absorption;
        float v = kMinusOne;
        qsa_define_medium(0, 1, wasOn ? 1 : 0, &v);
        ShowMessage(k.t, Format(" Absorption %s.", s.absorption ? "ENABLED" : "DISABLED"));
        return true;
    }
    case kCtrlD:
        s.display ^= kDisplayOn;
        return true;
    case kTab:
        // Steps to the next source and wraps after the last: with 4 sources, 3 goes to 0.
        selectSource(k, s.current + 1 < s.sources ? s.current + 1 : 0);
        return true;
    case kEnter:
        // The sign of run flips along with the speed. The main loop tests run only against zero,
        // so it carries on with a negative value.
        c.speed = -c.speed;
        s.run = -s.run;
        return true;
    case kCtrlN:
        // Does nothing when rendering is already normal, so unlike Ctrl+F it can be repeated
        // without flipping back.
        if (!s.rendering) toggleRendering(k);
        return true;
    case kCtrlF:
        toggleRendering(k);
        return true;
    case kCtrlR:
        ShowMessage(k.t,
                    Format(" File read:  %s.",
                           LoadTestData(k.t, DataFileName(s.serverName)) ? "success" : "failure"));
        return true;
    case kCtrlV:
        s.display ^= kDirectConsole;
        s.display |= kDisplayOn;
        // cursor-addressed drawing starts on a clear window with a fresh frame
        k.t.screen.plotFrameDrawn = false;
        if (k.t.Direct() && k.t.window) k.t.window->Clear(-1, 1, 1);
        return true;
    case kCtrlW:
        ShowMessage(k.t,
                    Format(" File write:  %s.",
                           SaveTestData(k.t, DataFileName(s.serverName)) ? "success" : "failure"));
        return true;
    case kCtrlX:
        stereoPreset(k);
        return true;
    case kEsc:
        // Ends the main loop once the current frame is finished.
        s.run = 0;
        return true;
    case ' ':
        c.orbiting = !c.orbiting;
        // HandleKey reads this at the next key other than space and keeps the line that shows
        // where the source stopped.
        if (!c.orbiting) k.t.screen.spaceStopped = true;
        return true;
    case ',':
    case '<':
        // A hand step is three times the orbit speed, 6 degrees at speed 2, and ends the orbit.
        // Speed is signed, so after Enter both step keys work the other way round.
        c.angle += 3 * c.speed;
        c.orbiting = 0;
        c.state = -1;
        return true;
    case '.':
    case '>':
        c.angle -= 3 * c.speed;
        c.orbiting = 0;
        c.state = -1;
        return true;
    case '?':
    case 'H':
        HelpScreen(k.t, 1);
        return true;
    case 'A':
    case 'G':
        // Half a decibel a press, sent at once; sentGain records what the server was last given
        // here.
        c.gain += key == 'A' ? -0.5f : 0.5f;
        qsa_amplfy_source(c.id, c.gain);
        c.sentGain = c.gain;
        return true;
    case 'C': {
        if (s.driver != 8) return false;
        // Four channels are shared out among a unit's sources: 2 sources give 2 channels each, and
        // 8 give 4 / 8 = 0, raised to 1 so that the remainder below never divides by zero.
        const int channels = std::max(1, 4 / std::max(1, s.unitSources));
        c.channel = (c.channel + 1) % channels;
        if (qsa_select_source(c.id, c.channel) >= 1)
            ShowMessage(k.t, Format(" Channel %d on 'Vane %d selected for Source %d.", c.channel,
                                    c.id / std::max(1, s.unitSources), c.id));
        return true;
    }
    case 'D':
    case 'U': {
        // Uses the speed without its sign, so D lowers and U raises even after Enter. Speed 2 at
        // radius 50 moves 2 * 50 * 0.04 = 4.
        const float step = std::fabs(c.speed) * c.radius * 0.04f;
        c.pose[2] += key == 'D' ? -step : step;
        return true;
    }
    case 'F':
        // The limits keep the sign and so the direction: 70 * 1.5 = 105 becomes 90, and -70
        // becomes -90.
        c.speed = std::clamp(c.speed * 1.5f, -90.0f, 90.0f);
        return true;
    case 'S':
        // The inverse of the factor 1.5 of F, so F and then S returns to the old speed unless the
        // limit cut in.
        c.speed *= 0.6666667f;
        return true;
    case 'I':
    case 'O': {
        // The step grows with the plot's coverage and with the radius: at plot size 2 and radius
        // 10 it is 0.09 / 0.175 + 0.2, about 0.71. The first term lets a source leave radius 0.
        const float step = float(0.09 / k.t.screen.plotScale) + c.radius * 0.02f;
        c.radius = std::clamp(c.radius + (key == 'I' ? -step : step), 0.0f, 1000.0f);
        c.state = -1;
        return true;
    }
    case 'L':
        listenerKey(k);
        return true;
    case 'P':
        TogglePlot(k.t);
        return true;
    case 'Q':
        StatusScreen(k.t);
        return true;
    // Changes nothing itself, but as a handled key it makes HandleKey raise a state of 0 to 1, and
    // then the status line has text.
    case 'V':
        return true;
    case '[':
    case ']':
        TurnOrientation(c.pose + 3, 0, (key == '[' ? 1 : -1) * c.speed * kSourceTurn);
        return true;
    case '{':
    case '}':
        TurnOrientation(c.pose + 3, 1, (key == '{' ? 1 : -1) * c.speed * kSourceTurn);
        return true;
    default:
        // Digits reach sources 0 to 9; Tab steps on to higher ones. A digit with no source behind
        // it still counts as handled.
        if (key >= '0' && key <= '9') {
            selectSource(k, key - '0');
            return true;
        }
        return false;
    }
}

// Follows every change of the head by key: the mark makes StatusDisplay rebuild the head texts,
// and the call passes the new pose to the server.
void headMoved(Ctx& k) {
    k.s.headChanged |= 2;
    qsa_locate_head(0, k.s.head);
}

bool extendedKey(Ctx& k, int scan) {
    Source& c = k.c;
    Settings& s = k.s;
    ScreenState& sc = k.t.screen;
    // Half a plot row at any plot size, because PlotCell multiplies by the same scale: 1.57 at
    // size 1 and 15.7 at size 3.
    const float step = float(0.5 / sc.plotScale);
    switch (scan) {
    case kAltR:
        // Cycles through 0 to kProfilePoints. Point n edits profile[n - 1], and 0 means no points,
        // which Alt+D turns into a uniform source.
        sc.radiationIndex = (sc.radiationIndex + 1) % (kProfilePoints + 1);
        ShowMessage(k.t, Format(" DRpnt:%2d", sc.radiationIndex));
        return true;
    case kAltP:
        // Runs 1, 2, 3 and back to 1. The message gives the distance spanned by the plot's 20 row
        // steps.
        sc.plotSize = sc.plotSize % 3 + 1;
        sc.plotScale = PlotScale(sc.plotSize);
        ShowMessage(k.t, Format(" PlotSize:%2d  Diameter:%3.0f.0", sc.plotSize, 20 / sc.plotScale));
        return true;
    case kAltA:
    case kAltG: {
        // Points 0 and 1 both edit the first entry, so the index is never negative.
        const int i = std::max(sc.radiationIndex - 1, 0);
        c.profile[i] += scan == kAltA ? -2.5f : 2.5f;
        ShowMessage(k.t, Format(" DRpnt[%d] = %.1f dB", i, double(c.profile[i])));
        return true;
    }
    case kAltD: {
        // The selected point doubles as the length of the profile: at point 3 the first three
        // entries are sent.
        c.radiationPoints = sc.radiationIndex;
        qsa_define_source(c.id, 1, c.radiationPoints, c.profile);
        if (!c.radiationPoints) {
            ShowMessage(k.t, " Defined source to UNIFORM.");
            return true;
        }
        ShowMessage(k.t, Format(" Defined source to %d points.", c.radiationPoints));
        std::string line = Format("   Source %d Profile = {%7.1f", c.id, double(c.profile[0]));
        for (int i = 1; i < c.radiationPoints; ++i) line += Format(",%7.1f", double(c.profile[i]));
        ShowMessage2(k.t, line + " }");
        return true;
    }
    case kAltH:
        HelpScreen(k.t, 2);
        return true;
    case kAltL: {
        // One source at most is linked. An existing link is dropped first; if it was the current
        // source's, the key ends there. With 2 linked and 3 current, one press moves the link to 3
        // and a second removes it.
        const int was = s.linked;
        if (Source* l = s.Src(was)) qsa_define_source(l->id, 5, -1, nullptr);
        s.linked = -1;
        if (was == s.current) {
            ShowMessage(k.t, Format(" Source %d is unlinked from listener.", c.id));
            return true;
        }
        // Stores the source's pose relative to the head at the moment of linking, position and
        // angles alike.
        for (int i = 0; i < 6; ++i) s.linkOffsets[i] = c.pose[i] - s.head[i];
        s.linked = s.current;
        qsa_define_source(c.id, 5, 0, nullptr);
        ShowMessage(k.t, Format(" Source %d is linked to listener.", c.id));
        return true;
    }
    case kHome:
        std::fill(s.head, s.head + 6, 0.0f);
        if (s.driver == 8) s.head[2] = 50;
        headMoved(k);
        return true;
    case kUp:
    case kDown:
        s.head[0] += scan == kUp ? step : -step;
        headMoved(k);
        return true;
    case kLeft:
    case kRight:
        s.head[1] += scan == kLeft ? step : -step;
        headMoved(k);
        return true;
    case kPgUp:
    case kPgDn:
        s.head[2] += scan == kPgUp ? step : -step;
        headMoved(k);
        return true;
    case kEnd:
        std::fill(c.pose, c.pose + 6, 0.0f);
        c.angle = 0;
        // Angle 0 lies on the +x axis, so the position is put at the radius there, level with the
        // head, to agree with the angle just reset.
        c.pose[0] = c.radius;
        c.pose[2] = s.head[2];
        c.state = -1;
        return true;
    case kIns:
        // Puts back the gain stored by Del or Ctrl+Ins.
        c.gain = c.savedGain;
        return true;
    case kDel:
        c.savedGain = c.gain;
        c.gain = kOffGain;
        return true;
    case kCtrlIns:
        c.savedGain = c.gain;
        c.gain = 0;
        return true;
    case kCtrlLeft:
    case kCtrlRight:
        TurnOrientation(s.head + 3, 0, scan == kCtrlLeft ? kHeadTurn : -kHeadTurn);
        headMoved(k);
        return true;
    case kAltPgUp:
    case kAltPgDn:
        TurnOrientation(s.head + 3, 1, scan == kAltPgUp ? -kHeadTurn : kHeadTurn);
        headMoved(k);
        return true;
    case kAltLeft:
    case kAltRight:
        TurnOrientation(s.head + 3, 2, scan == kAltLeft ? -kHeadTurn : kHeadTurn);
        headMoved(k);
        return true;
    case kCtrlPgUp:
    case kCtrlPgDn: {
        if (s.driver != 3 && s.driver != 4) return false;
        float v = std::clamp(s.headSize + (scan == kCtrlPgUp ? 0.2f : -0.2f), 0.0f, 15.0f);
        // The new size is kept and shown only when the server accepts it, so headSize stays at the
        // last accepted value.
        if (qsa_define_head(0, 4, 1, &v) > 0) {
            s.headSize = v;
            ShowMessage(k.t, Format(" hd_s =%4.1f", double(v)));
        }
        return true;
    }
    default:
        return false;
    }
}

bool menuDriver(int driver) {
    return driver == 4 || driver == 5 || driver == 6 || driver == 12;
}

} // namespace

// Entry point for each key. Regular keys go through regularKey in upper case, the rest lose their
// kExtended offset and go through extendedKey. Only a handled key is remembered in lastKey.
void HandleKey(TestState& t, int key) {
    if (key == '\'') return;
    if (ScreenIsUp(t)) {
        CloseScreen(t);
        // The key that opened a screen just closes it. Another key closes it and then does its own
        // work, so P on the help screen also toggles the plot.
        if (key == t.lastKey) return;
    }
    Source* current = t.s.Current();
    if (!current) return;
    if (t.screen.spaceStopped && key != ' ') {
        t.s.display |= kKeepLine;
        t.screen.spaceStopped = false;
    }
    Ctx k{t, t.s, *current};
    bool handled;
    if (key < kExtended) {
        handled = regularKey(k, std::toupper(key));
    } else {
        const int scan = key - kExtended;
        handled = extendedKey(k, scan);
        if (!handled && menuDriver(t.s.driver)) handled = FunctionKeyMenu(t, scan, t.s.current);
    }
    if (!handled) return;
    t.lastKey = key;
    // Current() is asked again because the key may have selected another source.
    if (Source* c = t.s.Current(); c && c->state == 0) c->state = 1;
}

} // namespace qvt
