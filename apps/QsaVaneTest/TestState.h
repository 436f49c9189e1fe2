// The state of the legacy test program: its settings record, the sources, the ring of open
// waves, the screen layer's state and the MIDI settings of the function-key menu.
#pragma once

#include "FramePacer.h"
#include "qsa_api.h"

#include <array>
#include <cstdarg>
#include <memory>
#include <string>
#include <vector>

class Console;
class ConsoleWindow;

namespace qvt {

constexpr int kMaxSources = 16;
constexpr int kWaveSlots = 24;
constexpr int kSensors = 4;
constexpr int kProfilePoints = 5;
constexpr int kSetupTextMax = 256;
constexpr float kOffGain = -120.0f;
constexpr float kPi = 3.1415927f;
constexpr float kTwoPi = 6.2831855f;
constexpr double kRadToDeg = 57.29577951308232;

// Display flags
enum : int {
    kDisplayOn = 0x8000,
    kSourceList = 0x4000,
    kPlotShown = 0x2000,
    kDirectConsole = 0x1000,
    kAutostarted = 0x0800,
    kKeepLine = 0x01,
    kNewLineAfter = 0x02,
    kShowMessage = 0x04,
    kShowMessage2 = 0x08,
};

// The global flag word
enum : int { kVerbose = 0x8000, kDetectOnly = 0x4000 };

// Tracker device codes
enum : int {
    kTrackerPolhemus = 256,
    kTrackerAscension = 512,
    kTrackerLogitech = 1024,
    kTrackerInterSense = 2048,
    kTrackerInterTrax = 4096,
};

struct Source {
    int id = 0;
    int orbiting = 0;
    int channel = 0;
    int state = 0; // 0 nothing to send, -1 position from angle and radius, 1 placed this frame
    int sensor = -1;
    int radiationPoints = 0;
    float angle = 0;
    float speed = 0.8f;
    float radius = 20;
    float gain = kOffGain;
    float savedGain = 0;
    float pose[6] = {};
    float profile[kProfilePoints] = {5, 0, -10, -25, -62.5f};
    // the gain last handed to the server, so that only changes are sent
    float sentGain = kOffGain;
};

// The open waves, in ring order from the first one after the selected wave round to it.
struct Wave {
    QsaWaveHandle* handle = nullptr;
    int source = -1; // the source the wave was last started on
};

class WaveRing {
public:
    bool Empty() const { return waves_.empty(); }
    size_t Size() const { return waves_.size(); }
    Wave* Selected() { return waves_.empty() ? nullptr : &waves_[selected_]; }
    size_t SelectedIndex() const { return selected_; }
    void Select(size_t i) { selected_ = waves_.empty() ? 0 : i % waves_.size(); }
    size_t Next(size_t i) const { return waves_.empty() ? 0 : (i + 1) % waves_.size(); }
    Wave& At(size_t i) { return waves_[i % waves_.size()]; }
    // Puts a wave in front of the ring and makes it the selected one.
    void PushFront(QsaWaveHandle* h, int source = -1) {
        waves_.insert(waves_.begin(), Wave{h, source});
        selected_ = 0;
    }
    // Takes every wave out of the ring (the caller closes them).
    std::vector<Wave> TakeAll() {
        std::vector<Wave> all;
        all.swap(waves_);
        selected_ = 0;
        return all;
    }
    static const char* Name(const Wave* w) {
        return w && w->handle && w->handle->name ? w->handle->name : "";
    }

private:
    std::vector<Wave> waves_;
    size_t selected_ = 0;
};

// The settings record of the program, with its defaults.
struct Settings {
    int sources = 2;
    int driver = 12;
    int run = -1;
    int unitSources = 2;
    int period = 16;
    int absorption = -1;
    int display = kDisplayOn | kPlotShown | kDirectConsole;
    int rendering = -1;
    int waveWord = 0;  // 0x2000 at start: the autostart reads the data file; then the loop mask
    int startWord = 0; // at start: autostart; then the ping-pong switch
    std::string serverName = "Ambivane";
    std::string version = "v2.00 Apr  2 2010";
    std::array<std::unique_ptr<Source>, kMaxSources> source;
    int current = 0;
    int listenerMode = 0;
    int headChanged = 0;
    int linked = -1;
    float head[6] = {};
    float linkOffsets[6] = {};
    float headSize = 6.0f;
    WaveRing waves;
    int trackerDevice = kTrackerPolhemus;
    int trackerSensors = 0;
    int trackerPort = 1;
    int trackerBaud = 1152;
    int sensorAssignment[kSensors] = {-1, -1, -1, -1};
    std::string trackerSetup = ";";

    // not in the record: what the command line gave
    bool sourceCountGiven = false;
    std::vector<std::string> waveList = {"TEST.WAV", "WELCOME.WAV"};
    int waveListWritten = 0;

    Source* Current() { return Src(current); }
    Source* Src(int n) { return n >= 0 && n < sources ? source[size_t(n)].get() : nullptr; }
    int& LoopMask() { return waveWord; }
    int& PingPong() { return startWord; }
    bool Looping(int n) const { return n >= 0 && n < kMaxSources && (waveWord >> n & 1); }
};

constexpr const char* kNoteNames[12] = {"C",  "C#", "D",  "D#", "E",  "F",
                                        "F#", "G",  "G#", "A",  "A#", "B"};

struct MidiState {
    int note = 0;
    int octave = 5;
    int channel = 0;
    int preset = 0;
    int bank = 0;
    int velocity = 64;
    int presetsLoaded = 0;
    bool synthTable = true; // the synthesizer's own names, else General MIDI
    int demoMask = 0;
    bool available = false;
};

struct ScreenState {
    std::string message, message2;
    std::string previousStatus;
    std::string rateText;
    std::string headPosition, headOrientation;
    int plotSize = 1;
    double plotScale = 0.35 / (0.1 + 1);
    int radiationIndex = 0;
    int screenUp = 0; // display flags saved while a help or status screen is up
    bool up = false;
    std::string nameField = "Velkor";
    bool spaceStopped = false; // Space stopped the orbiting current source
    int pingPongSource = 0;
    QsaWaveHandle* pingPongWave = nullptr;
    bool plotFrameDrawn = false;
};

// The local tracking reader of the listener's and sources' sensors.
class LocalTracker;

struct TestState {
    TestState();
    ~TestState();
    TestState(const TestState&) = delete;
    TestState& operator=(const TestState&) = delete;

    Settings s;
    ScreenState screen;
    MidiState midi;
    int flagWord = 0;
    Console* console = nullptr;
    std::unique_ptr<ConsoleWindow> window;
    std::unique_ptr<LocalTracker> tracker;
    unsigned trackerCount = 0; // the frame count of the last tracker sample read
    FramePacer pacer;
    bool utf8 = false; // drawing characters (code page 437) go out as UTF-8
    int lastKey = -1;  // the key handled last (extended keys as 256 + scan code)

    bool Verbose() const { return flagWord != 0; }
    bool Direct() const { return s.display & kDirectConsole; }
};

// printf into a string of any length
std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string VFormat(const char* format, va_list args);

// Writes to the program's console; drawing characters are code page 437.
void Print(TestState& t, const std::string& text);
void PrintDrawing(TestState& t, const std::string& cp437);
// The UTF-8 form of a code page 437 text (control characters below 32 kept but the few
// drawing ones).
std::string Cp437ToUtf8(const std::string& text);

// The data file's name: its first four characters are the server name's.
std::string DataFileName(const std::string& serverName);

} // namespace qvt
