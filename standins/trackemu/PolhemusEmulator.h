// A Polhemus-style tracker on the master side of a pseudo-terminal: answers the status, station
// state, output list, units, format and mode commands, streams or polls records of a seeded
// trajectory that carries the frame number, paces its bytes at the line rate and can be told to
// misbehave. Every command and record goes to a JSON-lines journal.
#pragma once

#include <cstdint>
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

struct Faults {
    int bitError = 0;     // status error code until a clearing command
    char sensorError = 0; // status byte of every record
    int dropEvery = 0;    // drop one byte in that many
    int garbleEvery = 0;  // garble one byte in that many
    int stallMs = 0;      // a pause of that length once a second while streaming
    bool silent = false;  // never answer
    int hangupAfter = 0;  // close the line after that many records
};

struct Pose {
    float x, y, z, yaw, pitch, roll; // centimetres or inches, degrees
};

class PolhemusEmulator {
public:
    PolhemusEmulator(const PolhemusModel& model, int stations, int rate, unsigned seed,
                     const Faults& faults, bool pace, int expectedBaud, std::FILE* journal);

    // Serves the master side until a stop signal or a hang-up fault; false on a line error.
    bool Run(int master, volatile int* stop);

    // The pose of station s (0-based) in frame k, in centimetres and degrees.
    Pose PoseOf(unsigned k, int s) const;
    // The status record (55 bytes).
    std::string StatusRecord() const;

private:
    void command(const std::string& cmd);
    void journalCommand(const std::string& cmd);
    void sendFrame();
    std::string record(int s);
    // record: the bytes are a record, which the drop and garble faults may hit. The time of
    // the last byte's write.
    double send(const std::string& bytes, bool record = false);
    int lineBaud() const;
    bool lineMatches() const;
    double lineByteSeconds() const;

    const PolhemusModel& model_;
    int stations_;
    int rate_;
    unsigned seed_;
    Faults faults_;
    bool pace_;
    int expectedBaud_;
    std::FILE* journal_;
    int master_ = -1;

    std::string pending_;
    std::vector<bool> enabled_;
    std::vector<std::vector<int>> items_; // output list per station
    bool binary_ = false;
    bool metric_ = false;
    bool streaming_ = false;
    unsigned frame_ = 0;
    unsigned records_ = 0;
    uint64_t bytesSent_ = 0;
    bool hungUp_ = false;
};

double MonotonicSeconds();

} // namespace vktrackemu
