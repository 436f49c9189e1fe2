/*
 * Takes Polhemus-style commands and sends pose records as text or binary. OnByte collects bytes
 * into commands, and command switches modes, replies or polls; sendFrame, reached from the tick
 * while streaming or from 'P', sends one record for each enabled station. Both run on the thread
 * of Run, so a mode change takes effect from the next record and not inside one. PoseOf depends
 * only on seed, frame and station, which lets sendFrame journal the very pose that record encoded.
 */
#include "PolhemusEmulator.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace vktrackemu {

namespace {
// offsets 15-20 of the status record tell the model: a '.' at 16 or 18 is the FASTRAK command
// syntax, a '5' at 16 then InsideTRAK; '3' at 17 and 20 without a '.' is IsoTRAK II
constexpr PolhemusModel kModels[] = {
    {"fastrak", "  3.00", "FASTRAK", 4, 120, true},
    {"insidetrak", " 53.00", "INSIDETRAK", 2, 30, true},
    {"isotrak", "  1-01", "ISOTRAK", 1, 30, false},
    {"isotrak2", "  33 3", "ISOTRAK II", 2, 60, false},
    {"is300", "  3.00", "IS300 INTERSENSE", 4, 150, true},
    {"is600", "  3.00", "IS600 INTERSENSE", 4, 150, true},
};

void putFloat(std::string& out, float v) {
    char b[4];
    std::memcpy(b, &v, 4);
    out.append(b, 4);
}

// Rounds, then clamps, since full scale itself would not fit: +range scales to 32768 and goes out
// as 32767.
void putInt16(std::string& out, double v) {
    long r = std::lround(v);
    if (r > 32767) r = 32767;
    if (r < -32768) r = -32768;
    const int16_t s = int16_t(r);
    char b[2];
    std::memcpy(b, &s, 2);
    out.append(b, 2);
}

} // namespace

// The match is exact and case-sensitive. The pointer leads into a static table, so it stays valid
// for the whole run.
const PolhemusModel* FindPolhemusModel(const std::string& key) {
    for (const auto& m : kModels)
        if (key == m.key) return &m;
    return nullptr;
}

// The model is held by reference and must outlive the emulator. A station count or rate of zero or
// less takes the model's own, and stations are capped at 4.
PolhemusEmulator::PolhemusEmulator(const PolhemusModel& model, int stations, int rate,
                                   unsigned seed, const Faults& faults, bool pace, int expectedBaud,
                                   std::FILE* journal)
    : LineEmulator(seed, faults, pace, expectedBaud, journal), model_(model),
      stations_(stations > 0 ? stations : model.stations), rate_(rate > 0 ? rate : model.rate),
      bitError_(faults.bitError), sensorError_(faults.sensorError) {
    if (stations_ > 4) stations_ = 4;
    enabled_.assign(size_t(stations_), true);
    // Position, angles, then CR LF: as text that is 3 + 24 + 24 + 2 = 53 bytes a record.
    items_.assign(size_t(stations_), std::vector<int>{2, 4, 1});
}

Pose PolhemusEmulator::PoseOf(unsigned k, int s) const {
    // x carries the frame number; the rest turns slowly with the seed as its phase
    const double phase = (seed_ % 1000) * 0.001 + s * 0.5;
    const double a = phase + k * 0.01;
    Pose p;
    // A reader can get the frame back from x: frame 1234 gives 12.34 cm. It repeats after 10000
    // frames.
    p.x = float((k % 10000) * 0.01);
    p.y = float(10 * std::sin(a));
    p.z = float(5 + s);
    // Stays from -180 up to but not including 180: frame 100 of station 1 gives 25 + 10 - 180 =
    // -145.
    p.yaw = float(std::fmod(k * 0.25 + s * 10, 360.0) - 180.0);
    p.pitch = float(30 * std::sin(a));
    p.roll = float(45 * std::cos(a));
    return p;
}

std::string PolhemusEmulator::StatusRecord() const {
    char r[56];
    // The widths add up to 3+3+3+6+6+32+2 = 55 bytes, which puts the version at offset 15 and the
    // ident at 21; the ident is padded or cut to 32. The buffer has one more byte for the
    // terminator.
    std::snprintf(r, sizeof r, "21S%3s%3d%6s%6s%-32.32s\r\n", "000", bitError_, "", model_.version,
                  model_.ident);
    return std::string(r, 55);
}

// Hides the base method of the same name, which is not virtual, so only calls made from this class
// come here.
void PolhemusEmulator::journalCommand(const std::string& cmd) {
    if (!journal_) return;
    char t[32];
    std::snprintf(t, sizeof t, "%.6f", LineSeconds());
    journalLine(std::string("{\"t\":") + t + ",\"cmd\":\"" + JsonText(cmd) + "\"}");
}

std::string PolhemusEmulator::record(int s) {
    const Pose p = PoseOf(frame_, s);
    const double lengthUnit = metric_ ? 1.0 : 1.0 / 2.54; // poses are kept in centimetres
    std::string r;
    // A three-byte header: '0', the station counted from '1', and the error byte or a blank.
    r += '0';
    r += char('1' + s);
    r += sensorError_ ? sensorError_ : ' ';
    const double yaw = p.yaw * M_PI / 180, pitch = p.pitch * M_PI / 180, roll = p.roll * M_PI / 180;
    const double cy = std::cos(yaw / 2), sy = std::sin(yaw / 2), cp = std::cos(pitch / 2),
                 sp = std::sin(pitch / 2), cr = std::cos(roll / 2), sr = std::sin(roll / 2);
    // Quaternion with the scalar first: a yaw of 90 degrees alone gives about (0.707, 0, 0,
    // 0.707).
    const double q[4] = {cy * cp * cr + sy * sp * sr, cy * cp * sr - sy * sp * cr,
                         cy * sp * cr + sy * cp * sr, sy * cp * cr - cy * sp * sr};
    const double pos[3] = {p.x * lengthUnit, p.y * lengthUnit, p.z * lengthUnit};
    const double ang[3] = {p.yaw, p.pitch, p.roll};
    for (int item : items_[size_t(s)]) {
        if (item == 1) {
            r += "\r\n";
            continue;
        }
        // An item that is neither the line end, a position nor an angle goes out as the four
        // quaternion values.
        const bool isPos = item == 2 || item == 18, isAng = item == 4 || item == 19;
        const int n = isPos || isAng ? 3 : 4;
        for (int i = 0; i < n; ++i) {
            const double v = isPos ? pos[i] : isAng ? ang[i] : q[i];
            if (!binary_) {
                char b[16];
                std::snprintf(b, sizeof b, "%8.3f", v);
                r += b;
            } else if (item < 18 && model_.fastrakSyntax) {
                putFloat(r, float(v));
            } else {
                // integers over the model's ranges: 14-bit items on the FASTRAK, else 16-bit
                const bool fourteen = item >= 18 && std::strcmp(model_.key, "fastrak") == 0;
                // The range follows the unit, so a position gives the same integer in inches or
                // centimetres. With FASTRAK syntax it is 300 cm: 30 cm becomes 3277 in 16 bits and
                // 819 in 14 bits.
                const double inches = model_.fastrakSyntax ? 118.11023622047244 : 65.48;
                const double range = isPos   ? (metric_ ? inches * 2.54 : inches)
                                     : isAng ? (model_.fastrakSyntax ? M_PI : 4.0)
                                             : 1.0;
                // Binary angles are scaled from radians: 90 degrees over a range of pi is 4096 in
                // 14 bits.
                const double value = isAng ? v * M_PI / 180 : v;
                if (fourteen) {
                    long raw = std::lround(value * 8192.0 / range);
                    if (raw > 8191) raw = 8191;
                    if (raw < -8192) raw = -8192;
                    // Only the three header bytes are there yet, so this is the first data byte,
                    // the one that carries the top bit. A first value of 819 is sent as 0xB3,
                    // 0x06: low seven bits, then high seven.
                    const bool first = r.size() == 3;
                    r += char((raw & 0x7F) | (first ? 0x80 : 0));
                    r += char((raw >> 7) & 0x7F);
                } else {
                    putInt16(r, value * 32768.0 / range);
                }
            }
        }
    }
    return r;
}

void PolhemusEmulator::sendFrame() {
    for (int s = 0; s < stations_ && !hungUp_; ++s) {
        if (!enabled_[size_t(s)]) continue;
        // the journal line of a record carries the time of its last byte
        const Pose p = PoseOf(frame_, s);
        const double lastByte = send(record(s), true);
        if (journal_) {
            char line[256];
            std::snprintf(line, sizeof line,
                          "{\"t\":%.6f,\"frame\":%u,\"station\":%d,\"pose\":[%.6f,%.6f,%.6f,%.6f,"
                          "%.6f,%.6f]}",
                          lastByte, frame_, s, double(p.x), double(p.y), double(p.z), double(p.yaw),
                          double(p.pitch), double(p.roll));
            journalLine(line);
        }
        countRecord();
    }
    // The stations of a pass share one frame number, and it advances even if no station is
    // enabled.
    ++frame_;
}

void PolhemusEmulator::command(const std::string& cmd) {
    journalCommand(cmd);
    if (cmd.empty()) return;
    const char c = cmd[0];
    // Turns the digit after the letter into an index, or 0 if there is none. The digits 0 and 5 to
    // 9 give indexes no station has, so the users check the range.
    auto station = [&]() {
        return cmd.size() > 1 && std::isdigit((unsigned char)cmd[1]) ? cmd[1] - '1' : 0;
    };
    switch (c) {
    case 'c':
        streaming_ = false;
        break;
    case 'C':
        streaming_ = true;
        break;
    case 'P':
        sendFrame();
        break;
    case 'f':
        binary_ = true;
        break;
    case 'F':
        binary_ = false;
        break;
    case 'u':
        metric_ = true;
        break;
    case 'U':
        metric_ = false;
        break;
    case 'S':
        send(StatusRecord());
        break;
    // Resets the modes only; enabled stations, output lists, the bit error and the frame number
    // stay as they are.
    case 0x19:
        streaming_ = false;
        binary_ = false;
        metric_ = false;
        break;
    case 'T': { // clear a bit error
        bitError_ = 0;
        break;
    }
    case 'l': {
        // "l2,0" turns off station index 1. A shorter command is a query, answered with a digit
        // per station, such as "21l1011" when the second of four is off.
        if (cmd.size() >= 4 && cmd[2] == ',') { // l<s>,<0|1>
            const int s = station();
            if (s >= 0 && s < stations_) enabled_[size_t(s)] = cmd[3] == '1';
        } else {
            std::string r = "21l";
            for (int s = 0; s < stations_; ++s) r += enabled_[size_t(s)] ? '1' : '0';
            send(r + "\r\n");
        }
        break;
    }
    case 'O': {
        const bool fastrak = model_.fastrakSyntax;
        // "O2,18,19,1" has its list from offset 3 and sets station index 1; without the FASTRAK
        // syntax "O2,4,1" starts at offset 1 and sets all stations.
        const size_t listStart = fastrak ? 3 : 1; // "O1," or "O"
        if (cmd.size() <= listStart) {            // the list asked back
            // The reply gives the length of the first station's list, not its items.
            send("21O" + std::to_string(items_.empty() ? 0 : items_[0].size()) + "\r\n");
            break;
        }
        std::vector<int> items;
        const char* p = cmd.c_str() + listStart;
        while (*p) {
            char* end = nullptr;
            const long v = std::strtol(p, &end, 10);
            // Text that is not a number ends the list; the items read before it still count.
            if (end == p) break;
            items.push_back(int(v));
            p = end;
            while (*p == ',' || *p == ' ') ++p;
        }
        if (fastrak) {
            const int s = station();
            if (s >= 0 && s < stations_) items_[size_t(s)] = items;
        } else {
            for (auto& list : items_) list = items;
        }
        break;
    }
    default: // H, A, R, N, K, y: accepted without a reply
        break;
    }
}

void PolhemusEmulator::OnByte(unsigned char byte) {
    const char c = char(byte);
    // These letters open a command that runs to CR or LF; others act at once as single bytes. The
    // choice is made only while nothing is pending, so a 'P' inside an open command is text and
    // does not poll.
    if (pending_.empty() && c != 'O' && c != 'l' && c != 'H' && c != 'A' && c != 'R' && c != 'N' &&
        c != 'T' && c != 'y') {
        if (c != '\r' && c != '\n') command(std::string(1, c));
        return;
    }
    if (c == '\r' || c == '\n') {
        const std::string cmd = pending_;
        pending_.clear();
        command(cmd);
    } else if (pending_.size() < 256) {
        // Characters beyond 256 are dropped, but the line end still closes the command.
        pending_ += c;
    }
}

} // namespace vktrackemu
