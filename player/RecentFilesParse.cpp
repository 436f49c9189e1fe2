// The INI text of a recent-file list; apart from the rest, so that it can be fuzzed alone.
#include "RecentFiles.h"

#include <algorithm>
#include <sstream>
#include <utility>

// Reads line by line and skips what does not fit, so a damaged line costs only itself. Numbers
// give the order and may have gaps: File3 before File1 yields File1, then File3.
std::vector<std::string> RecentFiles::Parse(const std::string& text, size_t entries) {
    std::istringstream in(text);
    std::string line;
    bool inSection = false;
    std::vector<std::pair<int, std::string>> found;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty() && line[0] == '[') {
            inSection = line == "[Recent File List]";
            continue;
        }
        const size_t eq = line.find('=');
        if (!inSection || eq == std::string::npos || line.rfind("File", 0) != 0) continue;
        // File1 to FileN: digits only, no sign, no overflow
        const std::string digits = line.substr(4, eq - 4);
        // At most three digits, so stoi can neither throw nor overflow.
        if (digits.empty() || digits.size() > 3 ||
            digits.find_first_not_of("0123456789") != std::string::npos)
            continue;
        const int n = std::stoi(digits);
        if (n >= 1 && n <= int(entries) && eq + 1 < line.size())
            found.emplace_back(n, line.substr(eq + 1));
    }
    // Stable, so lines with the same number keep their order in the text.
    std::stable_sort(found.begin(), found.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<std::string> list;
    // The lowest number wins for a repeated path.
    for (auto& [n, p] : found)
        if (std::find(list.begin(), list.end(), p) == list.end()) list.push_back(p);
    // Repeated numbers can bring in more paths than allowed: two different File1 lines with a
    // limit of 1 leave the first.
    if (list.size() > entries) list.resize(entries);
    return list;
}
