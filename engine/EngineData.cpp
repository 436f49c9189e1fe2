// Engine data files: the whole engine state as attribute text lines, saved atomically and
// replayed line by line when loaded.
#include "AttributeDictionary.h"
#include "AttributeIds.h"
#include "AttributeValue.h"
#include "CritSecLock.h"
#include "EngineDataReader.h"
#include "MLEngine.h"
#include "ProgressMeter.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const char kSignature[] = "MLDATv2 2009 MixLane Data Format ";

// Engine attributes a file leaves out: status, commit, wave preloading, the server test and
// the wave-cache reset.
bool skippedEngineAttribute(int id) {
    return id == vkattr::Status || id == vkattr::CtrlUpdateAudio ||
           id == vkattr::OpenPreloadWavefile || id == vkattr::ClosePreloadWavefile ||
           id == vkattr::CtrlTestAvane || id == vkattr::CtrlResetWaveCache;
}

void message(ProgressMeter* sink, const std::string& text) {
    if (sink) sink->ShowMessage(text.c_str());
}

bool writeAll(int fd, const std::string& data) {
    size_t done = 0;
    while (done < data.size()) {
        ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += size_t(n);
    }
    return true;
}

} // namespace

// The value a line sets is the one the object already has, as far as the file's text can tell:
// setting it again would only lose the precision the object holds (an angle kept in degrees
// and written again in radians, a position derived from an orbit).
bool MLEngine::AlreadyHolds(const AttributeValue& record) {
    const int type = AttributeValueType(record.attribute);
    if (type == kValueControl || type == kValueNone) return false;
    AttributeValue current(record.attribute, record.object);
    if (!ReadAttribute(record.attribute, record.object, current)) return false;
    AttributeValue wanted = record;
    wanted.time = current.time = 0;
    std::ostringstream a, b;
    current.Write(a);
    wanted.Write(b);
    return a && b && a.str() == b.str();
}

bool MLEngine::SaveData(const char* path) {
    if (!path || !*path) return false;
    CritSecLock guard(&lock_);
    std::ostringstream out;
    out << kSignature << "\n//-------- MixLane Engine --------\n";
    auto section = [&](int object, int first, int last) {
        for (int id = first; id <= last; ++id) {
            if (object < 0 && skippedEngineAttribute(id)) continue;
            if (AttributeValueType(id) == kValueNone) continue;
            AttributeValue record(id, object < 0 ? 0 : object);
            if (!ReadAttribute(id, object < 0 ? 0 : object, record)) continue;
            std::ostringstream line;
            record.Write(line);
            if (!line) continue;
            std::string text = line.str();
            if (text.empty() || text.back() != '\n') text += '\n';
            out << text << '\n';
        }
    };
    section(-1, vkattr::NumListeners, vkattr::CtrlResetWaveCache);
    struct Part {
        const char* name;
        int count, first, last;
    } parts[] = {
        {"Listener", NumListeners(), vkattr::CtrlHeadResetToDefaults,
         vkattr::ListenerReverbOutputWetDry},
        {"Source", NumSources(), vkattr::CtrlSrcResetToDefaults, vkattr::ExtraDelaySeconds},
        {"Wall", NumWalls(), vkattr::CtrlWallResetToDefaults, vkattr::WallFilterEnable},
        {"Path", NumPaths(), vkattr::CtrlPathResetToDefaults, vkattr::PathReverbOutputWetDry}};
    for (const Part& p : parts)
        for (int i = 0; i < p.count; ++i) {
            out << "//-------- " << p.name << " " << i << " --------\n";
            section(i, p.first, p.last);
        }

    // a temporary file beside the old one, renamed over it only when fully written
    std::string temp = std::string(path) + ".XXXXXX";
    int fd = ::mkstemp(temp.data());
    if (fd < 0) return false;
    bool ok = writeAll(fd, out.str()) && ::fsync(fd) == 0;
    ok = (::close(fd) == 0) && ok;
    if (ok) ok = ::chmod(temp.c_str(), 0644) == 0 && ::rename(temp.c_str(), path) == 0;
    if (!ok) ::unlink(temp.c_str());
    return ok;
}

bool MLEngine::LoadData(const char* path, ProgressMeter* sink) {
    if (!path) return false;
    CritSecLock guard(&lock_);
    const std::string where = path;
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        message(sink, where + ":  unable to open file");
        return false;
    }
    EngineDataReader reader(where, sink);
    return reader.Read(
        in, [&](const AttributeValue& record, const std::string& at, const std::string& line) {
            if (record.attribute == vkattr::CtrlStart) {
                const bool started = ApplyValue(record);
                int status = -90;
                GetInt(0, vkattr::Status, &status);
                char text[256] = {};
                if (!started || GetStatusText(status, text, int(sizeof text))) {
                    if (!text[0]) StartFailureText(text, int(sizeof text));
                    message(sink, at + text);
                    return false;
                }
                return true;
            }
            if (!AlreadyHolds(record) && !ApplyValue(record))
                message(sink, at + "Failed to Set: \"" + line + "\".");
            return true;
        });
}
