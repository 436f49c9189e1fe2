// Message boxes and file dialogs. Both are windows of the model built from templates, so the
// same driver, script and backend show and answer them as any dialog.
#pragma once

#include <string>
#include <vector>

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
    std::string fileName; // initial and chosen path (the first one when several were chosen)
    bool mustExist = false;
    bool save = false;
    std::string filter;             // "Label|pattern;pattern|...||"
    std::string defaultExt;         // added on save to a name typed without an extension
    bool multiple = false;          // open: several files, one a line in the name field
    std::vector<std::string> paths; // every chosen path, in the user's order
};

// One choice of a file dialog's filter: its label and its patterns ("*.seq").
struct FileFilter {
    std::string label;
    std::vector<std::string> patterns;
};

// The choices of a filter text "Label|pattern;pattern|...||" in order; a label without
// patterns and everything after the empty label that ends the list are left out.
std::vector<FileFilter> FileFilters(const std::string& filter);

// The path with "." + ext appended when its own name has no extension (ext a plain extension).
std::string WithDefaultExtension(const std::string& path, const std::string& ext);

// Shows a modal file dialog: the toolkit's own chooser where the backend has one, else a
// window of the layer with a name field (IdFileName; several paths one a line); true with
// spec.fileName and spec.paths set when the user chose.
bool FileDialog(Dialog* owner, FileDialogSpec& spec);

} // namespace vkui
