/*
 * Runs an Ascension Flock of Birds over a serial port and turns its records into the sample of
 * station 0. Boot asks for a status until the device answers, reads and prints its settings and
 * sets up the stations; until it has succeeded, Read returns 0 at once. Read then polls or follows
 * a running stream, collects bytes in rx_ and lets TakeRecord cut out a record for Decode. The
 * examine calls share rx_ with Read and empty it before each question, so one made during a stream
 * throws away record bytes already received.
 */
#include "FlockOfBirds.h"

#include "MessageLog.h"

#include <cstdio>
#include <cstring>

namespace {
constexpr double kPi = 3.141592653589793;
} // namespace

FlockOfBirds::FlockOfBirds() {
    maxStations_ = 5;
    deviceRate_ = 144;
    components_ = 3;
    streamCommand_ = 0x40;
    pollCommand_ = 'B';
    stopCommand_ = 'B';
    prePollCommand_ = 0;
    modelWord_ = 6;
    name_ = ModelName(6);
    availableStations_ = 0xFFFF;
    // Fills the channel scales, which would otherwise stay at 1.0 and deliver raw counts.
    FlockOfBirds::SetUnits(1);
}

// Takes the bytes off the front of rx_ and leaves a surplus there. On a timeout the partial reply
// is dropped, so it cannot pass for the start of the next one.
bool FlockOfBirds::readExact(int count, int waitMs, unsigned char* out) {
    if (!ReceiveAtLeast(rx_, size_t(count), waitMs)) {
        rx_.clear();
        return false;
    }
    std::memcpy(out, rx_.data(), size_t(count));
    rx_.erase(0, size_t(count));
    return true;
}

// The low byte comes first: 0x34, 0x12 gives 0x1234. A result of 0 means either a failed exchange
// or a true zero.
uint16_t FlockOfBirds::Examine(int parameter) {
    unsigned char b[2];
    if (!ExamineBytes(parameter, 2, reinterpret_cast<char*>(b), 2)) return 0;
    return uint16_t(b[0] | b[1] << 8);
}

// count is the length of the reply on the wire, len the room in buf; the shorter of the two is
// copied. On failure buf keeps its contents, so callers preset it.
bool FlockOfBirds::ExamineBytes(int parameter, int count, char* buf, int len) {
    if (count < 1 || count > 255 || !buf) return false;
    if (len > 255) len = 255;
    Flush();
    rx_.clear();
    const char cmd[2] = {'O', char(parameter)};
    Write(cmd, 2);
    unsigned char reply[255];
    if (!readExact(count, 10, reply)) return false;
    std::memcpy(buf, reply, size_t(count < len ? count : len));
    return true;
}

int FlockOfBirds::MeasurementCount() {
    const unsigned rate = Examine(6);
    // a Flock that reports no crystal speed or rate has no measurement count
    if (crystalSpeed <= 0 || rate == 0) return 0;
    const double period = (8.0 / crystalSpeed) * rate / 1000.0 * 4 + 0.3;
    return period > 0 ? int(1000.0 / period) : 0;
}

unsigned FlockOfBirds::SetUnits(unsigned units) {
    units_ = units;
    // One distance in inches, centimetres or metres, spread over a signed 16-bit word. With units
    // 1, a raw 16384 on channel 0 becomes 182.88 before the offset.
    const double range = units == 0 ? 144.0 : units == 1 ? 365.76 : 3.6576;
    channels_[0].scale = range / 32768;
    channels_[1].scale = -range / 32768;
    channels_[2].scale = -range / 32768;
    channels_[3].scale = -kPi / 32768;
    channels_[4].scale = -kPi / 32768;
    channels_[5].scale = kPi / 32768;
    return 1;
}

// Only an exact 1 or -1 counts, and the first such axis wins: {0, 0, -1} gives code 12, sign 1. A
// null or tilted zenith gives 0 and 0, the same as +x.
void FlockOfBirds::HemisphereCode(const vctr3* z, int* code, int* sign) {
    *code = 0, *sign = 0;
    if (!z) return;
    const float v[3] = {z->x, z->y, z->z};
    for (int i = 0; i < 3; ++i)
        if (v[i] == 1.0f || v[i] == -1.0f) {
            *code = 6 * i;
            *sign = v[i] < 0 ? 1 : 0;
            return;
        }
}

int FlockOfBirds::SetHemisphere(int station, const vctr3* zenith) {
    int code, sign;
    HemisphereCode(zenith, &code, &sign);
    auto send = [&](int address) {
        const char cmd[4] = {char(0xF0 + address), 'L', char(code), char(sign)};
        Write(cmd, 4);
    };
    // Station -1 means every address the device lists; any other value is used as the address
    // itself.
    if (station != -1) {
        send(station);
        return 0;
    }
    unsigned char b[5];
    if (!ExamineBytes(33, 5, reinterpret_cast<char*>(b), 5)) return 0;
    // Bits 1 to 14 stand for addresses: a word of 0x0006 sends to 1 and 2. b[0] is not part of the
    // word.
    const unsigned word = unsigned(b[1] | b[2] << 8);
    for (int a = 1; a <= 14; ++a)
        if (word & (1u << a)) send(a);
    return 0;
}

void FlockOfBirds::printBits(const unsigned char* bytes, int n) {
    for (int i = 0; i < n; ++i) {
        std::printf("\n");
        for (int bit = 0; bit < 8; ++bit) std::printf("\t%d", (bytes[i] >> bit) & 1);
    }
}

int FlockOfBirds::Boot(int) {
    booted_ = 0;
    SetHardwareFlow(0);
    SetHardwareFlow(2);
    // The Flock answers a status request once it is up; a bounded number of requests.
    uint16_t status = 0;
    bool answered = false;
    // Each try waits 180 ms plus line time, so a silent device costs about 1.5 seconds over 8
    // tries.
    for (int i = 0; i < kStatusAttempts && !answered; ++i) {
        Flush();
        rx_.clear();
        const char cmd[2] = {'O', 0};
        Write(cmd, 2);
        unsigned char b[2];
        if (readExact(2, 180, b)) {
            answered = true;
            status = uint16_t(b[0] | b[1] << 8);
        }
        if (HungUp()) break;
    }
    if (!answered) {
        setFailureText("The Flock did not answer %d status requests.", kStatusAttempts);
        return 0;
    }
    if (status == 0) {
        setFailureText("The Flock reported a status of 0.");
        return 0;
    }
    booted_ = 1;
    if (status & 0x2000) {
        char e = 0;
        ExamineBytes(10, 1, &e, 1);
        std::printf("\nBird error: 0x%02X", unsigned(static_cast<unsigned char>(e)));
    }
    auto printConfig = [&] {
        ExamineBytes(50, 5, reinterpret_cast<char*>(autoConfig), 5);
        std::printf("\nAUTO configuration: %X", unsigned(autoConfig[0]));
        std::printf("\n");
        printBits(autoConfig, 5);
    };
    printConfig();
    const char change[3] = {'P', 50, 3};
    if (Write(change, 3) == 3) std::printf("\nautoconfig request successful.\n");
    printConfig();
    std::printf("\n\n****** CALLING STATUS.. **********\n");
    // The arguments are ignored; the results land in the members printed below.
    DeviceStatus(nullptr, 0);
    std::printf("\nsystem status: %X", unsigned(systemStatus));
    std::printf("\nversion is: %f", double(softwareVersion));
    std::printf("\ncrys speed is: %f", double(crystalSpeed));
    std::printf("\nmeasurement count: %u", unsigned(measurementCount));
    std::printf("\nsample rate: %f", double(sampleRate));
    std::printf("\nerror code: %u", unsigned(errorCode));
    std::printf("\nsystem model ID: %s", modelId);
    std::printf("\nmaster groupmode: %d", int(groupMode));
    std::printf("\nflock system status: %X", unsigned(flockStatus[0]));
    printBits(flockStatus, 14);
    std::printf("\nFBB configuration: %X", unsigned(fbbConfig[0]));
    printBits(fbbConfig, 5);
    std::fflush(stdout);
    if (!AllocateStations(5)) booted_ = 0;
    Flush();
    rx_.clear();
    SetTimeouts(35, 18, 16);
    deviceCode_ = 3;
    return booted_;
}

int FlockOfBirds::DeviceStatus(char*, int) {
    systemStatus = Examine(0);
    const uint16_t v = Examine(1);
    // The low byte is the whole part, the high byte hundredths: 3 and 47 give 3.47.
    softwareVersion = float((v & 0xFF) + (v >> 8) * 0.01);
    ExamineBytes(36, 14, reinterpret_cast<char*>(flockStatus), 14);
    ExamineBytes(50, 5, reinterpret_cast<char*>(fbbConfig), 5);
    char g = 0;
    ExamineBytes(35, 1, &g, 1);
    groupMode = g != 0;
    // Ten characters at most go into eleven cleared bytes, so the text stays terminated.
    std::memset(modelId, 0, sizeof modelId);
    ExamineBytes(15, 10, modelId, 10);
    crystalSpeed = float((Examine(2) & 0xFF) * 1000000.0);
    // Must follow the crystal speed, which MeasurementCount reads from the member.
    measurementCount = MeasurementCount();
    // The word carries 8 fraction bits: 0x6780 gives 103.5.
    sampleRate = Examine(7) / 256.0f;
    char e = 0;
    ExamineBytes(10, 1, &e, 1);
    errorCode = static_cast<unsigned char>(e);
    return 0;
}

void FlockOfBirds::Decode(const unsigned char* r) {
    // A copy made under the lock, since offsets can be set from another thread while records are
    // decoded.
    const vctr6 offset = OffsetCopy(0);
    channels_[0].offset = offset.x;
    channels_[1].offset = offset.y;
    channels_[2].offset = offset.z;
    float v[6];
    for (int k = 0; k < 6; ++k) {
        // Each byte carries 7 bits, low byte first; the shift by 2 lifts the 14-bit value so that
        // its top bit becomes the sign. Bytes 0x00, 0x40 give 0x8000, which is -32768.
        const int word = ((r[2 * k + 1] & 0x7F) << 7 | (r[2 * k] & 0x7F)) << 2;
        channels_[k].raw = int16_t(uint16_t(word));
        v[k] = channels_[k].Value();
    }
    if (samples_.empty()) return;
    vctr6& s = samples_[0];
    s.x = v[0], s.y = v[1], s.z = v[2], s.yaw = v[3], s.pitch = v[4], s.roll = v[5];
}

// Adds to *skipped without resetting it, so the caller sets it to 0 first. An incomplete record
// stays in rx_ for the next call.
int FlockOfBirds::TakeRecord(size_t* skipped) {
    for (;;) {
        size_t start = 0;
        while (start < rx_.size() && !(rx_[start] & 0x80)) ++start;
        *skipped += start;
        rx_.erase(0, start);
        if (rx_.size() < size_t(kRecordLength)) return 0;
        // a phasing byte inside the record: the record was cut short
        size_t cut = 0;
        for (size_t i = 1; i < size_t(kRecordLength) && !cut; ++i)
            if (rx_[i] & 0x80) cut = i;
        // With a second phasing byte at index 5, five bytes go and the search resumes at that
        // byte.
        if (cut) {
            *skipped += cut;
            rx_.erase(0, cut);
            continue;
        }
        Decode(reinterpret_cast<const unsigned char*>(rx_.data()));
        rx_.erase(0, size_t(kRecordLength));
        return 1;
    }
}

int FlockOfBirds::Read(double* time) {
    if (!booted_) return 0;
    // Mode 0 means neither a stream nor a poll is under way, so a record must be requested.
    if (currentMode_ == 0) Poll();
    const int frameMs = 1000 / (deviceRate_ > 0 ? deviceRate_ : 144) + LineMs(kRecordLength) + 5;
    const double deadline = ElapsedSeconds() + 3 * frameMs / 1000.0;
    size_t skipped = 0;
    int got = 0;
    while (!(got = TakeRecord(&skipped))) {
        if (HungUp() || ElapsedSeconds() >= deadline) break;
        const int left = int((deadline - ElapsedSeconds()) * 1000) + 1;
        // Short waits let the loop notice a hang-up early.
        ReadWaiting(left < 10 ? left : 10, rx_);
    }
    if (got && time) *time = ElapsedSeconds();
    if (skipped || !got) {
        // Logs only the first failure of a run; a clean record ends the run.
        if (!inFailureRun_ && log_)
            log_->Format(-1, "Flock record incomplete: %d bytes without a whole record.",
                         int(skipped + rx_.size()));
        inFailureRun_ = true;
    } else {
        inFailureRun_ = false;
    }
    // Closes the poll even without a record, so the next Read sends a new request.
    if (currentMode_ == pollCommand_) currentMode_ = 0;
    if (HungUp()) {
        setFailureText("The device hung up.");
        return -1;
    }
    return got ? 1 : 0;
}
