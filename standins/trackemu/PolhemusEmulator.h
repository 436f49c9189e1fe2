// A Polhemus-style tracker on the master side of a pseudo-terminal: answers the status, station
// state, output list, units, format and mode commands, streams or polls records of a seeded
// trajectory that carries the frame number, paces its bytes at the line rate and can be told to
// misbehave. Every command and record goes to a JSON-lines journal.
#pragma once

#include "LineEmulator.h"

#include <cstdio>
#include <string>
#include <vector>

namespace vktrackemu {

struct PolhemusModel {
    const char* key;     // --model value
    const char* version; // six characters at status offsets 15-20
    const char* ident;   // text from status offset 21
    int stations;
    int rate; // records per second of the whole device
    bool fastrakSyntax;
};

// The models by --model name; null for an unknown one.
const PolhemusModel* FindPolhemusModel(const std::string& key);

// The line faults it takes (drop, garble, stall, silence, hang-up) and its own two.
struct Faults : LineFaults {
    int bitError = 0;     // status error code until a clearing command
    char sensorError = 0; // status byte of every record
};

struct Pose {
    float x, y, z, yaw, pitch, roll; // centimetres or inches, degrees
};

class PolhemusEmulator : public LineEmulator {
public:
    PolhemusEmulator(const PolhemusModel& model, int stations, int rate, unsigned seed,
                     const Faults& faults, bool pace, int expectedBaud, std::FILE* journal);

    // The pose of station s (0-based) in frame k, in centimetres and degrees.
    Pose PoseOf(unsigned k, int s) const;
    // The status record (55 bytes).
    std::string StatusRecord() const;

private:
    void OnByte(unsigned char c) override;
    // the commands read with the one that hung up are still journalled
    void OnBytes(const unsigned char* b, size_t n) override {
        for (size_t i = 0; i < n; ++i) OnByte(b[i]);
    }
    void OnTick() override { sendFrame(); }
    double Period() const override { return streaming_ ? 1.0 / (double(rate_) / stations_) : 0; }

    void command(const std::string& cmd);
    // its journal's command lines carry no line rate
    void journalCommand(const std::string& cmd);
    void sendFrame();
    std::string record(int s);

    const PolhemusModel& model_;
    int stations_;
    int rate_;
    int bitError_;
    char sensorError_;

    std::string pending_;
    std::vector<bool> enabled_;
    std::vector<std::vector<int>> items_; // output list per station
    bool binary_ = false;
    bool metric_ = false;
    bool streaming_ = false;
    unsigned frame_ = 0;
};

} // namespace vktrackemu
