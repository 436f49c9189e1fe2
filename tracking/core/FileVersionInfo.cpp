/*
 * Reads version numbers and version texts out of a library file. Create turns a path or module
 * handle into a real file, loads it and goes by its first bytes: an MZ file goes to
 * CreateFromImage, which walks the headers and the resource directory to the version block and
 * passes that to CreateFromBlock, while an ELF file goes to fromSharedObjectName, which takes the
 * version from the file name alone. Both routes fill the same fixed_ and texts_. The public entry
 * points start with Reset, so a failed call leaves nothing of an earlier one.
 */
#include "FileVersionInfo.h"

#include <cctype>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

// Indexed by the Text enum, so both must keep the same order. The lookup ignores ASCII case, so a
// resource that spells a key OriginalFilename still matches.
const char* const CFileVersionInfo::kTextKeys[kTextCount] = {
    "CompanyName",    "FileDescription",  "FileVersion",  "InternalName",
    "LegalCopyright", "OriginalFileName", "ProductName",  "ProductVersion",
    "Comments",       "LegalTrademarks",  "PrivateBuild", "SpecialBuild"};

namespace {

// Bounds-checked little-endian view of untrusted bytes.
struct Bytes {
    const uint8_t* data;
    size_t size;
    // Tests at first so that size - at cannot wrap; at + n is never formed, since it could
    // overflow.
    bool has(size_t at, size_t n) const { return at <= size && n <= size - at; }
    // u16 and u32 check nothing themselves: the caller must have covered the range with has or
    // with a node's limits.
    uint16_t u16(size_t at) const { return uint16_t(data[at] | (data[at + 1] << 8)); }
    uint32_t u32(size_t at) const {
        return uint32_t(data[at]) | uint32_t(data[at + 1]) << 8 | uint32_t(data[at + 2]) << 16 |
               uint32_t(data[at + 3]) << 24;
    }
};

// Rounds up to a multiple of 4: 10 gives 12, and 12 stays 12. Offsets count from the start of the
// block, not from a memory address.
size_t align4(size_t v) {
    return (v + 3) & ~size_t(3);
}

// One node of a version block: key, value and the range of its children.
struct Node {
    std::u16string key;
    uint16_t type = 0;
    size_t valueAt = 0, valueBytes = 0, valueLength = 0;
    size_t childrenAt = 0, end = 0;
};

// Reads the six-byte header (total length, value length, type), the zero-terminated UTF-16 key,
// and then places the value and the children. On true, valueAt, the value's end and childrenAt all
// lie within n.end, which lies within limit; callers read values without checking again on that
// ground.
bool parseNode(const Bytes& b, size_t at, size_t limit, Node& n) {
    if (limit > b.size || !b.has(at, 6) || at + 6 > limit) return false;
    const size_t length = b.u16(at);
    // A length of at least 6 also makes findChild advance with each node, so a zero length cannot
    // hold it in place.
    if (length < 6 || length > limit - at) return false;
    n.end = at + length;
    n.valueLength = b.u16(at + 2);
    n.type = b.u16(at + 4);
    n.key.clear();
    size_t p = at + 6;
    for (;;) {
        if (p + 2 > n.end) return false; // key without its terminator
        const char16_t c = char16_t(b.u16(p));
        p += 2;
        if (c == 0) break;
        n.key.push_back(c);
    }
    p = align4(p);
    // Type 1 is text, whose length counts 16-bit units: a length of 5 is 10 bytes. Other types
    // count bytes.
    n.valueBytes = n.type == 1 ? n.valueLength * 2 : n.valueLength;
    if (p > n.end || n.valueBytes > n.end - p) {
        // A node with no value may end right after its key, without padding. With a one-letter key
        // at offset 0 and length 10, p is aligned to 12, past the end, and is put back to 10.
        if (n.valueBytes != 0) return false;
        p = n.end;
    }
    n.valueAt = p;
    // The last value may lack its padding too, so the aligned start of the children is held at the
    // node's end, which means no children.
    n.childrenAt = std::min(align4(p + n.valueBytes), n.end);
    return true;
}

// Compares without regard to ASCII case. A key unit of 128 or more counts as 0, which equals no
// character of name; the final size test rejects a key that only begins with name.
bool sameKey(const std::u16string& key, const char* name) {
    size_t i = 0;
    for (; name[i]; ++i)
        if (i >= key.size() ||
            std::tolower(key[i] < 128 ? int(key[i]) : 0) != std::tolower((unsigned char)name[i]))
            return false;
    return i == key.size();
}

// The child of parent named name.
bool findChild(const Bytes& b, const Node& parent, const char* name, Node& out) {
    size_t at = parent.childrenAt;
    while (at < parent.end) {
        Node c;
        // One malformed child ends the search, since without its length the next sibling cannot be
        // found.
        if (!parseNode(b, at, parent.end, c)) return false;
        if (sameKey(c.key, name)) {
            out = c;
            return true;
        }
        at = align4(c.end);
    }
    return false;
}

// Follows a path of names from the root.
bool query(const Bytes& b, const Node& root, std::initializer_list<const char*> path, Node& out) {
    Node n = root;
    for (const char* name : path)
        if (!findChild(b, n, name, n)) return false;
    out = n;
    return true;
}

// Converts up to the first zero unit or the end of the range; an odd last byte is dropped. U+00E9
// becomes C3 A9. Surrogates are not joined, so a character stored as a pair comes out as two
// question marks.
std::string utf8(const Bytes& b, size_t at, size_t bytes) {
    std::string s;
    for (size_t p = at; p + 2 <= at + bytes && b.has(p, 2); p += 2) {
        uint32_t c = b.u16(p);
        if (c == 0) break;
        if (c >= 0xD800 && c <= 0xDFFF) c = '?';
        if (c < 0x80) {
            s.push_back(char(c));
        } else if (c < 0x800) {
            s.push_back(char(0xC0 | (c >> 6)));
            s.push_back(char(0x80 | (c & 0x3F)));
        } else {
            s.push_back(char(0xE0 | (c >> 12)));
            s.push_back(char(0x80 | ((c >> 6) & 0x3F)));
            s.push_back(char(0x80 | (c & 0x3F)));
        }
    }
    return s;
}

struct LangEntry {
    const char* name;
    uint16_t id;
};
// Locales by name; a language alone gives its default sub-language.
constexpr LangEntry kLocales[] = {
    {"en_US", 0x0409}, {"en_GB", 0x0809}, {"en_AU", 0x0C09}, {"en_CA", 0x1009}, {"en_IE", 0x1809},
    {"de_DE", 0x0407}, {"de_CH", 0x0807}, {"de_AT", 0x0C07}, {"fr_FR", 0x040C}, {"fr_BE", 0x080C},
    {"fr_CA", 0x0C0C}, {"fr_CH", 0x100C}, {"es_ES", 0x0C0A}, {"es_MX", 0x080A}, {"it_IT", 0x0410},
    {"it_CH", 0x0810}, {"pt_BR", 0x0416}, {"pt_PT", 0x0816}, {"zh_TW", 0x0404}, {"zh_CN", 0x0804},
    {"nl_NL", 0x0413}, {"nl_BE", 0x0813}, {"sv_SE", 0x041D}, {"ja_JP", 0x0411}, {"ko_KR", 0x0412},
    {"ru_RU", 0x0419}, {"pl_PL", 0x0415}, {"da_DK", 0x0406}, {"fi_FI", 0x040B}, {"nb_NO", 0x0414},
    {"cs_CZ", 0x0405}, {"el_GR", 0x0408}, {"en", 0x0409},    {"de", 0x0407},    {"fr", 0x040C},
    {"es", 0x0C0A},    {"it", 0x0410},    {"pt", 0x0816},    {"zh", 0x0804},    {"nl", 0x0413},
    {"sv", 0x041D},    {"ja", 0x0411},    {"ko", 0x0412},    {"ru", 0x0419},    {"pl", 0x0415},
    {"da", 0x0406},    {"fi", 0x040B},    {"nb", 0x0414},    {"cs", 0x0405},    {"el", 0x0408},
};

// Reads a whole regular file of bounded size.
bool readFile(const char* name, std::vector<uint8_t>& out) {
    const int fd = open(name, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st {};
    // The checks use the open descriptor, so they hold for the very file that is read, even if the
    // name is replaced meanwhile.
    bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0 &&
              size_t(st.st_size) <= CFileVersionInfo::kMaxFileSize;
    if (ok) {
        out.resize(size_t(st.st_size));
        size_t got = 0;
        while (got < out.size()) {
            const ssize_t n = read(fd, out.data() + got, out.size() - got);
            if (n <= 0) break;
            got += size_t(n);
        }
        // A read that stops early keeps the bytes it got; the parsers work from this actual size,
        // not from the one fstat gave.
        out.resize(got);
        ok = got > 0;
    }
    close(fd);
    return ok;
}

} // namespace

CFileVersionInfo::CFileVersionInfo() {
    CFileVersionInfo::Reset();
}

CFileVersionInfo::~CFileVersionInfo() = default;

void CFileVersionInfo::Reset() {
    fixed_ = VersionFixedInfo{};
    for (auto& t : texts_) t.clear();
    language_ = 0;
}

// Tries the full locale, then the language alone: de_CH.UTF-8 is cut to de_CH and gives 0x0807,
// while de_LU is not listed, is cut to de and gives 0x0407.
uint16_t CFileVersionInfo::UserDefaultLangId() {
    const char* lang = std::getenv("LANG");
    if (!lang) return 0x0409;
    std::string s(lang);
    s = s.substr(0, s.find_first_of(".@"));
    for (const auto& e : kLocales)
        if (s == e.name) return e.id;
    s = s.substr(0, s.find('_'));
    for (const auto& e : kLocales)
        if (s == e.name) return e.id;
    return 0x0409;
}

uint16_t CFileVersionInfo::GetFileVersionPart(int index) const {
    switch (index) {
    case 0:
        return uint16_t(fixed_.fileVersionLow & 0xFFFF);
    case 1:
        return uint16_t(fixed_.fileVersionLow >> 16);
    case 2:
        return uint16_t(fixed_.fileVersionHigh & 0xFFFF);
    case 3:
        return uint16_t(fixed_.fileVersionHigh >> 16);
    default:
        return 0;
    }
}

uint16_t CFileVersionInfo::GetProductVersionPart(int index) const {
    switch (index) {
    case 0:
        return uint16_t(fixed_.productVersionLow & 0xFFFF);
    case 1:
        return uint16_t(fixed_.productVersionLow >> 16);
    case 2:
        return uint16_t(fixed_.productVersionHigh & 0xFFFF);
    case 3:
        return uint16_t(fixed_.productVersionHigh >> 16);
    default:
        return 0;
    }
}

// Succeeds as soon as the root node parses. A missing fixed part, translation list or text is no
// failure: the fields concerned stay zero or empty.
bool CFileVersionInfo::CreateFromBlock(const uint8_t* data, size_t size) {
    Reset();
    if (!data) return false;
    const Bytes b{data, size};
    Node root;
    if (!parseNode(b, 0, size, root)) return false;
    // Copied only when the value has exactly the struct's 52 bytes, which is why the field order
    // and size of VersionFixedInfo must not change.
    if (root.valueBytes == sizeof fixed_) std::memcpy(&fixed_, data + root.valueAt, sizeof fixed_);

    // The string table for the user's language, or the nearest one there is.
    Node translation;
    std::vector<std::pair<uint16_t, uint16_t>> pairs;
    if (query(b, root, {"VarFileInfo", "Translation"}, translation))
        for (size_t p = translation.valueAt; p + 4 <= translation.valueAt + translation.valueBytes;
             p += 4)
            pairs.emplace_back(b.u16(p), b.u16(p + 2));
    const uint16_t user = UserDefaultLangId();
    // Returns the first pair whose language satisfies match. The pointer goes into pairs, which
    // must not grow from here on.
    auto pick = [&](auto match) -> const std::pair<uint16_t, uint16_t>* {
        for (const auto& p : pairs)
            if (match(p.first)) return &p;
        return nullptr;
    };
    // From best to worst: the same language id, the same low byte, id 0, low byte 0, id 9, low
    // byte 9, and last the first pair listed. A user with 0x0807 and pairs for 0x0409 and 0x0407
    // gets 0x0407, because both end in 07.
    const std::pair<uint16_t, uint16_t>* chosen = pick([&](uint16_t l) { return l == user; });
    if (!chosen) chosen = pick([&](uint16_t l) { return (l & 0xFF) == (user & 0xFF); });
    if (!chosen) chosen = pick([](uint16_t l) { return l == 0; });
    if (!chosen) chosen = pick([](uint16_t l) { return (l & 0xFF) == 0; });
    if (!chosen) chosen = pick([](uint16_t l) { return l == 9; });
    if (!chosen) chosen = pick([](uint16_t l) { return (l & 0xFF) == 9; });
    if (!chosen && !pairs.empty()) chosen = &pairs.front();

    if (chosen) {
        language_ = chosen->first;
        char table[16];
        // The table's key is language and code page as eight hex digits: 0x0407 with 0x04B0 gives
        // 040704B0. A file that writes them in lower case matches as well.
        std::snprintf(table, sizeof table, "%04X%04X", chosen->first, chosen->second);
        for (int i = 0; i < kTextCount; ++i) {
            Node n;
            if (query(b, root, {"StringFileInfo", table, kTextKeys[i]}, n))
                texts_[i] = utf8(b, n.valueAt, n.valueBytes);
        }
    }
    return true;
}

bool CFileVersionInfo::CreateFromImage(const uint8_t* data, size_t size) {
    Reset();
    if (!data) return false;
    const Bytes b{data, size};
    // The 64 bytes checked here cover the read at 0x3C, which holds the offset of the PE
    // signature.
    if (!b.has(0, 64) || data[0] != 'M' || data[1] != 'Z') return false;
    const size_t pe = b.u32(0x3C);
    // 24 bytes are the signature and the 20-byte COFF header, so the section count and the
    // optional header's size can be read below.
    if (!b.has(pe, 24) || std::memcmp(data + pe, "PE\0\0", 4) != 0) return false;
    const size_t coff = pe + 4;
    const unsigned sections = b.u16(coff + 2);
    const size_t optSize = b.u16(coff + 16);
    const size_t opt = coff + 20;
    if (!b.has(opt, optSize) || optSize < 2) return false;
    const uint16_t magic = b.u16(opt);
    size_t countAt = 0;
    if (magic == 0x10B)
        countAt = 92;
    else if (magic == 0x20B)
        countAt = 108;
    else
        return false;
    // The resource entry is the third of the data directory, so three 8-byte entries must both fit
    // in the optional header and be declared by the count. For magic 0x10B that takes 92 + 4 + 24
    // = 120 bytes.
    if (countAt + 4 + 3 * 8 > optSize || b.u32(opt + countAt) < 3) return false;
    const size_t dir = opt + countAt + 4 + 2 * 8; // the resource directory entry
    const uint32_t resRva = b.u32(dir), resSize = b.u32(dir + 4);
    if (resRva == 0 || resSize == 0) return false;

    const size_t table = opt + optSize;
    if (!b.has(table, size_t(sections) * 40)) return false;
    // File offset of rva, with n bytes there in the file; SIZE_MAX when they are not.
    auto offsetOf = [&](uint64_t rva, uint64_t n) -> size_t {
        // With a section at address 0x3000, 0x800 bytes long and stored at 0x1200, address 0x3100
        // gives offset 0x1300. The sums are in 64 bits because two 32-bit fields added could wrap
        // and pass the size check.
        for (unsigned i = 0; i < sections; ++i) {
            const size_t s = table + size_t(i) * 40;
            const uint64_t va = b.u32(s + 12), raw = b.u32(s + 16), at = b.u32(s + 20);
            if (rva >= va && rva - va <= raw && n <= raw - (rva - va)) {
                const uint64_t off = at + (rva - va);
                if (off <= size && n <= size - off) return size_t(off);
            }
        }
        return SIZE_MAX;
    };
    const size_t root = offsetOf(resRva, resSize);
    if (root == SIZE_MAX) return false;
    // Directory offsets count from the start of the resources, so the view begins there. The data
    // entry at the end holds an image address instead and goes through offsetOf again.
    const Bytes res{data + root, resSize};

    // Three levels: type (16, the version), name (the first), language (the first).
    auto entries = [&](size_t at, size_t& first, unsigned& count) {
        if (!res.has(at, 16)) return false;
        // Named and numbered entries have separate counts and stand in one array, 8 bytes each.
        count = unsigned(res.u16(at + 12)) + res.u16(at + 14);
        first = at + 16;
        return res.has(first, size_t(count) * 8);
    };
    size_t first = 0;
    unsigned count = 0;
    if (!entries(0, first, count)) return false;
    size_t next = SIZE_MAX;
    for (unsigned i = 0; i < count; ++i) {
        const uint32_t name = res.u32(first + i * 8), to = res.u32(first + i * 8 + 4);
        // The top bit of the first word marks a name given as text, and that of the second a
        // subdirectory; the remaining 31 bits of the second are the offset.
        if (!(name & 0x80000000u) && name == 16 && (to & 0x80000000u)) {
            next = to & 0x7FFFFFFFu;
            break;
        }
    }
    // At level 0 the first entry must lead to another directory, at level 1 to a data entry. The
    // fixed two steps also mean that a directory pointing back at itself cannot loop.
    for (int level = 0; level < 2 && next != SIZE_MAX; ++level) {
        if (!entries(next, first, count) || count == 0) return false;
        const uint32_t to = res.u32(first + 4);
        const bool subdirectory = (to & 0x80000000u) != 0;
        if (subdirectory != (level == 0)) return false;
        next = to & 0x7FFFFFFFu;
    }
    if (next == SIZE_MAX || !res.has(next, 16)) return false;
    const uint32_t dataRva = res.u32(next), dataSize = res.u32(next + 4);
    const size_t block = offsetOf(dataRva, dataSize);
    if (block == SIZE_MAX || dataSize == 0) return false;
    return CreateFromBlock(data + block, dataSize);
}

// Takes up to four numbers after ".so.": libX.so.2.1.3 gives 2, 1, 3 and 0. Members are set only
// after the whole suffix has passed, so a refusal leaves them as Reset did.
bool CFileVersionInfo::fromSharedObjectName(const std::string& path) {
    const std::string base = path.substr(path.rfind('/') + 1);
    const size_t so = base.find(".so.");
    if (so == std::string::npos) return false;
    const std::string version = base.substr(so + 4);
    uint32_t parts[4] = {};
    int n = 0;
    size_t at = 0;
    while (at < version.size() && n < 4) {
        size_t end = at;
        unsigned long v = 0;
        // Stops adding digits once v passes 0xFFFF, so a long run of digits cannot overflow; the
        // value is then refused, as each part has 16 bits.
        while (end < version.size() && std::isdigit((unsigned char)version[end]) && v <= 0xFFFF)
            v = v * 10 + unsigned(version[end++] - '0');
        if (end == at || v > 0xFFFF) return false;
        parts[n++] = uint32_t(v);
        if (end < version.size() && version[end] != '.') return false;
        at = end + 1;
    }
    // Text left over after four parts means a fifth one, as in 1.2.3.4.5, and is refused.
    if (n == 0 || at < version.size()) return false;
    fixed_.signature = 0xFEEF04BD;
    // 2.1.3 gives 0x00020001 as the high word and 0x00030000 as the low one. The name carries a
    // single version, so it serves for both file and product.
    fixed_.fileVersionHigh = fixed_.productVersionHigh = parts[0] << 16 | parts[1];
    fixed_.fileVersionLow = fixed_.productVersionLow = parts[2] << 16 | parts[3];
    texts_[kFileVersion] = texts_[kProductVersion] = version;
    texts_[kOriginalFileName] = texts_[kInternalName] = base;
    return true;
}

bool CFileVersionInfo::Create(const char* fileName) {
    Reset();
    if (!fileName || !*fileName) return false;
    char resolved[PATH_MAX];
    // Follows symbolic links, which matters for shared objects: libX.so usually links to
    // libX.so.2.1.3, and only the latter name carries the version.
    if (!realpath(fileName, resolved)) return false;
    std::vector<uint8_t> bytes;
    if (!readFile(resolved, bytes)) return false;
    if (bytes.size() >= 2 && bytes[0] == 'M' && bytes[1] == 'Z')
        return CreateFromImage(bytes.data(), bytes.size());
    // The literal is split because E is a hex digit and would otherwise be taken into the \x7F
    // escape.
    if (bytes.size() >= 4 && std::memcmp(bytes.data(),
                                         "\x7F"
                                         "ELF",
                                         4) == 0)
        return fromSharedObjectName(resolved);
    return false;
}

bool CFileVersionInfo::Create(void* module) {
    Reset();
    link_map* map = nullptr;
    if (!module || dlinfo(module, RTLD_DI_LINKMAP, &map) != 0 || !map || !map->l_name) return false;
    char name[PATH_MAX];
    std::snprintf(name, sizeof name, "%s", map->l_name);
    // A char array selects the path overload of Create, not this one.
    return Create(name);
}
