/*
 * Sets the sources, listener, waves and tracker up with the sound server, then moves them frame by
 * frame until the close-down. All parts share the Settings in TestState: ListenerUpdate and
 * SourceUpdate work out poses there and send them on. A change is marked in headChanged or in a
 * source's state, and FrameEnd clears both marks, so it belongs after the two updates. Autostart
 * depends on the waves and sources that InitSimulation creates.
 */
#include "Simulation.h"

#include "ASyncTrakSlave.h"
#include "ConsoleWindow.h"
#include "FunctionKeys.h"
#include "Motion.h"
#include "Screens.h"
#include "TestDataFile.h"
#include "console/Console.h"

#include <cmath>
#include <cstdio>

namespace qvt {

// One digit is read, so "COM2@96" gives device 2 and "BUS7" gives 7; a shorter text or another
// character gives 0. The setup text is only stored here and not passed to the reader.
LocalTracker::LocalTracker(int deviceCode, const std::string& portText,
                           const std::string& setupText)
    : reader_(std::make_unique<ASyncTrakSlave>(0, 1)), setup_(setupText) {
    // the device number is the digit after "COM"
    const int device =
        portText.size() > 3 && portText[3] >= '0' && portText[3] <= '9' ? portText[3] - '0' : 0;
    reader_->Reset(device);
    opened_ = reader_->Open();
    if (opened_) reader_->CurrentBin(deviceCode - kTrackerPolhemus);
}

// Defined here because the header only forward-declares ASyncTrakSlave, and unique_ptr needs the
// complete type to delete it.
LocalTracker::~LocalTracker() = default;

// The baud rate is in hundreds: 96 on port 2 gives "COM2@96", which BootTracker's failure message
// completes to 9600.
std::string TrackerPortText(int port, int baud) {
    return port < 5 ? Format("COM%d@%d", port, baud) : Format("BUS%d", port);
}

namespace {

// Asked both at set-up and at close-down, so the drivers that open the listed waves at the start
// also close them at the end.
bool wavesOpenFor(int driver) {
    return (driver >= 4 && driver <= 7) || driver == 12;
}

void verbose(TestState& t, const std::string& text) {
    if (t.Verbose()) Print(t, text);
}

} // namespace

void InitSimulation(TestState& t) {
    Settings& s = t.s;
    verbose(t, "\nInit'ing ...  ");
    const bool far = s.driver == 8;
    for (int n = 0; n < s.sources; ++n) {
        auto src = std::make_unique<Source>();
        src->id = n;
        // Each source starts at angle 0, so the radius goes straight into x and y stays 0. With
        // driver 8 the sources and the head are all raised to 50, which keeps them in one plane.
        src->radius = far ? 60.0f : 20.0f;
        src->pose[0] = src->radius;
        src->pose[2] = far ? 50.0f : 0.0f;
        qsa_select_source(n, 0);
        qsa_define_source(n, 1, kProfilePoints, src->profile);
        qsa_define_source(n, 1, src->radiationPoints, nullptr);
        qsa_locate_source(n, src->pose);
        src->savedGain = 0;
        src->gain = kOffGain;
        qsa_amplfy_source(n, kOffGain);
        // Notes what the server already has, so that SourceUpdate sends a gain only once it
        // differs.
        src->sentGain = kOffGain;
        s.source[size_t(n)] = std::move(src);
        verbose(t, Format("Src%d. ", n));
    }
    // Comes after the loop, which creates the source that Current() returns. Source 0 is the one
    // that starts out orbiting and with gain 0; the others stay at kOffGain.
    s.current = 0;
    Source* first = s.Current();
    first->orbiting = 1;
    first->gain = 0;
    s.head[2] = far ? 50.0f : 0.0f;

    if (wavesOpenFor(s.driver)) {
        // The first empty name ends the list, even if names follow it. A wave that fails to open
        // is left out and the loop goes on.
        for (int k = 0;
             k < kWaveSlots && k < int(s.waveList.size()) && !s.waveList[size_t(k)].empty(); ++k) {
            const std::string& name = s.waveList[size_t(k)];
            QsaWaveHandle* w = qsa_open_wave(name.c_str(), 2);
            verbose(t,
                    name + (w ? " is open, loaded, and ready to play.\n" : " failed to open.\n"));
            if (w) s.waves.PushFront(w);
        }
        t.midi.available = true;
    }

    qsa_locate_head(0, s.head);
    verbose(t, "Head. ");
    qsa_amplfy_source(first->id, 0);
    first->sentGain = 0;
    verbose(t, "Gain. ");
    qsa_set_dplr(-1, 10.0f);
    verbose(t, "Dplr. ");
    qsa_update_audio();
    verbose(t, "Audio. ");
}

// The mask has one '1' per sensor, so three sensors give ";SMASK:111" followed by the user's
// setup. On failure both the tracker and the sensor count are cleared, and the frame updates then
// take their untracked paths.
void BootTracker(TestState& t) {
    Settings& s = t.s;
    if (s.trackerSensors <= 0) return;
    std::string setup = ";SMASK:" + std::string(size_t(s.trackerSensors), '1') + s.trackerSetup;
    const std::string port = TrackerPortText(s.trackerPort, s.trackerBaud);
    t.tracker = std::make_unique<LocalTracker>(s.trackerDevice, port, setup);
    if (!t.tracker->Opened()) {
        std::fprintf(stderr, "\nTracker failed to boot on %s00 baud.", port.c_str());
        std::fflush(stderr);
        t.tracker.reset();
        s.trackerSensors = 0;
        return;
    }
    const int stations = t.tracker->Reader().StationsActive();
    // Asking for 4 sensors with 2 active stations leaves 2. With no station at all the count
    // becomes 0 and the tracker is dropped below.
    if (stations < s.trackerSensors) {
        s.trackerSensors = stations;
        std::fprintf(stderr, "\nYour Tracker only supports %d sensor(s).", stations);
        std::fflush(stderr);
    }
    if (s.trackerSensors == 0) {
        t.tracker.reset();
        return;
    }
    // One past the last source number, so it matches no source: with 4 sources, numbered 0 to 3,
    // it is 4.
    s.sensorAssignment[0] = s.sources;
    float boot = -5.8f;
    qsa_define_head(0, 2, 1, &boot);
    verbose(t, "\nTracker booted and sampling ...");
}

void Autostart(TestState& t) {
    Settings& s = t.s;
    // Has to be read before the word is cleared, since the same word serves as the looping mask
    // afterwards.
    const bool readFile = s.waveWord == 0x2000;
    // the wave word becomes the looping mask
    s.waveWord = 0;
    if (!s.startWord) return;
    if (readFile) {
        LoadTestData(t, DataFileName(s.serverName));
    } else if (Wave* w = s.waves.Selected()) {
        // The loop bit and the wave's source are set only if the server accepts the command, so
        // the mask doesn't claim a loop that never started.
        if (qsa_ctrl_wave(0, w->handle, 6, nullptr) > 0) {
            s.LoopMask() = 1;
            w->source = 0;
        }
    }
    s.startWord = 0;
    s.display |= kAutostarted;
}

bool StartScreens(TestState& t) {
    if (!ScreenStart(t)) return false;
    if (!(t.s.display & kPlotShown)) HelpScreen(t, 1, t.Verbose());
    return true;
}

// A tracker drives the head even during a pause; without one, a nonzero listener mode turns the
// head by 0.01 radian a frame, but only while not paused.
void ListenerUpdate(TestState& t) {
    Settings& s = t.s;
    const bool paused = s.run > 0;
    if (t.tracker) {
        ASyncTrakSlave& r = t.tracker->Reader();
        r.WaitForNextData(t.trackerCount, 1000);
        // A successful Secure is paired with Release on every path, so the pose and count are
        // taken in between. A negative mode leaves the head where it is.
        if (s.listenerMode >= 0 && r.Secure(-1)) {
            vctr6 v;
            const bool got = r.Get(s.listenerMode, v);
            t.trackerCount = r.Count();
            r.Release();
            if (got) {
                const float pose[6] = {v.x, v.y, v.z, v.yaw, v.pitch, v.roll};
                std::copy(pose, pose + 6, s.head);
                // Turns the yaw by half a circle and picks the sign that keeps it within -pi to
                // pi: 1.0 becomes about -2.14.
                if (s.trackerDevice & 0x100)
                    s.head[3] = s.head[3] > 0 ? s.head[3] - kPi : s.head[3] + kPi;
                s.headChanged = -1;
            }
        }
    } else if (s.listenerMode && !paused) {
        s.head[3] = s.head[3] - 0.01f;
        if (s.head[3] < -kPi) s.head[3] += kTwoPi;
        if (s.head[3] > kPi) s.head[3] -= kTwoPi;
        s.headChanged |= 1;
    }
    // The linked source keeps its distance from the head: with the head at x 2 and an offset of 5,
    // its x becomes 7.
    if (s.headChanged) {
        if (Source* l = s.Src(s.linked))
            for (int i = 0; i < 6; ++i) l->pose[i] = s.head[i] + s.linkOffsets[i];
        qsa_locate_head(0, s.head);
    }
}

// A state of -1 asks for the pose to be worked out again from angle and radius, any nonzero state
// has the pose sent, and 1 marks a source as changed in this frame.
void SourceUpdate(TestState& t) {
    Settings& s = t.s;
    const bool paused = s.run > 0;
    for (int n = 0; n < s.sources; ++n) {
        Source* src = s.Src(n);
        if (!src) continue;
        // A source with a sensor number but no tracker falls back to the computed orbit.
        const bool tracked = src->sensor >= 0 && t.tracker;
        if (src->orbiting && !paused) {
            if (!tracked) {
                src->angle = WrapOrbitAngle(src->angle + src->speed);
                src->state = -1;
            } else if (t.tracker->Reader().Secure(-1)) {
                vctr6 v;
                if (t.tracker->Reader().Get(src->sensor, v)) {
                    const float pose[6] = {v.x, v.y, v.z, v.yaw, v.pitch, v.roll};
                    std::copy(pose, pose + 6, src->pose);
                }
                t.tracker->Reader().Release();
            }
        }
        // Tracked sources are left out, or the circle would overwrite the sensor's pose. The angle
        // is in degrees: 90 with radius 20 gives x 0 and y 20.
        if (!tracked && src->state == -1) {
            const double a = double(src->angle) / kRadToDeg;
            src->pose[0] = float(src->radius * std::cos(a));
            src->pose[1] = float(src->radius * std::sin(a));
        }
        if ((src->orbiting && !paused) || src->state != 0) {
            // The linked source has moved by itself, so its offsets are taken again; otherwise the
            // next head movement would pull it back to the old distance.
            if (n == s.linked)
                for (int i = 0; i < 6; ++i) s.linkOffsets[i] = src->pose[i] - s.head[i];
            qsa_locate_source(src->id, src->pose);
            src->state = 1;
        }
        if (src->gain != src->sentGain) {
            qsa_amplfy_source(src->id, src->gain);
            src->sentGain = src->gain;
            src->state = 1;
        }
    }
}

// The status is shown before the change marks are cleared. Keys are read last, so marks set by a
// key survive into the next frame's updates.
void FrameEnd(TestState& t) {
    Settings& s = t.s;
    if (s.display) {
        const Source* c = s.Current();
        StatusDisplay(t, c ? SourceStatusText(*c) : std::string());
    }
    s.headChanged = 0;
    for (int n = 0; n < s.sources; ++n)
        if (Source* src = s.Src(n)) src->state = 0;
    KeyReader(t);
}

void KeyReader(TestState& t) {
    t.pacer.Sleep(50);
    t.pacer.Frame(t.s.period);
    if (!t.console->KeyHit()) {
        // no key can come any more: the run ends as with Esc
        if (t.console->InputEnded()) t.s.run = 0;
        // The ping-pong tick runs only in frames without a waiting key.
        if (t.s.PingPong()) FunctionKeyMenu(t, kPingPongTick, t.s.current);
        return;
    }
    int key = t.console->GetKey();
    if (key < 0) return;
    // Extended keys arrive as two codes, a prefix of 0 or 224 and then the scan code: 224 and 72,
    // the up arrow, become 328.
    if (key == 0 || key == 224) {
        const int scan = t.console->GetKey();
        if (scan < 0) return;
        key = kExtended + scan;
    }
    HandleKey(t, key);
}

// Waves are closed before the server connection, and the screen is ended last so that the closing
// messages come before it.
void CloseSimulation(TestState& t) {
    Settings& s = t.s;
    verbose(t, Format("\nClosing %s 3D audio simulation.", s.serverName.c_str()));
    if (wavesOpenFor(s.driver))
        for (Wave& w : s.waves.TakeAll()) qsa_close_wave(w.handle);
    qsa_close(s.driver, 0);
    verbose(t, "\n Audio remains on!");
    if (t.tracker) {
        verbose(t, "\nClosing tracker.");
        t.tracker.reset();
    }
    ScreenEnd(t);
}

} // namespace qvt
