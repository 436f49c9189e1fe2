/*
 * Builds message boxes and file dialogs as modal dialogs from templates made on the spot.
 * MessageBox lays out text and buttons by the box type, runs the dialog and returns the button's
 * id. FileDialog first offers the request to the backend and opens its own window when the answer
 * is negative; that window checks the typed paths and writes them into the caller's spec before it
 * ends.
 */
#include "Prompter.h"

#include "Backend.h"
#include "Dialog.h"
#include "UiLoop.h"

#include <algorithm>
#include <sys/stat.h>

namespace vkui {

namespace {

struct ButtonRow {
    int id;
    const char* text;
};

DialogTemplate boxTemplate(const std::string& text, const std::string& caption, unsigned type) {
    std::vector<ButtonRow> buttons;
    // The low four bits of type choose the buttons; an unknown value gets a lone OK.
    switch (type & 0xF) {
    case BoxOkCancel:
        buttons = {{IdOk, "OK"}, {IdCancel, "Cancel"}};
        break;
    case BoxAbortRetryIgnore:
        buttons = {{IdAbort, "&Abort"}, {IdRetry, "&Retry"}, {IdIgnore, "&Ignore"}};
        break;
    case BoxYesNoCancel:
        buttons = {{IdYes, "&Yes"}, {IdNo, "&No"}, {IdCancel, "Cancel"}};
        break;
    case BoxYesNo:
        buttons = {{IdYes, "&Yes"}, {IdNo, "&No"}};
        break;
    default:
        buttons = {{IdOk, "OK"}};
    }
    // Size the text from its longest line and its line count (4 dialog units a character).
    int lines = 1, longest = 0, run = 0;
    for (char c : text) {
        if (c == '\n') {
            ++lines;
            run = 0;
        } else {
            longest = std::max(longest, ++run);
        }
    }
    const int bw = 50, gap = 6;
    // The widest of text, button row and 120 wins: "Hello" with OK needs 40 and 70, so the box is
    // 120 wide and the button starts at (120 - 56 + 6) / 2 = 35.
    const int width = std::max({longest * 4 + 20, int(buttons.size()) * (bw + gap) + 14, 120});
    const int textH = lines * 9;
    DialogTemplate t;
    t.caption = caption;
    t.w = width;
    t.h = textH + 40;
    t.controls.push_back({IdBoxText, Kind::Static, text, 10, 8, width - 20, textH, 0});
    int x = (width - int(buttons.size()) * (bw + gap) + gap) / 2;
    for (size_t i = 0; i < buttons.size(); ++i, x += bw + gap)
        t.controls.push_back({buttons[i].id, Kind::Button, buttons[i].text, x, textH + 16, bw, 14,
                              i == 0 ? unsigned(DefaultButton) : 0u});
    return t;
}

// A box closed without its button answers Cancel, or No when it has no Cancel.
class BoxDialog : public Dialog {
public:
    BoxDialog(DialogTemplate t, Dialog* owner, unsigned type) : Dialog(std::move(t), owner) {
        const bool hasCancel = Item(IdCancel) != nullptr;
        const unsigned buttons = type & 0xF;
        // What closing means follows the buttons there are: No for Yes/No, Abort for
        // Abort/Retry/Ignore, OK for a lone OK.
        const int closeAnswer = hasCancel                        ? IdCancel
                                : buttons == BoxYesNo            ? IdNo
                                : buttons == BoxAbortRetryIgnore ? IdAbort
                                                                 : IdOk;
        for (int id : {IdOk, IdYes, IdNo, IdAbort, IdRetry, IdIgnore})
            if (Item(id)) On(id, Clicked, [this, id] { EndDialog(id); });
        // Set even when the box has no Cancel button, so that IdCancel still ends it, with
        // closeAnswer.
        On(IdCancel, Clicked, [this, closeAnswer] { EndDialog(closeAnswer); });
    }
};

class FileDialogWindow : public Dialog {
public:
    // makeTemplate runs before spec_ is bound, so it is static and takes the spec as an argument.
    FileDialogWindow(FileDialogSpec& spec, Dialog* owner)
        : Dialog(makeTemplate(spec), owner), spec_(spec) {
        On(IdOk, Clicked, [this] { ok(); });
    }

private:
    static DialogTemplate makeTemplate(const FileDialogSpec& spec) {
        DialogTemplate t;
        t.caption = spec.title.empty() ? (spec.save ? "Save As" : "Open") : spec.title;
        t.w = 260;
        t.h = 60;
        t.controls = {
            {1090, Kind::Static, "File &name:", 7, 9, 45, 8, 0},
            {IdFileName, Kind::Edit, spec.fileName, 55, 7, 198, 12, 0},
            {IdOk, Kind::Button, spec.save ? "&Save" : "&Open", 145, 36, 50, 14, DefaultButton},
            {IdCancel, Kind::Button, "Cancel", 203, 36, 50, 14, 0},
        };
        return t;
    }

    void ok() {
        std::vector<std::string> paths;
        const std::string text = ItemText(IdFileName);
        if (spec_.multiple && !spec_.save) {
            size_t at = 0;
            // Empty lines are skipped: a, an empty line and b give two paths.
            while (at <= text.size()) {
                const size_t end = std::min(text.find('\n', at), text.size());
                if (end > at) paths.push_back(text.substr(at, end - at));
                at = end + 1;
            }
        } else if (!text.empty()) {
            paths.push_back(text);
        }
        if (paths.empty()) return;
        for (std::string& path : paths) {
            if (spec_.save) path = WithDefaultExtension(path, spec_.defaultExt);
            struct stat st {};
            // The first path not found ends the check with the window still open; spec_ is
            // untouched until the whole list has passed.
            if (spec_.mustExist && stat(path.c_str(), &st) != 0) {
                MessageBox(this, path + "\nFile not found.\nCheck the file name and try again.",
                           Caption(), BoxOk);
                return;
            }
        }
        spec_.paths = std::move(paths);
        // paths has been moved from by now, so the first path is read from spec_.
        spec_.fileName = spec_.paths.front();
        EndDialog(IdOk);
    }

    FileDialogSpec& spec_;
};

} // namespace

std::vector<FileFilter> FileFilters(const std::string& filter) {
    std::vector<std::string> parts;
    size_t at = 0;
    while (at <= filter.size()) {
        const size_t end = std::min(filter.find('|', at), filter.size());
        parts.push_back(filter.substr(at, end - at));
        at = end + 1;
    }
    std::vector<FileFilter> out;
    // Parts go in pairs, label then patterns: "Text|*.txt;*.seq|All|*.*||" gives two filters and
    // stops at the empty fifth part.
    for (size_t i = 0; i + 1 < parts.size() && !parts[i].empty(); i += 2) {
        FileFilter f{parts[i], {}};
        size_t p = 0;
        const std::string& list = parts[i + 1];
        while (p <= list.size()) {
            const size_t end = std::min(list.find(';', p), list.size());
            if (end > p) f.patterns.push_back(list.substr(p, end - p));
            p = end + 1;
        }
        if (!f.patterns.empty()) out.push_back(std::move(f));
    }
    return out;
}

std::string WithDefaultExtension(const std::string& path, const std::string& ext) {
    // An extension that is a wildcard or a list cannot be appended as it stands.
    if (ext.empty() || ext.find_first_of("*?;") != std::string::npos) return path;
    const size_t slash = path.find_last_of("/\\");
    const size_t name = slash == std::string::npos ? 0 : slash + 1;
    // The dot is sought in the name alone, so dir.x/name with seq becomes dir.x/name.seq; a path
    // ending in a slash has no name and stays.
    if (name == path.size() || path.find('.', name) != std::string::npos) return path;
    return path + "." + ext;
}

int MessageBox(Dialog* owner, const std::string& text, const std::string& caption, unsigned type) {
    BoxDialog box(boxTemplate(text, caption, type), owner, type);
    const int r = box.DoModal();
    // A negative result of DoModal reaches the caller as Cancel.
    return r < 0 ? IdCancel : r;
}

bool FileDialog(Dialog* owner, FileDialogSpec& spec) {
    UiLoop* loop = owner && owner->Loop() ? owner->Loop() : UiLoop::Current();
    if (loop) {
        const int chosen = loop->GetBackend().ChooseFile(owner, spec);
        // Zero or more is the chooser's final answer; a negative value falls through to the window
        // below.
        if (chosen >= 0) return chosen == IdOk;
    }
    FileDialogWindow dialog(spec, owner);
    return dialog.DoModal() == IdOk;
}

} // namespace vkui
