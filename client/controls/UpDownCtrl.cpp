/*
 * Draws a pair of arrows on a dialog's control and turns presses into steps of the number in a
 * field. Attach ties both controls to the object. Mouse picks a half by the height that Paint
 * stored and calls Step, which keeps no number of its own: it reads the field's text and writes
 * the result back.
 */
#include "UpDownCtrl.h"

#include "CCustomButton.h"

#include <algorithm>
#include <cstdlib>
#include <string>

UpDownCtrl::~UpDownCtrl() {
    // Another custom object may have replaced this one, so the pointer is cleared only while it is
    // still ours.
    if (control_ && control_->Custom() == this) control_->SetCustom(nullptr);
}

bool UpDownCtrl::Attach(vkui::Dialog& parent, int id, int buddyId) {
    vkui::Control* c = parent.Item(id);
    if (!c || !parent.Item(buddyId)) return false;
    parent_ = &parent;
    control_ = c;
    buddy_ = buddyId;
    c->SetCustom(this);
    return true;
}

void UpDownCtrl::SetRange(int lower, int upper) {
    lower_ = std::min(lower, upper);
    upper_ = std::max(lower, upper);
}

bool UpDownCtrl::Step(int delta) {
    if (!parent_) return false;
    const std::string text = parent_->ItemText(buddy_);
    char* end = nullptr;
    const long long now = std::strtoll(text.c_str(), &end, 10);
    // Text that starts with no number gives lower_, whatever delta is; 100 plus 1 in 0..100 is
    // clamped back to 100.
    const long long next = end == text.c_str() ? lower_ : now + delta;
    const long long kept = std::clamp<long long>(next, lower_, upper_);
    parent_->SetItemText(buddy_, std::to_string(kept));
    return true;
}

void UpDownCtrl::Paint(vkui::Painter& p, int width, int height) {
    namespace colors = buttoncolors;
    height_ = height;
    const vkui::Rgb arrow = control_ && control_->Enabled() ? vkui::Rgb{0, 0, 0} : colors::kShadow;
    for (int half = 0; half < 2; ++half) {
        const int top = half * height / 2, h = height / 2;
        p.FillRect(0, top, width, h, colors::kFace);
        p.FillRect(0, top, width, 1, colors::kHighlight);
        p.FillRect(0, top + h - 1, width, 1, colors::kShadow);
        // A small triangle, apex up in the upper half and down in the lower one.
        const int cx = width / 2, cy = top + h / 2;
        for (int row = 0; row < 3; ++row) {
            const int y = half == 0 ? cy - 1 + row : cy + 1 - row;
            p.FillRect(cx - row, y, 2 * row + 1, 1, arrow);
        }
    }
}

bool UpDownCtrl::Mouse(int, int y, int button, bool down) {
    if (button != 1 || !down) return false;
    return Step(y < height_ / 2 ? 1 : -1);
}
