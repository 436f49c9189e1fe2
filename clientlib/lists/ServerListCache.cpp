/*
 * Keeps local copies of a server's list files, with a text index of "key:value" lines that tells
 * which file and revision belong to which server. CacheReadListFile drives the work: the link
 * describes the server, the index is searched, and a list that is not current is downloaded and
 * recorded before its content is returned. Fresh content is passed back through downloaded_, so
 * the file need not be read again. The folder must exist before anything is stored;
 * CacheOpenConfig creates it. Index writers hold a lock file and replace the index by rename, so
 * readers can go without the lock.
 */
#include "ServerListCache.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <memory>
#include <sstream>
#include <strings.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

struct KindInfo {
    const char* suffix;
    const char* filePrefix;
    bool perConnection; // channel and system lists belong to one connection of a server
    int queryMode;      // 2 chunks, 3 one piece, 0 never fetched
    bool revisioned;    // fetched again only when the revision changes
};
// The row number is the kind number that callers pass, so rows must not be reordered;
// CacheLookupListFile also tests for 0, 1 and 3 directly.
constexpr KindInfo kKinds[] = {
    {"WAV", "ZSDBWAVFiles", false, 2, true},
    {"AHM", "ZSDBAHMFiles", false, 2, true},
    {"Channels", "ZSDBChannels", true, 3, false},
    {"EQF", "ZSDBEQFFiles", false, 2, true},
    {"System", "ZSDBSysInfo", true, 0, false},
    {"AFM", "ZSDBAFMFiles", false, 2, false},
    {"EventList", "ZSDBEventLists", false, 2, false},
    {"ModelPlugin", "ZSDBModelPlugins", false, 0, false},
};
const KindInfo* kindInfo(int kind) {
    // The bound must match the number of rows in kKinds.
    return kind >= 0 && kind < 8 ? &kKinds[kind] : nullptr;
}

struct LastKey {
    const char* pseudo;
    const char* suffix;
};
// These pseudo keys are not looked for as written alone: CacheReadKey answers them with the last
// entry whose key ends in the suffix.
constexpr LastKey kLast[] = {
    {"*LastWAV*", "FileNameWAV"}, {"*LastAHM*", "FileNameAHM"}, {"*LastEQF*", "FileNameEQF"}};

bool endsWith(const std::string& s, const char* tail) {
    size_t n = std::strlen(tail);
    return s.size() >= n && s.compare(s.size() - n, n, tail) == 0;
}

bool fileExists(const std::string& path) {
    struct stat st;
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

void makeFolder(const std::string& folder) {
    // each missing level, like mkdir -p
    for (size_t pos = 1; pos < folder.size(); ++pos) {
        if (folder[pos] != '/') continue;
        ::mkdir(folder.substr(0, pos).c_str(), 0700);
    }
}

// Reverses EscapeKeyPart in a single pass, so "%253A" becomes "%3A" and is not decoded again to a
// colon. Codes other than the four stay as they are.
std::string unescapeValue(const std::string& s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '%' && i + 2 < s.size()) {
            std::string code = s.substr(i + 1, 2);
            char c = 0;
            if (code == "25") c = '%';
            if (code == "3A") c = ':';
            if (code == "0D") c = '\r';
            if (code == "0A") c = '\n';
            if (c) {
                out += c;
                i += 2;
                continue;
            }
        }
        out += s[i];
    }
    return out;
}

// An exclusive lock on the configuration's lock file, taken with a bound.
class ConfigLock {
public:
    explicit ConfigLock(const std::string& path) {
        // The lock file is left in place after use. Removing it could let two processes hold locks
        // on two different files of the same name.
        fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd_ < 0) return;
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        // flock has no time limit of its own, so it is tried without blocking every 2 ms for about
        // ten seconds. An error other than "already locked" ends the wait at once.
        while (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
            if (errno != EWOULDBLOCK || std::chrono::steady_clock::now() > deadline) {
                ::close(fd_);
                fd_ = -1;
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
    ~ConfigLock() {
        // Closing the descriptor also releases the lock.
        if (fd_ >= 0) ::close(fd_);
    }
    // Must be tested after construction, since the constructor reports a failure in no other way.
    bool held() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

// Writes content to a fresh file beside `path` and renames it into place.
bool replaceFile(const std::string& path, const std::string& content) {
    // The temporary file shares the folder because rename cannot move a file between file systems.
    std::string tmp = path + ".XXXXXX";
    int fd = ::mkstemp(tmp.data());
    if (fd < 0) return false;
    size_t done = 0;
    // write may take fewer bytes than asked, so the loop goes on from where it stopped.
    while (done < content.size()) {
        ssize_t n = ::write(fd, content.data() + done, content.size() - done);
        if (n <= 0) {
            ::close(fd);
            ::unlink(tmp.c_str());
            return false;
        }
        done += size_t(n);
    }
    ::fchmod(fd, 0644);
    // close is checked as well, because some file systems report a failed write only then; the old
    // file stays in place unless all steps work.
    if (::close(fd) != 0 || ::rename(tmp.c_str(), path.c_str()) != 0) {
        ::unlink(tmp.c_str());
        return false;
    }
    return true;
}

} // namespace

// A missing or empty name, or one starting with "Not_" in any letter case, means there is no list
// to fetch.
bool ServerListOffered(const char* listName) {
    return listName && listName[0] && strncasecmp(listName, "Not_", 4) != 0;
}

ServerListCache::ServerListCache(std::string folder)
    : folder_(folder.empty() ? DefaultFolder() : std::move(folder)) {
    // File names are appended directly to folder_, so it must end in a slash. An empty folder
    // stays empty, which CacheOpenConfig refuses.
    if (!folder_.empty() && folder_.back() != '/') folder_ += '/';
}

// Takes the first of TEMP, XDG_CACHE_HOME and HOME that is an absolute path; a HOME of "/" does
// not count. An empty result means that no folder was found.
std::string ServerListCache::DefaultFolder() {
    const char* temp = std::getenv("TEMP");
    if (temp && temp[0] == '/') return std::string(temp) + "/VelkorCache/";
    const char* xdg = std::getenv("XDG_CACHE_HOME");
    if (xdg && xdg[0] == '/') return std::string(xdg) + "/VelkorCache/";
    const char* home = std::getenv("HOME");
    if (home && home[0] == '/' && std::strcmp(home, "/") != 0)
        return std::string(home) + "/.cache/VelkorCache/";
    return {};
}

// Colons separate key from value and line ends separate entries, so neither may appear raw. The
// percent sign is escaped too, or decoding would be ambiguous: "a:b%" becomes "a%3Ab%25".
std::string ServerListCache::EscapeKeyPart(const std::string& s) {
    std::string out;
    for (char c : s) {
        switch (c) {
        case '%':
            out += "%25";
            break;
        case ':':
            out += "%3A";
            break;
        case '\r':
            out += "%0D";
            break;
        case '\n':
            out += "%0A";
            break;
        default:
            out += c;
        }
    }
    return out;
}

// Slashes become underscores, so a server's name cannot add folder levels: "lab/1" gives "lab_1".
std::string ServerListCache::SafeFilePart(const std::string& s) {
    std::string out;
    for (char c : s) {
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                  c == '-' || c == '.';
        out += ok ? c : '_';
    }
    // no part is "." or ".." on its own
    if (out == "." || out == "..") out = std::string(out.size(), '_');
    return out;
}

// For server "lab" over "TCP", kind 0 gives "Servers\lab\" and kind 2, which is kept per
// connection, gives "Servers\lab_TCP\".
std::string ServerListCache::KeyPrefix(int kind, const std::string& server,
                                       const std::string& connKind) const {
    const KindInfo* k = kindInfo(kind);
    if (!k) return "Servers\\";
    std::string p = "Servers\\" + EscapeKeyPart(server);
    if (k->perConnection) p += "_" + EscapeKeyPart(connKind);
    return p + "\\";
}

// Kind 0, server "lab", "TCP" and revision "7" give "ZSDBWAVFiles_lab_TCP_7.dat" in the folder.
// The connection is part of the name even for kinds whose keys leave it out.
std::string ServerListCache::ListFilePath(int kind, const std::string& server,
                                          const std::string& connKind,
                                          const std::string& revision) const {
    const KindInfo* k = kindInfo(kind);
    if (!k) return {};
    return folder_ + k->filePrefix + "_" + SafeFilePart(server) + "_" + SafeFilePart(connKind) +
           "_" + SafeFilePart(revision) + ".dat";
}

bool ServerListCache::CacheOpenConfig() {
    if (folder_.empty()) return false;
    makeFolder(folder_);
    std::string path = ConfigPath();
    if (fileExists(path)) return ::access(path.c_str(), R_OK | W_OK) == 0;
    ConfigLock lock(path + ".lock");
    if (!lock.held()) return false;
    // Looked for again under the lock, since another process may have made the index during the
    // wait; writing now would wipe its entries.
    if (fileExists(path)) return true;
    return replaceFile(path, std::string(kHeader) + "\n");
}

// False means the index is missing or its first line lacks the header; an index with no entries is
// still true. Values are returned in their escaped form.
bool ServerListCache::load(std::vector<Entry>* entries) const {
    std::ifstream in(ConfigPath(), std::ios::binary);
    if (!in) return false;
    std::string line;
    if (!std::getline(in, line) || line.find(kHeader) == std::string::npos) return false;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        size_t start = line.find_first_not_of(" \t\r\n\f\v");
        if (start == std::string::npos) continue;
        // The first colon ends the key, which works because colons inside the escaped key parts
        // are stored as "%3A".
        size_t colon = line.find(':', start);
        if (colon == std::string::npos) continue;
        entries->push_back({line.substr(start, colon - start), line.substr(colon + 1)});
    }
    return true;
}

// The first line with the exact key wins, and the pseudo keys are tried after the whole index has
// been searched.
bool ServerListCache::CacheReadKey(const std::string& key, std::string* value) const {
    std::vector<Entry> entries;
    if (!load(&entries)) return false;
    // CacheWriteKey puts a new or changed entry at the end, so the last matching line is the one
    // most recently changed.
    std::string last[3];
    for (const auto& e : entries) {
        if (e.key == key) {
            if (value) *value = unescapeValue(e.value);
            return true;
        }
        for (int k = 0; k < 3; ++k)
            if (endsWith(e.key, kLast[k].suffix)) last[k] = e.value;
    }
    for (int k = 0; k < 3; ++k) {
        if (key == kLast[k].pseudo) {
            // A pseudo key is answered even when no entry matched, with an empty value, so callers
            // must test for that.
            if (value) *value = unescapeValue(last[k]);
            return true;
        }
    }
    return false;
}

bool ServerListCache::CacheWriteKey(const std::string& key, const std::string& value) {
    std::string stored = EscapeKeyPart(value);
    // Held from the load to the rename, so that a change made by another writer in between is not
    // lost.
    ConfigLock lock(ConfigPath() + ".lock");
    if (!lock.held()) return true;
    std::vector<Entry> entries;
    bool header = load(&entries);
    std::string content = std::string(kHeader) + "\n";
    // An index without its header is not merged but begun afresh with this one entry.
    if (header) {
        for (const auto& e : entries) {
            if (e.key == key && e.value == stored) {
                // unchanged unless a second line of the key must go
                size_t same = 0;
                for (const auto& f : entries) same += f.key == key;
                if (same == 1) return true;
            }
        }
        for (const auto& e : entries)
            if (e.key != key) content += e.key + ":" + e.value + "\n";
    }
    // Goes last, also when it replaces an older line; the pseudo keys depend on this order.
    content += key + ":" + stored + "\n";
    replaceFile(ConfigPath(), content);
    return true;
}

ServerListCache::Cached
ServerListCache::CacheLookupListFile(int kind, const QsaServerDescription& server,
                                     const QsaConnectionDescription& connection) {
    Cached c;
    std::string address = connection.address;
    c.serverName = server.server;
    if (!c.serverName.empty()) {
        if (!address.empty() && address != c.serverName) {
            // Remembers which server answered at this address, so that a later description without
            // a name can still be matched through the branch below.
            std::string addrKey = "AddressNames\\" + EscapeKeyPart(address);
            std::string stored;
            if (!CacheReadKey(addrKey, &stored) || stored != c.serverName)
                CacheWriteKey(addrKey, c.serverName);
        }
    } else if (!address.empty()) {
        CacheReadKey("AddressNames\\" + EscapeKeyPart(address), &c.serverName);
    }
    if (!c.serverName.empty()) {
        const KindInfo* k = kindInfo(kind);
        std::string prefix = KeyPrefix(kind, c.serverName, connection.transport);
        std::string suffix = k ? k->suffix : "";
        // If either entry is missing the revision is cleared, but a path already found is kept, so
        // that a download can remove the file it replaces.
        if (!CacheReadKey(prefix + "FileName" + suffix, &c.path) ||
            !CacheReadKey(prefix + "Revision" + suffix, &c.revision))
            c.revision.clear();
    } else if (std::strcmp(connection.transport, "RS232") == 0) {
        // With no name to search by, a serial connection falls back on the list of this kind
        // changed last; kinds other than these three get nothing.
        const char* pseudo = kind == 0   ? "*LastWAV*"
                             : kind == 1 ? "*LastAHM*"
                             : kind == 3 ? "*LastEQF*"
                                         : nullptr;
        if (pseudo) CacheReadKey(pseudo, &c.path);
    }
    return c;
}

bool ServerListCache::CacheIsCurrent(int kind, const QsaServerDescription& server,
                                     const Cached& cached,
                                     const QsaConnectionDescription& connection) const {
    // With nothing to compare, whatever is recorded counts as current, even an empty path;
    // CacheResolveListFile checks for the file afterwards.
    if (std::strcmp(connection.transport, "RS232") == 0 || server.revision[0] == 0) return true;
    const KindInfo* k = kindInfo(kind);
    // Kinds without revisions are fetched anew on each request.
    if (!k || !k->revisioned) return false;
    // a recorded file that has gone missing is not current
    return cached.revision == server.revision && fileExists(cached.path);
}

bool ServerListCache::CacheDownloadListFile(QsaVaneUni& link, int kind,
                                            const QsaServerDescription& server,
                                            const Cached& cached,
                                            const QsaConnectionDescription& connection) {
    const KindInfo* k = kindInfo(kind);
    if (!k || k->queryMode == 0) return false;
    std::string path = ListFilePath(kind, server.server, connection.transport, server.revision);
    std::string tmp = path + ".XXXXXX";
    int fd = ::mkstemp(tmp.data());
    if (fd < 0) return false;
    // Used by the early exits while the temporary file is open, so that no partial file stays
    // behind.
    auto fail = [&] {
        ::close(fd);
        ::unlink(tmp.c_str());
        return false;
    };
    std::unique_ptr<unsigned char[]> buffer(new (std::nothrow) unsigned char[kChunk]);
    if (!buffer) return fail();
    std::string content;
    // Adds each piece to the memory copy and to the file, so that the two stay the same.
    auto put = [&](unsigned n) {
        content.append(reinterpret_cast<const char*>(buffer.get()), n);
        for (unsigned done = 0; done < n;) {
            ssize_t w = ::write(fd, buffer.get() + done, n - done);
            if (w <= 0) return false;
            done += unsigned(w);
        }
        return true;
    };
    if (k->queryMode == 3) {
        unsigned size = kChunk;
        // size goes in as the room available and comes back as the bytes received. A completely
        // full buffer is refused, since the list might have been cut off.
        if (link.QueryFile(server.list, 3, 0, &size, buffer.get()) != 0 || size >= kChunk ||
            !put(size))
            return fail();
    } else {
        // A short or empty chunk ends the list. One of exactly two full chunks therefore takes a
        // third query, which returns 0 bytes.
        for (int offset = 0;;) {
            unsigned size = kChunk;
            if (link.QueryFile(server.list, 2, offset, &size, buffer.get()) != 0 || size > kChunk)
                return fail();
            if (size == 0) break;
            // Compared by subtraction so that the sum cannot overflow: the total may reach
            // kMaxListBytes but not pass it.
            if (int(size) > kMaxListBytes - offset || !put(size)) return fail();
            offset += int(size);
            if (size < kChunk) break;
        }
    }
    ::fchmod(fd, 0644);
    if (::close(fd) != 0 || ::rename(tmp.c_str(), path.c_str()) != 0) {
        ::unlink(tmp.c_str());
        return false;
    }
    // Recorded after the rename, so the index names a complete file. The path goes in before the
    // revision: a reader in between finds the old revision, or none, and does not take the new
    // file for the old list.
    std::string prefix = KeyPrefix(kind, server.server, connection.transport);
    CacheWriteKey(prefix + "FileName" + k->suffix, path);
    CacheWriteKey(prefix + "Revision" + k->suffix, server.revision);
    // Removed last, once the index points elsewhere, and kept when the new list has the same path.
    if (!cached.path.empty() && cached.path != path) ::unlink(cached.path.c_str());
    downloaded_ = std::move(content);
    return true;
}

bool ServerListCache::CacheResolveListFile(QsaVaneUni& link, int kind, std::string* path) {
    QsaServerDescription server{};
    if (!link.ServerDescription(kind, &server)) return false;
    // Terminates the fields here, because they are used as C strings from now on and the link may
    // have filled them to the end.
    server.server[sizeof server.server - 1] = 0;
    server.list[sizeof server.list - 1] = 0;
    server.revision[sizeof server.revision - 1] = 0;
    if (!ServerListOffered(server.list)) return false;
    QsaConnectionDescription connection{};
    link.ConnectionDescription(&connection);
    connection.address[sizeof connection.address - 1] = 0;
    connection.transport[sizeof connection.transport - 1] = 0;
    Cached cached = CacheLookupListFile(kind, server, connection);
    if (!CacheIsCurrent(kind, server, cached, connection)) {
        // The result is not needed: the lookup that follows finds the new file, or after a failed
        // download the older one, which is then still used.
        CacheDownloadListFile(link, kind, server, cached, connection);
        cached = CacheLookupListFile(kind, server, connection);
    }
    if (cached.path.empty() || !fileExists(cached.path)) return false;
    if (path) *path = cached.path;
    return true;
}

bool ServerListCache::CacheReadListFile(QsaVaneUni& link, int kind, std::string* content) {
    for (int attempt = 0; attempt < 3; ++attempt) {
        // Cleared on each attempt so that content left from an earlier call is not taken for this
        // one.
        downloaded_.reset();
        std::string path;
        const bool resolved = CacheResolveListFile(link, kind, &path);
        // Tested before resolved, so a list that was downloaded is returned even if the index
        // could not be updated.
        if (downloaded_) {
            *content = std::move(*downloaded_);
            downloaded_.reset();
            return true;
        }
        if (!resolved) return false;
        std::ifstream in(path, std::ios::binary);
        // Another process may replace the list and delete this file between the lookup and the
        // open, so a failed open starts over, up to three attempts in all.
        if (in) {
            std::ostringstream all;
            all << in.rdbuf();
            *content = all.str();
            return true;
        }
    }
    return false;
}
