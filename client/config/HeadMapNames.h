// The built-in head maps by name, as the main window lists them and the head-map page stores
// them.
#pragma once

// Texts 7050 to 7059: the built-in head maps; "RESERVED" entries are not shown.
extern const char* const kHeadMapNames[10];
