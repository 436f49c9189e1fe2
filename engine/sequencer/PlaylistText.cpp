/*
 * Turns the text of a play list into entries of line number, name and next index.
 * ParsePlaylistText walks the lines and hands each to SplitPlaylistLine, which cuts it at the
 * first blank outside quotes: the name stands before the cut, the index after it.
 */
#include "PlaylistText.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <sstream>

void SplitPlaylistLine(std::string line, std::string& name, int& next) {
    if (line.size() > 259) line.resize(259);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    next = -1;
    bool quoted = false;
    size_t blank = std::string::npos;
    // Quotes only switch the state, so a blank between them stays in the name: "my take.seq" 3 is
    // cut after the closing quote and gives next 3.
    for (size_t i = 0; i < line.size(); ++i) {
        if (line[i] == '"') quoted = !quoted;
        if (!quoted && (line[i] == ' ' || line[i] == '\t')) {
            blank = i;
            break;
        }
    }
    if (blank != std::string::npos) {
        std::string args = line.substr(blank + 1);
        const size_t at = args.find_first_not_of(" \t");
        if (at != std::string::npos) {
            const char* start = args.c_str() + at;
            char* end = nullptr;
            errno = 0;
            // Base 0 reads 0x10 as 16 and 010 as 8. Without digits, or beyond the range of an int,
            // next stays -1.
            const long v = std::strtol(start, &end, 0);
            if (end != start && errno == 0 && v >= INT32_MIN && v <= INT32_MAX) next = int(v);
        }
        line.resize(blank);
    }
    const size_t last = line.find_last_not_of(" \t");
    line.erase(last == std::string::npos ? 0 : last + 1);
    if (line.size() >= 2 && line.front() == '"' && line.back() == '"')
        line = line.substr(1, line.size() - 2);
    name = line;
}

bool ParsePlaylistText(const std::string& text, std::vector<PlaylistLine>& lines,
                       std::string& error) {
    lines.clear();
    error.clear();
    std::istringstream in(text);
    int n = 0;
    // n also counts blank lines, so an entry's line is its place in the text, not in the list.
    for (std::string line; std::getline(in, line); ++n) {
        PlaylistLine entry{n, {}, -1};
        SplitPlaylistLine(line, entry.name, entry.next);
        if (entry.name.empty()) continue; // blank lines name nothing
        if (lines.size() == PlaylistLimits::kMaxEntries) {
            lines.clear();
            error = "more than " + std::to_string(PlaylistLimits::kMaxEntries) + " entries";
            return false;
        }
        lines.push_back(std::move(entry));
    }
    return true;
}
