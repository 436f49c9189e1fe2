/*
 * Splits a command line into switches with their arguments and lets the caller use them up. Parse
 * fills switches_ under lower-case names, and the lookups lower the name they are given, so case
 * does not matter. The caller tests Has, reads with ArgCount and Arg, then calls MarkParsed to
 * remove the switch or MarkError to keep it with a message. ListRemaining prints whatever is left.
 */
#include "SwitchParser.h"

#include <algorithm>
#include <cctype>
#include <stdexcept>

namespace {

std::string Lower(std::string text) {
    // The unsigned char parameter matters: tolower is undefined for negative char values other
    // than EOF.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

} // namespace

bool SwitchParser::IsSwitch(const std::string& token) {
    if (token.size() < 2) return false;
    // An absolute path is a word, not a switch: switch names hold no further slash.
    if (token[0] == '/') return token.find('/', 1) == std::string::npos;
    // A dash before a digit is a number, so "/j -1" gives j the argument -1. A lone dash is too
    // short and counts as a word.
    return token[0] == '-' && !std::isdigit(static_cast<unsigned char>(token[1]));
}

// Starts afresh on each call, skips the program name and returns the number of different switches.
// Words before the first switch belong to none and are dropped.
int SwitchParser::Parse(int argc, char** argv) {
    Clear();
    if (argc <= 0 || argv == nullptr || argv[0] == nullptr) return 0;
    std::string current;
    for (int i = 1; i < argc && argv[i] != nullptr; ++i) {
        std::string token = argv[i];
        if (IsSwitch(token)) {
            current = Lower(token.substr(1));
            std::vector<std::string> args;
            if (i + 1 < argc && argv[i + 1] != nullptr && !IsSwitch(argv[i + 1])) {
                std::string first = argv[++i];
                // An empty first word is consumed but not stored, so a switch followed by "" has
                // no arguments.
                if (!first.empty()) args.push_back(first);
            }
            // A repeated switch keeps its earlier arguments; its own first word is dropped.
            switches_.emplace(current, std::move(args));
        } else {
            // Later words join the current switch, even a repeated one: "/f a /f b c" leaves f
            // with a and c.
            auto it = switches_.find(current);
            if (it != switches_.end()) it->second.push_back(token);
        }
    }
    return static_cast<int>(switches_.size());
}

bool SwitchParser::Has(const std::string& name) const {
    return switches_.count(Lower(name)) != 0;
}

// An absent switch gives -1, and one without arguments gives 0.
int SwitchParser::ArgCount(const std::string& name) const {
    auto it = switches_.find(Lower(name));
    return it == switches_.end() ? -1 : static_cast<int>(it->second.size());
}

// The reference points into the stored arguments; copy the text before MarkParsed, MarkError or
// Parse changes them.
const std::string& SwitchParser::Arg(const std::string& name, int index) const {
    auto it = switches_.find(Lower(name));
    if (it == switches_.end()) throw std::out_of_range("no switch /" + name);
    if (index < 0 || static_cast<size_t>(index) >= it->second.size())
        throw std::out_of_range("no argument " + std::to_string(index) + " of /" + name);
    return it->second[static_cast<size_t>(index)];
}

// Returns a copy, and the fallback for an absent switch or an index out of range, where the other
// overload throws.
std::string SwitchParser::Arg(const std::string& name, int index,
                              const std::string& fallback) const {
    auto it = switches_.find(Lower(name));
    if (it == switches_.end() || index < 0 || static_cast<size_t>(index) >= it->second.size())
        return fallback;
    return it->second[static_cast<size_t>(index)];
}

bool SwitchParser::MarkParsed(const std::string& name) {
    return switches_.erase(Lower(name)) != 0;
}

// The message becomes one more argument, so ArgCount rises by one; read the arguments before
// marking.
bool SwitchParser::MarkError(const std::string& name, const std::string& message) {
    auto it = switches_.find(Lower(name));
    if (it == switches_.end()) return false;
    it->second.push_back(message);
    return true;
}

// After a refused "/j two" the line holds the switch, its word and then the message.
std::string SwitchParser::ListRemaining() const {
    std::string text;
    for (const auto& [name, args] : switches_) {
        text += "\t/" + name;
        for (const auto& arg : args) text += " " + arg;
        text += "\n";
    }
    return text;
}
