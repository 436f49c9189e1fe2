// Top-level windows of other programs, found by title through X11.
#pragma once

#include <string>
#include <vector>

namespace vkui {

// The first top-level window whose title equals `title` ignoring case; 0 when there is none
// or no display.
unsigned long FindTopWindow(const std::string& title);
// Moves that window to (x, y) without resizing it and stacks it just below `above` (0: no
// restacking). False when it cannot be done.
bool PlaceTopWindow(unsigned long window, int x, int y, unsigned long above);

// What the screen shows in a rectangle, as rows of RGB pixels; false when it cannot be read.
bool GrabScreen(int x, int y, int width, int height, std::vector<unsigned char>& rgb);

} // namespace vkui
