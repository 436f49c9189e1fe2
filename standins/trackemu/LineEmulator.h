// The common part of the serial tracker emulators: a pseudo-terminal master (and an optional
// second one that mirrors every byte sent), bytes paced at the line rate the client set, faults
// on the records, and a JSON-lines journal of commands and of the poses a reader should see.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace vktrackemu {

struct LineFaults {
    int dropEvery = 0;   // drop one record byte in that many
    int garbleEvery = 0; // garble one record byte in that many
    int stallMs = 0;     // a pause of that length once a second while streaming
    bool silent = false; // never answer
    int hangupAfter = 0; // close the line after that many records
    int selfTest = -1;   // self-test word, -1 for the passing one
    int oversize = 0;    // reply words (past the usual count)
    int noise = 0;       // a burst of that many noise bytes once, after the first second
};

// Parses one --fault value of the line emulators; false when it is not one of theirs.
bool ParseLineFault(const std::string& f, LineFaults& faults);

class LineEmulator {
public:
    LineEmulator(unsigned seed, const LineFaults& faults, bool pace, int expectedBaud,
                 std::FILE* journal);
    virtual ~LineEmulator() = default;

    // Serves the master side until a stop signal or a hang-up fault.
    bool Run(int master, int tee, volatile int* stop);

protected:
    // A byte came from the client.
    virtual void OnByte(unsigned char c) = 0;
    // Bytes read in one go; those after a hang-up are not heard.
    virtual void OnBytes(const unsigned char* b, size_t n) {
        for (size_t i = 0; i < n && !hungUp_; ++i) OnByte(b[i]);
    }
    // Called when the period is due while streaming; the next period in seconds (0: not
    // streaming).
    virtual void OnTick() {}
    virtual double Period() const { return 0; }

    // Sends bytes (record: faults may hit them); the time of the last byte's write.
    double send(const std::string& bytes, bool record = false);
    void journalCommand(const std::string& cmd);
    void journalPose(unsigned frame, int station, const double pose[6], double t,
                     const char* extra = nullptr);
    void journalLine(const std::string& json);
    int lineBaud() const;
    void countRecord();

    unsigned seed_;
    LineFaults faults_;
    bool pace_;
    int expectedBaud_;
    std::FILE* journal_;
    int master_ = -1;
    int tee_ = -1;
    bool hungUp_ = false;
    unsigned records_ = 0;
    uint64_t bytesSent_ = 0;
    uint32_t random_;
    uint32_t nextRandom();
};

std::string JsonText(const std::string& s);
double LineSeconds();

} // namespace vktrackemu
