/*
 * Builds the document before the frame that refers to it, then runs the frame modally until it
 * closes.
 */
#include "ZorlaToolsApp.h"

#include "MainFrame.h"
#include "ZorlaToolsDoc.h"

namespace zorla {

int RunZorlaTools(const std::vector<std::string>&, ClipboardWriter clipboard) {
    CZorlaToolsDoc doc;
    doc.OnNewDocument();
    CMainFrame frame(doc);
    frame.List().SetClipboard(std::move(clipboard));
    frame.DoModal();
    return 0;
}

} // namespace zorla
