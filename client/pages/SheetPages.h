// The pages this library adds to the editor's listener and environment sheets, in tab order.
#pragma once

#include "CSheetPage.h"

namespace pages {

void AddListenerPages(sheets::SheetPageTable& table);
void AddEnvironmentPages(sheets::SheetPageTable& table);

} // namespace pages
