// A program's recent-file list, kept in an INI file: section [Recent File List], values
// File1 (newest) to File8 (or as many as the program keeps).
#pragma once

#include <string>
#include <vector>

namespace vkui {
class Dialog;
}

class RecentFiles {
public:
    static constexpr size_t kEntries = 8;
    // Bytes of the INI file; a longer one is not read.
    static constexpr size_t kMaxBytes = 64 << 10;

    // $VK_CONFIG_ROOT/Velkor/<program>.ini, else $XDG_CONFIG_HOME (or ~/.config)/Velkor/...
    static std::string DefaultPath(const std::string& program);

    // entries: how many the list keeps.
    explicit RecentFiles(std::string path, size_t entries = kEntries)
        : path_(std::move(path)), limit_(entries) {}
    // False, with the list empty, when the file is missing or too long (said on stderr).
    bool Load();
    // The entries of an INI text, File1 first, at most `entries`, each path once.
    static std::vector<std::string> Parse(const std::string& text, size_t entries);
    // Puts path first (once) and writes the file; false when it cannot be written.
    bool Add(const std::string& path);
    const std::vector<std::string>& Entries() const { return entries_; }

private:
    bool Save() const;
    std::string path_;
    size_t limit_;
    std::vector<std::string> entries_;
};

// Puts the entries of recent ("&1 path", an & in a path shown as itself) in place of the menu
// items first..last of dialog; with none (or no list), a disabled placeholder item at first.
void ShowRecentFilesInMenu(vkui::Dialog& dialog, const RecentFiles* recent, int first, int last,
                           const char* placeholder);
