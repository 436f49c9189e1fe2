// Small pictures of the program's own (icons, images of image lists) written as rows of
// characters, one a pixel, coloured by a palette.
#pragma once

#include "Control.h"
#include "Painter.h"

#include <string>
#include <utility>
#include <vector>

namespace vkui {

// Rows of equal length; a character the palette lacks is transparent (magenta). Rows shorter
// than the first are padded transparent.
Picture PictureFromRows(const std::vector<std::string>& rows,
                        const std::vector<std::pair<char, Rgb>>& palette);

} // namespace vkui
