#include "CUnitConversion.h"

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
    // units per metre, metres per unit, units per foot, feet per unit
    const float* t = table_;
    switch (units) {
    case Inches:
        unitsPerMetre_ = t[InchesPerMetre], metresPerUnit_ = t[MetresPerInch];
        unitsPerFoot_ = t[InchesPerFoot], feetPerUnit_ = t[FeetPerInch];
        break;
    case Feet:
        unitsPerMetre_ = t[FeetPerMetre], metresPerUnit_ = t[MetresPerFoot];
        unitsPerFoot_ = 1, feetPerUnit_ = 1;
        break;
    case Millimetres:
        unitsPerMetre_ = t[MillimetresPerMetre], metresPerUnit_ = t[MetresPerMillimetre];
        unitsPerFoot_ = t[MillimetresPerFoot], feetPerUnit_ = t[FeetPerMillimetre];
        break;
    case Centimetres:
        unitsPerMetre_ = t[CentimetresPerMetre], metresPerUnit_ = t[MetresPerCentimetre];
        unitsPerFoot_ = t[CentimetresPerFoot], feetPerUnit_ = t[FeetPerCentimetre];
        break;
    case Metres:
        unitsPerMetre_ = 1, metresPerUnit_ = 1;
        unitsPerFoot_ = t[MetresPerFoot], feetPerUnit_ = t[FeetPerMetre];
        break;
    default:
        break;
    }
}
