/*
 * Emulates several serial trackers on top of LineEmulator and creates the one a mode name asks
 * for. In each class here OnByte gathers and journals a command, then replies or sends a record. A
 * record is built from the seed and a frame counter, sent, journalled as the pose a reader should
 * compute from the same integers, and counted last, so that a hang-up falls after it. The flock
 * and logitech classes also stream through Period and OnTick; the other three send records on
 * request only. The wire encoding and the journalled pose have to be changed together.
 */
#include "SerialTrackerEmulators.h"

#include "TsipEmulator.h"

#include <cmath>
#include <cstring>

namespace vktrackemu {

namespace {
constexpr double kPi = 3.141592653589793;

// Two's complement with the low byte first: -2 gives FE FF.
std::string word16le(int v) {
    const uint16_t u = uint16_t(int16_t(v));
    return std::string{char(u & 0xFF), char(u >> 8)};
}

// Ascension Flock: examine/change parameters, point and stream commands, 12-byte records with
// the phasing bit on the first byte.
class FlockEmulator : public LineEmulator {
public:
    FlockEmulator(int rate, unsigned seed, const LineFaults& f, bool pace, int baud,
                  std::FILE* journal)
        : LineEmulator(seed, f, pace, baud, journal), rate_(rate > 0 ? rate : 144) {}

protected:
    double Period() const override { return streaming_ ? 1.0 / rate_ : 0; }
    void OnTick() override { sendRecord(); }
    // need_ holds the argument bytes still to come. While it is above zero a byte is an argument
    // whatever its value, so a 'B' among the two bytes after 'P' does not ask for a record.
    void OnByte(unsigned char c) override {
        if (need_ == 0) {
            cmd_.assign(1, char(c));
            if (c == 'O')
                need_ = 1;
            else if (c == 'P')
                need_ = 2;
            else if (c == 'L')
                need_ = 2;
            else if (c >= 0xF0 && c <= 0xFE)
                need_ = 3;
            else
                return execute();
            return;
        }
        cmd_ += char(c);
        if (--need_ == 0) execute();
    }

private:
    // Runs once the arguments are complete, so the byte after 'O' is present. Commands without a
    // branch here are journalled and accepted without a reply.
    void execute() {
        journalCommand(cmd_);
        const unsigned char c = static_cast<unsigned char>(cmd_[0]);
        if (c == 'O') {
            send(parameter(static_cast<unsigned char>(cmd_[1])));
        } else if (c == 0x40) {
            streaming_ = true;
        } else if (c == 'B') {
            // A point request also ends streaming, so exactly one record follows.
            streaming_ = false;
            sendRecord();
        }
        cmd_.clear();
    }
    std::string parameter(int p) const {
        switch (p) {
        case 0:
            return word16le(0x8C41);
        case 1:
            return word16le(0x0203); // version 3.02
        case 2:
            return word16le(25); // 25 MHz crystal
        case 6:
            return word16le(0x1000);
        case 7:
            // The rate sits in the high byte: 144 gives 0x9000, sent as 00 90.
            return word16le(rate_ * 256);
        case 10:
        case 35:
            return std::string(1, '\0');
        case 15:
            return std::string("6DFOB     ", 10);
        case 33:
            // Built from a list of characters, because a plain string literal would end at the
            // first zero byte.
            return std::string{0, 0x0E, 0, 0, 0}; // birds 1 to 3 on the bus
        case 36:
            return std::string(14, char(0xA0));
        case 50:
            return std::string{3, 0x0E, 0, 0, 0};
        default:
            return word16le(0);
        }
    }
    void sendRecord() {
        const unsigned k = frame_++;
        const double a = (seed_ % 1000) * 0.001 + k * 0.01;
        // The values stay well inside 14 bits, from -8192 to 8191, so the multiplication by 4
        // below cannot overflow 16 bits.
        const int raw[6] = {int(k % 8000) - 4000,          int(1000 * std::sin(a)),
                            int(500 + 300 * std::cos(a)),  int(3000 * std::sin(a * 0.7)),
                            int(2000 * std::sin(a * 1.3)), int(4000 * std::cos(a))};
        std::string r;
        double pose[6];
        // The signs belong to the reader's axes: the second and third positions and the first two
        // angles come out negated.
        static constexpr double kScales[6] = {365.76 / 32768, -365.76 / 32768, -365.76 / 32768,
                                              -kPi / 32768,   -kPi / 32768,    kPi / 32768};
        for (int i = 0; i < 6; ++i) {
            // The two low bits are always zero, so 14 bits travel as two groups of seven, low
            // group first; the top bit marks only the start of the record. Raw -4000 becomes
            // 0xC180, sent as E0 60 in first place, and reads back as -16000 * 365.76 / 32768 =
            // -178.59.
            const uint16_t w = uint16_t(raw[i] * 4);
            r += char(((w >> 2) & 0x7F) | (i == 0 ? 0x80 : 0));
            r += char((w >> 9) & 0x7F);
            pose[i] = double(float(int16_t(w) * kScales[i]));
        }
        const double t = send(r, true);
        journalPose(k, 0, pose, t);
        countRecord();
    }

    int rate_;
    bool streaming_ = false;
    int need_ = 0;
    std::string cmd_;
    unsigned frame_ = 0;
};

// Logitech ultrasonic tracker: '*'-prefixed commands, self-test word, diagnostic report,
// 16-byte records with the sync bit and the buttons in the first byte.
class LogitechEmulator : public LineEmulator {
public:
    LogitechEmulator(int rate, unsigned seed, const LineFaults& f, bool pace, int baud,
                     std::FILE* journal)
        : LineEmulator(seed, f, pace, baud, journal), rate_(rate > 0 ? rate : 50) {}

protected:
    double Period() const override { return streaming_ ? 1.0 / rate_ : 0; }
    void OnTick() override { sendRecord(); }
    // The '*' only shows in the journal: the switch looks at the byte after it, so "*d" and "d"
    // act alike. A second '*' in a row is itself the command byte.
    void OnByte(unsigned char c) override {
        if (!prefixed_ && c == '*') {
            prefixed_ = true;
            return;
        }
        std::string cmd = prefixed_ ? std::string("*") + char(c) : std::string(1, char(c));
        prefixed_ = false;
        journalCommand(cmd);
        switch (c) {
        case 0x05:
            // The word goes out low byte first, so the default is BF 3F; a self-test fault
            // replaces it.
            send(word16le(faults_.selfTest >= 0 ? faults_.selfTest : 0x3FBF));
            break;
        case 'm': {
            std::string d(30, '\0');
            d[0] = char(0x80 | 0x0F);
            send(d);
            break;
        }
        // A poll stops the stream and sends one record; 'S' starts the stream and 'D' stops it
        // without a record.
        case 'd':
            streaming_ = false;
            sendRecord();
            break;
        case 'S':
            streaming_ = true;
            break;
        case 'D':
            streaming_ = false;
            break;
        default:
            break;
        }
    }

private:
    void sendRecord() {
        const unsigned k = frame_++;
        const double a = (seed_ % 1000) * 0.001 + k * 0.01;
        // The buttons step every ten frames through 16 patterns: seed 5 at frame 25 gives 2 + 5 =
        // 7, so the first byte is 0x87.
        const int buttons = int((k / 10 + seed_) % 16);
        // The three angles count 14400 to a turn. Adding 14400 before the remainder keeps them
        // from going negative: -400 becomes 14000.
        const int ch[6] = {int(5000 * std::sin(a)),
                           int(k % 50000),
                           int(20000 + 3000 * std::cos(a)),
                           int(14400 + 400 * std::sin(a)) % 14400,
                           int(14400 + 600 * std::cos(a)) % 14400,
                           int(k * 7 % 14400)};
        std::string r(1, char(0x80 | buttons));
        for (int i = 0; i < 3; ++i) {
            // Positions are 21-bit two's complement in three groups of seven, high group first: -1
            // becomes 7F 7F 7F.
            const int v = ch[i] & 0x1FFFFF;
            r += char((v >> 14) & 0x7F), r += char((v >> 7) & 0x7F), r += char(v & 0x7F);
        }
        // Angles take two bytes each, which makes 1 + 9 + 6 = 16 bytes.
        for (int i = 3; i < 6; ++i) r += char((ch[i] >> 7) & 0x7F), r += char(ch[i] & 0x7F);
        // what the driver makes of it with its defaults (units 1, orientation 0)
        const float s = 0.00254f;
        const double angle = 0.00043633231950044053;
        // At most one correction is made: -0.1 becomes about 6.183 and stays there, while 6.0
        // becomes about -0.283.
        auto wrap = [](float v) {
            if (v < 0) return v + 6.2831855f;
            if (v > 3.14159265f) return v - 6.2831855f;
            return v;
        };
        // The axes are exchanged: x comes from the second channel, y from the first, and z is the
        // third negated.
        const float x = float(ch[1] * double(s)), y = float(ch[0] * double(s)),
                    z = float(ch[2] * -double(s));
        const float yaw = wrap(float(ch[5] * -angle)), pitch = wrap(float(ch[3] * angle)),
                    roll = wrap(float(ch[4] * angle));
        const float c = std::cos(yaw), sn = std::sin(yaw);
        // Pitch and roll are turned by the yaw, so the journalled pair matches the sent angles
        // directly only at zero yaw.
        const double pose[6] = {x, y, z, yaw, pitch * c - roll * sn, pitch * sn + roll * c};
        const double t = send(r, true);
        char extra[32];
        std::snprintf(extra, sizeof extra, "\"buttons\":%d", buttons);
        journalPose(k, 0, pose, t, extra);
        countRecord();
    }

    int rate_;
    bool streaming_ = false;
    bool prefixed_ = false;
    unsigned frame_ = 0;
};

// Fakespace pan-tilt head: a data request byte answered with little-endian words at 9600 baud.
class FakespaceEmulator : public LineEmulator {
public:
    using LineEmulator::LineEmulator;

protected:
    // The request letter sets the length of the reply: one word for 'a', seven for 'b', six for
    // 'd'. Other bytes are journalled and get no answer.
    void OnByte(unsigned char c) override {
        journalCommand(std::string(1, char(c)));
        if (c != 'a' && c != 'b' && c != 'd') return;
        const unsigned k = frame_++;
        const double a = (seed_ % 1000) * 0.001 + k * 0.01;
        const int yawCounts = int(k * 3 % 4000) - 2000, pitchCounts = int(900 * std::sin(a));
        int words = c == 'a' ? 1 : c == 'b' ? 7 : 6;
        // the first reply (the boot's request) is whole; later ones may be oversize
        if (faults_.oversize && k > 0) words = faults_.oversize;
        std::string r;
        // Word 4 carries the yaw and word 5 the pitch; the rest is filler that shows its place,
        // such as 202 for word 2 in frame 9.
        for (int i = 0; i < words; ++i)
            r += word16le(i == 4 ? yawCounts : i == 5 ? pitchCounts : 100 * i + int(k % 7));
        const double t = send(r, true);
        // 2000 counts make half a turn, and the yaw changes sign.
        const double pose[6] = {0,
                                0,
                                0,
                                double(float(-yawCounts * 0.0015707963267948967)),
                                double(float(pitchCounts * 0.0015707963267948967)),
                                0};
        // A one-word reply holds no angles, so no pose is journalled for it, yet it uses up a
        // frame and counts as a record.
        if (c == 'd' || c == 'b') journalPose(k, 0, pose, t);
        countRecord();
    }

private:
    unsigned frame_ = 0;
};

// InterTrax: 'c' handshake and 'v' version at 1200 baud, 'd' switches to 38400 baud, '3' asks
// for one record of three words.
class InterTraxEmulator : public LineEmulator {
public:
    using LineEmulator::LineEmulator;

protected:
    void OnByte(unsigned char c) override {
        // The byte after 'v' is taken whatever its value, and both are journalled as one command.
        if (version_) { // the zero after 'v'
            version_ = false;
            journalCommand(std::string{'v', char(c)});
            std::string r{'v', '\0'};
            r += word16le(0x0102);
            r += word16le(0x0304);
            // Seventeen characters and a closing zero, which makes the reply 24 bytes.
            r += std::string("InterTrax 30 v2.1", 17) + '\0';
            send(r);
            return;
        }
        if (c == 'v') {
            version_ = true;
            return;
        }
        journalCommand(std::string(1, char(c)));
        switch (c) {
        case 'c':
            // Set before the answer, so send judges the client against the slow rate: a client
            // still at 38400 baud gets the 'o' garbled into '5'.
            expectedBaud_ = 1200; // a handshake always runs at the slow rate
            send("o");
            break;
        case 'd':
            // The answer goes out before the expected rate changes, since the client is still
            // listening at the old one. In the other order send would garble it.
            send("d");
            expectedBaud_ = 38400;
            if (journal_) {
                char line[64];
                std::snprintf(line, sizeof line, "{\"t\":%.6f,\"switch\":38400}", LineSeconds());
                journalLine(line);
            }
            break;
        case '3':
            sendRecord();
            break;
        default:
            break;
        }
    }

private:
    void sendRecord() {
        const unsigned k = frame_++;
        const double a = (seed_ % 1000) * 0.001 + k * 0.01;
        // The first word runs from -30000 to 29999 and the other two stay smaller, so they fit in
        // 16 bits.
        const int w[3] = {int(k * 5 % 60000) - 30000, int(8000 * std::sin(a)),
                          int(6000 * std::cos(a))};
        std::string r = word16le(w[0]) + word16le(w[1]) + word16le(w[2]);
        const double t = send(r, true);
        // A word of 32767 stands for half a turn; frame 0 sends -30000, an angle of about -2.876.
        const double s = 9.587672516830327e-05;
        const double pose[6] = {
            0, 0, 0, double(float(w[0] * s)), double(float(w[1] * -s)), double(float(w[2] * -s))};
        journalPose(k, 0, pose, t);
        countRecord();
    }

    bool version_ = false;
    unsigned frame_ = 0;
};

// US Digital AD4: 'A' identifies, 0x66 sets the mode, 0x22 sets a counter, 0x01 reads it.
class UsDigitalEmulator : public LineEmulator {
public:
    using LineEmulator::LineEmulator;

protected:
    void OnByte(unsigned char c) override {
        if (need_ > 0) {
            cmd_ += char(c);
            if (--need_ == 0) execute();
            return;
        }
        cmd_.assign(1, char(c));
        // One argument byte follows 0x66 and five follow 0x22; any other command runs at once.
        need_ = c == 0x66 ? 1 : c == 0x22 ? 5 : 0;
        if (need_ == 0) execute();
    }

private:
    void execute() {
        journalCommand(cmd_);
        const unsigned char c = static_cast<unsigned char>(cmd_[0]);
        if (c == 'A') {
            send("4");
        } else if (c == 0x22) {
            // The setting is acknowledged by echoing its command byte; 0x66 is only journalled.
            send(std::string(1, char(0x22)));
        } else if (c == 0x01) {
            const unsigned k = frame_++;
            // Counts run from -720 to 719, with 720 to a full turn. Frame 0 gives -720, sent low
            // byte first as 30 FD FF FF and journalled as about -6.283.
            const int32_t count = int32_t(k * 7 % 1440) - 720;
            const uint32_t u = uint32_t(count);
            const double t =
                send(std::string{char(u), char(u >> 8), char(u >> 16), char(u >> 24)}, true);
            const double pose[6] = {0, 0, 0, double(float(count * double(0.0087266462f))), 0, 0};
            journalPose(k, 0, pose, t);
            countRecord();
        }
        cmd_.clear();
    }

    int need_ = 0;
    std::string cmd_;
    unsigned frame_ = 0;
};
} // namespace

// Gives the rate a client is expected to start with, or 0 for an unknown mode. For intertrax that
// is the handshake rate, which its 'd' command raises later.
int ModeBaud(const std::string& mode) {
    if (mode == "flock" || mode == "logitech") return 115200;
    if (mode == "fakespace" || mode == "usdigital" || mode == "tsip") return 9600;
    if (mode == "intertrax") return 1200;
    return 0;
}

// The rate matters only to flock, logitech and tsip; the others send on request and ignore it. An
// unknown mode gives null, and the names have to match those in ModeBaud.
std::unique_ptr<LineEmulator> MakeLineEmulator(const std::string& mode, int rate, unsigned seed,
                                               const LineFaults& faults, bool pace, int baud,
                                               std::FILE* journal) {
    if (mode == "flock")
        return std::make_unique<FlockEmulator>(rate, seed, faults, pace, baud, journal);
    if (mode == "logitech")
        return std::make_unique<LogitechEmulator>(rate, seed, faults, pace, baud, journal);
    if (mode == "fakespace")
        return std::make_unique<FakespaceEmulator>(seed, faults, pace, baud, journal);
    if (mode == "intertrax")
        return std::make_unique<InterTraxEmulator>(seed, faults, pace, baud, journal);
    if (mode == "usdigital")
        return std::make_unique<UsDigitalEmulator>(seed, faults, pace, baud, journal);
    if (mode == "tsip") return MakeTsipEmulator(rate, seed, faults, pace, baud, journal);
    return nullptr;
}

} // namespace vktrackemu
