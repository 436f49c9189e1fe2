#include "MidiControllerTable.h"

#include <iterator>

namespace {

const MidiControllerRow kRows[] = {
    {260, 0, "Listener X"},
    {260, 1, "Listener Y"},
    {260, 2, "Listener Z"},
    {263, 0, "Listener Yaw"},
    {263, 1, "Listener Pitch"},
    {263, 2, "Listener Roll"},
    {265, 0, "Listener Amplitude"},
    {387, 0, "Source X"},
    {387, 1, "Source Y"},
    {387, 2, "Source Z"},
    {390, 0, "Source Yaw"},
    {390, 1, "Source Pitch"},
    {390, 2, "Source Roll"},
    {406, 0, "Source Amplitude"},
    {396, 0, "Orbit Origin X"},
    {396, 1, "Orbit Origin Y"},
    {396, 2, "Orbit Origin Z"},
    {392, 0, "Orbit Azim"},
    {392, 1, "Orbit Elev"},
    {392, 2, "Orbit Range"},
    {394, 0, "Orbit Speed"},
    {401, 0, "Orbit Twist Degrees"},
    {398, 0, "Orbit Tilt Degrees"},
    {407, 0, "Mute"},
    {-1, 0, "INVALID"},
    {-1, 0, "INVALID"},
    {395, 0, "Orbit Direction"},
    {402, 0, "Orbit Skew"},
    {408, 0, "Source Spatialize"},
};

const struct {
    int id;
    int count;
} kCounts[] = {{260, 3}, {263, 3}, {387, 3}, {390, 3}, {392, 3}, {396, 3}, {265, 1}, {394, 1},
               {395, 1}, {398, 1}, {401, 1}, {402, 1}, {406, 1}, {407, 1}, {408, 1}};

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
