/*
 * Turns sequence text into a checked list of events without touching a file. nextLine hands over
 * trimmed, non-blank lines; ParseSequenceText decides from the first whether there is a header,
 * then reads and range-checks one record per line, stopping at the first bad one. Events stay in
 * text order, so sorting is left to the caller.
 */
#include "SequenceText.h"
#include "AttributeIds.h"

#include <algorithm>
#include <cmath>
#include <sstream>

namespace {

constexpr int kEngineObject = 16;

// The next line with leading blanks and empty lines skipped; false at the end of the text.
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

AttributeValue defaultListeners() {
    AttributeValue first(vkattr::NumListeners, 0, 0.0);
    first.intValue = 1;
    return first;
}

} // namespace

int DisplaySeconds(double seconds) {
    if (!(seconds > 0)) return 0; // NaN too
    // The cap comes before the cast because converting a double beyond int's range is undefined;
    // infinity gives 1000000, and 2.9 gives 2.
    return int(std::min(seconds, SequenceTextLimits::kMaxTime));
}

bool ParseSequenceText(const std::string& text, std::vector<AttributeValue>& events,
                       std::string& error, ProgressMeter* progress) {
    events.clear();
    error.clear();
    std::istringstream in(text);
    std::string line;
    bool pending = false; // a bare list: its first line is an event line
    if (!nextLine(in, line)) {
        events.push_back(defaultListeners());
        return true;
    }
    if (line.compare(0, 4, "MLSE") != 0 && line.compare(0, 4, "MLDA") != 0) {
        events.push_back(defaultListeners());
        pending = true;
    }
    for (int n = 0; pending || nextLine(in, line); ++n) {
        pending = false;
        AttributeValue record(-1, -1);
        std::istringstream words(line);
        record.Read(words, progress);
        const std::string where = "Line " + std::to_string(n) + ": ";
        if (words.fail() || words.bad()) {
            error = where + "Parse error: \"" + line + "\".";
            return false;
        }
        if (record.attribute == -1) continue; // a comment
        // objects 0 to 15 and the engine (16): any other index reaches no object
        if (record.object < 0 || record.object > kEngineObject) {
            error = where + "Parse error: \"" + line + "\". The object is outside 0 to 16.";
            return false;
        }
        // NaN compares false against both bounds and would slip past them, hence the separate
        // isfinite test.
        if (!std::isfinite(record.time) || record.time < 0 ||
            record.time > SequenceTextLimits::kMaxTime) {
            std::ostringstream limit;
            limit << SequenceTextLimits::kMaxTime;
            error = where + "Parse error: \"" + line + "\". The time is outside 0 to " +
                    limit.str() + " seconds.";
            return false;
        }
        events.push_back(record);
    }
    return true;
}
