// The toolkit's own file chooser (wxFileDialog, GTK's file chooser dialog) run modally over a
// frame for FileDialog. While it runs, the layer's loop goes on (timers, posted messages and the
// script), and a script can read what it shows and answer it through the toolkit.
#pragma once

#include <string>
#include <vector>

class wxFileDialog;
class wxWindow;

namespace vkui {

struct FileDialogSpec;
class UiLoop;

class WxFileChooser {
public:
    WxFileChooser() = default;
    WxFileChooser(const WxFileChooser&) = delete;
    WxFileChooser& operator=(const WxFileChooser&) = delete;

    // IdOk with spec.fileName and spec.paths set, or IdCancel; parent may be null.
    int Run(wxWindow* parent, FileDialogSpec& spec, UiLoop* loop);
    bool IsOpen() const { return dialog_ != nullptr; }
    // See Backend::AnswerChooser.
    bool Answer(const std::vector<std::string>& paths, bool ok, std::string& error);
    // "chooser TITLE", "action open|save [multiple]", "folder PATH", "filter NAME PATTERNS
    // [selected]" for each, "name NAME" (save), "file PATH" for each selected, "list X Y W H
    // rows N" (the list of files on the screen, and the rows it shows), "end"; false until
    // the chooser is on the screen.
    bool Describe(std::string& text) const;

    // The wildcard of wxFileDialog for a filter text "Label|pattern;pattern|...||": "*.*"
    // becomes "*", and each pattern is also given in lower and upper case, as names of either
    // case match it where the filter text comes from.
    static std::string Wildcard(const std::string& filter);

private:
    static int tick(void* self);

    wxFileDialog* dialog_ = nullptr;
    UiLoop* loop_ = nullptr;
    bool answered_ = false;
    std::vector<std::string> wanted_; // the answer's paths, set in the chooser and awaited
    bool othersSelected_ = false;     // the paths after the first are selected too
};

} // namespace vkui
