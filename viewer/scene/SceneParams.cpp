/*
 * Finds "KEY=value" parameters in a line and converts them. The Parse functions locate the key
 * with after and demand '=' right behind it; the numeric ones then convert through ReadFiniteFloat
 * or ReadInt and tell read, absent and refused apart by a positive count, 0 and kBadNumber.
 */
#include "SceneParams.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

// The text right after the key's first occurrence, or null.
const char* after(const char* key, const char* line) {
    if (!key || !line || !*key) return nullptr;
    // The match ignores word borders: in "BLOCK LOC=(1,2,3)" the first LOC sits inside BLOCK with
    // no '=' behind it, so the reader returns 0.
    const char* at = std::strstr(line, key);
    return at ? at + std::strlen(key) : nullptr;
}

} // namespace

bool ReadFiniteFloat(const char* text, float& out, const char*& end) {
    char* stop = nullptr;
    out = std::strtof(text, &stop);
    end = stop;
    // Text without a number also gives true, with out at 0, so callers compare end with text
    // before using out.
    return end == text || std::isfinite(out);
}

bool ReadInt(const char* text, int& out, const char*& end) {
    char* stop = nullptr;
    // strtol does not reset errno on success, so an old ERANGE has to be cleared first.
    errno = 0;
    const long v = std::strtol(text, &stop, 10);
    end = stop;
    if (end == text) return true;
    if (errno == ERANGE || v < INT_MIN || v > INT_MAX) return false;
    out = int(v);
    return true;
}

int ParseFloatList(const char* key, const char* line, float* out, int n) {
    const char* p = after(key, line);
    if (!p || !out || p[0] != '=' || p[1] != '(') return 0;
    if (n > 8) n = 6;
    p += 2;
    int read = 0;
    while (read < n) {
        const char* end = nullptr;
        float v;
        if (!ReadFiniteFloat(p, v, end)) return kBadNumber;
        if (end == p) break;
        out[read++] = v;
        p = end;
        while (*p == ' ' || *p == '\t') ++p;
        if (*p != ',') break;
        ++p;
    }
    return read;
}

int ParseFloat(const char* key, const char* line, float* out) {
    const char* p = after(key, line);
    if (!p || !out || *p != '=') return 0;
    const char* end = nullptr;
    float v;
    if (!ReadFiniteFloat(p + 1, v, end)) return kBadNumber;
    if (end == p + 1) return 0;
    *out = v;
    return 1;
}

int ParseInt(const char* key, const char* line, int* out) {
    const char* p = after(key, line);
    if (!p || !out || *p != '=') return 0;
    const char* end = nullptr;
    int v = 0;
    if (!ReadInt(p + 1, v, end)) return kBadNumber;
    if (end == p + 1) return 0;
    *out = v;
    return 1;
}

int ParseText(const char* key, const char* line, char* out, int size) {
    const char* p = after(key, line);
    if (!p || !out || size <= 0 || *p != '=') return 0;
    ++p;
    int n = 0;
    // Blanks do not end the text; it runs to ';', the end of the line or the size limit.
    while (n < size - 1 && p[n] && p[n] != ';') {
        out[n] = p[n];
        ++n;
    }
    out[n] = '\0';
    return n;
}

bool PoseEqual(const float a[6], const float b[6]) {
    for (int i = 0; i < 6; ++i)
        if (a[i] != b[i]) return false;
    return true;
}

double Clamp(double value, double a, double b) {
    double low = a < b ? a : b, high = a < b ? b : a;
    // A NaN value fails both comparisons and is returned unchanged.
    return value < low ? low : value > high ? high : value;
}
