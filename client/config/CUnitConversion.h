// Lengths between the engine's units and metres or feet. One object per process, made by the
// main dialog and read by the pages.
#pragma once

class CUnitConversion {
public:
    // The engine's unit codes.
    enum Units { Inches = 0, Feet = 1, Millimetres = 2, Centimetres = 3, Metres = 4 };

    explicit CUnitConversion(int units);
    virtual ~CUnitConversion() = default;

    // Sets the four factors for a unit code; any other code changes the stored units only.
    void SetUnits(int units);

    int Units() const { return units_; }
    float UnitsPerMetre() const { return unitsPerMetre_; }
    float MetresPerUnit() const { return metresPerUnit_; }
    float UnitsPerFoot() const { return unitsPerFoot_; }
    float FeetPerUnit() const { return feetPerUnit_; }
    // Pages show lengths in feet while the units are inches or feet, in metres otherwise.
    bool UsesFeet() const { return units_ < Millimetres; }

private:
    int units_ = -1;
    float unitsPerMetre_ = 0, metresPerUnit_ = 0, unitsPerFoot_ = 0, feetPerUnit_ = 0;
    float table_[14];
};
