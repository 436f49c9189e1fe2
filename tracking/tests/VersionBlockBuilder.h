// Builds version-resource blocks for tests and the fuzz seeds: nodes of key, value and
// children, laid out and aligned as a resource compiler lays them out.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vktest {

// A tree of nodes that Bytes turns into one block. valueLength is kept apart from value because
// its unit changes: characters for text, bytes for binary.
struct VersionNode {
    std::string key;
    uint16_t type = 1;          // 1 text, 0 binary
    std::vector<uint8_t> value; // bytes as stored
    uint16_t valueLength = 0;   // as stored in the header (characters for text)
    std::vector<VersionNode> children;

    static VersionNode Text(const std::string& key, const std::string& text) {
        // The length counts the terminator: "Test Co" gives 8, while value holds 16 bytes.
        VersionNode n{key, 1, {}, uint16_t(text.size() + 1), {}};
        // Each character becomes two bytes with a zero high byte, which is right for plain ASCII
        // text only.
        for (char c : text) n.value.insert(n.value.end(), {uint8_t(c), 0});
        n.value.insert(n.value.end(), {0, 0});
        return n;
    }
    static VersionNode Binary(const std::string& key, std::vector<uint8_t> bytes) {
        VersionNode n{key, 0, std::move(bytes), 0, {}};
        // Measured on n.value, since bytes has been moved from.
        n.valueLength = uint16_t(n.value.size());
        return n;
    }
    static VersionNode Group(const std::string& key, std::vector<VersionNode> children) {
        VersionNode n{key, 1, {}, 0, std::move(children)};
        return n;
    }

    std::vector<uint8_t> Bytes() const {
        // Six bytes are held for the header and filled in last, when the total length is known.
        std::vector<uint8_t> b(6, 0);
        for (char c : key) b.insert(b.end(), {uint8_t(c), 0});
        b.insert(b.end(), {0, 0});
        while (b.size() % 4) b.push_back(0);
        // The value starts on a multiple of 4: the key "VS_VERSION_INFO" ends at 6 + 30 + 2 = 38,
        // so two zero bytes bring it to 40.
        b.insert(b.end(), value.begin(), value.end());
        for (const auto& c : children) {
            while (b.size() % 4) b.push_back(0);
            // A child is built as if it began at 0. Its inner alignment holds because it is placed
            // on a multiple of 4; the padding before it counts only in the parent's length.
            const auto cb = c.Bytes();
            b.insert(b.end(), cb.begin(), cb.end());
        }
        // Little-endian and 16 bits wide, so a block has to stay below 65536 bytes.
        b[0] = uint8_t(b.size() & 0xFF), b[1] = uint8_t(b.size() >> 8);
        b[2] = uint8_t(valueLength & 0xFF), b[3] = uint8_t(valueLength >> 8);
        b[4] = uint8_t(type), b[5] = 0;
        return b;
    }
};

inline std::vector<uint8_t> Words32(std::initializer_list<uint32_t> words) {
    std::vector<uint8_t> b;
    for (uint32_t w : words)
        b.insert(b.end(), {uint8_t(w), uint8_t(w >> 8), uint8_t(w >> 16), uint8_t(w >> 24)});
    return b;
}

// A version block with the given fixed part and one string table per (language, code page).
inline std::vector<uint8_t> VersionBlock(const std::vector<uint8_t>& fixed,
                                         const std::vector<std::pair<uint16_t, uint16_t>>& tables) {
    std::vector<VersionNode> stringTables;
    std::vector<uint8_t> translation;
    for (auto [lang, cp] : tables) {
        char name[16];
        // Language 0x0409 with code page 1200 gives "040904B0".
        std::snprintf(name, sizeof name, "%04X%04X", lang, cp);
        // The version text carries the table's name, so a reader's result shows which table it
        // came from.
        stringTables.push_back(VersionNode::Group(
            name, {VersionNode::Text("CompanyName", "Test Co"),
                   VersionNode::Text("ProductVersion", std::string("4.2 ") + name)}));
        // Four bytes per table, language before code page, in the order of the tables.
        translation.insert(translation.end(),
                           {uint8_t(lang), uint8_t(lang >> 8), uint8_t(cp), uint8_t(cp >> 8)});
    }
    VersionNode root = VersionNode::Binary("VS_VERSION_INFO", fixed);
    root.children = {
        VersionNode::Group("StringFileInfo", stringTables),
        VersionNode::Group("VarFileInfo", {VersionNode::Binary("Translation", translation)})};
    root.children[1].type = 1;
    return root.Bytes();
}

} // namespace vktest
