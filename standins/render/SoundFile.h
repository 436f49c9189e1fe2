// Sound files through libsndfile: whole-file reading and a streaming writer.
#pragma once

#include <platform/UniqueFd.h>

#include <memory>
#include <string>
#include <vector>

namespace vkrender {

struct SoundData {
    double sampleRate = 0;
    int channels = 0;
    std::vector<float> samples; // interleaved
    size_t frames() const { return channels ? samples.size() / size_t(channels) : 0; }
};

// Reads any format libsndfile knows; false with a reason when it cannot.
bool ReadSoundFile(const std::string& path, SoundData* out, std::string* error);

// Writes 32-bit float WAV; the header is kept current after every write, so the file can be
// read while it grows.
class SoundFileWriter {
public:
    SoundFileWriter() = default;
    ~SoundFileWriter();
    SoundFileWriter(const SoundFileWriter&) = delete;
    SoundFileWriter& operator=(const SoundFileWriter&) = delete;

    bool Open(const std::string& path, double sampleRate, int channels, std::string* error);
    bool Write(const float* interleaved, size_t frames);
    void Close();
    bool isOpen() const { return file_ != nullptr; }

private:
    void* file_ = nullptr;
    int channels_ = 0;
};

// Writes a whole file at once.
bool WriteSoundFile(const std::string& path, const SoundData& data, bool pcm16, std::string* error);
// The same into a file already opened for writing (taken over and closed).
bool WriteSoundFile(vkplatform::UniqueFd fd, const SoundData& data, bool pcm16, std::string* error);

} // namespace vkrender
