/*
 * Converts a source's position between its two forms and recognises channel numbers. The setters
 * store one form and set the flag that names it; the getters copy the stored form or derive the
 * other, so neither form is ever out of date.
 */
#include "SourceRecord.h"

#include "Geometry.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>

namespace quorvine {

double MetersInUnits(int units) {
    switch (units) {
    case UnitFeet:
        return 3.28084;
    case UnitMillimeters:
        return 1000.0;
    case UnitCentimeters:
        return 100.0;
    case UnitMeters:
        return 1.0;
    default:
        return 39.37008;
    }
}

void SourceRecord::GetRectangular(float out[3]) const {
    if (!spherical) {
        for (int i = 0; i < 3; ++i) out[i] = rect[i];
        return;
    }
    const double az = sph[0], el = sph[1], r = sph[2];
    // Azimuth turns from x towards y and elevation rises towards z: azimuth 90 degrees, elevation
    // 0 and range 2 give about (0, 2, 0).
    out[0] = float(r * std::cos(el) * std::cos(az));
    out[1] = float(r * std::cos(el) * std::sin(az));
    out[2] = float(r * std::sin(el));
}

void SourceRecord::GetSpherical(float out[3]) const {
    if (spherical) {
        for (int i = 0; i < 3; ++i) out[i] = sph[i];
        return;
    }
    const vctr3 s = VectorToSpherical(vctr3{rect[0], rect[1], rect[2]});
    out[0] = s.x;
    out[1] = s.y;
    out[2] = s.z;
}

void SourceRecord::SetRectangular(float x, float y, float z) {
    rect[0] = x;
    rect[1] = y;
    rect[2] = z;
    spherical = false;
}

void SourceRecord::SetSpherical(float azimuth, float elevation, float range) {
    sph[0] = azimuth;
    sph[1] = elevation;
    sph[2] = range;
    spherical = true;
}

bool IsChannelNumber(const std::string& name, int* number) {
    if (name.empty()) return false;
    // Rejects the signs and leading blanks that strtoll would accept.
    for (char c : name)
        if (c < '0' || c > '9') return false;
    // Decimal, as the digits are written: "010" is channel 10.
    errno = 0;
    // Needs errno cleared first, since strtoll sets it only on overflow. The caller's number is
    // left alone on failure.
    const long long v = std::strtoll(name.c_str(), nullptr, 10);
    if (errno == ERANGE || v > INT_MAX) return false;
    if (number) *number = int(v);
    return true;
}

} // namespace quorvine
