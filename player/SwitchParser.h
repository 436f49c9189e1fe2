// The command line as an ordered map from switch name ("/x" or "-x", lower-cased, without its
// first character) to the words that follow it. A word that begins with "/" and holds a
// further "/" is an absolute path, not a switch.
#pragma once

#include <map>
#include <string>
#include <vector>

class SwitchParser {
public:
    SwitchParser() = default;
    SwitchParser(int argc, char** argv) { Parse(argc, argv); }

    // Empties the map and tokenises argv from its second entry on; answers the number of
    // distinct switches, 0 for a null or empty vector.
    int Parse(int argc, char** argv);
    void Clear() { switches_.clear(); }

    static bool IsSwitch(const std::string& token);

    bool Has(const std::string& name) const;
    // Number of arguments; -1 when the switch is absent.
    int ArgCount(const std::string& name) const;
    // Throws std::out_of_range when the switch is absent or the index out of range.
    const std::string& Arg(const std::string& name, int index) const;
    std::string Arg(const std::string& name, int index, const std::string& fallback) const;

    bool MarkParsed(const std::string& name);
    bool MarkError(const std::string& name, const std::string& message);
    // "\t/", the name, a blank and each argument, "\n", for every switch left, in key order.
    std::string ListRemaining() const;
    size_t Remaining() const { return switches_.size(); }

private:
    std::map<std::string, std::vector<std::string>> switches_;
};
