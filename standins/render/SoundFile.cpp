/*
 * Moves sound between files and interleaved floats through libsndfile. Whole files are read and
 * written in one call each, while SoundFileWriter keeps a handle open between calls and must be
 * opened before it accepts data. Both WriteSoundFile overloads differ only in how they obtain the
 * handle and then share writeSound.
 */
#include "SoundFile.h"

#include <sndfile.h>

namespace vkrender {

namespace {
struct Closer {
    void operator()(SNDFILE* f) const { sf_close(f); }
};
using FilePtr = std::unique_ptr<SNDFILE, Closer>;
constexpr size_t kMaxSamples = size_t(1) << 31; // 8 GB of floats is no sound file we play
} // namespace

bool ReadSoundFile(const std::string& path, SoundData* out, std::string* error) {
    SF_INFO info{};
    FilePtr f(sf_open(path.c_str(), SFM_READ, &info));
    if (!f) {
        if (error) *error = sf_strerror(nullptr);
        return false;
    }
    if (info.channels <= 0 || info.samplerate <= 0 || info.frames < 0 ||
        size_t(info.frames) * size_t(info.channels) > kMaxSamples) {
        if (error) *error = "unsupported sound file";
        return false;
    }
    out->sampleRate = info.samplerate;
    out->channels = info.channels;
    out->samples.assign(size_t(info.frames) * size_t(info.channels), 0.0f);
    sf_count_t got = sf_readf_float(f.get(), out->samples.data(), info.frames);
    // The header can announce more frames than can be read, so the buffer shrinks to what arrived.
    // A negative count leaves it empty, and the call still succeeds.
    out->samples.resize(size_t(got < 0 ? 0 : got) * size_t(info.channels));
    return true;
}

SoundFileWriter::~SoundFileWriter() {
    Close();
}

bool SoundFileWriter::Open(const std::string& path, double sampleRate, int channels,
                           std::string* error) {
    // Ends a file still in progress, so after a failed open the writer is closed and Write returns
    // false.
    Close();
    SF_INFO info{};
    info.samplerate = int(sampleRate);
    info.channels = channels;
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!f) {
        if (error) *error = sf_strerror(nullptr);
        return false;
    }
    sf_command(f, SFC_SET_UPDATE_HEADER_AUTO, nullptr, SF_TRUE);
    file_ = f;
    channels_ = channels;
    return true;
}

bool SoundFileWriter::Write(const float* interleaved, size_t frames) {
    if (!file_) return false;
    return sf_writef_float(static_cast<SNDFILE*>(file_), interleaved, sf_count_t(frames)) ==
           sf_count_t(frames);
}

void SoundFileWriter::Close() {
    if (file_) sf_close(static_cast<SNDFILE*>(file_));
    // Clearing the handle makes a repeated Close harmless, such as the destructor's after an
    // explicit one.
    file_ = nullptr;
}

namespace {
// Takes ownership of the handle, null included, so callers can pass the result of their open
// straight in.
bool writeSound(SNDFILE* opened, const SoundData& data, bool pcm16, std::string* error) {
    FilePtr f(opened);
    if (!f) {
        if (error) *error = sf_strerror(nullptr);
        return false;
    }
    if (pcm16) {
        // Without clipping, samples beyond full scale can wrap around to the opposite sign in the
        // conversion to 16 bits.
        sf_command(f.get(), SFC_SET_CLIPPING, nullptr, SF_TRUE);
    }
    sf_count_t n = sf_count_t(data.frames());
    if (sf_writef_float(f.get(), data.samples.data(), n) != n) {
        if (error) *error = sf_strerror(f.get());
        return false;
    }
    return true;
}

SF_INFO writeInfo(const SoundData& data, bool pcm16) {
    SF_INFO info{};
    info.samplerate = int(data.sampleRate);
    info.channels = data.channels;
    info.format = SF_FORMAT_WAV | (pcm16 ? SF_FORMAT_PCM_16 : SF_FORMAT_FLOAT);
    return info;
}
} // namespace

bool WriteSoundFile(const std::string& path, const SoundData& data, bool pcm16,
                    std::string* error) {
    SF_INFO info = writeInfo(data, pcm16);
    return writeSound(sf_open(path.c_str(), SFM_WRITE, &info), data, pcm16, error);
}

bool WriteSoundFile(vkplatform::UniqueFd fd, const SoundData& data, bool pcm16,
                    std::string* error) {
    SF_INFO info = writeInfo(data, pcm16);
    SNDFILE* f = sf_open_fd(fd.get(), SFM_WRITE, &info, SF_TRUE);
    // sf_close will close the descriptor because of SF_TRUE above; if fd kept it as well, the same
    // number would be closed twice.
    if (f) fd.release(); // closed with the file
    return writeSound(f, data, pcm16, error);
}

} // namespace vkrender
