// The wxWidgets backend: every window of the model as real widgets placed in dialog units of
// the template's font; user input goes into the model as the user's actions, and the model's
// changes go back to the widgets after every handler.
#pragma once

#include "Backend.h"
#include "Template.h"
#include "WxFileChooser.h"

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

class wxNotebook;

namespace vkui {

class UiLoop;

class WxBackend : public Backend {
public:
    WxBackend();
    ~WxBackend() override;
    // Starts the toolkit; false when no display can be opened.
    bool Start(const std::string& programName);
    void SetLoop(UiLoop* loop) { loop_ = loop; }
    void SetFirstPosition(int x, int y);

    void Open(Dialog& dialog) override;
    void Close(Dialog& dialog) override;
    void Sync(Dialog& dialog) override;
    void RunModal(Dialog& dialog) override;
    void Wake() override;
    bool Shot(Dialog& dialog, const std::string& path) override;
    void Move(Dialog& dialog, int x, int y) override;
    void Resize(Dialog& dialog, int w, int h) override;
    bool ScreenRect(Dialog& dialog, int& x, int& y, int& w, int& h) override;
    bool WorkArea(int& x, int& y, int& w, int& h) override;
    bool UnitSize(Dialog& dialog, double& bx, double& by) override;
    bool ShownMenu(Dialog& dialog, std::vector<MenuSpec>& menu) override;
    void WatchMoves(Dialog& dialog) override;
    unsigned long FindTopWindow(const std::string& title) override;
    bool MoveTopWindow(unsigned long window, int x, int y) override;
    bool Shown(Dialog& dialog, int id, std::string& text) override;
    bool ShownControl(Dialog& dialog, int id, std::string& text) override;
    bool ShownLayout(Dialog& dialog, std::string& faults) override;
    int ChooseFile(Dialog* owner, FileDialogSpec& spec) override;
    bool ChooserOpen() const override { return chooser_.IsOpen(); }
    bool AnswerChooser(const std::vector<std::string>& paths, bool ok,
                       std::string& error) override {
        return chooser_.Answer(paths, ok, error);
    }
    bool ShownChooser(std::string& text) override { return chooser_.Describe(text); }
    // The toolkit's pop-up menu at the pointer, with real submenus (WxPopupMenu.cpp).
    int TrackPopup(Dialog& owner, const std::vector<MenuSpec>& items) override;
    bool ShownPopup(std::vector<MenuSpec>& items) override;
    bool AnswerPopup(int id) override;
    bool PopupEnding() override;
    void ActivateChild(Dialog& frame, Dialog& child) override;
    bool ShownDocuments(Dialog& frame, std::string& text) override;

    struct Window;

private:
    void pump(int maxWaitMs);
    // The frame of a top-level window with its menu bar, bars and keys.
    void makeFrame(Dialog& d, Window& w);
    // A document window of a multi-document frame: a child frame of the toolkit's own.
    void makeDocument(Dialog& d, Window& w, Window& frame);
    // System menu entries in a pop-up on a right click on the window's background.
    void bindSysMenu(Dialog& d, Window& w);
    void syncMenu(Window& w, Dialog& d);
    // The frame's icon, stacking and enabled state from the dialog's.
    static void syncWindowState(Dialog& d, Window& w);
    static int toolkitId(Window& w, int id);
    static void cutSignals(Window& w);
    // The shown tabs the focus lies on, else the window's first; null when it has none.
    static wxNotebook* notebookOf(Window& w);
    // Runs user code after the toolkit's handler that asked for it has returned, while the
    // window is still open: user code may rebuild the very widget whose event is dispatching.
    void later(const Window& w, std::function<void()> fn);
    struct Later;
    static int runLater(void* later);
    struct Popup;
    static int runPopupPump(void* backend);
    void cancelPopupOf(Dialog& d);

    UiLoop* loop_ = nullptr;
    WxFileChooser chooser_;
    std::map<Dialog*, std::unique_ptr<Window>> windows_;
    std::vector<Dialog*> pending_; // pages whose window is not placed yet
    unsigned nextSerial_ = 0;
    std::set<unsigned> laters_; // idle sources of later() not run yet
    Popup* popup_ = nullptr;    // the pop-up menu open now
    bool started_ = false;
    bool activating_ = false; // the model activates a document: the toolkit's echo is not news
    bool firstPlaced_ = false;
    bool hasFirst_ = false;
    int firstX_ = 0, firstY_ = 0;
};

} // namespace vkui
