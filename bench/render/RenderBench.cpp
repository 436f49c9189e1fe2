// Renders 10 s of one listener with 1, 16 and 64 moving sources as fast as possible, with the
// rendering core and with OpenAL Soft's HRTF renderer on its loopback device, and prints the
// real-time factors and their ratio.
#include "Renderer.h"
#include "TestSignals.h"

#define AL_ALEXT_PROTOTYPES
#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <stdexcept>

namespace fs = std::filesystem;

namespace {

constexpr double kRate = 48000;
// Ten seconds at 48000 frames a second is 480000 frames, which is exactly 1875 blocks of 256, so
// truncating to int in both benchmarks drops nothing. Another block size may not divide evenly,
// and kSeconds / wall would then credit audio that was not rendered.
constexpr int kBlock = 256;
constexpr double kSeconds = 10;

// Real-time factors keyed by the number of sources. Each benchmark stores its own column as it
// finishes, and main joins the two by key.
struct Results {
    std::map<int, double> ours, openal;
};
Results& results() {
    static Results r;
    return r;
}

// Where source s is at time t: orbits of different radius, speed and height.
void orbit(int s, double t, double* x, double* y, double* z) {
    // Radii run from 1.5 to 2.4 and speeds from 0.5 to 0.8 turns a second. The s / 64.0 term
    // spreads the starting angles: source 16 begins a quarter turn from source 0, and 64 sources
    // fill the circle once.
    double radius = 1.5 + 0.1 * (s % 10);
    double speed = 0.5 + 0.05 * (s % 7); // turns per second
    double az = 2 * M_PI * (speed * t + s / 64.0);
    *x = radius * std::cos(az);
    *y = radius * std::sin(az);
    *z = 0.3 * std::sin(2 * M_PI * 0.2 * t + s);
}

const fs::path& waveDir() {
    // The static's initializer runs on the first call only, so the noise is seeded once however
    // many source counts are run. The directory is left in place at the end.
    static fs::path dir = [] {
        fs::path d = fs::temp_directory_path() / "vkrender-bench";
        vkrender::SeedSignals(d.string(), {{"test/pinknoise.wav", 5.0, 1}});
        return d;
    }();
    return dir;
}

double timeIt(const std::function<void()>& f) {
    auto t0 = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

void BM_Core(benchmark::State& state) {
    const int sources = int(state.range(0));
    vkrender::RenderConfig c;
    c.sampleRate = kRate;
    c.blockFrames = kBlock;
    c.waveDir = waveDir().string();
    vkrender::Renderer r(c);
    if (!r.OpenListener(0)) throw std::runtime_error("no head map");
    for (int s = 0; s < sources; ++s) {
        int id = r.OpenWave("test/pinknoise.wav", -1, nullptr);
        r.ControlWave(id, s, vkrender::kWavePlayLooped, nullptr, nullptr);
        // The level falls with the count so that the summed power stays about constant: 16 sources
        // give -12.04, which in decibels is the amplitude factor 0.25 that BM_OpenAL uses. Change
        // both together.
        r.SetSourceGain(s, -float(10 * std::log10(sources)));
    }
    const int blocks = int(kSeconds * kRate / kBlock);
    double rtf = 0;
    for (auto _ : state) {
        double wall = timeIt([&] {
            for (int b = 0; b < blocks; ++b) {
                // Time comes from the block index, not from a clock, so both renderers see
                // identical motion however fast they run. Block 3 is at 16 ms.
                double t = double(b) * kBlock / kRate;
                for (int s = 0; s < sources; ++s) {
                    double x, y, z;
                    orbit(s, t, &x, &y, &z);
                    r.SetSourcePose(s, {float(x), float(y), float(z), 0, 0, 0});
                }
                r.RenderBlock();
            }
        });
        // Rendering the 10 s in 0.05 s gives a factor of 200. A further iteration would overwrite
        // the value, not average it.
        rtf = kSeconds / wall;
    }
    state.counters["realtime_factor"] = rtf;
    results().ours[sources] = rtf;
}

void BM_OpenAL(benchmark::State& state) {
    const int sources = int(state.range(0));
    // A loopback device renders only when asked for samples, so no sound card paces the loop and
    // the wall time is pure rendering cost.
    ALCdevice* device = alcLoopbackOpenDeviceSOFT(nullptr);
    if (!device) {
        state.SkipWithError("no OpenAL loopback device");
        return;
    }
    // Key and value pairs ended by a zero. Stereo float fixes the layout of the buffer passed to
    // alcRenderSamplesSOFT, two floats a frame, and the 64 mono sources cover the largest count
    // registered below.
    ALCint attrs[] = {ALC_FORMAT_CHANNELS_SOFT,
                      ALC_STEREO_SOFT,
                      ALC_FORMAT_TYPE_SOFT,
                      ALC_FLOAT_SOFT,
                      ALC_FREQUENCY,
                      ALCint(kRate),
                      ALC_HRTF_SOFT,
                      ALC_TRUE,
                      ALC_MONO_SOURCES,
                      64,
                      0};
    ALCcontext* context = alcCreateContext(device, attrs);
    alcMakeContextCurrent(context);
    ALCint hrtf = 0;
    alcGetIntegerv(device, ALC_HRTF_STATUS_SOFT, 1, &hrtf);
    // Without HRTF the comparison would be unequal. Skipping keeps the timed loop from running but
    // not the code after it, so cleanup still happens and a factor of 0 is stored, which main
    // prints with a ratio of 0.
    if (hrtf != ALC_HRTF_ENABLED_SOFT) state.SkipWithError("OpenAL renders without HRTF");

    vkrender::SoundData noise;
    vkrender::GenerateTestSignal("test/pinknoise.wav", kRate, &noise);
    std::vector<int16_t> pcm(noise.samples.size());
    // Full scale 1.0 becomes 32767. The samples must lie within -1 to 1, as a larger one would not
    // fit the 16-bit type.
    for (size_t i = 0; i < pcm.size(); ++i) pcm[i] = int16_t(noise.samples[i] * 32767);
    ALuint buffer;
    alGenBuffers(1, &buffer);
    alBufferData(buffer, AL_FORMAT_MONO16, pcm.data(), ALsizei(pcm.size() * 2), ALsizei(kRate));
    std::vector<ALuint> srcs(static_cast<size_t>(sources));
    alGenSources(sources, srcs.data());
    for (ALuint s : srcs) {
        alSourcei(s, AL_BUFFER, ALint(buffer));
        alSourcei(s, AL_LOOPING, AL_TRUE);
        alSourcef(s, AL_GAIN, float(1.0 / std::sqrt(sources)));
        alSourcePlay(s);
    }
    std::vector<float> out(size_t(kBlock) * 2);
    const int blocks = int(kSeconds * kRate / kBlock);
    double rtf = 0;
    for (auto _ : state) {
        double wall = timeIt([&] {
            for (int b = 0; b < blocks; ++b) {
                double t = double(b) * kBlock / kRate;
                for (int s = 0; s < sources; ++s) {
                    double x, y, z;
                    orbit(s, t, &x, &y, &z);
                    // OpenAL: x right, y up, z backwards
                    alSource3f(srcs[size_t(s)], AL_POSITION, float(-y), float(z), float(-x));
                }
                alcRenderSamplesSOFT(device, out.data(), kBlock);
            }
        });
        rtf = kSeconds / wall;
    }
    state.counters["realtime_factor"] = rtf;
    results().openal[sources] = rtf;
    // Order matters: a buffer cannot be deleted while a source still uses it, and the context has
    // to go before its device can be closed.
    alDeleteSources(sources, srcs.data());
    alDeleteBuffers(1, &buffer);
    alcMakeContextCurrent(nullptr);
    alcDestroyContext(context);
    alcCloseDevice(device);
}

// One iteration is already 10 s of audio; without the fixed count the library would choose how
// often to repeat it.
BENCHMARK(BM_Core)->Arg(1)->Arg(16)->Arg(64)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenAL)->Arg(1)->Arg(16)->Arg(64)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::printf("\n%8s %20s %20s %10s\n", "sources", "core (x real time)", "OpenAL (x real time)",
                "ratio");
    // Rows follow the core's results, so a count run only for OpenAL, for example through a
    // benchmark filter, is not shown. A count missing on the OpenAL side prints 0 for both its
    // factor and the ratio.
    for (auto& [n, ours] : results().ours) {
        auto it = results().openal.find(n);
        double al = it == results().openal.end() ? 0 : it->second;
        std::printf("%8d %20.1f %20.1f %10.2f\n", n, ours, al, al > 0 ? ours / al : 0.0);
    }
    return 0;
}
