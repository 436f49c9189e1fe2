// The legacy serial face of the stand-in rendering server: reads the 7-bit frames of the legacy
// protocol from a serial device, applies them to the server's scene and answers the frames that
// wait for a reply. Logs one line per frame received.
#pragma once

#include "SceneOperations.h"
#include "SceneState.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace vkstandin {

class LegacySerialServer {
public:
    // How an answer misbehaves, for tests.
    enum class Fault { None, Silent, WrongId, WrongClient };
    // One line per frame received: the operation's name and the bytes in hex.
    using FrameLog = std::function<void(const char* op, const std::string& hex)>;

    struct Options {
        int clientNumber = 1; // low three bits of every status byte
        // Answers nothing at all (a silent peer).
        bool silent = false;
        // Failures to order: a fixed value byte for every init answer (-1: the scene's)...
        int initValue = -1;
        // ...and stray data bytes sent before every reply.
        std::vector<uint8_t> replyPrefix;
        // Answered to the system query for the engine version.
        double engineVersion = 1.988;
        // Asked once per answer; null: every answer is sound.
        std::function<Fault()> fault;
        // The operations over the scene given to the constructor and what is heard (not
        // owned); null: the scene only, with levels read from its gains and waves only
        // numbered.
        SceneOperations* operations = nullptr;
        // A reply that cannot be written within this time is dropped and the link reset.
        int writeTimeoutMs = 500;
        // Drops what waits in the line both ways; null: the device is flushed with tcflush.
        std::function<void()> resetLink;
    };
    // Bytes kept of a frame whose end has not come; beyond it the frame is taken as it is.
    static constexpr size_t kMaxFrameBytes = 1024;
    // Frames kept for Frames(); WaitFrames counts every frame.
    static constexpr size_t kKeptFrames = 256;

    // fd: the device (the server does not own it). log: may be empty.
    LegacySerialServer(SceneState& scene, int fd, FrameLog log, Options options);
    ~LegacySerialServer();
    LegacySerialServer(const LegacySerialServer&) = delete;
    LegacySerialServer& operator=(const LegacySerialServer&) = delete;

    // Serves until Stop() is called or the device fails; false on a device failure.
    bool Run();
    // Safe from any thread or a signal handler.
    void Stop();

    // Takes received bytes and handles every complete frame; idle: the line went quiet, so
    // a frame whose end is only known from the next frame is taken as complete.
    void Feed(const uint8_t* bytes, size_t n);
    void Idle();

    // The last frames handled (each as "XX XX ..."), at most kKeptFrames of them.
    std::vector<std::string> Frames() const;
    // Waits until at least n frames were handled in all; false after timeoutMs.
    bool WaitFrames(size_t n, int timeoutMs) const;

private:
    // Length of the frame at the start of `b`: > 0 exact, 0 more bytes needed, -1 ends at the
    // next operation byte.
    long frameLength(const uint8_t* b, size_t n) const;
    void process(bool idle);
    void handle(const uint8_t* f, size_t n);
    // The frames' handlers: each reads frame f (n bytes) and puts its answer, if any, in out.
    using Out = std::vector<uint8_t>;
    void update(Out& out, const uint8_t* f, size_t n);
    void init(Out& out, const uint8_t* f, size_t n);
    void echoText(Out& out, const uint8_t* f, size_t n);
    void locate(Out& out, const uint8_t* f, size_t n);
    void locatePosition(Out& out, const uint8_t* f, size_t n);
    void amplify(Out& out, const uint8_t* f, size_t n);
    void selectSource(Out& out, const uint8_t* f, size_t n);
    void define(Out& out, const uint8_t* f, size_t n);
    void defineRouter(Out& out, const uint8_t* f, size_t n);
    void query(Out& out, const uint8_t* f, size_t n);
    void sourceLevels(Out& out, const uint8_t* f, size_t n);
    void setClock(Out& out, const uint8_t* f, size_t n);
    void getClock(Out& out, const uint8_t* f, size_t n);
    void wave(Out& out, const uint8_t* f, size_t n);
    void answerOne(Out& out, const uint8_t* f, size_t n);
    void midi(Out& out, const uint8_t* f, size_t n);
    void reply(const std::vector<uint8_t>& bytes);
    void write(const std::vector<uint8_t>& bytes);
    void resetLink();
    void header(std::vector<uint8_t>& out, int id, int value);
    void logLine(const char* what, const uint8_t* f, size_t n);
    double position(const uint8_t* b) const;
    void levels(std::vector<uint8_t>& out, int source);
    void queryHead(std::vector<uint8_t>& out, int head, int type, int count);
    void openWave(std::vector<uint8_t>& out, const std::string& name);
    void controlWave(std::vector<uint8_t>& out, const uint8_t* f, size_t n);

    SceneState& scene_;
    SceneOperations sceneOnly_; // when no operations were given
    SceneOperations& ops_;
    int fd_;
    FrameLog log_;
    Options options_;
    Fault fault_ = Fault::None; // of the answer being made
    int stopPipe_[2] = {-1, -1};
    std::vector<uint8_t> in_;
    int positionScale_ = 100;
    int nextWave_ = 1;
    std::map<int, std::string> waves_;
    mutable std::mutex framesMutex_;
    mutable std::condition_variable framesChanged_;
    std::deque<std::string> frames_;
    size_t frameCount_ = 0;
};

} // namespace vkstandin
