// ZorlaTools: the rendering server's remote management tool.
#include "Program.h"
#include "ZorlaToolsApp.h"

#include <wx/clipbrd.h>
#include <wx/dataobj.h>

#include <cstdio>

namespace {

bool putOnClipboard(const std::string& text) {
    // When another program holds the clipboard, the copy fails without a change.
    if (!wxTheClipboard->Open()) return false;
    // The clipboard takes ownership of the data object, so it is not deleted here.
    wxTheClipboard->SetData(new wxTextDataObject(wxString::FromUTF8(text)));
    // Flush keeps the text available after the program ends.
    wxTheClipboard->Flush();
    wxTheClipboard->Close();
    return true;
}

} // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    vkui::UiOptions options;
    std::string error;
    if (!vkui::ParseUiOptions(args, options, error)) {
        std::fprintf(stderr, "ZorlaTools: %s\n", error.c_str());
        return 2;
    }
    zorla::ClipboardWriter clipboard;
    // With options.model set the writer stays an empty function and the desktop's clipboard is not
    // touched.
    if (!options.model) clipboard = putOnClipboard;
    return vkui::RunUi(options, "ZorlaTools",
                       [&] { return zorla::RunZorlaTools(args, clipboard); });
}
