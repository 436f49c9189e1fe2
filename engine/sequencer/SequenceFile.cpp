// Sequence files: a header line, a column comment, then one attribute text line per event.
#include "AttributeValue.h"
#include "CritSecLock.h"
#include "ProgressMeter.h"
#include "Sequence.h"

#include <cerrno>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int kNumListeners = 129;
constexpr int kEngineObject = 16;
const char kHeader[] = "MLSEQv2 2009 MixLane Sequence Format ";
const char kColumns[] = "// Attribute Name\tSource Id\tTime (seconds)\tArg1\tArg2\tArg3";

void show(ProgressMeter* p, const std::string& text) {
    if (p) p->ShowMessage(text.c_str());
}

bool hasSeqExtension(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    const size_t dot = path.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return false;
    return strcasecmp(path.c_str() + dot, ".seq") == 0;
}

// Leading blanks and empty lines skipped; false at the end of the file.
bool nextLine(std::istream& in, std::string& line) {
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const size_t at = line.find_first_not_of(" \t\r\f\v");
        if (at == std::string::npos) continue;
        line.erase(0, at);
        return true;
    }
    return false;
}

bool writeAll(int fd, const std::string& data) {
    size_t done = 0;
    while (done < data.size()) {
        const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += size_t(n);
    }
    return true;
}

} // namespace

bool Sequence::Read(const char* path, ProgressMeter* progress) {
    if (!path) return false;
    const std::string where = path;
    if (!hasSeqExtension(where)) {
        show(progress, where + ":  File must have extension .seq");
        return false;
    }
    CritSecLock g(lock());
    Clear();
    std::ifstream in(where, std::ios::binary);
    if (!in) {
        show(progress, where + ":  unable to open file");
        return false;
    }
    std::string line;
    bool pending = false; // a bare list: its first line is an event line
    if (nextLine(in, line)) {
        if (line.compare(0, 4, "MLSE") != 0 && line.compare(0, 4, "MLDA") != 0) {
            auto* first = new AttributeValue(kNumListeners, 0, 0.0);
            first->intValue = 1;
            AddEvent(first);
            pending = true;
        }
    } else {
        auto* first = new AttributeValue(kNumListeners, 0, 0.0);
        first->intValue = 1;
        AddEvent(first);
    }
    for (int n = 0; pending || nextLine(in, line); ++n) {
        pending = false;
        AttributeValue record(-1, -1);
        std::istringstream text(line);
        record.Read(text, progress);
        // objects 0 to 15 and the engine (16): any other index reaches no object
        const bool objectOk =
            record.attribute == -1 || (record.object >= 0 && record.object <= kEngineObject);
        if (text.fail() || text.bad() || !objectOk) {
            show(progress, "Line " + std::to_string(n) + ": Parse error: \"" + line + "\".");
            return false;
        }
        if (record.attribute == -1) continue; // a comment
        AddEvent(new AttributeValue(record));
    }
    SetPath(path);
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
    ok = (::close(fd) == 0) && ok;
    if (ok) ok = ::chmod(temp.c_str(), 0644) == 0 && ::rename(temp.c_str(), target.c_str()) == 0;
    if (!ok) ::unlink(temp.c_str());
    return ok;
}
