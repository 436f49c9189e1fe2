// Readers of the "KEY=value" parameters of a scene line and small helpers on poses. Each reader
// looks for the first occurrence of its key anywhere in the line (case-sensitive) and reads
// nothing (0) when the key is missing or its value malformed. A number that is not finite
// (inf, nan, or too large for its type) is refused: the reader says kBadNumber.
#pragma once

constexpr int kBadNumber = -1;

// KEY=(a,b,...): up to n values (n above 8 reads 6); the number read.
int ParseFloatList(const char* key, const char* line, float* out, int n);
// KEY=value; 1 when read.
int ParseFloat(const char* key, const char* line, float* out);
int ParseInt(const char* key, const char* line, int* out);
// A float at text (blanks first, as strtof skips them); end is left at text when there is
// none. False for a number that is not finite.
bool ReadFiniteFloat(const char* text, float& out, const char*& end);
// A decimal int at text, likewise; false for one outside the int range.
bool ReadInt(const char* text, int& out, const char*& end);
// KEY=text;  at most size - 1 characters, cut at the first ';'; the text's length.
int ParseText(const char* key, const char* line, char* out, int size);

// All six floats equal.
bool PoseEqual(const float a[6], const float b[6]);
// value limited to the range between the bounds, given in either order.
double Clamp(double value, double a, double b);
