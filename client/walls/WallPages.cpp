/*
 * Registers the two wall pages for the Walls sheet, the list page first and the cube page second,
 * each created on request with the engine it is given.
 */
#include "WallCubeProp.h"
#include "WallMainProps.h"

namespace walls {

void AddWallPages(sheets::SheetPageTable& table) {
    table.Add(sheets::SheetKind::Walls, [](sheets::SheetOwner*, MixLaner* engine) {
        return std::make_unique<WallMainProps>(engine);
    });
    table.Add(sheets::SheetKind::Walls, [](sheets::SheetOwner*, MixLaner* engine) {
        return std::make_unique<WallCubeProp>(engine);
    });
}

} // namespace walls
