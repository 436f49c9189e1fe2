/*
 * Maps MIDI controller numbers to components of engine attributes, in two steps.
 * MidiControllerRowOf finds the attribute and component by dividing the number by four, and
 * MidiComponentCount tells how many components make up the whole value, so that a caller knows how
 * much to collect.
 */
#include "MidiControllerTable.h"
#include "AttributeIds.h"

#include <iterator>

namespace {

// A row's position is its meaning: row r serves controllers 4r to 4r + 3. Controller 38 falls in
// row 9, Source Z. The INVALID rows keep controllers 96 to 103 unassigned and hold the later rows
// in place, so removing or inserting a row shifts the ones after it.
const MidiControllerRow kRows[] = {
    {vkattr::ListenerLocation, 0, "Listener X"},
    {vkattr::ListenerLocation, 1, "Listener Y"},
    {vkattr::ListenerLocation, 2, "Listener Z"},
    {vkattr::ListenerOrientationDeg, 0, "Listener Yaw"},
    {vkattr::ListenerOrientationDeg, 1, "Listener Pitch"},
    {vkattr::ListenerOrientationDeg, 2, "Listener Roll"},
    {vkattr::Amplitude, 0, "Listener Amplitude"},
    {vkattr::SrcLocation, 0, "Source X"},
    {vkattr::SrcLocation, 1, "Source Y"},
    {vkattr::SrcLocation, 2, "Source Z"},
    {vkattr::OrientationDeg, 0, "Source Yaw"},
    {vkattr::OrientationDeg, 1, "Source Pitch"},
    {vkattr::OrientationDeg, 2, "Source Roll"},
    {vkattr::SrcAmplitude, 0, "Source Amplitude"},
    {vkattr::OrbitOrigin, 0, "Orbit Origin X"},
    {vkattr::OrbitOrigin, 1, "Orbit Origin Y"},
    {vkattr::OrbitOrigin, 2, "Orbit Origin Z"},
    {vkattr::OrbitParamsDeg, 0, "Orbit Azim"},
    {vkattr::OrbitParamsDeg, 1, "Orbit Elev"},
    {vkattr::OrbitParamsDeg, 2, "Orbit Range"},
    {vkattr::OrbitSpeed, 0, "Orbit Speed"},
    {vkattr::OrbitTwistDeg, 0, "Orbit Twist Degrees"},
    {vkattr::OrbitTiltDeg, 0, "Orbit Tilt Degrees"},
    {vkattr::Mute, 0, "Mute"},
    {-1, 0, "INVALID"},
    {-1, 0, "INVALID"},
    {vkattr::OrbitDirection, 0, "Orbit Direction"},
    {vkattr::OrbitSkew, 0, "Orbit Skew"},
    {vkattr::Spatialize, 0, "Source Spatialize"},
};

// Each count must be one more than the highest component its attribute has in the rows; with a
// larger count, a message waiting for every component would not complete.
const struct {
    int id;
    int count;
} kCounts[] = {{vkattr::ListenerLocation, 3}, {vkattr::ListenerOrientationDeg, 3},
               {vkattr::SrcLocation, 3},      {vkattr::OrientationDeg, 3},
               {vkattr::OrbitParamsDeg, 3},   {vkattr::OrbitOrigin, 3},
               {vkattr::Amplitude, 1},        {vkattr::OrbitSpeed, 1},
               {vkattr::OrbitDirection, 1},   {vkattr::OrbitTiltDeg, 1},
               {vkattr::OrbitTwistDeg, 1},    {vkattr::OrbitSkew, 1},
               {vkattr::SrcAmplitude, 1},     {vkattr::Mute, 1},
               {vkattr::Spatialize, 1}};

} // namespace

const MidiControllerRow* MidiControllerRowOf(int controller) {
    if (controller < 0) return nullptr;
    size_t row = size_t(controller) / 4;
    return row < std::size(kRows) ? &kRows[row] : nullptr;
}

int MidiComponentCount(int attributeId) {
    for (const auto& c : kCounts)
        if (c.id == attributeId) return c.count;
    return -1;
}
