// A PNG file of an RGB frame, for the windowed tests' screenshots.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vktest {

// rgb: width x height pixels, bottom row first (as OpenGL reads them). False when the file
// cannot be written.
bool WritePng(const std::string& path, int width, int height, const std::vector<uint8_t>& rgb);

} // namespace vktest
