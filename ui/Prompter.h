// Message boxes and file dialogs. Both are windows of the model built from templates, so the
// same driver, script and backend show and answer them as any dialog.
#pragma once

#include <string>

namespace vkui {

class Dialog;

enum BoxType : unsigned {
    BoxOk = 0,
    BoxOkCancel = 1,
    BoxAbortRetryIgnore = 2,
    BoxYesNoCancel = 3,
    BoxYesNo = 4
};

// Control ids inside a message box and a file dialog.
enum : int { IdBoxText = 0xFFFF, IdFileName = 1152 };

// Shows a modal message box; the id of the button pressed (IdCancel or IdNo when closed).
int MessageBox(Dialog* owner, const std::string& text, const std::string& caption,
               unsigned type = BoxOk);

struct FileDialogSpec {
    std::string title;
    std::string fileName; // initial and chosen path
    bool mustExist = false;
    bool save = false;
};

// Shows a modal file dialog; true with spec.fileName set when the user chose a file.
bool FileDialog(Dialog* owner, FileDialogSpec& spec);

} // namespace vkui
