// The backend with nothing on screen. In tests a UiDriver owns it with a fake clock and
// answers modal windows; a program run with --ui-model uses it with the real clock and pumps
// its modal loops itself.
#pragma once

#include "Backend.h"
#include "Template.h"
#include "UiLoop.h"

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace vkui {

class ModelBackend : public Backend {
public:
    // pump: modal loops run the loop on the real clock until the window ends.
    explicit ModelBackend(bool pump = false) : pump_(pump) {}
    void SetLoop(UiLoop* loop) { loop_ = loop; }
    // Without a reaction, a modal window under a script is run by calling this until it ends
    // (at most a bounded number of times).
    void SetScriptPump(std::function<void()> pump) { scriptPump_ = std::move(pump); }

    void Open(Dialog& dialog) override;
    void Close(Dialog&) override {}
    void Sync(Dialog&) override { ++syncs_; }
    void RunModal(Dialog& dialog) override;
    bool Shot(Dialog&, const std::string&) override { return false; }

    // What a modal window meets when it opens (in turn); a window that nothing ends is
    // cancelled, so a test never hangs.
    void QueueModal(std::function<void(Dialog&)> reaction) { reactions_.push_back(reaction); }
    const std::vector<std::string>& ModalLog() const { return modalLog_; }
    int Syncs() const { return syncs_; }

    // With geometry on, a top-level window is where it was moved (0, 0 before) and as large as
    // its template in the model's base units (3/2 pixel across, 13/8 down, per dialog unit);
    // off (at first), windows have no place on a screen. A move is reported to the dialog as
    // the window system would.
    void SetGeometry(bool on) { geometry_ = on; }
    void Move(Dialog& dialog, int x, int y) override;
    bool ScreenRect(Dialog& dialog, int& x, int& y, int& w, int& h) override;
    // Windows of other programs, by title: put there by tests, found and moved by the code.
    void PutTopWindow(const std::string& title, int x, int y);
    bool TopWindowAt(const std::string& title, int& x, int& y) const;
    unsigned long FindTopWindow(const std::string& title) override;
    bool MoveTopWindow(unsigned long window, int x, int y) override;

    // Pop-up menus: each one shown is kept; the next meets the reaction queued first, which
    // answers it with a command (0 cancels). Without one, a script answers it (as for modal
    // windows), else it is cancelled.
    int TrackPopup(Dialog& owner, const std::vector<MenuSpec>& items) override;
    bool ShownPopup(std::vector<MenuSpec>& items) override;
    bool AnswerPopup(int id) override;
    bool PopupEnding() override { return popup_ && popup_->answer >= 0; }
    using PopupReaction = std::function<int(const std::vector<MenuSpec>& items)>;
    void QueuePopup(PopupReaction reaction) { popupReactions_.push_back(std::move(reaction)); }
    const std::vector<std::vector<MenuSpec>>& PopupLog() const { return popupLog_; }

private:
    bool pump_;
    std::function<void()> scriptPump_;
    UiLoop* loop_ = nullptr;
    std::deque<std::function<void(Dialog&)>> reactions_;
    std::vector<std::string> modalLog_;
    int syncs_ = 0;
    struct TopWindow {
        std::string title;
        int x, y;
    };
    std::vector<TopWindow> topWindows_;
    bool geometry_ = false;
    std::deque<PopupReaction> popupReactions_;
    std::vector<std::vector<MenuSpec>> popupLog_;
    struct Popup {
        std::vector<MenuSpec> items;
        int answer = -1; // -1 while open
    };
    Popup* popup_ = nullptr;
};

// Drives windows in unit tests: user actions on the active window, a fake clock that fires
// timers, answers for message boxes and other modal windows.
class UiDriver {
public:
    UiDriver();
    UiLoop& Loop() { return loop_; }
    FakeUiClock& Clock() { return clock_; }
    ModelBackend& Backend() { return backend_; }
    Dialog* Active() const { return loop_.Active(); }
    Dialog& ActiveOrThrow() const;

    // Moves the clock by ms, firing every timer when it is due and posted messages.
    void Advance(int ms);
    // Delivers posted messages now.
    void Pump() { loop_.RunDue(); }

    bool Click(int id);
    bool Type(int id, const std::string& text);
    bool Select(int id, int index);
    bool Key(int key);
    bool Popup(int index);
    bool Menu(int id);
    bool DropDown(int id, bool open);
    void Close();

    // The next modal window gets its button `id` clicked; the box texts are kept.
    void AnswerNext(int id);
    void OnNextModal(std::function<void(Dialog&)> reaction) { backend_.QueueModal(reaction); }
    // The next pop-up menu is answered with what reaction returns (0 cancels it).
    void OnNextPopup(ModelBackend::PopupReaction reaction) {
        backend_.QueuePopup(std::move(reaction));
    }
    // The pop-up menus shown so far.
    const std::vector<std::vector<MenuSpec>>& Popups() const { return backend_.PopupLog(); }
    // Texts of the message boxes shown so far.
    const std::vector<std::string>& Boxes() const { return boxes_; }
    const std::vector<std::string>& Modals() const { return backend_.ModalLog(); }

private:
    FakeUiClock clock_;
    ModelBackend backend_;
    UiLoop loop_;
    std::vector<std::string> boxes_;
};

} // namespace vkui
