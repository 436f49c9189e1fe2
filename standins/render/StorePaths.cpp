/*
 * Turns file names sent by clients into open descriptors or paths in a store folder.
 * SplitStoreName breaks a name into parts, which OpenInStore and OpenStoreFolder check again and
 * open through folder descriptors. ResolveStoreName walks the folders itself, matching entries
 * without regard to case, and returns a path. Below the root, symbolic links are refused rather
 * than followed, though the root itself may be reached through one.
 */
#include "StorePaths.h"

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace vkrender {

using vkplatform::UniqueFd;

namespace {
// Opens `rel` (parts joined by "/", none of them "." or "..") below the folder `dir`, following
// no link. openat2 checks the whole walk in the kernel; where it is missing, each part is opened
// on its own with O_NOFOLLOW.
int openBeneath(int dir, const std::vector<std::string>& parts, size_t count, int flags,
                mode_t mode) {
    // O_NOFOLLOW guards only the last part. The parts before it are covered by the resolve flags,
    // or by the loop in the fallback.
    flags |= O_CLOEXEC | O_NOFOLLOW;
    // No parts means the folder itself, opened again as a descriptor of its own.
    if (count == 0) return ::openat(dir, ".", flags, mode);
    std::string rel;
    for (size_t i = 0; i < count; ++i) rel += (i ? "/" : "") + parts[i];
    open_how how{};
    how.flags = uint64_t(flags);
    // openat2 fails with EINVAL when a mode comes without a creating flag, so the default 0644 has
    // to be dropped for a plain read.
    how.mode = (flags & (O_CREAT | O_TMPFILE)) ? mode : 0;
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
    long fd = ::syscall(SYS_openat2, dir, rel.c_str(), &how, sizeof how);
    // Only a kernel without openat2 leads to the walk below. Other errors, such as ELOOP for a
    // link on the way, are the final answer.
    if (fd >= 0 || errno != ENOSYS) return int(fd);
    // The walk replaces its descriptor at each step, so it starts from a duplicate and the
    // caller's dir stays open.
    UniqueFd at(::fcntl(dir, F_DUPFD_CLOEXEC, 0));
    for (size_t i = 0; at && i + 1 < count; ++i)
        at.reset(
            ::openat(at.get(), parts[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!at) return -1;
    return ::openat(at.get(), parts[count - 1].c_str(), flags, mode);
}

// Callers can pass a list that did not come from SplitStoreName. A slash inside a part has to be
// refused as well, because "a/../b" as a single part would pass the test for "..".
bool validParts(const std::vector<std::string>& parts) {
    return !parts.empty() && std::none_of(parts.begin(), parts.end(), [](const std::string& p) {
        return p.empty() || p == "." || p == ".." || p.find('/') != std::string::npos ||
               p.find('\0') != std::string::npos;
    });
}

// The folder of the first `count` parts, made on the way when asked.
UniqueFd openFolder(const std::string& root, const std::vector<std::string>& parts, size_t count,
                    bool make) {
    UniqueFd dir(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dir || !make) {
        if (!dir) return dir;
        return UniqueFd(openBeneath(dir.get(), parts, count, O_RDONLY | O_DIRECTORY, 0));
    }
    for (size_t i = 0; i < count; ++i) {
        // EEXIST is no failure, since the folder may be there already or another process may have
        // just made it. If the name belongs to a link or a plain file, the open that follows
        // refuses it.
        if (::mkdirat(dir.get(), parts[i].c_str(), 0755) != 0 && errno != EEXIST) return {};
        std::vector<std::string> one{parts[i]};
        UniqueFd next(openBeneath(dir.get(), one, 1, O_RDONLY | O_DIRECTORY, 0));
        if (!next) return {};
        dir = std::move(next);
    }
    return dir;
}

bool sameIgnoringCase(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

// The entry of the folder `dir` named `part` (exactly, or else ignoring case) that is not a
// link; empty when none.
std::string findEntry(int dir, const std::string& part) {
    struct stat st;
    // An entry with the exact name settles the search: it wins over names that differ in case, and
    // if it is a link the result is empty without a scan.
    if (::fstatat(dir, part.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0)
        return S_ISLNK(st.st_mode) ? std::string() : part;
    // closedir closes the descriptor given to fdopendir, so the scan gets one of its own and dir
    // stays usable for the caller.
    int copy = ::openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* d = copy >= 0 ? ::fdopendir(copy) : nullptr;
    if (!d) {
        if (copy >= 0) ::close(copy);
        return {};
    }
    std::string found;
    while (dirent* e = ::readdir(d)) {
        std::string n = e->d_name;
        if (n == "." || n == ".." || !sameIgnoringCase(n, part)) continue;
        // A matching link is passed over and the scan goes on. Among several names that differ
        // only in case, the first one readdir yields wins.
        if (::fstatat(dir, n.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISLNK(st.st_mode)) {
            found = n;
            break;
        }
    }
    ::closedir(d);
    return found;
}

bool isRegularIn(int dir, const std::string& name) {
    struct stat st;
    return !name.empty() && ::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
           S_ISREG(st.st_mode);
}
} // namespace

UniqueFd OpenInStore(const std::string& root, const std::vector<std::string>& parts, int flags,
                     mode_t mode, bool makeFolders) {
    if (!validParts(parts)) {
        errno = EINVAL;
        return {};
    }
    // With makeFolders, "a/b/c.wav" has a/b made and opened here, and only c.wav is left for
    // openBeneath. Otherwise the count is 0, this opens the root, and all three parts are walked
    // in one call.
    UniqueFd dir = openFolder(root, parts, makeFolders ? parts.size() - 1 : 0, makeFolders);
    if (!dir) return dir;
    const size_t from = makeFolders ? parts.size() - 1 : 0;
    std::vector<std::string> rest(parts.begin() + long(from), parts.end());
    return UniqueFd(openBeneath(dir.get(), rest, rest.size(), flags, mode));
}

UniqueFd OpenStoreFolder(const std::string& root, const std::vector<std::string>& parts,
                         bool makeFolders) {
    if (!validParts(parts)) {
        errno = EINVAL;
        return {};
    }
    // A single part has no folder before it, so the count is 0 and the root is returned.
    return openFolder(root, parts, parts.size() - 1, makeFolders);
}

bool SplitStoreName(const std::string& name, std::vector<std::string>* parts) {
    parts->clear();
    if (name.empty() || name.find('\0') != std::string::npos) return false;
    std::string clean = name;
    std::replace(clean.begin(), clean.end(), '\\', '/');
    if (clean.front() == '/') return false;                // absolute
    if (clean.size() > 1 && clean[1] == ':') return false; // a drive letter
    size_t start = 0;
    // After a trailing slash start equals the size: "a/b/" gives a, b and an empty last part,
    // which is dropped.
    while (start <= clean.size()) {
        size_t slash = clean.find('/', start);
        std::string part = clean.substr(start, slash == std::string::npos ? slash : slash - start);
        // Refused even where the name would stay inside the root, as in "a/../b".
        if (part == "..") return false;
        if (!part.empty() && part != ".") parts->push_back(part);
        if (slash == std::string::npos) break;
        start = slash + 1;
    }
    return !parts->empty();
}

std::string ResolveStoreName(const std::string& root, const std::string& name, bool allowAbsolute,
                             const std::string& defaultExtension) {
    if (name.empty() || name.find('\0') != std::string::npos) return {};
    std::string clean = name;
    std::replace(clean.begin(), clean.end(), '\\', '/');
    std::error_code ec;
    if (clean.front() == '/') {
        if (!allowAbsolute) return {};
        // Absolute names are not searched like relative ones: the case must match, and links are
        // followed.
        if (fs::is_regular_file(clean, ec)) return clean;
        if (fs::path(clean).extension().empty() &&
            fs::is_regular_file(clean + defaultExtension, ec))
            return clean + defaultExtension;
        return {};
    }
    std::vector<std::string> parts;
    if (root.empty() || !SplitStoreName(clean, &parts)) return {};
    // walk folder by folder through descriptors, so that no link is followed on the way
    UniqueFd at(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    std::string path = root;
    for (size_t i = 0; at && i + 1 < parts.size(); ++i) {
        std::string entry = findEntry(at.get(), parts[i]);
        if (entry.empty()) return {};
        at.reset(
            ::openat(at.get(), entry.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        // The path is built from the names found on disk, not the ones asked for, so it also opens
        // on a case-sensitive file system.
        path += "/" + entry;
    }
    if (!at) return {};
    std::string file = findEntry(at.get(), parts.back());
    // The extension is tried only when the bare name gives no regular file. With ".wav", "velkor"
    // finds velkor.wav even beside a folder called velkor, but a plain file velkor comes first.
    if (!isRegularIn(at.get(), file) && fs::path(parts.back()).extension().empty())
        file = findEntry(at.get(), parts.back() + defaultExtension);
    if (!isRegularIn(at.get(), file)) return {};
    return path + "/" + file;
}

} // namespace vkrender
