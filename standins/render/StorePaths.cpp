#include "StorePaths.h"

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace vkrender {

namespace {
bool sameIgnoringCase(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

// The entry of `dir` named `part` (exactly, or else ignoring case); empty when none.
fs::path findEntry(const fs::path& dir, const std::string& part) {
    std::error_code ec;
    fs::path exact = dir / part;
    if (fs::exists(exact, ec)) return exact;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
        if (sameIgnoringCase(it->path().filename().string(), part)) return it->path();
    return {};
}
} // namespace

bool SplitStoreName(const std::string& name, std::vector<std::string>* parts) {
    parts->clear();
    if (name.empty() || name.find('\0') != std::string::npos) return false;
    std::string clean = name;
    std::replace(clean.begin(), clean.end(), '\\', '/');
    if (clean.front() == '/') return false;                // absolute
    if (clean.size() > 1 && clean[1] == ':') return false; // a drive letter
    size_t start = 0;
    while (start <= clean.size()) {
        size_t slash = clean.find('/', start);
        std::string part = clean.substr(start, slash == std::string::npos ? slash : slash - start);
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
        if (fs::is_regular_file(clean, ec)) return clean;
        if (fs::path(clean).extension().empty() &&
            fs::is_regular_file(clean + defaultExtension, ec))
            return clean + defaultExtension;
        return {};
    }
    std::vector<std::string> parts;
    if (root.empty() || !SplitStoreName(clean, &parts)) return {};
    fs::path at = root;
    for (size_t i = 0; i + 1 < parts.size(); ++i) {
        at = findEntry(at, parts[i]);
        if (at.empty() || !fs::is_directory(at, ec)) return {};
    }
    fs::path file = findEntry(at, parts.back());
    if ((file.empty() || !fs::is_regular_file(file, ec)) &&
        fs::path(parts.back()).extension().empty())
        file = findEntry(at, parts.back() + defaultExtension);
    if (file.empty() || !fs::is_regular_file(file, ec)) return {};
    return file.string();
}

} // namespace vkrender
