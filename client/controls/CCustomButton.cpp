/*
 * Lets a button run its own press, check and paint logic instead of the dialog's, when the virtual
 * IsCustomDrawn says so. Attach hooks the object into a control; mouse and focus events then
 * change the bits in state_, and a release inside the button ends in Click, which updates the
 * check bits and notifies the parent. OnPaint turns those bits into a ButtonDrawState for
 * DrawButton and records the size that the mouse hit tests use. The icon button draws over its
 * background only after SetBitmap has left exactly one image.
 */
#include "CCustomButton.h"

#include <algorithm>

using vkui::Painter;
using vkui::Rgb;
namespace colors = buttoncolors;

namespace {

bool sameColor(Rgb a, Rgb b) {
    return a.r == b.r && a.g == b.g && a.b == b.b;
}

// A one-pixel edge: the top and left sides in one colour, the bottom and right in the other.
void edge(Painter& p, int l, int t, int r, int b, Rgb topLeft, Rgb bottomRight) {
    // The bottom and right strips run full length while the top and left stop one pixel short, so
    // the two shared corners take the second colour. For 0, 0, 4, 3 the top covers x 0 to 2 and
    // the bottom x 0 to 3.
    if (r - l < 1 || b - t < 1) return;
    p.FillRect(l, t, r - l - 1, 1, topLeft);
    p.FillRect(l, t, 1, b - t - 1, topLeft);
    p.FillRect(l, b - 1, r - l, 1, bottomRight);
    p.FillRect(r - 1, t, 1, b - t, bottomRight);
}

void sunkenOuter(Painter& p, int l, int t, int r, int b) {
    edge(p, l, t, r, b, colors::kShadow, colors::kHighlight);
}

void raisedInner(Painter& p, int l, int t, int r, int b) {
    edge(p, l, t, r, b, colors::kHighlight, colors::kShadow);
}

// A dotted rectangle, every other pixel.
void focusRect(Painter& p, int l, int t, int r, int b) {
    for (int x = l; x < r; x += 2) {
        p.FillRect(x, t, 1, 1, colors::kFocus);
        p.FillRect(x, b - 1, 1, 1, colors::kFocus);
    }
    for (int y = t; y < b; y += 2) {
        p.FillRect(l, y, 1, 1, colors::kFocus);
        p.FillRect(r - 1, y, 1, 1, colors::kFocus);
    }
}

} // namespace

CCustomButton::~CCustomButton() {
    Detach();
}

bool CCustomButton::Attach(vkui::Dialog& parent, int id, unsigned style) {
    // Releases the earlier control first, so a failed lookup leaves the button unattached. The
    // state bits are not reset and carry over to the new control.
    Detach();
    vkui::Control* c = parent.Item(id);
    if (!c) return false;
    parent_ = &parent;
    control_ = c;
    style_ = style;
    if (IsCustomDrawn()) c->SetCustom(this);
    return true;
}

void CCustomButton::Detach() {
    // The slot is cleared only while it still points here, so another object installed on the
    // control since then stays in place.
    if (control_ && control_->Custom() == this) control_->SetCustom(nullptr);
    control_ = nullptr;
    parent_ = nullptr;
}

void CCustomButton::DrawButton(Painter&, int, int, int, int, const ButtonDrawState&) {}

void CCustomButton::repaint() {
    if (control_) control_->Invalidate();
}

void CCustomButton::endTracking() {
    state_ &= ~Pushed;
    tracking_ = false;
    if (capture_) {
        capture_ = false;
        repaint();
    }
}

void CCustomButton::Click() {
    if (!control_) return;
    if (!IsCustomDrawn()) {
        parent_->UserClick(control_->Id());
        return;
    }
    const unsigned style = style_ & 0xFF;
    const bool threeState = style == ThreeState || style == AutoThreeState;
    switch (style) {
    case CheckBox:
    case AutoCheckBox:
    case ThreeState:
    case AutoThreeState:
        // Three-state buttons cycle through the check values 0, 1, 3 and back to 0, since the
        // third state keeps Checked and adds Indeterminate. Two-state ones flip between 0 and 1.
        if (threeState && (state_ & Indeterminate))
            state_ &= ~(Indeterminate | Checked);
        else if (!(state_ & Checked))
            state_ |= Checked;
        else if (threeState)
            state_ |= Indeterminate;
        else
            state_ &= ~Checked;
        repaint();
        break;
    case AutoRadioButton:
        if (!(state_ & Checked)) {
            state_ |= Checked;
            repaint();
        }
        break;
    default:
        break;
    }
    if (!(state_ & FocusBit)) OnSetFocus();
    // Sent last, so a handler that asks for the check gets the state after the click.
    parent_->Route(control_->Id(), vkui::Clicked);
}

void CCustomButton::SetCheck(int check) {
    if (!IsCustomDrawn()) {
        if (control_) control_->SetCheck(check);
        return;
    }
    // Setting the check in mid-press gives the press up: tracking_ is off, so the coming release
    // does not click.
    endTracking();
    if (check == 2)
        state_ |= Indeterminate;
    else if (check)
        state_ |= Checked;
    else
        state_ &= ~Checked;
    repaint();
}

void CCustomButton::SetState(int state) {
    if (!IsCustomDrawn()) {
        if (control_) control_->SetCheck(state & 3);
        return;
    }
    // Must come before the assignment, since it clears Pushed and would otherwise strip that bit
    // from the caller's value. The new word replaces the focus bit too.
    endTracking();
    state_ = state;
    repaint();
}

int CCustomButton::GetCheck() const {
    if (!IsCustomDrawn()) return control_ ? control_->Check() : 0;
    // Both low bits can be set, so a three-state button clicked twice from 0 answers 3 and not 2.
    return state_ & 3;
}

int CCustomButton::GetState() const {
    if (!IsCustomDrawn()) return control_ ? control_->Check() : 0;
    return state_;
}

bool CCustomButton::OnLButtonDown(int, int) {
    if (!IsCustomDrawn() || capture_) return false;
    if (!(state_ & FocusBit)) OnSetFocus();
    capture_ = true;
    tracking_ = true;
    state_ |= Pushed;
    repaint();
    return true;
}

bool CCustomButton::OnMouseMove(int x, int y) {
    if (!IsCustomDrawn() || !tracking_) return false;
    const int before = state_;
    // Leaving the button with the mouse held lifts it and coming back presses it again; tracking_
    // stays on throughout. Until a paint or SetClientSize gives a size, every point counts as
    // outside.
    if (inside(x, y))
        state_ |= Pushed;
    else
        state_ &= ~Pushed;
    if (state_ != before) repaint();
    return state_ != before;
}

bool CCustomButton::OnLButtonUp(int x, int y) {
    if (!IsCustomDrawn()) return false;
    // Click has to run before endTracking, which clears the tracking_ flag tested here.
    if (tracking_ && inside(x, y)) Click();
    endTracking();
    return true;
}

bool CCustomButton::OnSetFocus() {
    if (!IsCustomDrawn()) return false;
    state_ |= FocusBit;
    repaint();
    return true;
}

bool CCustomButton::OnKillFocus() {
    if (!IsCustomDrawn()) return false;
    state_ &= ~FocusBit;
    endTracking();
    repaint();
    return true;
}

void CCustomButton::OnEnable(bool on) {
    if (!control_) return;
    control_->Enable(on);
    if (IsCustomDrawn()) repaint();
}

void CCustomButton::OnPaint(Painter& painter, int width, int height) {
    if (!IsCustomDrawn()) return;
    width_ = width, height_ = height;
    painter.FillRect(0, 0, width, height, colors::kMenu);
    ButtonDrawState s;
    s.checked = (state_ & Checked) ? 1 : 0;
    s.indeterminate = (state_ & Indeterminate) ? 1 : 0;
    s.pushed = (state_ & Pushed) ? 1 : 0;
    s.focus = (state_ & FocusBit) ? 1 : 0;
    s.enabled = control_ ? control_->Enabled() : true;
    s.text = control_ ? control_->Text() : std::string();
    DrawButton(painter, 0, 0, width, height, s);
}

void CCustomButton::Paint(Painter& painter, int width, int height) {
    OnPaint(painter, width, height);
}

bool CCustomButton::Mouse(int x, int y, int button, bool down) {
    if (button != 1 || !control_ || !control_->Enabled()) return false;
    return down ? OnLButtonDown(x, y) : OnLButtonUp(x, y);
}

Bitmap Bitmap::FromRows(const std::vector<std::string>& rows,
                        const std::vector<std::pair<char, Rgb>>& palette) {
    Bitmap b;
    b.height = int(rows.size());
    // The longest row sets the width; shorter rows keep the face colour at their end. A character
    // listed twice in the palette takes its last colour, as the search does not stop at a match.
    for (const std::string& row : rows) b.width = std::max(b.width, int(row.size()));
    b.pixels.assign(size_t(b.width) * size_t(b.height), colors::kFace);
    for (int y = 0; y < b.height; ++y)
        for (int x = 0; x < int(rows[size_t(y)].size()); ++x)
            for (const auto& [ch, color] : palette)
                if (ch == rows[size_t(y)][size_t(x)])
                    b.pixels[size_t(y) * size_t(b.width) + size_t(x)] = color;
    return b;
}

bool CCustomIconButton::SetBitmap(const Bitmap& strip, int image, int width, int height) {
    images_.clear();
    if (width <= 0 || height <= 0 || strip.width < width ||
        strip.pixels.size() != size_t(strip.width) * size_t(strip.height))
        return false;
    imageWidth_ = width;
    imageHeight_ = height;
    // Columns beyond the last whole image are dropped: a strip 50 wide with images of 16 gives 3
    // and leaves 2 columns unused.
    const int count = strip.width / width;
    for (int k = 0; k < count; ++k) {
        Image im;
        im.pixels.assign(size_t(width) * size_t(height), colors::kFace);
        im.opaque.assign(im.pixels.size(), false);
        for (int y = 0; y < std::min(height, strip.height); ++y)
            for (int x = 0; x < width; ++x) {
                const Rgb c = strip.At(k * width + x, y);
                const size_t at = size_t(y) * size_t(width) + size_t(x);
                im.pixels[at] = c;
                im.opaque[at] = !sameColor(c, colors::kFace);
            }
        images_.push_back(std::move(im));
    }
    if (image >= 1 && image <= count) {
        Image kept = std::move(images_[size_t(image - 1)]);
        images_.clear();
        images_.push_back(std::move(kept));
    }
    repaint();
    return images_.size() == 1;
}

// Greyed drawing runs passes 0 and 1, so the shadow lands over the highlight where they overlap;
// otherwise pass 1 alone draws the icon's own colours.
void CCustomIconButton::drawImage(Painter& p, const Image& image, int x0, int y0,
                                  bool greyed) const {
    // Greyed: the icon's shape embossed, a highlight one pixel down and right under a shadow.
    for (int pass = greyed ? 0 : 1; pass < 2; ++pass)
        for (int y = 0; y < imageHeight_; ++y)
            for (int x = 0; x < imageWidth_; ++x) {
                const size_t at = size_t(y) * size_t(imageWidth_) + size_t(x);
                if (!image.opaque[at]) continue;
                if (!greyed)
                    p.FillRect(x0 + x, y0 + y, 1, 1, image.pixels[at]);
                else if (pass == 0)
                    p.FillRect(x0 + x + 1, y0 + y + 1, 1, 1, colors::kHighlight);
                else
                    p.FillRect(x0 + x, y0 + y, 1, 1, colors::kShadow);
            }
}

void CCustomIconButton::DrawButton(Painter& p, int left, int top, int right, int bottom,
                                   const ButtonDrawState& s) {
    if (images_.size() != 1) return;
    const int cx = (left + right) / 2, cy = (top + bottom) / 2;
    // The frames are measured from the icon, not from the button's edges. A 16 by 16 icon in a 40
    // by 40 button spans 12 to 28, its frame 4 to 36, the check panel 9 to 31 and the focus dots 7
    // to 33.
    const int l = cx - imageWidth_ / 2, t = cy - imageHeight_ / 2;
    const int r = cx + imageWidth_ / 2, b = cy + imageHeight_ / 2;
    if (s.pushed)
        sunkenOuter(p, l - 8, t - 8, r + 8, b + 8);
    else
        raisedInner(p, l - 8, t - 8, r + 8, b + 8);
    if (s.enabled) {
        if (s.checked) {
            p.FillRect(l - 3, t - 3, r - l + 6, b - t + 6, colors::kHighlight);
            sunkenOuter(p, l - 3, t - 3, r + 3, b + 3);
        }
        drawImage(p, images_[0], l, t, false);
    } else {
        drawImage(p, images_[0], l, t, true);
    }
    if (s.focus) focusRect(p, l - 5, t - 5, r + 5, b + 5);
}
