/*
 * Sends one burst of framed binary reports per tick for a position that drifts by small random
 * steps, and journals the position each burst carried. A '!' or '&' from the driver is answered at
 * once with machine id, health and time, outside the tick. Both paths write big-endian payloads
 * and wrap them with TsipFrame. They share the fix counter, which timeReport reads, so sendFix
 * builds its time report before it advances the counter.
 */
#include "TsipEmulator.h"

#include <cmath>
#include <cstring>

namespace vktrackemu {

// Only the payload is stuffed, not the id. Payload 01 10 02 with id 0x4A becomes 10 4A 01 10 10 02
// 10 03, so a lone 0x10 followed by 0x03 can only be the end.
std::string TsipFrame(int id, const std::string& payload) {
    std::string r{char(0x10), char(id)};
    for (char c : payload) {
        r += c;
        if (c == char(0x10)) r += c;
    }
    r += char(0x10);
    r += char(0x03);
    return r;
}

namespace {
constexpr double kPi = 3.141592653589793;

uint32_t floatBits(float v) {
    uint32_t u;
    std::memcpy(&u, &v, 4);
    return u;
}

float bitsFloat(uint32_t u) {
    float v;
    std::memcpy(&v, &u, 4);
    return v;
}

// Most significant byte first whatever the host's order: 18.0f has the bits 0x41900000 and goes
// out as 41 90 00 00.
void putFloat(std::string& out, float v) {
    const uint32_t u = floatBits(v);
    out += char(u >> 24), out += char(u >> 16), out += char(u >> 8), out += char(u);
}

void putInt16(std::string& out, int v) {
    out += char((v >> 8) & 0xFF), out += char(v & 0xFF);
}

class TsipEmulator : public LineEmulator {
public:
    TsipEmulator(int rate, unsigned seed, const LineFaults& f, bool pace, int baud,
                 std::FILE* journal)
        : LineEmulator(seed, f, pace, baud, journal), rate_(rate > 0 ? rate : 2),
          lat_(52.0 * kPi / 180), lon_(4.0 * kPi / 180) {
        start_ = LineSeconds();
    }

protected:
    // The constructor replaces a rate of zero or less by 2, so this never divides by zero; 2 gives
    // a tick every 0.5 s.
    double Period() const override { return 1.0 / rate_; }
    void OnTick() override {
        // Sent once, on the first tick at least a second after construction, ahead of that tick's
        // fix.
        if (faults_.noise && !noiseSent_ && LineSeconds() - start_ >= 1.0) {
            noiseSent_ = true;
            std::string noise;
            for (int i = 0; i < faults_.noise; ++i) {
                const uint32_t r = nextRandom();
                // noise full of DLE and report ids, to start false reports
                noise += (r & 7) == 0 ? char(0x10) : (r & 7) == 1 ? char(0x4A) : char(r >> 8);
            }
            send(noise);
            journalLine("{\"noise\":" + std::to_string(faults_.noise) + "}");
        }
        sendFix();
    }
    void OnByte(unsigned char c) override {
        journalCommand(std::string(1, char(c)));
        if (c == '!' || c == '&') send(machineId() + health() + timeReport());
    }

private:
    std::string machineId() const { return TsipFrame(0x4B, std::string{0x5A, 0x00, 0x01}); }
    std::string health() const { return TsipFrame(0x46, std::string{0x00, 0x00}); }
    // the time of fix k: every report of a burst carries the same one
    float timeOf(unsigned k) const { return float(345600.0 + k / double(rate_)); }
    std::string timeReport() const {
        std::string p;
        putFloat(p, timeOf(fix_));
        putInt16(p, 2300);
        putFloat(p, 18.0f);
        return TsipFrame(0x41, p);
    }

    void sendFix() {
        // Kept apart from fix_, which moves on before the position report and the journal line are
        // built.
        const unsigned k = fix_;
        const double step = 2e-6; // radians, about 13 metres
        // A draw maps to -1..1 steps: 1500 gives +0.5, or 1e-6 radians. Latitude draws before
        // longitude; swapping them changes the walk of a given seed.
        lat_ += ((nextRandom() % 2001) / 1000.0 - 1.0) * step;
        lon_ += ((nextRandom() % 2001) / 1000.0 - 1.0) * step;
        // The low bytes are forced in these copies only, so the walk itself is not disturbed.
        float lat = float(lat_), lon = float(lon_);
        // every other fix carries the byte 0x10 in its latitude or longitude
        if (k % 2 == 0) lat = bitsFloat((floatBits(lat) & ~0xFFu) | 0x10u);
        if (k % 4 == 1) lon = bitsFloat((floatBits(lon) & ~0xFFu) | 0x10u);
        const float alt = float(10 + 5 * std::sin(k * 0.1));
        std::string out = timeReport() + health();
        ++fix_;
        std::string p;
        putFloat(p, lat), putFloat(p, lon), putFloat(p, alt), putFloat(p, 0.0f);
        putFloat(p, timeOf(k));
        out += TsipFrame(0x4A, p);
        // satellites in view: count in the high nibble, 3-D fix in the low one
        const int count = 4 + int(k % 5);
        // The count runs from 4 to 8; 6 gives the byte 0x64.
        std::string sv(1, char(count << 4 | 4));
        putFloat(sv, 1.8f), putFloat(sv, 1.1f), putFloat(sv, 1.4f), putFloat(sv, 0.9f);
        for (int i = 0; i < count; ++i) sv += char(2 + 3 * i);
        out += TsipFrame(0x6D, sv);
        std::string levels(1, char(count));
        for (int i = 0; i < count; ++i) {
            levels += char(2 + 3 * i);
            putFloat(levels, float(30 + i + (k % 3)));
        }
        out += TsipFrame(0x47, levels);
        // Picks one of the satellites listed above: fix 7 has 6 of them, 7 % 6 is 1, and the id is
        // 2 + 3 = 5.
        std::string track(1, char(2 + 3 * int(k % unsigned(count))));
        track += std::string{1, 0, 0};
        putFloat(track, 35.0f), putFloat(track, 0.0f); // level, time of measurement
        putFloat(track, float(0.1 * (k % 15))), putFloat(track, float(0.2 * (k % 30)));
        track += std::string(4, '\0');
        out += TsipFrame(0x5C, track);
        std::string velocity;
        for (int i = 0; i < 5; ++i) putFloat(velocity, 0.0f);
        out += TsipFrame(0x56, velocity);
        if (k % 5 == 0) out += TsipFrame(0x82, std::string(1, '\0')) + machineId();
        const double t = send(out, true);
        // Converted from the floats sent, not from lat_ and lon_, so the journal agrees with the
        // payload, forced low byte included.
        const double latDeg = double(lat) * 180 / kPi, lonDeg = double(lon) * 180 / kPi;
        char line[200];
        std::snprintf(line, sizeof line,
                      "{\"t\":%.6f,\"fix\":%u,\"lat\":%.9f,\"lon\":%.9f,\"alt\":%.4f,\"sats\":%d,"
                      "\"dle\":%s}",
                      t, k, latDeg, lonDeg, double(alt), count,
                      p.find(char(0x10)) != std::string::npos ? "true" : "false");
        journalLine(line);
        countRecord();
    }

    int rate_;
    double lat_, lon_;
    unsigned fix_ = 0;
    double start_;
    bool noiseSent_ = false;
};
} // namespace

std::unique_ptr<LineEmulator> MakeTsipEmulator(int rate, unsigned seed, const LineFaults& faults,
                                               bool pace, int baud, std::FILE* journal) {
    return std::make_unique<TsipEmulator>(rate, seed, faults, pace, baud, journal);
}

} // namespace vktrackemu
