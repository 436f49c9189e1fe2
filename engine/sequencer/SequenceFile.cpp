// Sequence files: a header line, a column comment, then one attribute text line per event.
#include "AttributeValue.h"
#include "CritSecLock.h"
#include "ProgressMeter.h"
#include "Sequence.h"
#include "SequenceText.h"
#include <platform/CappedFile.h>

#include <cerrno>
#include <fcntl.h>
#include <sstream>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Has to begin with "MLSE": ParseSequenceText tests those four characters to tell a header from a
// bare list of events.
const char kHeader[] = "MLSEQv2 2009 MixLane Sequence Format ";
const char kColumns[] = "// Attribute Name\tSource Id\tTime (seconds)\tArg1\tArg2\tArg3";

void show(ProgressMeter* p, const std::string& text) {
    if (p) p->ShowMessage(text.c_str());
}

bool hasSeqExtension(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    const size_t dot = path.find_last_of('.');
    // A dot before the last slash belongs to a folder: /a.seq/walk is refused, while /a/WALK.SEQ
    // passes because case is ignored.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return false;
    return strcasecmp(path.c_str() + dot, ".seq") == 0;
}

bool writeAll(int fd, const std::string& data) {
    size_t done = 0;
    while (done < data.size()) {
        const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        // A signal that interrupts the write before any byte went out is no failure; the same
        // remainder is tried again.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += size_t(n);
    }
    return true;
}

} // namespace

// Works on the caller's vector alone and touches no sequence, so a file can be checked before one
// is built. After a parse error, events still holds what came before the bad line.
bool Sequence::ReadFile(const char* path, std::vector<AttributeValue>& events,
                        ProgressMeter* progress) {
    events.clear();
    if (!path) return false;
    const std::string where = path;
    if (!hasSeqExtension(where)) {
        show(progress, where + ":  File must have extension .seq");
        return false;
    }
    std::string text;
    const vkplatform::CappedRead got =
        vkplatform::ReadFileCapped(where, SequenceTextLimits::kMaxBytes, text);
    if (got != vkplatform::CappedRead::Ok) {
        show(progress, vkplatform::CappedReadMessage(got, where, SequenceTextLimits::kMaxBytes));
        return false;
    }
    std::string error;
    if (ParseSequenceText(text, events, error, progress)) return true;
    show(progress, error);
    return false;
}

// A wrong extension is caught before Clear and leaves the current events alone. Later failures
// find them already gone, and the events ahead of a bad line are still added, but the path is set
// only on success.
bool Sequence::Read(const char* path, ProgressMeter* progress) {
    if (!path) return false;
    if (!hasSeqExtension(path)) {
        show(progress, std::string(path) + ":  File must have extension .seq");
        return false;
    }
    CritSecLock g(lock());
    Clear();
    std::vector<AttributeValue> events;
    const bool ok = ReadFile(path, events, progress);
    for (const AttributeValue& e : events) AddEvent(new AttributeValue(e));
    if (ok) SetPath(path);
    return ok;
}

// Each event is copied, so the caller keeps its vector; the lock spans both clearing and
// refilling.
bool Sequence::Adopt(const std::vector<AttributeValue>& events, const char* path) {
    CritSecLock g(lock());
    Clear();
    for (const AttributeValue& e : events) AddEvent(new AttributeValue(e));
    if (path) SetPath(path);
    return true;
}

bool Sequence::Write(const char* path) {
    CritSecLock g(lock());
    const std::string target = path ? path : path_;
    if (target.empty()) return false;
    std::ostringstream out;
    out << kHeader << "\n" << kColumns << "\n";
    for (const AttributeValue* e : events_) {
        std::ostringstream line;
        e->Write(line);
        // The whole text is built in memory first, so an event that cannot be written ends the
        // save before a file is made.
        if (!line) return false;
        std::string text = line.str();
        if (text.empty() || text.back() != '\n') text += '\n';
        out << text;
    }
    // a temporary file beside the target, renamed over it only when fully written
    std::string temp = target + ".XXXXXX";
    const int fd = ::mkstemp(temp.data());
    if (fd < 0) return false;
    bool ok = writeAll(fd, out.str()) && ::fsync(fd) == 0;
    // The close comes first in the expression so that it runs even after a failed write, and its
    // own error still counts.
    ok = (::close(fd) == 0) && ok;
    if (ok) ok = ::chmod(temp.c_str(), 0644) == 0 && ::rename(temp.c_str(), target.c_str()) == 0;
    if (!ok) ::unlink(temp.c_str());
    return ok;
}
