// The simulation of the test program: set-up, the listener and source updates of each frame,
// the key reader, the tracker and the close-down.
#pragma once

#include "TestState.h"

#include <memory>
#include <string>

class ASyncTrakSlave;

namespace qvt {

// The tracking reader of a tracker on a port: device and bin from the port text and the
// device code.
class LocalTracker {
public:
    LocalTracker(int deviceCode, const std::string& portText, const std::string& setupText);
    ~LocalTracker();
    bool Opened() const { return opened_; }
    ASyncTrakSlave& Reader() { return *reader_; }
    const std::string& SetupText() const { return setup_; }

private:
    std::unique_ptr<ASyncTrakSlave> reader_;
    std::string setup_;
    bool opened_ = false;
};

// "COM%d@%d" with port and baud for ports below 5, else "BUS%d"
std::string TrackerPortText(int port, int baud);

void InitSimulation(TestState& t);
// false when the start-up pause was left with Esc
bool StartScreens(TestState& t);
void BootTracker(TestState& t);
void Autostart(TestState& t);

void ListenerUpdate(TestState& t);
void SourceUpdate(TestState& t);
void FrameEnd(TestState& t);
void CloseSimulation(TestState& t);

// The key reader of a frame (its sleeps, pacing, then at most one key).
void KeyReader(TestState& t);
// One key: regular keys as their code, extended keys as 256 + the scan code.
void HandleKey(TestState& t, int key);
constexpr int kExtended = 256;

} // namespace qvt
