/*
 * Turns command line words and configuration text into plain settings and object records, and
 * works out the default objects by arithmetic alone. ParseCommandLine changes the caller's
 * settings word by word and only stores a configuration path. CheckConfigFile opens such a path,
 * tests its first line and closes it again. ParseConfigLines instead takes an open file already
 * past its header, hands each piece of text to ParseConfigLine and collects the objects it
 * accepts. Nothing is kept between calls.
 */
#include "VizoConfig.h"

#include "LineReader.h"
#include "SceneParams.h"
#include "TrakTypes.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

constexpr double kCentimetresToScene = 0.24999999441206455;
constexpr double kDegreesToRadians = 0.017453292519943295;
constexpr int kLineLength = 254;

// The -1 also covers the terminating zero, which is what stops the digit loop of ParseHexMask at
// the end of the text.
int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// A mask switch: the value after its letters, with the messages for a good and a bad one.
void maskSwitch(const char* text, uint32_t& mask, const char* setFormat, const char* badFormat) {
    // setFormat must hold one %X and badFormat one %s; after a bad value the mask keeps its
    // earlier setting.
    if (ParseHexMask(text, mask))
        std::printf(setFormat, mask);
    else
        std::printf(badFormat, text);
}

// A number switch read as atoi would, with values past the int range held at its ends.
int numberSwitch(const char* text) {
    // Text without digits gives 0, so a bare "/O" reaches the range test as 0.
    const long long v = std::strtoll(text, nullptr, 10);
    return int(std::clamp<long long>(v, INT_MIN, INT_MAX));
}

} // namespace

bool ParseHexMask(const char* text, uint32_t& out) {
    if (!text) return false;
    uint32_t value = 0;
    int digits = 0;
    const char* p = text;
    // Masking at each step keeps the last seven digits: "123456789" leaves 0x3456789.
    for (int d; (d = hexDigit(*p)) >= 0; ++p, ++digits)
        value = ((value << 4) | uint32_t(d)) & 0xFFFFFFFu;
    // A "0x" prefix is refused, since the digits stop at the x.
    if (digits == 0 || !(*p == '\0' || std::isspace((unsigned char)*p))) return false;
    out = value;
    return true;
}

void PrintUsage(const char* program, const VizoSettings& s) {
    // The values in angle brackets are the current settings, so switches read before an unknown
    // one already show here.
    std::printf("\n%s [CFGfile] [/S/T/V|/X|/Z]\n\t/O[#]     \tNumber of tracked Objects <%d>\n"
                "\t/Tx[mask] \tTracker sensor mask <0x%X>\n\t/Txi[mask]\tTracker instrument mask "
                "<0x%X>\n\t/Txb[mask]\tTracker bin mask <0x%X>\n\t/V[#]     \tVerbose console "
                "level<%d>\n\t/X        \tMaximum window size <%s>\n",
                program ? program : "VizoClient", s.objects, s.stationMask, s.instrumentMask,
                s.binMask, s.verbose, s.maximised ? "MAXED" : "NORMAL");
    std::printf("\nTracker types supported:");
    std::printf("\n\t%s", "(A)SyncTrak");
    std::printf("\n");
}

bool ParseCommandLine(int argc, const char* const* argv, VizoSettings& s) {
    if (argc > 1) std::printf("\nProcessing command line parameters ...");
    for (int i = 1; i < argc; ++i) {
        const char* word = argv[i] ? argv[i] : "";
        // a switch never holds a further slash: "/tmp/a.vizo" is a path
        if ((word[0] != '/' && word[0] != '-') || (word[0] == '/' && std::strchr(word + 1, '/'))) {
            // The last path given wins. An empty or null word also lands here and leaves an empty
            // path with hasConfig set.
            s.configPath = word;
            s.hasConfig = true;
            continue;
        }
        // For a lone "/" or "-", word + 2 would point past the terminator, so value becomes the
        // empty text at word + 1.
        const char* value = word[1] ? word + 2 : word + 1;
        switch (std::toupper((unsigned char)word[1])) {
        case 'O': {
            const int n = numberSwitch(value);
            // Out of range falls back to 3 rather than to the nearest end: "/O0" and "/O17" both
            // give 3.
            s.objects = n < 1 || n > 16 ? 3 : n;
            std::printf("Number of Tracked Objects set to %d.\n", s.objects);
            break;
        }
        case 'T':
            if (value[0] != 'x') break; // only "Tx" switches
            // These letters are matched in lower case only, and b is also a hexadecimal digit:
            // "/Txb3" sets the bin mask to 0x3, while "/TxB3" sets the station mask to 0xB3.
            if (value[1] == 'i')
                maskSwitch(value + 2, s.instrumentMask, "\n\tTracker instrument mask set to: 0x%X",
                           "\n\tTracker instrument mask setting invalid: %s");
            else if (value[1] == 'b')
                maskSwitch(value + 2, s.binMask, "\n\tTracker bin mask set to: 0x%X",
                           "\n\tTracker bin mask setting invalid: %s");
            else
                maskSwitch(value + 1, s.stationMask, "\n\tTracker station mask set to: 0x%X",
                           "\n\tTracker mask setting invalid: %s");
            break;
        case 'V':
            s.verbose = *value ? numberSwitch(value) : 1;
            break;
        case 'X':
            // Each occurrence flips the setting, so giving the switch twice cancels it.
            s.maximised = !s.maximised;
            break;
        default:
            PrintUsage(argv[0], s);
            return false;
        }
    }
    // The mask messages end without a newline, so a buffered stdout could otherwise hold them
    // back.
    std::fflush(stdout);
    return true;
}

bool IsConfigHeader(const char* line) {
    if (!line || std::strncmp(line, "VIZO", 4) != 0) return false;
    const char* rest = line + 4;
    char* end = nullptr;
    const double version = std::strtod(rest, &end);
    // Text after the number is ignored and the space before it is optional: "VIZO1.0 x" passes,
    // "VIZO 1.5" does not.
    return end != rest && version == 1.0;
}

bool CheckConfigFile(const char* path) {
    if (!path) return false;
    if (!*path) {
        std::printf("\nInvalid empty filename.\a\n");
        return false;
    }
    std::FILE* f = std::fopen(path, "r");
    if (!f) return false;
    char line[kLineLength + 1];
    // An empty file makes fgets fail, and the && then keeps the unfilled buffer from being tested.
    const bool ok = std::fgets(line, sizeof line, f) && IsConfigHeader(line);
    std::fclose(f);
    return ok;
}

// Leaves out untouched unless it returns kVizoLineObject.
VizoLine ParseConfigLine(const char* line, VizoConfigObject& out) {
    // "%30s %30s %f %f %f %f %f %f %30s": the last word is not used
    char type[31] = {}, name[31] = {};
    int used = 0;
    // %n is not counted in the result, so 2 means both words were read and used is the offset just
    // after the name.
    if (!line || std::sscanf(line, "%30s %30s%n", type, name, &used) < 2) return kVizoLineSkipped;
    float v[6] = {0, 0, 0, 0, 0, 0};
    int fields = 2;
    const char* p = line + used;
    for (float& value : v) {
        const char* end = nullptr;
        // Numbers are read before the type is looked at, so a bad one refuses the line even when
        // its type is unknown.
        if (!ReadFiniteFloat(p, value, end)) return kVizoLineRefused;
        if (end == p) break;
        p = end;
        ++fields;
    }
    // The two words count as fields, so x, y and z are required, while missing angles stay 0.
    if (fields < 5) return kVizoLineSkipped;
    // Only the first six characters count, and case matters: "REFPNT2" matches, "refpnt" does not.
    if (std::strncmp(type, "REFPNT", 6) == 0)
        out.type = kVizoRefPoint;
    else if (std::strncmp(type, "PCKOBJ", 6) == 0)
        out.type = kVizoPickable;
    else if (std::strncmp(type, "BUTTON", 6) == 0)
        out.type = kVizoButton;
    else
        return kVizoLineSkipped;
    // A file value of -24 becomes -6 in the scene.
    for (int i = 0; i < 3; ++i) out.pose[i] = float(v[i] * kCentimetresToScene);
    euler e{float(v[3] * kDegreesToRadians), float(v[4] * kDegreesToRadians),
            float(v[5] * kDegreesToRadians)};
    e.Normalize();
    out.pose[3] = e.yaw, out.pose[4] = e.pitch, out.pose[5] = e.roll;
    return kVizoLineObject;
}

std::vector<VizoConfigObject> ParseConfigLines(std::FILE* file, int firstLine) {
    std::vector<VizoConfigObject> objects;
    LineReader reader(file, kMaxConfigBytes);
    char line[kLineLength + 1];
    while (reader.Read(line, sizeof line)) {
        const int at = reader.Line() + firstLine - 1;
        VizoConfigObject o{};
        const VizoLine kind = ParseConfigLine(line, o);
        if (kind == kVizoLineRefused)
            std::printf("\n\tConfiguration line %d: a number is not finite or out of range; the "
                        "line is skipped.",
                        at);
        if (kind != kVizoLineObject) continue;
        // Tested only once a further object turns up, so skipped lines after the last allowed
        // object raise no message.
        if (objects.size() >= size_t(kMaxConfigObjects)) {
            std::printf("\n\tConfiguration line %d: more than %d objects; the rest is not read.",
                        at, kMaxConfigObjects);
            return objects;
        }
        objects.push_back(o);
    }
    if (reader.OverBudget())
        std::printf("\n\tConfiguration file longer than %ld bytes; the rest is not read.",
                    kMaxConfigBytes);
    return objects;
}

std::vector<VizoDefaultObject> DefaultObjectLayout(int n) {
    // Values below 1 leave here, so the divisions by n further down never meet zero.
    if (n == 3 || n < 1)
        return {{{0, -6, 1, 0, 0, 0}, {1, 0, 0, 1}, 2},
                {{6, 0, 1, 0, 0, 0}, {0, 1, 0, 1}, 3},
                {{0, 6, 1, 0, 0, 0}, {0, 0, 1, 1}, 4}};
    constexpr double kPi = 3.14159265358979323846;
    const float third = 1.0f / 3.0f, twoThirds = 2.0f / 3.0f;
    auto limit = [](float c) { return c < 0 ? 0.0f : c > 1 ? 1.0f : c; };
    std::vector<VizoDefaultObject> objects;
    const double r = n + 5;
    for (int i = 0; i < n; ++i) {
        // The angle starts at the +y axis and turns towards +x: for n = 6 the radius is 11, object
        // 0 stands at (0, 11) and object 1 near (9.5, 5.5).
        const double theta = i * 2 * kPi / n;
        const float e = limit(float(i) * (1.0f / float(n)));
        // Each channel is a ramp that peaks at 2 and is cut to 1 by limit, which gives flat
        // stretches of full colour. With n = 6, object 0 is red, object 1 (e = 1/6) has red and
        // green both at about 1, so yellow, and object 2 is green.
        const float red = e < third ? (third - e) * 6 : e > twoThirds ? (e - twoThirds) * 6 : 0;
        const float green = e < twoThirds ? (third - std::fabs(e - third)) * 6 : 0;
        const float blue = e > third ? (third - std::fabs(e - twoThirds)) * 6 : 0;
        objects.push_back({{float(r * std::sin(theta)), float(r * std::cos(theta)), 1, 0, 0, 0},
                           {limit(red), limit(green), limit(blue), 1},
                           i + 2});
    }
    return objects;
}
