// Which engine attribute component a group of four controller numbers sets.
#pragma once

struct MidiControllerRow {
    int attributeId; // -1: the row sets nothing
    int component;
    const char* label;
};

// The row of a controller number (number / 4), or null when it has none.
const MidiControllerRow* MidiControllerRowOf(int controller);
// Components of an attribute's value that controllers can set; -1 for other attributes.
int MidiComponentCount(int attributeId);
