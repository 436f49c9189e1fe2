// The text of a ".spl" play list: one sequence file a line, a name (in double quotes when it
// holds blanks) and an optional next index. No file or sequence here, so that the reader can be
// fuzzed alone.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

struct PlaylistLimits {
    // Bytes of one play-list file.
    static constexpr size_t kMaxBytes = 1u << 20;
    // Entries of one play list, and of all the sequences a cache holds.
    static constexpr size_t kMaxEntries = 1000;
};

struct PlaylistLine {
    int line;         // from 0
    std::string name; // never empty
    int next;         // -1 when the line gives none
};

// One line: its name (quotes enclosing all of it dropped; empty for a blank line) and next.
void SplitPlaylistLine(std::string line, std::string& name, int& next);

// The lines of text that name a file, in order; false with error when more than kMaxEntries do.
bool ParsePlaylistText(const std::string& text, std::vector<PlaylistLine>& lines,
                       std::string& error);
