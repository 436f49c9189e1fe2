/*
 * Stands in for a window system without drawing anything: modal windows and pop-up menus get their
 * answers from queued reactions, from a running script or from a real-time wait. UiDriver joins
 * this backend to a loop and a clock moved by hand, and passes the user's actions to the active
 * window. Timers run as that clock advances, either through Advance or one step at a time while a
 * script waits on a modal window.
 */
#include "ModelBackend.h"

#include "Dialog.h"
#include "PopupMenu.h"
#include "Prompter.h"
#include "Script.h"

#include <algorithm>
#include <stdexcept>
#include <strings.h>
#include <thread>

namespace vkui {

void ModelBackend::Open(Dialog&) {}

void ModelBackend::RunModal(Dialog& dialog) {
    modalLog_.push_back(dialog.Caption());
    if (!reactions_.empty()) {
        // Taken off the queue before it runs, so a modal window opened inside the reaction gets
        // the next one.
        auto reaction = reactions_.front();
        reactions_.pop_front();
        reaction(dialog);
    } else if (scriptPump_ && loop_ && loop_->Script()) {
        // The bound stops a script that leaves the window open from hanging the run; with
        // UiDriver's pump of 1 ms a step it is ten minutes of model time.
        for (int i = 0; i < 600000 && !dialog.Ended() && dialog.IsOpen(); ++i) scriptPump_();
    }
    if (pump_ && loop_) {
        while (!dialog.Ended() && dialog.IsOpen()) {
            loop_->RunDue();
            // At most 5 ms, so a distant timer does not delay noticing that the window has ended.
            const int64_t wait = std::clamp<int64_t>(loop_->MsToNextTimer(), 0, 5);
            std::this_thread::sleep_for(std::chrono::milliseconds(wait));
        }
    }
    if (!dialog.Ended()) dialog.UserClose(); // as the close box would
    // A close handler may keep the window open; the result is then forced, so the modal call can
    // return.
    if (!dialog.Ended()) dialog.EndDialog(IdCancel);
}

void ModelBackend::Move(Dialog& dialog, int x, int y) {
    dialog.UserMoved(x, y);
}

bool ModelBackend::ScreenRect(Dialog& dialog, int& x, int& y, int& w, int& h) {
    if (!geometry_ || !dialog.IsOpen() || dialog.IsChild()) return false;
    dialog.Placement(x, y);
    const DialogTemplate& t = dialog.Template();
    // Template units become pixels in whole numbers: 200 by 100 gives 300 by 162.
    w = t.pixels ? t.w : t.w * 3 / 2;
    h = t.pixels ? t.h : t.h * 13 / 8;
    dialog.WindowSize(w, h); // a size given since wins
    return true;
}

void ModelBackend::PutTopWindow(const std::string& title, int x, int y) {
    topWindows_.push_back({title, x, y});
}

bool ModelBackend::TopWindowAt(const std::string& title, int& x, int& y) const {
    for (const TopWindow& t : topWindows_)
        if (t.title == title) {
            x = t.x;
            y = t.y;
            return true;
        }
    return false;
}

// The handle is the position plus one, which leaves 0 for not found. Case is ignored here, unlike
// in TopWindowAt; with equal titles both take the first added.
unsigned long ModelBackend::FindTopWindow(const std::string& title) {
    for (size_t i = 0; i < topWindows_.size(); ++i)
        if (strcasecmp(topWindows_[i].title.c_str(), title.c_str()) == 0) return i + 1;
    return 0;
}

bool ModelBackend::MoveTopWindow(unsigned long window, int x, int y) {
    if (window == 0 || window > topWindows_.size()) return false;
    topWindows_[window - 1].x = x;
    topWindows_[window - 1].y = y;
    return true;
}

// While this waits, popup_ points at a local object and a negative answer means still open. A
// second call made meanwhile is logged and returns 0.
int ModelBackend::TrackPopup(Dialog&, const std::vector<MenuSpec>& items) {
    popupLog_.push_back(items);
    if (popup_) return 0; // one pop-up at a time, as the toolkit has
    Popup popup{items};
    popup_ = &popup;
    if (!popupReactions_.empty()) {
        PopupReaction reaction = popupReactions_.front();
        popupReactions_.pop_front();
        // A reaction naming an item that cannot be chosen counts as dismissing the menu.
        if (!AnswerPopup(reaction(items))) popup.answer = 0;
    } else if (scriptPump_ && loop_ && loop_->Script()) {
        for (int i = 0; i < 600000 && popup.answer < 0 && !loop_->Script()->Done(); ++i)
            scriptPump_();
    } else if (pump_ && loop_) {
        while (popup.answer < 0 && loop_->Script() && !loop_->Script()->Done()) {
            loop_->RunDue();
            const int64_t wait = std::clamp<int64_t>(loop_->MsToNextTimer(), 0, 5);
            std::this_thread::sleep_for(std::chrono::milliseconds(wait));
        }
    }
    popup_ = nullptr;
    return std::max(popup.answer, 0);
}

bool ModelBackend::ShownPopup(std::vector<MenuSpec>& items) {
    if (!popup_ || popup_->answer >= 0) return false;
    items = popup_->items;
    return true;
}

// Accepts 0 as dismissal or the id of a choosable item, and the first accepted answer stands.
bool ModelBackend::AnswerPopup(int id) {
    if (!popup_ || popup_->answer >= 0 || (id != 0 && !MenuCommandChoosable(popup_->items, id)))
        return false;
    popup_->answer = id;
    return true;
}

UiDriver::UiDriver() : loop_(backend_, clock_) {
    backend_.SetLoop(&loop_);
    backend_.SetScriptPump([this] {
        clock_.Advance(1);
        loop_.RunDue();
    });
}

Dialog& UiDriver::ActiveOrThrow() const {
    Dialog* d = Active();
    if (!d) throw std::runtime_error("no active window");
    return *d;
}

// Jumps from timer to timer, so each runs at its own time: with one timer every 30 ms,
// Advance(100) steps 30, 30, 30 and 10. A step is at least 1 ms, so the clock moves even when a
// timer is already due.
void UiDriver::Advance(int ms) {
    const int64_t target = clock_.NowMs() + ms;
    loop_.RunDue();
    while (clock_.NowMs() < target) {
        const int64_t step =
            std::min<int64_t>(std::max<int64_t>(loop_.MsToNextTimer(), 1), target - clock_.NowMs());
        clock_.Advance(step);
        loop_.RunDue();
    }
}

bool UiDriver::Click(int id) {
    Dialog* d = Active();
    return d && d->UserClick(id);
}

bool UiDriver::Type(int id, const std::string& text) {
    Dialog* d = Active();
    return d && d->UserType(id, text);
}

bool UiDriver::Select(int id, int index) {
    Dialog* d = Active();
    return d && d->UserSelect(id, index);
}

bool UiDriver::Key(int key) {
    Dialog* d = Active();
    return d && d->UserKey(key);
}

bool UiDriver::Popup(int index) {
    Dialog* d = Active();
    return d && d->UserMenuPopup(index);
}

bool UiDriver::Menu(int id) {
    Dialog* d = Active();
    return d && d->UserMenu(id);
}

bool UiDriver::DropDown(int id, bool open) {
    Dialog* d = Active();
    return d && d->UserDropDown(id, open);
}

void UiDriver::Close() {
    if (Dialog* d = Active()) d->UserClose();
}

void UiDriver::AnswerNext(int id) {
    // Queued for one modal window, so call this before it opens. The text is saved before the
    // click, which may close the box.
    backend_.QueueModal([this, id](Dialog& d) {
        if (d.Item(IdBoxText)) boxes_.push_back(d.ItemText(IdBoxText));
        d.UserClick(id);
    });
}

} // namespace vkui
