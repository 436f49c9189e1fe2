// What shows the windows: the model backend (nothing on screen, for unit tests) or a toolkit.
#pragma once

#include <string>
#include <vector>

namespace vkui {

class Dialog;
struct MenuSpec;

class Backend {
public:
    virtual ~Backend() = default;
    // The window was created (and initialised); show it.
    virtual void Open(Dialog& dialog) = 0;
    // The window goes away.
    virtual void Close(Dialog& dialog) = 0;
    // Bring the window's widgets in step with its controls.
    virtual void Sync(Dialog& dialog) = 0;
    // Run the window modally until it ends.
    virtual void RunModal(Dialog& dialog) = 0;
    // Another thread posted a message: make the loop look soon.
    virtual void Wake() {}
    // Write a picture of the window; false when that is not possible.
    virtual bool Shot(Dialog& dialog, const std::string& path) = 0;
    // Move a top-level window (pixels).
    virtual void Move(Dialog& /*dialog*/, int /*x*/, int /*y*/) {}
    // The window's place and size on the screen (pixels); false when it has none.
    virtual bool ScreenRect(Dialog& /*dialog*/, int& /*x*/, int& /*y*/, int& /*w*/, int& /*h*/) {
        return false;
    }
    // The window's menu as the toolkit shows it; false when the backend shows none of its own.
    virtual bool ShownMenu(Dialog& /*dialog*/, std::vector<MenuSpec>& /*menu*/) { return false; }
    // Control id as the toolkit's widget shows it, in the words of DescribeControl; false when
    // the backend shows no widget of its own for it.
    virtual bool ShownControl(Dialog& /*dialog*/, int /*id*/, std::string& /*text*/) {
        return false;
    }
};

} // namespace vkui
