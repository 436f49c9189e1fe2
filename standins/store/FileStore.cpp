/*
 * Keeps clients' files in one folder per file type and describes them in list files that are
 * downloaded in chunks. A file operation maps the type to its folder, splits the client's name
 * into parts and then works on descriptors opened from those parts. Lists run on a revision number
 * per kind: UpdateEntry raises it, Describe publishes it, and ListChunk rebuilds its stored text
 * when the number has moved. File operations do not raise revisions themselves, so a caller that
 * changes files must call UpdateEntry for the change to show. The mutex guards revisions and
 * snapshots, not the files.
 */
#include "FileStore.h"

#include "StoreLists.h"

#include <StorePaths.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <random>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace vkstandin {
using vkplatform::UniqueFd;
namespace {

struct FileKind {
    int type;
    const char* folder;
};
// Types 2 and 3 are absent, which leaves those numbers free for Query to use as its list modes.
constexpr FileKind kFileKinds[] = {{0, "waves"},      {1, "headmaps"},   {4, "filters"},
                                   {5, "filtermaps"}, {6, "eventlists"}, {7, "plugins"}};

// List kinds and file types are separate numberings: list kind 3 is built from the files of type
// 4, for example.
struct ListKind {
    int kind;
    int fileType; // -1: not from a folder of files
    const char* listName;
    const char* tag;
};
constexpr ListKind kListKinds[] = {
    {0, 0, "WAVList.lst", "WAV"}, {1, 1, "AHMList.lst", "AHM"}, {2, -1, "CHLList.lst", "CHL"},
    {3, 4, "EQFList.lst", "EQF"}, {4, -1, "Not_Offered", ""},   {5, 5, "AFMList.lst", "AFM"},
    {6, 6, "EVLList.lst", "EVL"}, {7, 7, "OKMList.lst", "OKM"},
};
const ListKind* listKind(int kind) {
    for (const auto& k : kListKinds)
        if (k.kind == kind) return &k;
    return nullptr;
}

} // namespace

FileStore::FileStore(std::string root, std::string serverName)
    : root_(std::move(root)), server_(std::move(serverName)) {
    // The error_code overloads keep a folder that cannot be made from throwing out of the
    // constructor.
    std::error_code ec;
    fs::create_directories(root_, ec);
    for (const auto& k : kFileKinds) fs::create_directories(fs::path(root_) / k.folder, ec);
    // Revisions of one store never repeat those of another: a client's list cache is keyed by
    // the server's name, which stores started at the same time may share.
    std::random_device random;
    char unique[32];
    std::snprintf(unique, sizeof unique, "-%d-%08x", int(::getpid()), unsigned(random()));
    // The base reads seconds-pid-random. Describe appends "-" and the kind's counter, so the full
    // revision changes both with the store instance and with each update.
    revisionBase_ = std::to_string(std::chrono::duration_cast<std::chrono::seconds>(
                                       std::chrono::system_clock::now().time_since_epoch())
                                       .count()) +
                    unique;
}

// An empty result means an unknown type. Callers must test for it before appending a name, or the
// path would start at the file system's root.
std::string FileStore::KindFolder(int fileType) const {
    for (const auto& k : kFileKinds)
        if (k.type == fileType) return (fs::path(root_) / k.folder).string();
    return {};
}

// Joins the checked parts with "/", so "test\pinknoise.wav" of type 0 becomes
// waves/test/pinknoise.wav under the root. The result is plain text; the file operations below
// open the parts themselves instead of using this path.
std::string FileStore::Resolve(int fileType, const std::string& name) const {
    std::string path = KindFolder(fileType);
    std::vector<std::string> parts;
    if (path.empty() || !vkrender::SplitStoreName(name, &parts)) return {};
    for (const auto& part : parts) path += "/" + part;
    return path;
}

// Every operation opens its names through OpenInStore/OpenStoreFolder, which follow no link:
// a link planted in the store never leads outside it.
int FileStore::WriteChunk(const std::string& name, int fileType, int offset,
                          const std::string& data) {
    std::string folder = KindFolder(fileType);
    if (folder.empty()) return BadType;
    std::vector<std::string> parts;
    if (!vkrender::SplitStoreName(name, &parts)) return BadName;
    if (offset < 0) return IoError;
    // A chunk at offset 0 empties an existing file, so an upload has to send its first chunk
    // first. Later chunks keep what is there, and a gap between chunks reads back as zero bytes.
    int flags = O_WRONLY | O_CREAT | (offset == 0 ? O_TRUNC : 0);
    UniqueFd fd = vkrender::OpenInStore(folder, parts, flags, 0644, true);
    if (!fd) return IoError;
    size_t done = 0;
    while (done < data.size()) {
        // pwrite may take fewer bytes than asked, so the loop goes on from what was written. Both
        // terms are widened to off_t before the addition, so a large offset does not overflow an
        // int.
        ssize_t n =
            ::pwrite(fd.get(), data.data() + done, data.size() - done, off_t(offset) + off_t(done));
        if (n <= 0) return IoError;
        done += size_t(n);
    }
    // Closing by hand lets a write error that shows up at close be returned as IoError. release()
    // gives up ownership first, so the destructor does not close the descriptor a second time.
    return ::close(fd.release()) == 0 ? Ok : IoError;
}

bool FileStore::Exists(const std::string& name, int fileType) const {
    std::string folder = KindFolder(fileType);
    std::vector<std::string> parts;
    if (folder.empty() || !vkrender::SplitStoreName(name, &parts)) return false;
    // O_PATH yields a descriptor good enough for fstat without opening the file for reading, so
    // read permission on the file is not needed and a FIFO cannot block the call.
    UniqueFd fd = vkrender::OpenInStore(folder, parts, O_PATH);
    struct stat st;
    return fd && ::fstat(fd.get(), &st) == 0 && S_ISREG(st.st_mode);
}

// Both names and both types are checked before any folder is opened. An unknown type gives BadName
// here, unlike WriteChunk, which gives BadType.
int FileStore::Rename(const std::string& oldName, int oldType, const std::string& newName,
                      int newType) {
    std::string fromRoot = KindFolder(oldType), toRoot = KindFolder(newType);
    std::vector<std::string> from, to;
    if (fromRoot.empty() || toRoot.empty() || !vkrender::SplitStoreName(oldName, &from) ||
        !vkrender::SplitStoreName(newName, &to))
        return BadName;
    UniqueFd fromDir = vkrender::OpenStoreFolder(fromRoot, from);
    struct stat st;
    // AT_SYMLINK_NOFOLLOW examines the entry itself, so a link as the source counts as NotFound,
    // as does a folder.
    if (!fromDir || ::fstatat(fromDir.get(), from.back().c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISREG(st.st_mode))
        return NotFound;
    UniqueFd toDir = vkrender::OpenStoreFolder(toRoot, to, true);
    // renameat replaces an existing file of the new name in one step. It cannot move between file
    // systems; that ends as IoError.
    if (!toDir ||
        ::renameat(fromDir.get(), from.back().c_str(), toDir.get(), to.back().c_str()) != 0)
        return IoError;
    return Ok;
}

int FileStore::Remove(const std::string& name, int fileType) {
    std::string folder = KindFolder(fileType);
    std::vector<std::string> parts;
    if (folder.empty() || !vkrender::SplitStoreName(name, &parts)) return BadName;
    UniqueFd dir = vkrender::OpenStoreFolder(folder, parts);
    struct stat st;
    // Unlike Rename, this accepts a link as well as a regular file. A folder is reported as
    // NotFound.
    if (!dir || ::fstatat(dir.get(), parts.back().c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 ||
        !(S_ISREG(st.st_mode) || S_ISLNK(st.st_mode)))
        return NotFound;
    // a link inside the store goes itself; what it points at stays
    return ::unlinkat(dir.get(), parts.back().c_str(), 0) == 0 ? Ok : IoError;
}

// An unknown kind and kind 4 both come back as "Not_Offered" with an empty revision.
FileStore::Description FileStore::Describe(int kind) {
    Description d;
    d.server = server_;
    const ListKind* k = listKind(kind);
    if (!k) {
        d.list = "Not_Offered";
        return d;
    }
    d.list = k->listName;
    if (k->kind == 4) return d; // system information comes from live queries
    std::lock_guard lock(mutex_);
    int& rev = revisions_[kind];
    // Zero marks a kind without a revision yet; published counters start at 1.
    if (rev == 0) rev = 1;
    d.revision = revisionBase_ + "-" + std::to_string(rev);
    return d;
}

void FileStore::UpdateEntry(int kind, const std::string&) {
    std::lock_guard lock(mutex_);
    int& rev = revisions_[kind];
    // An untouched kind goes straight to 2, the same as if Describe had already handed out 1. The
    // entry's name is not used: the whole list gets the new revision.
    rev = (rev == 0 ? 1 : rev) + 1;
}

// Runs with mutex_ already held by ListChunk, so it must not lock it again: std::mutex is not
// recursive.
std::string FileStore::listText(int kind) const {
    const ListKind* k = listKind(kind);
    std::string text;
    std::error_code ec;
    if (!k) return text;
    if (kind == 2) {
        // The constructor does not make this folder. When it is missing, ec is set, the loop does
        // not run and the list is empty.
        fs::path live = fs::path(root_) / "live";
        std::vector<std::pair<int, std::string>> channels;
        for (fs::directory_iterator it(live, ec), end; !ec && it != end; it.increment(ec)) {
            std::string f = it->path().filename().string();
            if (f.rfind("live", 0) != 0 || it->is_symlink(ec)) continue; // no links followed
            // Reads the digits after "live": "live12.wav" is channel 12, while "liveset.wav" gives
            // 0 and is skipped.
            int n = std::atoi(f.c_str() + 4);
            if (n > 0) channels.push_back({n, it->path().string()});
        }
        // Sorting by number puts channel 2 before channel 10, which sorting by file name would
        // not. Files with the same number are ordered by path.
        std::sort(channels.begin(), channels.end());
        for (const auto& [n, path] : channels) text += ChannelListLine(n, path) + "\n";
        return text;
    }
    if (k->fileType < 0) return text;
    std::string folder = KindFolder(k->fileType);
    std::vector<std::string> files;
    for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        if (!it->is_symlink(ec) && it->is_regular_file(ec)) files.push_back(it->path().string());
    // Directory order is unspecified; sorting makes the text depend on the files alone.
    std::sort(files.begin(), files.end());
    for (const auto& path : files) {
        // Drops the folder and the slash after it: with folder /s/waves, the path
        // /s/waves/sub/new.wav leaves sub/new.wav, which is listed as sub\new.wav.
        std::string name = path.substr(folder.size() + 1);
        std::replace(name.begin(), name.end(), '/', '\\');
        std::string line;
        switch (kind) {
        case 0:
            line = WaveListLine(path, name);
            break;
        case 1:
            line = HeadMapListLine(path, name);
            break;
        case 3:
            line = FilterListLine(path, name);
            break;
        default:
            line = std::string(k->tag) + ";" + name;
            break;
        }
        // The line builders return nothing for a file they cannot read, and such a file is left
        // out of the list.
        if (!line.empty()) text += line + "\n";
    }
    return text;
}

bool FileStore::ListChunk(const std::string& listName, int offset, size_t capacity,
                          std::string* out) {
    const ListKind* k = nullptr;
    // Kind 4 is skipped because its name is the placeholder Describe gives for lists that do not
    // exist.
    for (const auto& e : kListKinds)
        if (listName == e.listName && e.kind != 4) k = &e;
    if (!k || offset < 0) return false;
    std::lock_guard lock(mutex_);
    // A kind not yet described counts as revision 0 here. The first Describe makes it 1, so the
    // next chunk request builds the text anew.
    int rev = revisions_[k->kind];
    auto it = snapshots_.find(k->kind);
    // one snapshot per revision keeps the chunks of one download consistent; the channel list
    // is read afresh each time it is asked for from its start
    if (it == snapshots_.end() || it->second.first != rev || (k->kind == 2 && offset == 0))
        it = snapshots_.insert_or_assign(k->kind, std::make_pair(rev, listText(k->kind))).first;
    const std::string& text = it->second.second;
    // Clamping keeps substr from throwing when the offset lies past the end. Such a request
    // succeeds with an empty chunk.
    size_t at = std::min(size_t(offset), text.size());
    *out = text.substr(at, capacity);
    return true;
}

int FileStore::Query(int mode, const std::string& name, int offset, size_t capacity,
                     std::string* bytes) {
    // Cleared first, so a mere existence check or a failed lookup leaves no old bytes with the
    // caller.
    bytes->clear();
    bool found = mode == 2   ? ListChunk(name, offset, capacity, bytes)
                 : mode == 3 ? ListChunk("CHLList.lst", 0, capacity, bytes)
                             : Exists(name, mode);
    return found ? Ok : NotFound;
}

} // namespace vkstandin
