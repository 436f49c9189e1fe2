// One sound source of a document: what it plays, where it stands and how loud it is.
#pragma once

#include <string>

namespace quorvine {

// Document units of length.
enum Units : int {
    UnitInches = 0,
    UnitFeet = 1,
    UnitMillimeters = 2,
    UnitCentimeters = 3,
    UnitMeters = 4
};

constexpr double kDegreesPerRadian = 57.29577951308232;
constexpr double kRadiansPerDegree = 0.017453292519943295;

// Metres expressed in the units (anything unknown counts as inches).
double MetersInUnits(int units);

struct SourceRecord {
    int id = -1;
    bool enabled = true;
    bool live = false;
    std::string name;  // a wave's server name, or a live source's channel in decimal digits
    std::string label; // shown in the view's "Source" column
    int channelNumber = 0;
    float gain = 0.0f; // dB
    int fileChannel = 0;
    bool spherical = true;
    float rect[3] = {1.0f, 0.0f, 0.0f};
    float sph[3] = {0.0f, 0.0f, 1.0f}; // azimuth, elevation (radians), range

    // Only the position named by `spherical` is kept; the other is derived.
    void GetRectangular(float out[3]) const;
    void GetSpherical(float out[3]) const;
    void SetRectangular(float x, float y, float z);
    void SetSpherical(float azimuth, float elevation, float range);
};

// A name is a channel number when it is not empty and every character is a decimal digit
// that reads as an int.
bool IsChannelNumber(const std::string& name, int* number = nullptr);

} // namespace quorvine
