/*
 * Turns rows of characters into a picture of three bytes a pixel, looking each character up in a
 * palette.
 */
#include "Pictures.h"

namespace vkui {

Picture PictureFromRows(const std::vector<std::string>& rows,
                        const std::vector<std::pair<char, Rgb>>& palette) {
    Picture p;
    if (rows.empty() || rows[0].empty()) return p;
    p.width = int(rows[0].size());
    p.height = int(rows.size());
    p.rgb.resize(size_t(p.width) * size_t(p.height) * 3);
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x) {
            Rgb rgb{255, 0, 255};
            const std::string& row = rows[size_t(y)];
            // The search runs on after a match, so the last entry for a character wins.
            if (size_t(x) < row.size())
                for (const auto& [c, colour] : palette)
                    if (c == row[size_t(x)]) rgb = colour;
            // At width 4, pixel (1, 2) starts at byte (2 * 4 + 1) * 3 = 27.
            unsigned char* px = &p.rgb[(size_t(y) * size_t(p.width) + size_t(x)) * 3];
            px[0] = rgb.r, px[1] = rgb.g, px[2] = rgb.b;
        }
    return p;
}

} // namespace vkui
