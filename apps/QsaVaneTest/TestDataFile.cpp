/*
 * Saves the test set-up to a binary file and restores it from there. The file holds a header, then
 * the listener, source and wave sections, each behind a 16-byte tag, and a trailer. Records are
 * written as their bytes in memory, so the packed structs are the file format. Loading finds the
 * sources and waves through offsets in the header and passes what it reads on to the server.
 */
#include "TestDataFile.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

namespace qvt {
namespace {

// Closes the file on every early return; SaveTestData takes the file back to check the close
// itself.
struct FileCloser {
    void operator()(FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<FILE, FileCloser>;

// Always writes 16 bytes, filled up with zeros, because the section offsets count on a fixed tag
// size.
bool writeTag(FILE* f, const char* tag) {
    char b[kTagSize] = {};
    std::strncpy(b, tag, sizeof b);
    return std::fwrite(b, sizeof b, 1, f) == 1;
}
// Copies raw bytes, so T must be a plain record without pointers or owning members. A partial
// write counts as failure.
template <typename T> bool put(FILE* f, const T& v) {
    return std::fwrite(&v, sizeof v, 1, f) == 1;
}
template <typename T> bool get(FILE* f, T& v) {
    return std::fread(&v, sizeof v, 1, f) == 1;
}

// A wave is saved with a source only while that source is marked as looping; -1 tells the loader
// not to start it.
int waveRecordSource(const Settings& s, const Wave& w) {
    return w.source >= 0 && w.source < s.sources && s.Looping(w.source) ? w.source : -1;
}

} // namespace

bool SaveTestData(TestState& t, const std::string& path) {
    Settings& s = t.s;
    File f(std::fopen(path.c_str(), "wb"));
    if (!f) return false;
    DataFileHeader h{};
    h.magic[0] = 'q';
    h.magic[1] = 'V';
    h.one = 1;
    h.headerSize = sizeof h;
    h.sourceCount = int16_t(s.sources);
    h.sourceTag = kSourceTagOffset;
    h.waveCount = int16_t(s.waves.Size());
    // The source tag lies at 32 + 16 + 64 = 112, after the header, a tag and the listener. With 4
    // sources of 96 bytes the wave tag is at 112 + 16 + 384 = 512. A change of record size or
    // order has to be carried through here.
    h.waveTag = int16_t(kSourceTagOffset + kTagSize + int(sizeof(SourceFileRecord)) * s.sources);
    h.loopMask = int16_t(s.LoopMask());
    h.pingPong = int16_t(s.PingPong());
    h.absorption = int16_t(s.absorption);
    h.rendering = int16_t(s.rendering);
    h.sensorAssignment1 = s.sensorAssignment[0];
    h.sensorAssignment2 = s.sensorAssignment[1];
    ListenerFileRecord l{};
    l.mode = int16_t(s.listenerMode);
    std::copy(s.head, s.head + 6, l.head);
    l.headSize = s.headSize;
    l.linked = int16_t(s.linked);
    std::copy(s.linkOffsets, s.linkOffsets + 6, l.linkOffsets);
    bool ok = put(f.get(), h) && writeTag(f.get(), "\nLISTENER:") && put(f.get(), l) &&
              writeTag(f.get(), "\nAUDIOSOURCES:");
    for (int n = 0; ok && n < s.sources; ++n) {
        // A missing source still takes up a zeroed record, which keeps the wave section at its
        // computed offset.
        SourceFileRecord r{};
        if (const Source* src = s.Src(n)) {
            r.id = int16_t(src->id);
            r.orbiting = int16_t(src->orbiting);
            r.channel = int16_t(src->channel);
            r.radiationPoints = int16_t(src->radiationPoints);
            r.sensor = int16_t(src->sensor);
            r.gain = src->gain;
            r.savedGain = src->savedGain;
            r.angle = src->angle;
            r.speed = src->speed;
            r.radius = src->radius;
            std::copy(src->pose, src->pose + 6, r.pose);
            std::copy(src->profile, src->profile + kProfilePoints, r.profile);
        }
        ok = put(f.get(), r);
    }
    ok = ok && writeTag(f.get(), "\nWAVEFILES:");
    // Starts at the selected wave and goes once round the ring; k does the counting, as i wraps.
    for (size_t k = 0, i = s.waves.SelectedIndex(); ok && k < s.waves.Size();
         ++k, i = s.waves.Next(i)) {
        const Wave& w = s.waves.At(i);
        WaveFileRecord r{};
        r.source = int16_t(waveRecordSource(s, w));
        // Pads a short name with zeros, but a name of 124 characters or more is cut without a
        // terminator, so the loader sets one.
        std::strncpy(r.name, WaveRing::Name(&w), sizeof r.name);
        ok = put(f.get(), r);
    }
    ok = ok && std::fwrite(kTrailer, sizeof kTrailer - 1, 1, f.get()) == 1;
    // Buffered data may fail to reach the disk only at the close, so its result counts too.
    // Releasing the pointer first prevents a second close, and fclose stands first in the
    // condition so that it runs even after a failed write.
    FILE* raw = f.release();
    return std::fclose(raw) == 0 && ok;
}

// The return value tells only that the file could be opened: a wrong magic or a section cut short
// still gives true. Each section is sought separately, so one that can't be read doesn't stop the
// next.
bool LoadTestData(TestState& t, const std::string& path) {
    Settings& s = t.s;
    File f(std::fopen(path.c_str(), "rb"));
    if (!f) return false;
    DataFileHeader h{};
    if (!get(f.get(), h) || h.magic[0] != 'q' || h.magic[1] != 'V') return true;
    s.LoopMask() = uint16_t(h.loopMask);
    s.PingPong() = h.pingPong;
    s.absorption = h.absorption;
    s.rendering = h.rendering;
    s.sensorAssignment[0] = h.sensorAssignment1;
    s.sensorAssignment[1] = h.sensorAssignment2;

    ListenerFileRecord l{};
    if (std::fseek(f.get(), long(sizeof h) + kTagSize, SEEK_SET) == 0 && get(f.get(), l)) {
        // a station the tracker can have, or the one's complement of one
        s.listenerMode = std::clamp<int>(l.mode, ~(kSensors - 1), kSensors - 1);
        std::copy(l.head, l.head + 6, s.head);
        s.headChanged = -1;
        qsa_locate_head(0, s.head);
    }

    // Read as unsigned, so offsets above 32767 stay positive despite the signed field.
    const long sourceStart = long(uint16_t(h.sourceTag)) + kTagSize;
    if (std::fseek(f.get(), sourceStart, SEEK_SET) == 0) {
        for (int n = 0; n < h.sourceCount && n < s.sources; ++n) {
            SourceFileRecord r{};
            // The record is read before its id is checked, so a skipped one still moves the file
            // on to the next source.
            if (!get(f.get(), r)) break;
            Source* src = s.Src(n);
            if (!src || r.id != src->id) continue;
            src->orbiting = r.orbiting;
            src->channel = r.channel;
            // The count goes to the server along with the profile, so it must not exceed the
            // array's length.
            src->radiationPoints = std::clamp<int>(r.radiationPoints, 0, kProfilePoints);
            src->sensor = r.sensor;
            src->gain = r.gain;
            src->savedGain = r.savedGain;
            src->angle = r.angle;
            src->speed = r.speed;
            src->radius = r.radius;
            std::copy(r.pose, r.pose + 6, src->pose);
            std::copy(r.profile, r.profile + kProfilePoints, src->profile);
            // 1 rather than -1, so that SourceUpdate sends the loaded pose and doesn't replace it
            // with one computed from the angle.
            src->state = 1;
            qsa_amplfy_source(src->id, src->gain);
            src->sentGain = src->gain;
            qsa_locate_source(src->id, src->pose);
            qsa_define_source(src->id, 1, src->radiationPoints, src->profile);
        }
    }

    // A file without waves leaves the open ones in place; otherwise they are all replaced.
    if (h.waveCount > 0 &&
        std::fseek(f.get(), long(uint16_t(h.waveTag)) + kTagSize, SEEK_SET) == 0) {
        std::vector<WaveFileRecord> records;
        for (int k = 0; k < h.waveCount && k < kWaveSlots; ++k) {
            WaveFileRecord r{};
            if (!get(f.get(), r)) break;
            r.name[sizeof r.name - 1] = 0;
            records.push_back(r);
        }
        for (Wave& w : s.waves.TakeAll()) qsa_close_wave(w.handle);
        // Cleared because it could still refer to one of the waves just closed.
        t.screen.pingPongWave = nullptr;
        const int fileMask = uint16_t(h.loopMask);
        // Rebuilt from the loops that really start: a file mask of 5 names sources 0 and 2, and if
        // the wave of source 2 fails to open, 1 remains.
        int mask = 0;
        // each wave opened is paired with its own record
        std::vector<std::pair<QsaWaveHandle*, int>> opened;
        for (const auto& r : records) {
            if (!r.name[0]) continue;
            if (QsaWaveHandle* w = qsa_open_wave(r.name, 2)) {
                s.waves.PushFront(w);
                opened.emplace_back(w, r.source);
            } else if (t.Verbose()) {
                Print(t, Format("%s failed to open.\n", r.name));
            }
        }
        // Runs once all waves are in the ring and matches them by handle, so the ring's order need
        // not be that of the file.
        for (size_t i = 0; i < s.waves.Size(); ++i) {
            Wave& w = s.waves.At(i);
            for (const auto& [handle, source] : opened) {
                if (handle != w.handle) continue;
                if (source >= 0 && source < s.sources && (fileMask >> source & 1) &&
                    qsa_ctrl_wave(source, w.handle, 6, nullptr) > 0) {
                    w.source = source;
                    mask |= 1 << source;
                }
            }
        }
        s.LoopMask() = mask;
    }
    qsa_update_audio();
    return true;
}

} // namespace qvt
