// The rendering core: listeners, sources, waves, live inputs, head maps and recorders, and the
// mix of every source for every open listener through its head map. Control calls come from any
// thread and only take a short lock; RenderBlock does the work, from the render thread or an
// offline caller, RenderBlockNoWait from a device's real-time callback.
#pragma once

#include "AudioDevice.h"
#include "FftPlan.h"
#include "HeadMap.h"
#include "MixSpool.h"
#include "PiMutex.h"
#include "RenderTypes.h"
#include "SoundFile.h"
#include "WaveData.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace vkrender {

struct RenderConfig {
    double sampleRate = 48000;
    int blockFrames = 256;
    std::string waveDir;    // where wave names are looked up (and recordings saved)
    std::string headMapDir; // where head-map names are looked up
    std::string defaultHeadMap = VKRENDER_DEFAULT_HEADMAP;
    std::string outDir;                      // each open listener's mix: listener<head>.wav
    std::map<int, std::string> liveChannels; // live input channel -> sound file
    bool allowAbsoluteNames = false;         // absolute file names for waves and head maps
};

// Commands of ControlWave.
enum WaveCommand {
    kWaveSeek = 1,       // value: position in frames of the file
    kWavePause = 2,      // stops, keeping the position
    kWaveLoopOff = 3,    // plays on to the end
    kWavePlay = 4,       // plays on the source from the position
    kWavePlayOnce = 5,   // plays once on the source from the position
    kWavePlayLooped = 6, // plays looped on the source from the position
    kWaveStop = 7,       // stops, keeping the position
    kWaveStatus = 8,     // result: kStatusPlaying | kStatusLooping while playing, else 0
    kWaveSeekMs = 10,    // value: position in milliseconds
    kWaveValid = 12,     // result 1 while the wave is open
};
constexpr int kStatusLooping = 2;
constexpr int kStatusPlaying = 4;

struct WaveInfo {
    int id = 0;
    int source = -1;
    bool playing = false;
    bool looping = false;
    int64_t position = 0; // frames of the file
    int64_t length = 0;   // frames of the file
    int64_t loops = 0;    // times a looped wave came round
    double fileRate = 0;
    int channels = 0;
};

class Renderer {
public:
    static constexpr int kMaxListeners = 16;
    static constexpr int kMaxSources = 64;
    static constexpr int kRecorderConfigWords = 12;

    explicit Renderer(RenderConfig config);
    ~Renderer();
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;

    const RenderConfig& config() const { return config_; }
    int blockFrames() const { return block_; }
    double sampleRate() const { return config_.sampleRate; }

    // Listeners. Open loads the default head map when the listener has none; false when the
    // number is out of range or no head map can be loaded.
    bool OpenListener(int head, std::string* error = nullptr);
    // Loads the default head map now, so that opening a listener does not wait for it.
    bool PreloadDefaultHeadMap(std::string* error = nullptr);
    bool CloseListener(int head); // -1: every listener
    bool ListenerOpen(int head) const;
    void CloseAll(); // every listener closed, every wave stopped, live inputs off
    void Reset();    // CloseAll, waves closed, sources and recorders to defaults
    bool SetListenerPose(int head, const Pose& pose);
    bool SetListenerGain(int head, float db);
    // Loads a head map from the head-map folder ("" or "default": the default map).
    bool SetHeadMap(int head, const std::string& name, std::string* error = nullptr);
    std::string HeadMapPath(int head) const;
    int SinkCount() const { return 2; }

    // Sources; -1 addresses every source where it makes sense.
    bool SetSourcePose(int source, const Pose& pose);
    // The poses rendered (held changes not yet committed excluded); false for no such object.
    bool ListenerPose(int head, Pose* out) const;
    bool SourcePose(int source, Pose* out) const;
    bool SetSourceGain(int source, float db);
    bool SetSourceRollOff(int source, float factor);
    bool SetSourceReferenceDistance(int source, float distance);
    bool SetSourceDelay(int source, bool on);
    // 0 detaches; false for a channel with neither a device input nor a file
    bool SelectLive(int source, int channel);
    void SetPropagation(bool on); // delays for every source
    void SetSpeedOfSound(float unitsPerSecond);

    // Holds the audio output: while held no wave moves on and no source is heard (the mix is
    // silence), and changes wait; Commit applies the waiting changes, the release applies them
    // and lets the output go on, so waves started while held start together.
    void Hold(bool on);
    void Commit();

    // Waves. Open gives an id above 0, or 0 with a reason.
    int OpenWave(const std::string& name, int channel, WaveInfo* info,
                 std::string* error = nullptr);
    // 1 (or the status of kWaveStatus) on success; -1 unknown wave, -2 bad source, -3 bad command.
    int ControlWave(int id, int source, int command, const int* value, WaveInfo* info);
    bool CloseWave(int id);
    // Stops every wave playing on a source (-1: on any source).
    void StopSourceWaves(int source);
    bool GetWave(int id, WaveInfo* info) const;

    // Levels in dB (RMS over the last 100 ms; -120 for silence).
    bool SourceLevel(int source, float* db) const;
    // Writes up to `count` sink levels; the number written, -1 for a listener that is not open.
    int SinkLevels(int head, float* out, int count) const;

    // Recorders. Two layouts of the twelve words, told apart by word 11:
    // - 0: a listener's mix; word 1 the listener, word 2 the longest recording in seconds
    //   (0: 60, at most 600). Commands: 1 record, 2 or 0 stop, 3 discard.
    // - 1 to 3, the number of indices: word 1 the length in samples, word 5 the kind (2 a
    //   listener's mix, word 6 the listener; 0 a source's input, word 6 the source, mono;
    //   1 a path, word 6 the listener, word 7 the source, word 8 the wall with 3 indices).
    //   Commands: 0 record, 1 stop, 3 discard.
    int CreateRecorder(const int32_t* config, int count, int* id);
    bool ControlRecorder(int id, int command);
    bool SaveRecording(int id, const std::string& name, std::string* error = nullptr);
    bool DestroyRecorder(int id);

    // Renders one block (blockFrames frames); RenderFrames renders whole blocks until at least
    // `frames` frames are done.
    void RenderBlock();
    void RenderFrames(int64_t frames);
    // RenderBlock for a real-time callback: waits on no lock. While a control call holds the
    // scene, the block renders from the last scene and repeats the last inputs (waves stand
    // still for it); levels and recorders miss a block whose end finds the scene held. False,
    // rendering nothing, only while another block renders or the device is being set.
    bool RenderBlockNoWait();
    int64_t renderedFrames() const;
    // Hands every rendered block to `device` too, and takes the live input channels it has
    // from it instead of their files (null: none). A device that renders in its own callback
    // is attached to this renderer until it is replaced or the renderer goes. Once a device
    // was set, the listeners' files are written by a thread of their own.
    void SetDevice(std::shared_ptr<AudioDevice> device);

private:
    struct ListenerCtl {
        bool open = false;
        uint64_t openCount = 0;
        Pose pose{};
        float gainDb = 0;
        std::shared_ptr<const HeadMap> map;
        std::vector<double> sinkPower; // per block, ring, 2 per block
        std::array<float, 2> sinkDb{-120.0f, -120.0f};
    };
    struct SourceCtl {
        Pose pose{};
        float gainDb = 0;
        float rollOff = 1;
        float refDistance = 1;
        bool delay = false;
        int live = 0;
        std::vector<double> power; // per block, ring
        float levelDb = -120.0f;
    };
    struct WaveCtl {
        std::shared_ptr<const WaveData> data;
        int source = -1;
        bool playing = false;
        bool looping = false;
        int64_t position = 0; // render frames
        int64_t loops = 0;
    };
    struct LiveChannel {
        std::shared_ptr<const WaveData> data;
    };
    enum class Tap { Mix, Input, Path };
    struct Recorder {
        bool indexed = false; // the layout with kinds and indices
        Tap tap = Tap::Mix;
        int head = 0;
        int source = 0;
        int wall = -1;
        int channels = 2;
        bool recording = false;
        size_t maxFrames = 0;
        std::vector<float> samples; // stereo interleaved
    };
    struct Pair; // per listener and source render state
    struct ListenerRender;
    struct BlockScene;

    // The steps of RenderBlock; `wait`: take the control lock, else only try it
    void renderLocked(bool wait);
    bool takeScene(BlockScene& scene, bool wait); // false: the last scene stays
    void publish(const BlockScene& scene, bool wait);
    void mixWavesLocked();
    void mixLiveInputsLocked(int64_t now);
    void applySourceGains(BlockScene& scene);
    void recordHistories(const BlockScene& scene);
    void followListenerOpen(int h, const BlockScene& scene);
    void renderListener(int h, BlockScene& scene);
    bool renderPair(ListenerRender& lr, const Pose& head, const std::shared_ptr<const HeadMap>& map,
                    int s, const BlockScene& scene);
    void delayedInput(Pair& p, int s, double dist, const BlockScene& scene, float* cur);
    void accumulate(const Pair& p, const HeadMap& m, int meas, Complex* left, Complex* right);
    void mixToTime(ListenerRender& lr, bool fading);
    std::array<double, 2> applyListenerGain(ListenerRender& lr, float gain);

    bool sourceOk(int s) const { return s >= 0 && s < kMaxSources; }
    bool headOk(int h) const { return h >= 0 && h < kMaxListeners; }
    // Under mutex_, which the render thread takes too: a change applied now allocates nothing;
    // only a held one is kept as a function.
    template <typename F> void apply(F&& change) {
        if (held_)
            pending_.emplace_back(std::forward<F>(change));
        else
            change();
    }
    std::shared_ptr<const HeadMap> loadHeadMap(const std::string& path, std::string* error);
    std::shared_ptr<const WaveData> liveData(int channel, std::string* error);
    WaveInfo infoOf(int id, const WaveCtl& w) const;
    void resetSourceLocked(int s);

    RenderConfig config_;
    const int block_;
    const int levelBlocks_; // blocks in the level window
    FftPlan fft_;

    mutable PiMutex mutex_; // control state below; the render thread takes it too
    std::array<ListenerCtl, kMaxListeners> listeners_;
    std::array<SourceCtl, kMaxSources> sources_;
    std::map<int, WaveCtl> waves_;
    int nextWave_ = 1;
    std::map<int, LiveChannel> live_;
    std::map<int, Recorder> recorders_;
    int nextRecorder_ = 1;
    bool propagation_ = false;
    float speedOfSound_ = 343.0f;
    bool held_ = false;
    std::vector<std::function<void()>> pending_;
    int64_t rendered_ = 0;

    std::mutex cacheMutex_; // loaded head maps and waves
    std::map<std::string, std::shared_ptr<const HeadMap>> headMaps_;
    std::map<std::tuple<std::string, int, int64_t>, std::weak_ptr<const WaveData>> waveCache_;

    PiMutex renderMutex_;               // one RenderBlock at a time; render state below
    std::unique_ptr<BlockScene> scene_; // the scene of the last block
    std::vector<std::unique_ptr<ListenerRender>> render_;
    std::vector<std::vector<float>> input_;   // per source, this block
    std::vector<std::vector<float>> history_; // per source, for delays (allocated on need)
    std::vector<bool> active_;
    std::vector<float> sourceGain_; // applied in the last block, per source
    int64_t historyPos_ = 0;        // absolute frame of the block being rendered
    std::shared_ptr<AudioDevice> device_;
    std::unique_ptr<MixSpool> spool_;          // the files, once a device was set
    std::atomic<int> deviceInputs_{0};         // live channels of the device
    std::vector<std::vector<float>> deviceIn_; // per device channel, this block
    std::vector<float*> deviceInPtr_;
    AlignedBuffer<float> frame_;
    AlignedBuffer<Complex> spectrum_;
    std::array<uint64_t, kMaxListeners> pathTaps_{}; // per listener, a bit per tapped source
    std::vector<std::vector<float>> pathOut_;        // per listener and source, stereo block
    std::array<AlignedBuffer<Complex>, 6> pathAcc_;  // one pair's spectra
    float* tapOut_ = nullptr;                        // the pair being rendered alone, or null
    void toTime(std::array<AlignedBuffer<Complex>, 6>& acc, bool fading, AlignedBuffer<float>& time,
                float* out);
};

} // namespace vkrender
