/*
 * Supplies the text helpers of the program: printf-style formatting, console output and the name
 * of the data file. Drawings are kept in code page 437, and PrintDrawing converts them to UTF-8
 * only when the state asks for it, then passes them to Print like other text.
 */
#include "TestState.h"

#include "ConsoleWindow.h"
#include "Simulation.h"
#include "console/Console.h"

#include <cstdio>

namespace qvt {

TestState::TestState() = default;
// Defined here, where LocalTracker is complete; TestState.h can't include Simulation.h, which
// itself includes it.
TestState::~TestState() = default;

std::string VFormat(const char* format, va_list args) {
    va_list copy;
    // The first pass uses up its argument list, so it works on a copy and leaves args for a second
    // pass.
    va_copy(copy, args);
    char small[256];
    const int n = std::vsnprintf(small, sizeof small, format, copy);
    va_end(copy);
    if (n < 0) return {};
    // The returned length leaves out the terminator: 255 characters still fit, while 256 need the
    // second pass with a buffer of 257, trimmed afterwards.
    if (size_t(n) < sizeof small) return std::string(small, size_t(n));
    std::string out(size_t(n) + 1, '\0');
    std::vsnprintf(out.data(), out.size(), format, args);
    out.resize(size_t(n));
    return out;
}

// Arguments pass through C varargs, so a std::string has to be given as c_str().
std::string Format(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::string s = VFormat(format, args);
    va_end(args);
    return s;
}

namespace {
// Code page 437 above 127, as Unicode
constexpr char16_t kHigh[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF,
    0x00EE, 0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA,
    0x00F1, 0x00D1, 0x00AA, 0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557,
    0x255D, 0x255C, 0x255B, 0x2510, 0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559,
    0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4, 0x03A6, 0x0398, 0x03A9, 0x03B4,
    0x221E, 0x03C6, 0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};
// The drawing characters below 32 that the program uses
struct Low {
    char c;
    char16_t u;
};
constexpr Low kLow[] = {{2, 0x263B},  {14, 0x266B}, {16, 0x25BA},
                        {17, 0x25C4}, {24, 0x2191}, {25, 0x2193}};

// Three bytes are enough for the tables' values: 0x00E9 becomes C3 A9 and 0x2502 becomes E2 94 82.
void utf8(std::string& out, char16_t u) {
    if (u < 0x80) {
        out += char(u);
    } else if (u < 0x800) {
        out += char(0xC0 | (u >> 6));
        out += char(0x80 | (u & 0x3F));
    } else {
        out += char(0xE0 | (u >> 12));
        out += char(0x80 | ((u >> 6) & 0x3F));
        out += char(0x80 | (u & 0x3F));
    }
}
} // namespace

std::string Cp437ToUtf8(const std::string& text) {
    std::string out;
    out.reserve(text.size() * 2);
    for (char ch : text) {
        // char may be signed, and a negative value would miss the upper table: byte 0x82 has to
        // give index 2.
        const unsigned char b = static_cast<unsigned char>(ch);
        if (b >= 0x80) {
            utf8(out, kHigh[b - 0x80]);
            continue;
        }
        bool done = false;
        for (const Low& l : kLow)
            if (l.c == ch) utf8(out, l.u), done = true;
        // Control characters outside the small table, such as newline, pass through unchanged.
        if (!done) out += ch;
    }
    return out;
}

void Print(TestState& t, const std::string& text) {
    // Without a console the text is dropped.
    if (t.console) t.console->Write(text);
}

void PrintDrawing(TestState& t, const std::string& cp437) {
    Print(t, t.utf8 ? Cp437ToUtf8(cp437) : cp437);
}

std::string DataFileName(const std::string& serverName) {
    std::string name = "QSA_TEST.QTD";
    // Overwrites up to four leading characters: "ABCDE" gives "ABCDTEST.QTD", "AB" gives
    // "ABA_TEST.QTD".
    for (size_t i = 0; i < 4 && i < serverName.size(); ++i) name[i] = serverName[i];
    return name;
}

} // namespace qvt
