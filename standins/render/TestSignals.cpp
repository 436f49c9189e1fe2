/*
 * Synthesizes test sounds and fills store folders with them. One table maps a file name to a
 * generator, which fills a SoundData for a given rate and frame count; two more tables hold the
 * lengths and decide which names go to which folder. SeedStore drives the whole: SeedSignals
 * generates the absent files, writes each under a temporary name and renames it into place, and
 * then a default head map is copied in. Noise starts from fixed seeds, so the same rate and length
 * repeat the same samples.
 */
#include "TestSignals.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;

namespace vkrender {

namespace {
constexpr double kTwoPi = 2.0 * M_PI;

struct Noise {
    uint64_t state;
    // The shifts and XORs in next could never leave a state of zero; the + 1 keeps seed 0 from
    // starting there.
    explicit Noise(uint64_t seed) : state(seed * 0x9E3779B97F4A7C15ull + 1) {}
    float next() { // uniform in [-1, 1)
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        // The upper 53 bits over 2^52 cover 0 to just under 2, and taking off 1 centres them on
        // zero.
        return float(double(state >> 11) / double(1ull << 52) - 1.0);
    }
};

// Two-pole resonator (a formant or a drum body).
struct Resonator {
    // y1 and y2 hold the last two outputs. set leaves them alone, so voice and fatVirus can retune
    // a resonator while it rings without cutting the sound off.
    double a1 = 0, a2 = 0, gain = 0, y1 = 0, y2 = 0;
    void set(double freq, double bandwidth, double rate) {
        // r is the radius of the poles. It stays below 1 for a positive bandwidth, which keeps the
        // filter stable, and a wider band makes it smaller and the ringing shorter: 60 Hz at a
        // rate of 48000 gives about 0.996.
        double r = std::exp(-M_PI * bandwidth / rate);
        a1 = 2 * r * std::cos(kTwoPi * freq / rate);
        a2 = -r * r;
        gain = 1 - r;
    }
    double step(double x) {
        double y = gain * x + a1 * y1 + a2 * y2;
        y2 = y1;
        y1 = y;
        return y;
    }
};

using Generator = std::function<void(double rate, size_t frames, SoundData* out)>;

// Calls f once per frame in rising order. Generators that carry noise, phase or filter state from
// one frame to the next depend on that.
void mono(SoundData* out, size_t frames, const std::function<double(size_t)>& f) {
    out->channels = 1;
    out->samples.resize(frames);
    for (size_t i = 0; i < frames; ++i) out->samples[i] = float(f(i));
}

// Scales the samples so that the largest magnitude becomes peak. One factor serves all channels,
// which keeps the stereo balance, and silent or empty data is left as it is, since there is
// nothing to divide by.
void normalize(SoundData* out, float peak) {
    float max = 0;
    for (float s : out->samples) max = std::max(max, std::abs(s));
    if (max > 0)
        for (float& s : out->samples) s *= peak / max;
}

Generator tone(double freq, int shape) { // 0 sine, 1 square, 2 saw, 3 triangle
    // Captures by value, because the function object is kept in the generators table long after
    // this call has returned.
    return [=](double rate, size_t frames, SoundData* out) {
        mono(out, frames, [&](size_t i) {
            // The position within the cycle, from 0 to below 1. For 440 Hz at 48000, frame 100 is
            // at 0.917 and frame 110 has wrapped to 0.008. Working from the index instead of
            // adding up steps lets no rounding error build up.
            double ph = std::fmod(freq * double(i) / rate, 1.0);
            switch (shape) {
            case 1:
                return ph < 0.5 ? 0.5 : -0.5;
            case 2:
                return 2 * ph - 1;
            case 3:
                // Falls from 1 at the start of the cycle to -1 in the middle and rises back.
                return 4 * std::abs(ph - 0.5) - 1;
            default:
                return std::sin(kTwoPi * ph);
            }
        });
        normalize(out, 0.5f);
    };
}

// The period counts frames, so the spacing in time follows the rate: 128 frames last 2.67 ms at
// 48000. The first impulse is on frame 0, and a period of 0 is not allowed because of the modulo.
Generator impulses(int period) {
    return [=](double, size_t frames, SoundData* out) {
        mono(out, frames, [&](size_t i) { return i % size_t(period) == 0 ? 0.9 : 0.0; });
    };
}

void whiteNoise(double, size_t frames, SoundData* out) {
    Noise n(1);
    mono(out, frames, [&](size_t) { return n.next(); });
    normalize(out, 0.5f);
}

// Sums several first-order filters fed with the same white noise, whose corners are spread out so
// that together they approximate a fall of 3 dB per octave. The coefficients apply per frame and
// the rate is ignored, so the spectrum moves with it.
void pinkNoise(double, size_t frames, SoundData* out) {
    Noise n(2);
    double b0 = 0, b1 = 0, b2 = 0, b3 = 0, b4 = 0, b5 = 0, b6 = 0;
    mono(out, frames, [&](size_t) {
        double w = n.next();
        b0 = 0.99886 * b0 + w * 0.0555179;
        b1 = 0.99332 * b1 + w * 0.0750759;
        b2 = 0.96900 * b2 + w * 0.1538520;
        b3 = 0.86650 * b3 + w * 0.3104856;
        b4 = 0.55000 * b4 + w * 0.5329522;
        b5 = -0.7616 * b5 - w * 0.0168980;
        double p = b0 + b1 + b2 + b3 + b4 + b5 + b6 + w * 0.5362;
        // Set after the sum, so p takes in the white sample of the frame before.
        b6 = w * 0.115926;
        return p;
    });
    normalize(out, 0.5f);
}

void multiTone(double rate, size_t frames, SoundData* out) {
    // The highest tone needs a rate above 20000; below that it would fold back to another
    // frequency.
    const double freqs[] = {100, 250, 630, 1600, 4000, 10000};
    mono(out, frames, [&](size_t i) {
        double s = 0;
        for (double f : freqs) s += std::sin(kTwoPi * f * double(i) / rate);
        return s;
    });
    normalize(out, 0.5f);
}

// A voice: a glottal pulse train through three formants, vowel by vowel, syllable by syllable.
Generator voice(double pitch, double formantScale, uint64_t seed) {
    return [=](double rate, size_t frames, SoundData* out) {
        static const double vowels[][3] = {{730, 1090, 2440},
                                           {270, 2290, 3010},
                                           {300, 870, 2240},
                                           {530, 1840, 2480},
                                           {570, 840, 2410}};
        Resonator f[3];
        Noise n(seed);
        double phase = 0;
        size_t syllable = size_t(rate * 0.22);
        int vowel = 0;
        mono(out, frames, [&](size_t i) {
            if (i % syllable == 0) {
                // Moves on three rows per syllable. As 3 and 5 share no factor, all five vowels
                // come up before one returns: seed 11 gives rows 1, 4, 2, 0, 3.
                vowel = int((i / syllable * 3 + seed) % 5);
                for (int k = 0; k < 3; ++k)
                    f[k].set(vowels[vowel][k] * formantScale, 60.0 + 40.0 * k, rate);
            }
            double t = double(i) / rate;
            double f0 = pitch * (1.0 + 0.06 * std::sin(kTwoPi * 0.7 * t) +
                                 0.02 * std::sin(kTwoPi * 5.0 * t));
            phase += f0 / rate;
            double pulse = 0;
            // The phase is added up because f0 wavers from frame to frame. Keeping the remainder
            // at the wrap, instead of going back to zero, stops the pitch from drifting.
            if (phase >= 1) {
                phase -= 1;
                pulse = 1;
            }
            double source = pulse + 0.02 * n.next();
            double pos = double(i % syllable) / double(syllable);
            // Zero where a syllable begins and close to zero where it ends, which hides the jump
            // of the formants when the filters are retuned.
            double env = std::sin(M_PI * pos);
            // Silences each seventh syllable: 1.32 s of sound, then 0.22 s of pause. The filters
            // and the pulse phase run on underneath.
            double pause = (i / syllable) % 7 == 6 ? 0.0 : 1.0;
            return (f[0].step(source) + 0.6 * f[1].step(source) + 0.3 * f[2].step(source)) * env *
                   pause;
        });
        normalize(out, 0.5f);
    };
}

// Equal temperament: 12 steps double the frequency and -12 halve it, and 3 gives 523.25 Hz.
double note(int semitonesFromA4) {
    return 440.0 * std::pow(2.0, semitonesFromA4 / 12.0);
}

// Music: a chord progression with a melody; stereo gives each part its own side.
Generator music(int channels, int transpose) {
    return [=](double rate, size_t frames, SoundData* out) {
        static const int chords[][3] = {{-9, -5, -2}, {-4, 0, 3}, {-7, -3, 0}, {-2, 2, 5}};
        static const int melody[] = {3, 7, 10, 7, 8, 5, 3, 0, 2, 5, 8, 12, 10, 7, 5, 3};
        out->channels = channels;
        out->samples.assign(frames * size_t(channels), 0.0f);
        const double beat = 0.25;
        for (size_t i = 0; i < frames; ++i) {
            double t = double(i) / rate;
            // Counts beats of a quarter second. A chord holds for 8 of them, so the four chords
            // take 8 s, while the 16 melody notes come round after 4 s.
            int b = int(t / beat);
            double inBeat = t - b * beat;
            const int* chord = chords[(b / 8) % 4];
            double pad = 0;
            for (int k = 0; k < 3; ++k) {
                double fr = note(chord[k] + transpose);
                pad += std::sin(kTwoPi * fr * t) + 0.3 * std::sin(kTwoPi * 2 * fr * t);
            }
            double fm = note(melody[b % 16] + transpose + 12);
            double lead = (std::sin(kTwoPi * fm * t) + 0.5 * std::sin(kTwoPi * 3 * fm * t)) *
                          std::exp(-inBeat * 8.0);
            // The sines run on the overall time, and only the envelopes start again: the lead's on
            // each beat, the bass's on every second one.
            double bass = std::sin(kTwoPi * note(chord[0] + transpose - 12) * t) *
                          std::exp(-std::fmod(t, beat * 2) * 3.0);
            double left = 0.25 * pad + 0.5 * lead + 0.6 * bass;
            double right = 0.35 * pad + 0.3 * lead + 0.6 * bass;
            // Mono adds both sides together. Any other value writes exactly two samples per frame,
            // so channels must be 1 or 2.
            if (channels == 1) {
                out->samples[i] = float(left + right);
            } else {
                out->samples[i * 2] = float(left);
                out->samples[i * 2 + 1] = float(right);
            }
        }
        normalize(out, 0.5f);
    };
}

void hihat(double rate, size_t frames, SoundData* out) {
    Noise n(3);
    double prev = 0;
    size_t step = size_t(rate * 0.125);
    mono(out, frames, [&](size_t i) {
        double w = n.next();
        double hp = w - prev; // crude high pass
        prev = w;
        double t = double(i % step) / rate;
        // The larger figure dies away sooner: at the end of a step of 0.125 s, 40 leaves under 1
        // percent of the level and 12 about 22 percent.
        double decay = (i / step) % 4 == 3 ? 12.0 : 40.0; // an open hat on every fourth step
        return hp * std::exp(-t * decay);
    });
    normalize(out, 0.5f);
}

void fatVirus(double rate, size_t frames, SoundData* out) {
    static const int riff[] = {-33, -33, -21, -33, -26, -33, -28, -24};
    Resonator lp;
    double phase = 0;
    mono(out, frames, [&](size_t i) {
        double t = double(i) / rate;
        int s = int(t / 0.125);
        // Retunes once per step, going round 300, 500 and 700 Hz. Against the 8 notes of the riff
        // the pairing repeats after 24 steps, or 3 s.
        if (i % size_t(rate * 0.125) == 0) lp.set(300 + 200 * (s % 3), 150, rate);
        // Carrying the phase over keeps the saw free of a jump where the riff changes its note.
        phase = std::fmod(phase + note(riff[s % 8]) / rate, 1.0);
        double saw = 2 * phase - 1;
        double env = std::exp(-std::fmod(t, 0.125) * 10.0);
        return (lp.step(saw) * 8 + 0.3 * saw) * env;
    });
    normalize(out, 0.5f);
}

void chopper(double rate, size_t frames, SoundData* out) {
    Noise n(4);
    Resonator body;
    body.set(90, 40, rate);
    mono(out, frames, [&](size_t i) {
        double t = double(i) / rate;
        // The sixth power narrows a 14 Hz cosine into short beats: where the raised cosine is at
        // 0.5, only 0.016 is left.
        double blade = std::pow(0.5 + 0.5 * std::cos(kTwoPi * 14.0 * t), 6.0);
        return body.step(n.next()) * 6 * blade + 0.15 * n.next() * blade;
    });
    normalize(out, 0.5f);
}

void sweep(double rate, size_t frames, SoundData* out) {
    const double f0 = 50, f1 = 16000, seconds = double(frames) / rate;
    const double k = std::log(f1 / f0);
    mono(out, frames, [&](size_t i) {
        double t = double(i) / rate;
        // The phase is the integral of a frequency that grows exponentially from f0 to f1 over the
        // whole length, so each octave takes the same time and the middle of the sweep is at 894
        // Hz. The factor 0.5 already sets the peak, so normalize is not needed.
        return 0.5 * std::sin(kTwoPi * f0 * seconds / k * (std::exp(t / seconds * k) - 1));
    });
}

void chime(double rate, size_t frames, SoundData* out) {
    const int notes[] = {3, 7, 10, 15};
    mono(out, frames, [&](size_t i) {
        double t = double(i) / rate;
        double s = 0;
        for (int k = 0; k < 4; ++k) {
            double start = k * 0.3;
            // Notes enter 0.3 s apart and ring on over each other. Measuring from dt starts each
            // one at zero phase, without a click.
            if (t < start) continue;
            double dt = t - start;
            double f = note(notes[k]);
            s += (std::sin(kTwoPi * f * dt) + 0.4 * std::sin(kTwoPi * 2.76 * f * dt)) *
                 std::exp(-dt * 3);
        }
        return s;
    });
    normalize(out, 0.5f);
}

// The keys are compared exactly, case included, and have to agree with the names in
// TestSignalTable and LiveSignalTable. SeedSignals skips a listed name that has no entry here.
const std::map<std::string, Generator>& generators() {
    static const std::map<std::string, Generator> table = {
        {"velkor.wav", voice(115, 1.0, 11)},
        {"hihat.wav", hihat},
        {"FatVirus.wav", fatVirus},
        {"u2.wav", music(1, -2)},
        {"chopper.wav", chopper},
        {"TEST.WAV", sweep},
        {"WELCOME.WAV", chime},
        {"test/whitenoise.wav", whiteNoise},
        {"test/pinknoise.wav", pinkNoise},
        {"test/multitone.wav", multiTone},
        {"test/sine110.wav", tone(110, 0)},
        {"test/sine440.wav", tone(440, 0)},
        {"test/sine1760.wav", tone(1760, 0)},
        {"test/sine7040.wav", tone(7040, 0)},
        {"test/impulse_128.wav", impulses(128)},
        {"test/impulse_256.wav", impulses(256)},
        {"test/impulse_512.wav", impulses(512)},
        {"test/impulse_1k.wav", impulses(1024)},
        {"test/square440.wav", tone(440, 1)},
        {"test/saw440.wav", tone(440, 2)},
        {"test/triangle440.wav", tone(440, 3)},
        {"test/male.wav", voice(110, 1.0, 5)},
        {"test/female.wav", voice(210, 1.17, 7)},
        {"test/music.wav", music(2, 0)},
        {"live1.wav", voice(125, 1.05, 21)},
        {"live2.wav", voice(190, 1.15, 22)},
        {"live3.wav", music(1, 3)},
        {"live4.wav", pinkNoise},
    };
    return table;
}
} // namespace

const std::vector<TestSignalInfo>& TestSignalTable() {
    static const std::vector<TestSignalInfo> table = {
        {"velkor.wav", 3.0, 1},           {"hihat.wav", 2.0, 1},
        {"FatVirus.wav", 4.0, 1},         {"u2.wav", 4.0, 1},
        {"chopper.wav", 4.0, 1},          {"TEST.WAV", 3.0, 1},
        {"WELCOME.WAV", 2.0, 1},          {"test/whitenoise.wav", 5.0, 1},
        {"test/pinknoise.wav", 5.0, 1},   {"test/multitone.wav", 3.0, 1},
        {"test/sine110.wav", 3.0, 1},     {"test/sine440.wav", 3.0, 1},
        {"test/sine1760.wav", 3.0, 1},    {"test/sine7040.wav", 3.0, 1},
        {"test/impulse_128.wav", 2.0, 1}, {"test/impulse_256.wav", 2.0, 1},
        {"test/impulse_512.wav", 2.0, 1}, {"test/impulse_1k.wav", 2.0, 1},
        {"test/square440.wav", 3.0, 1},   {"test/saw440.wav", 3.0, 1},
        {"test/triangle440.wav", 3.0, 1}, {"test/male.wav", 4.0, 1},
        {"test/female.wav", 4.0, 1},      {"test/music.wav", 8.0, 2},
    };
    return table;
}

const std::vector<TestSignalInfo>& LiveSignalTable() {
    static const std::vector<TestSignalInfo> table = {
        {"live1.wav", 6.0, 1}, {"live2.wav", 6.0, 1}, {"live3.wav", 8.0, 1}, {"live4.wav", 4.0, 1}};
    return table;
}

// An unknown name returns false and leaves out untouched. The length comes from the two tables, so
// a generator listed in neither yields zero frames, while 3 s at 48000 make 144000.
bool GenerateTestSignal(const std::string& name, double sampleRate, SoundData* out) {
    auto& g = generators();
    auto it = g.find(name);
    if (it == g.end()) return false;
    double seconds = 0;
    for (auto* table : {&TestSignalTable(), &LiveSignalTable()})
        for (auto& s : *table)
            if (name == s.name) seconds = s.seconds;
    out->sampleRate = sampleRate;
    it->second(sampleRate, size_t(seconds * sampleRate), out);
    return true;
}

// Returns how many files this call wrote. A file that fails is skipped and the rest still follow,
// so error holds the last failed write and can be set although others succeeded.
int SeedSignals(const std::string& dir, const std::vector<TestSignalInfo>& table,
                std::string* error) {
    int written = 0;
    for (auto& s : table) {
        fs::path target = fs::path(dir) / s.name;
        std::error_code ec;
        // What is already there is kept, so a file put in the store under one of these names is
        // not replaced.
        if (fs::exists(target, ec)) continue;
        fs::create_directories(target.parent_path(), ec);
        SoundData data;
        if (!GenerateTestSignal(s.name, 48000, &data)) continue;
        fs::path temp = target;
        // Process and thread in the name keep parallel seeders from sharing a temporary file. It
        // lies in the target's own folder, so the rename puts a finished file in place in one step
        // and a reader does not meet half of one.
        temp += ".part" + std::to_string(::getpid()) + "-" +
                std::to_string(std::hash<std::thread::id>()(std::this_thread::get_id()));
        if (!WriteSoundFile(temp.string(), data, true, error)) continue;
        fs::rename(temp, target, ec);
        if (ec) {
            fs::remove(temp, ec);
            continue;
        }
        ++written;
    }
    return written;
}

const char* const kDefaultHeadMapName = "kemar.ahm";

// An empty path switches off its own part, and the head map needs both its folder and its source.
void SeedStore(const std::string& waveDir, const std::string& liveDir,
               const std::string& headMapDir, const std::string& defaultHeadMap) {
    if (!waveDir.empty()) SeedSignals(waveDir, TestSignalTable());
    if (!liveDir.empty()) SeedSignals(liveDir, LiveSignalTable());
    if (headMapDir.empty() || defaultHeadMap.empty()) return;
    std::error_code ec;
    fs::create_directories(headMapDir, ec);
    // a copy, not a link: names in the store never lead through links (a link left by an
    // earlier version is replaced)
    fs::path map = fs::path(headMapDir) / kDefaultHeadMapName;
    if (fs::is_symlink(fs::symlink_status(map, ec))) fs::remove(map, ec);
    // symlink_status looks at the entry itself. A plain exists follows links and would report one
    // with a missing target as absent.
    if (!fs::exists(fs::symlink_status(map, ec)) && fs::exists(defaultHeadMap, ec)) {
        fs::path temp = map;
        temp += ".seed" + std::to_string(::getpid());
        if (fs::copy_file(defaultHeadMap, temp, fs::copy_options::overwrite_existing, ec))
            fs::rename(temp, map, ec);
        // Clears up after a failed copy or rename; after a successful rename the temporary name is
        // gone and this does nothing.
        fs::remove(temp, ec);
    }
}

std::map<int, std::string> LiveChannelsIn(const std::string& liveDir) {
    std::map<int, std::string> channels;
    std::error_code ec;
    // The error_code overloads report through ec instead of throwing, so a missing folder gives an
    // empty map.
    for (fs::directory_iterator it(liveDir, ec), end; !ec && it != end; it.increment(ec)) {
        std::string stem = it->path().stem().string();
        // At least one digit must follow "live", and nothing but digits: live12.wav becomes
        // channel 12, while live.wav, livex.wav and live0.wav are left out.
        if (stem.size() < 5 || stem.compare(0, 4, "live") != 0) continue;
        if (stem.find_first_not_of("0123456789", 4) != std::string::npos) continue;
        int n = std::atoi(stem.c_str() + 4);
        // live1.wav and live01.wav share key 1, and the one visited last stays; the order of a
        // directory walk is not specified.
        if (n > 0) channels[n] = it->path().string();
    }
    return channels;
}

} // namespace vkrender
