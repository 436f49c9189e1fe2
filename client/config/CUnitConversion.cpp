#include "CUnitConversion.h"

#include <iterator>

namespace {

// The constants, in the order the table holds them.
enum {
    MetresPerInch,
    MetresPerFoot,
    MetresPerMillimetre,
    MetresPerCentimetre,
    FeetPerMetre,
    InchesPerMetre,
    MillimetresPerMetre,
    CentimetresPerMetre,
    InchesPerFoot,
    MillimetresPerFoot,
    CentimetresPerFoot,
    FeetPerInch,
    FeetPerMillimetre,
    FeetPerCentimetre,
};

} // namespace

CUnitConversion::CUnitConversion(int units)
    : table_{0.0254f, 0.3048f, 0.001f, 0.01f,  3.2808399f, 39.370079f,  1000.0f,
             100.0f,  12.0f,   304.8f, 30.48f, 0.083333f,  0.00328084f, 0.0328084f} {
    SetUnits(units);
}

void CUnitConversion::SetUnits(int units) {
    units_ = units;
    // Per unit code: units per metre, metres per unit, units per foot, feet per unit, as
    // places in the table (One: the factor 1).
    constexpr int One = -1;
    constexpr int kFactors[][4] = {
        {InchesPerMetre, MetresPerInch, InchesPerFoot, FeetPerInch},
        {FeetPerMetre, MetresPerFoot, One, One},
        {MillimetresPerMetre, MetresPerMillimetre, MillimetresPerFoot, FeetPerMillimetre},
        {CentimetresPerMetre, MetresPerCentimetre, CentimetresPerFoot, FeetPerCentimetre},
        {One, One, MetresPerFoot, FeetPerMetre},
    };
    if (units < 0 || units >= int(std::size(kFactors))) return;
    float* out[] = {&unitsPerMetre_, &metresPerUnit_, &unitsPerFoot_, &feetPerUnit_};
    for (int i = 0; i < 4; ++i) {
        const int at = kFactors[units][i];
        *out[i] = at == One ? 1.0f : table_[at];
    }
}
