// Settings of a simulated vendor device from an environment variable: "key=value,key=value",
// numbers in decimal or with 0x; a key without value counts as 1.
#pragma once

#include <cstdlib>
#include <map>
#include <string>

namespace vkvendor {

// The constructor parses the whole text into a map, and the lookups read only that map. A later
// change of the variable is seen only by a new object.
class SimSettings {
public:
    explicit SimSettings(const char* variable) {
        const char* text = std::getenv(variable);
        // A variable that is set but empty still counts as present.
        present_ = text != nullptr;
        if (!text) return;
        std::string s(text);
        size_t at = 0;
        while (at <= s.size()) {
            size_t end = s.find(',', at);
            if (end == std::string::npos) end = s.size();
            const std::string item = s.substr(at, end - at);
            const size_t eq = item.find('=');
            // The first '=' splits the item: "rate=60,stall" stores rate as "60" and stall as "1".
            // A key given twice keeps its last value.
            if (!item.empty())
                values_[item.substr(0, eq)] = eq == std::string::npos ? "1" : item.substr(eq + 1);
            at = end + 1;
        }
    }
    bool Present() const { return present_; }
    long Number(const char* key, long fallback) const {
        auto it = values_.find(key);
        if (it == values_.end()) return fallback;
        char* end = nullptr;
        // Base 0 takes the base from the prefix, so 0x10 is 16 and 010 is 8. Trailing characters,
        // as in "60Hz", give the fallback.
        const long v = std::strtol(it->second.c_str(), &end, 0);
        return end && *end == 0 ? v : fallback;
    }
    std::string Text(const char* key, const char* fallback) const {
        auto it = values_.find(key);
        return it == values_.end() ? fallback : it->second;
    }

private:
    bool present_ = false;
    std::map<std::string, std::string> values_;
};

} // namespace vkvendor
