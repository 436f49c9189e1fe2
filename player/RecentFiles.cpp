/*
 * Keeps the recent-file list in memory and on disk, and shows it in a menu. Load replaces the
 * entries with those Parse finds in the file; Add changes them and saves at once. Call Load before
 * the first Add, or the saved list is overwritten by one holding only the new path.
 */
#include "RecentFiles.h"

#include "Dialog.h"
#include "platform/ConfigFolder.h"
#include <platform/CappedFile.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

std::string RecentFiles::DefaultPath(const std::string& program) {
    std::string root = vkplatform::UserConfigRoot();
    if (root.empty()) root = ".";
    return (fs::path(root) / "Velkor" / (program + ".ini")).string();
}

bool RecentFiles::Load() {
    // Cleared before reading, so a failed load leaves no old entries.
    entries_.clear();
    std::string text;
    const vkplatform::CappedRead got = vkplatform::ReadFileCapped(path_, kMaxBytes, text);
    if (got != vkplatform::CappedRead::Ok) {
        // a missing list is a first start; anything else is worth a line
        if (got != vkplatform::CappedRead::CannotOpen)
            std::fprintf(stderr, "%s\n",
                         vkplatform::CappedReadMessage(got, path_, kMaxBytes).c_str());
        return false;
    }
    entries_ = Parse(text, limit_);
    return true;
}

bool RecentFiles::Add(const std::string& path) {
    // A line break would split the entry in two in the line-based file.
    if (path.empty() || path.find('\n') != std::string::npos) return false;
    std::error_code ec;
    fs::path full = fs::absolute(path, ec);
    // Normalising makes different spellings one entry: in /x, "a/../b" becomes "/x/b". If no
    // absolute path can be made, the path is kept as given.
    std::string entry = ec ? path : full.lexically_normal().string();
    // Removing the entry before inserting it moves a known file to the front, and only the oldest
    // can then exceed the limit.
    entries_.erase(std::remove(entries_.begin(), entries_.end(), entry), entries_.end());
    entries_.insert(entries_.begin(), entry);
    if (entries_.size() > limit_) entries_.resize(limit_);
    return Save();
}

bool RecentFiles::Save() const {
    std::error_code ec;
    fs::create_directories(fs::path(path_).parent_path(), ec);
    // Written beside the list and renamed over it, so the old file stays whole until the new one
    // is complete. The process id keeps two running programs from sharing a temporary file.
    std::string tmp = path_ + ".tmp" + std::to_string(::getpid());
    {
        std::ofstream out(tmp, std::ios::trunc);
        if (!out) return false;
        out << "[Recent File List]\n";
        for (size_t i = 0; i < entries_.size(); ++i)
            out << "File" << i + 1 << "=" << entries_[i] << "\n";
        // Flushed to catch write errors, and closed by the end of the block before the rename.
        if (!out.flush()) return false;
    }
    fs::rename(tmp, path_, ec);
    if (ec) fs::remove(tmp, ec);
    return !ec;
}

void ShowRecentFilesInMenu(vkui::Dialog& dialog, const RecentFiles* recent, int first, int last,
                           const char* placeholder) {
    std::vector<vkui::MenuSpec> items;
    const size_t count = recent ? recent->Entries().size() : 0;
    // The range includes last: ids 100 to 103 take four entries, and further ones are not shown.
    for (size_t i = 0; i < count && i <= size_t(last - first); ++i) {
        std::string text = "&" + std::to_string(i + 1) + " ";
        for (char c : recent->Entries()[i])
            text += c == '&' ? std::string("&&") : std::string(1, c);
        items.push_back({first + int(i), text});
    }
    if (items.empty()) items.push_back({first, placeholder, 1, vkui::Disabled});
    dialog.ReplaceMenuItems(first, last, std::move(items));
}
