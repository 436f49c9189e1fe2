// A multi-document frame: a main window that holds document windows, each a window of its own
// template shown inside the frame, one of them active. The frame's bar shows the active
// document's menu (the frame's own while none is open or the document has none), its Window
// menu lists the documents and activates the one chosen, and its caption carries the active
// document's: "FRAME - [DOCUMENT]", as a maximised document window's would.
#pragma once

#include "Dialog.h"

#include <string>
#include <vector>

namespace vkui {

class MdiFrame : public Dialog {
public:
    explicit MdiFrame(DialogTemplate tmpl);
    ~MdiFrame() override;

    // The Window menu: the items with ids first..last give way to one item a document ("&N
    // CAPTION", the active one checked), or to one disabled item `none` while none is open.
    // Choosing an item activates its document.
    void SetWindowMenu(int first, int last, std::string none);
    // Opens child as a document window of this open frame and activates it; false when it could
    // not be created.
    bool OpenChild(Dialog& child);
    // The documents in the order they were opened.
    const std::vector<Dialog*>& Children() const { return children_; }
    Dialog* ActiveChild() const { return active_; }
    int ActiveIndex() const; // -1 when none is open
    // The program activates a document; the toolkit shows it.
    bool ActivateChild(Dialog& child);
    // The user chose a document (its tab, its Window menu item); false when there is none.
    bool UserActivateChild(int index);
    bool UserActivateChild(Dialog& child);
    // The user asks for the next document (Ctrl+F6) or the one before (Ctrl+Shift+F6), in the
    // order they were opened, round the end; false with fewer than two.
    bool UserActivateNext(bool forward);
    // The frame's own caption, before the active document's.
    void SetTitle(const std::string& title);
    const std::string& Title() const { return title_; }

protected:
    // The active document changed (null: none is left); the bar shows its menu by now.
    virtual void OnChildActivated(Dialog* /*child*/) {}
    // Closes the documents before the frame goes.
    void OnDestroy() override;

private:
    friend class Dialog;
    void childClosed(Dialog& child);
    void childRenamed(Dialog& child);
    void activate(Dialog* child, bool tellBackend);
    // The menu, the Window menu and the caption after the documents.
    void refresh();

    std::vector<Dialog*> children_;
    std::vector<Dialog*> recent_; // by activation, the active one last
    Dialog* active_ = nullptr;
    std::vector<MenuSpec> base_; // the menu the bar shows before the Window menu's items
    int windowFirst_ = 0, windowLast_ = 0;
    std::string noDocument_;
    std::string title_;
};

} // namespace vkui
