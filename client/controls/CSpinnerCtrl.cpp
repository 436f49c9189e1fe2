/*
 * Implements a spinner that holds a number or a letter, with two arrow buttons and a text field
 * opened in place. Mouse, keys, wheel and repeat timer all end in Increment or Decrement, which
 * change value_, note whether an end was hit, post a command and repaint. Typed text takes another
 * path: the field closes through the spinner's OnSetFocus or OnKillFocus, and OnEditDone parses
 * the text and passes it to SetValue. Setup is where range, step and value are brought into line,
 * and the other setters go through it.
 */
#include "CSpinnerCtrl.h"

#include "Dialog.h"
#include "Painter.h"
#include "platform/CappedFile.h"
#include "platform/ConfigFolder.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace editor {

namespace {

constexpr vkui::Rgb kWhite{255, 255, 255};
constexpr vkui::Rgb kBlack{0, 0, 0};
constexpr vkui::Rgb kGrey{100, 100, 100};
constexpr vkui::Rgb kBlue{0, 0, 255};
constexpr vkui::Rgb kFace{212, 208, 200};
constexpr vkui::Rgb kShadow{128, 128, 128};
constexpr vkui::Rgb kGreyText{128, 128, 128};
constexpr int kCharWidth = 6; // the dialog font's average character width in pixels

bool isLower(double v) {
    return v >= 97 && v <= 122;
}
bool isUpper(double v) {
    return v >= 65 && v <= 90;
}

std::string printed(double value, int precision) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*f", precision, value);
    return buf;
}

} // namespace

// ---- CSEEdit ----

void CSEEdit::Open(const std::string& text) {
    // The copy in saved_ is what Escape brings back.
    text_ = saved_ = text;
    selectAll_ = false;
    visible_ = true;
}

void CSEEdit::OnChar(int ch) {
    static const char kLetters[] = "qwertyuiopasdfghjklzxcvbnmQWERTYUIOPASDFGHJKLZXCVBNM";
    static const char kNumber[] = "1234567890.-";
    if (ch == VkBack) {
        if (selectAll_)
            text_.clear();
        else if (!text_.empty())
            text_.pop_back();
        selectAll_ = false;
        return;
    }
    const char* allowed = owner_.Mode() == 3 ? kLetters : kNumber;
    // The range test also keeps 0 out, which strchr would otherwise find as the string's
    // terminator. Only single characters are checked, not their order: "1-2" can be typed and is
    // later read as 1.
    if (ch <= 0 || ch > 127 || !std::strchr(allowed, ch)) return;
    if (selectAll_) text_.clear();
    selectAll_ = false;
    text_ += char(ch);
}

void CSEEdit::OnKeyDown(int key, bool ctrl) {
    if (ctrl && (key == VkPrior || key == VkNext || (key >= VkLeft && key <= VkDown))) {
        // Set before the call below, because OnSetFocus closes this field at once and OnKillFocus
        // reports the key from there.
        exitKey_ = key;
        owner_.OnSetFocus();
        return;
    }
    if (key == VkEscape) {
        // Putting the opening text back also undoes arrow steps made during the edit: after 5 was
        // stepped to 7, OnEditDone reads "5" and sets the value back.
        text_ = saved_;
        exitKey_ = VkEscape;
        owner_.OnSetFocus();
        return;
    }
    if (key == VkUp || key == VkDown) {
        // The step starts from the spinner's value, not from the typed text, and its result
        // replaces whatever was typed.
        owner_.OnChar(key);
        text_ = owner_.FormatValue(true);
        selectAll_ = false;
    }
}

void CSEEdit::OnKeyUp(int key) {
    if (key == VkTab || key == VkReturn || key == VkEscape) {
        exitKey_ = key;
        owner_.OnSetFocus();
    }
}

void CSEEdit::OnKillFocus() {
    // An edit is reported once: visible_ drops before the owner is called, so a second call during
    // or after that does nothing.
    if (!visible_) return;
    visible_ = false;
    SpinnerEditInfo info;
    info.text = text_;
    info.exitKey = exitKey_;
    owner_.OnEditDone(info);
}

// ---- CSpinnerCtrl ----

CSpinnerCtrl::CSpinnerCtrl(int wheelLines) : wheelLines_(wheelLines) {}

CSpinnerCtrl::~CSpinnerCtrl() {
    // The parent is used here, so it must outlive an attached spinner. A control that has been
    // given another object is left alone.
    if (parent_) {
        if (repeatRunning_) parent_->KillTimer(kRepeatTimerBase + id_);
        if (vkui::Control* c = parent_->Item(id_); c && c->Custom() == this) c->SetCustom(nullptr);
    }
}

// Falls back to 3 when the folder, the file, the section or the key is missing, or the value is
// empty. The first matching key in the section decides.
int CSpinnerCtrl::WheelScrollLines() {
    namespace fs = std::filesystem;
    const std::string root = vkplatform::UserConfigRoot();
    if (root.empty()) return 3;
    // The setting sits in a small file; a larger one is not read.
    std::string text;
    if (vkplatform::ReadFileCapped((fs::path(root) / "Velkor" / "Desktop.ini").string(), 64 * 1024,
                                   text) != vkplatform::CappedRead::Ok)
        return 3;
    std::istringstream in(text);
    std::string line;
    bool inSection = false;
    while (std::getline(in, line)) {
        // getline strips only the newline, so the carriage return of a CRLF file would make the
        // section comparison fail.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty() && line[0] == '[') {
            inSection = line == "[Control Panel\\Desktop]";
            continue;
        }
        const std::string key = "WheelScrollLines=";
        if (!inSection || line.compare(0, key.size(), key) != 0) continue;
        // Read as an unsigned number, as the setting is: "-1" (pages) wraps to -1.
        const char* text = line.c_str() + key.size();
        if (*text == '\0') return 3;
        return int(static_cast<unsigned>(std::strtoul(text, nullptr, 10)));
    }
    return 3;
}

bool CSpinnerCtrl::SubclassDlgItem(int id, vkui::Dialog* parent) {
    vkui::Control* c = parent ? parent->Item(id) : nullptr;
    if (!c || c->GetKind() != vkui::Kind::Custom) return false;
    id_ = id;
    parent_ = parent;
    const vkui::ControlSpec& s = c->Spec();
    // Dialog units of the 8-point dialog font in pixels.
    width_ = (s.w * 3 + 1) / 2;
    height_ = (s.h * 13 + 7) / 8;
    c->SetCustom(this);
    enabled_ = c->Enabled();
    // The pointer travels as a CommandSource*, so the receiver must cast it back to that type
    // before anything else; the address of another base may differ. As the message is posted, the
    // spinner has to exist until it is handled.
    notify = [this](CSpinnerCtrl&) {
        parent_->PostMessage(kWmCommand, id_,
                             reinterpret_cast<intptr_t>(static_cast<CommandSource*>(this)));
    };
    // A delay of 0 stops the timer; a positive one sets it under an id derived from the control's,
    // which RouteTimer turns back into the control.
    repeatTimer = [this](int delay) {
        if (delay > 0)
            parent_->SetTimer(kRepeatTimerBase + id_, delay);
        else
            parent_->KillTimer(kRepeatTimerBase + id_);
    };
    Repaint();
    return true;
}

CSpinnerCtrl* CSpinnerCtrl::FromControl(vkui::Dialog& dialog, int id) {
    vkui::Control* c = dialog.Item(id);
    return c ? dynamic_cast<CSpinnerCtrl*>(c->Custom()) : nullptr;
}

// Ids above the base count as handled even when no spinner is found for them.
bool CSpinnerCtrl::RouteTimer(vkui::Dialog& dialog, int timerId) {
    if (timerId <= kRepeatTimerBase) return false;
    if (CSpinnerCtrl* s = FromControl(dialog, timerId - kRepeatTimerBase)) s->OnRepeatTimer();
    return true;
}

// Stores the whole configuration and then repairs it, so callers may pass reversed limits, a
// negative step or a value out of range. It repaints but posts no command; code that must tell the
// parent calls PostCommand itself.
bool CSpinnerCtrl::Setup(int mode, int precision, double value, double def, double minimum,
                         double maximum, double step, bool showSuffix, const std::string& suffix,
                         int buttonWidth, bool wrap) {
    // Refused before anything is stored, so a bad mode leaves the old setup intact.
    if (mode < 0 || mode > 4) return false;
    mode_ = mode;
    precision_ = std::max(0, precision);
    value_ = value;
    default_ = def;
    min_ = minimum;
    max_ = maximum;
    step_ = step;
    showSuffix_ = showSuffix;
    suffix_ = suffix;
    buttonWidth_ = buttonWidth;
    wrap_ = wrap;
    // Ten to the precision, 100 for two decimals; the stepping code uses it to recognise values
    // too small to show.
    scale_ = int(std::pow(10.0, precision_));
    if (mode_ == 0) {
        precision_ = 0;
        scale_ = 0;
    } else if (mode_ == 3) {
        // Both limits must be letters of one case. Limits 0 and 9 become 97 and 122, while 65 and
        // 122 become 65 and 90, because the lower limit decides the case.
        if (!isLower(min_) && !isUpper(min_)) {
            min_ = 97;
            if (!isLower(max_)) max_ = 122;
        }
        if (isLower(min_) && !isLower(max_)) max_ = 122;
        if (isUpper(min_) && !isUpper(max_)) max_ = 90;
        precision_ = 0;
        scale_ = 0;
        step_ = std::trunc(step_);
        value_ = double(static_cast<unsigned char>(static_cast<int>(value_)));
        default_ = double(static_cast<unsigned char>(static_cast<int>(default_)));
    }
    // The order matters: the step can be held to the width of the range only once the limits are
    // sorted and the step is positive. Limits 10 and 0 with step -20 end as 0 to 10 with step 10.
    if (max_ < min_) std::swap(min_, max_);
    if (step_ < 0) step_ = -step_;
    if (max_ - min_ < step_) step_ = max_ - min_;
    // A wrapping spinner has no end to stop at, so it is never marked as being at its limit.
    atLimit_ = false;
    limit_ = 0;
    if (value_ <= min_) {
        value_ = min_;
        if (!wrap_) atLimit_ = true, limit_ = -1;
    } else if (value_ >= max_) {
        value_ = max_;
        if (!wrap_) atLimit_ = true, limit_ = 1;
    }
    default_ = std::clamp(default_, min_, max_);
    Repaint();
    return true;
}

bool CSpinnerCtrl::SetValue(double value) {
    // An unchanged value skips Setup and its repaint.
    if (value == value_) return true;
    return Setup(mode_, precision_, value, default_, min_, max_, step_, showSuffix_, suffix_,
                 buttonWidth_, wrap_);
}

bool CSpinnerCtrl::SetStep(double step, int precision) {
    if (step == step_ && precision == precision_) return true;
    // A step wider than the range is ignored and the old one kept, but the new precision still
    // applies.
    if (step <= max_ - min_) step_ = step;
    return Setup(mode_, precision, value_, default_, min_, max_, step_, showSuffix_, suffix_,
                 buttonWidth_, wrap_);
}

// Besides holding b in range, it records which end was reached; DrawArrow greys the matching arrow
// from that.
void CSpinnerCtrl::Clamp(double& b) {
    if (b <= min_) {
        b = min_;
        atLimit_ = true;
        limit_ = -1;
    } else if (b > max_) {
        b = max_;
        atLimit_ = true;
        limit_ = 1;
    } else {
        atLimit_ = false;
        limit_ = 0;
    }
}

bool CSpinnerCtrl::Increment(double x) {
    // Mode 4 steps by a share of the value: 200 with step 0.1 goes to 220. A value of 0 therefore
    // does not move in that mode.
    double b = mode_ == 4 ? value_ + x * value_ * step_ : value_ + step_ * x;
    // Rounding residue around zero could print as "-0.00". With two decimals, anything below 0.01
    // in size becomes exactly 0.
    if (precision_ > 0 && std::fabs(b * scale_) < 1.0) b = 0.0;
    if (wrap_) {
        // The maximum itself wraps to the minimum, so the two are one position. In a range of 0 to
        // 360, 350 plus 20 gives 10 and 340 plus 20 gives 0.
        if (b >= max_) b = b - max_ + min_;
        atLimit_ = false;
        limit_ = 0;
    } else {
        Clamp(b);
    }
    value_ = b;
    // Posted after value_ is stored, so the receiver reads the new value; it is sent even when the
    // value stayed at its limit.
    PostCommand();
    Repaint();
    return true;
}

bool CSpinnerCtrl::Decrement(double x) {
    double b = mode_ == 4 ? value_ - x * value_ * step_ : value_ - step_ * x;
    if (precision_ > 0 && std::fabs(b * scale_) < 1.0) b = 0.0;
    if (wrap_) {
        // Here the minimum is still a valid stop and only values below it wrap: in 0 to 360, 10
        // minus 20 gives 350.
        if (b < min_) b = b - min_ + max_;
        atLimit_ = false;
        limit_ = 0;
    } else {
        Clamp(b);
    }
    value_ = b;
    PostCommand();
    Repaint();
    return true;
}

std::string CSpinnerCtrl::FormatValue(bool withSuffix) const {
    const bool suffix = withSuffix && showSuffix_;
    char buf[128];
    switch (mode_) {
    case 0:
        std::snprintf(buf, sizeof buf, "%d%s", int(value_), suffix ? suffix_.c_str() : "");
        break;
    case 3:
        std::snprintf(buf, sizeof buf, "%c%s", char(int(value_)), suffix ? suffix_.c_str() : "");
        break;
    case 1:
    case 2:
    case 4:
        std::snprintf(buf, sizeof buf, "%.*f%s", precision_, value_, suffix ? suffix_.c_str() : "");
        break;
    default:
        return {};
    }
    return buf;
}

bool CSpinnerCtrl::StartEdit(int key) {
    if (editing_ || key == VkTab) return editing_;
    if (!edit_) edit_ = std::make_unique<CSEEdit>(*this);
    edit_->Open(FormatValue(false));
    focused_ = false;
    // These keys open the field with its text selected and add nothing; 1 is what the mouse
    // handlers pass.
    if (key == 1 || key == VkReturn || key == 32 || key == 35) {
        edit_->SelectAll();
    } else if (key == VkBack) {
        edit_->OnChar(VkBack);
    } else {
        // Selecting first makes the typed character replace the old text: 5 typed over 12 gives
        // "5". Backspace above works on unselected text and turns "12" into "1".
        edit_->SelectAll();
        edit_->OnChar(key);
    }
    editing_ = true;
    Repaint();
    return true;
}

void CSpinnerCtrl::OnEditDone(const SpinnerEditInfo& info) {
    // Cleared first, so code reached from here sees the edit as over and does not forward input to
    // the closed field.
    editing_ = false;
    double typed;
    if (mode_ == 3) {
        // A letter is typed as itself: its character code is the value.
        typed = info.text.empty() ? value_ : double(static_cast<unsigned char>(info.text[0]));
    } else {
        typed = std::strtod(info.text.c_str(), nullptr);
    }
    if (typed != value_) {
        // Typed decimals are rounded to what can be shown by printing and reading them back: 1.239
        // at precision 2 becomes 1.24.
        if (mode_ == 2 || mode_ == 4)
            typed = std::strtod(printed(typed, precision_).c_str(), nullptr);
        // A typed value is clamped, never wrapped; Setup marks the limit it stopped at.
        typed = std::clamp(typed, min_, max_);
        SetValue(typed);
        // SetValue does not notify, so the command is posted here, even if clamping led back to
        // the old value.
        PostCommand();
    }
    Repaint();
}

void CSpinnerCtrl::EnableWindow(bool on) {
    enabled_ = on;
    if (parent_) parent_->EnableItem(id_, on);
    Repaint();
}

void CSpinnerCtrl::SetClientSize(int width, int height) {
    width_ = width;
    height_ = height;
}

CSpinnerCtrl::Part CSpinnerCtrl::HitTest(int x, int y) const {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return None;
    // With an odd height the lower button gets the extra row, as in OnDraw: at 21 pixels, rows 0
    // to 9 are up and 10 to 20 down.
    if (x >= width_ - buttonWidth_) return y < height_ / 2 ? UpButton : DownButton;
    return TextArea;
}

void CSpinnerCtrl::PostCommand() {
    if (notify) notify(*this);
}

void CSpinnerCtrl::Repaint() {
    if (!parent_) return;
    if (vkui::Control* c = parent_->Item(id_)) {
        // The control's own text follows the value, suffix included, so reading the item through
        // the dialog gives what is shown.
        c->SetText(FormatValue(true));
        c->Invalidate();
    }
}

void CSpinnerCtrl::StartRepeat() {
    if (repeatRunning_) return;
    repeatDelay_ = kFirstDelayMs;
    repeatRunning_ = true;
    if (repeatTimer) repeatTimer(repeatDelay_);
}

void CSpinnerCtrl::StopRepeat() {
    if (!repeatRunning_) return;
    repeatRunning_ = false;
    if (repeatTimer) repeatTimer(0);
}

void CSpinnerCtrl::OnLButtonDown(int x, int y) {
    if (!enabled_) return;
    // Closing the field first commits its text, so an arrow press steps from the typed value: 40
    // typed, then up with step 1, gives 41.
    if (editing_) edit_->OnKillFocus();
    OnSetFocus();
    captured_ = true;
    switch (HitTest(x, y)) {
    case UpButton:
        upPressed_ = true;
        // The first step comes at once; the timer adds further ones only while the button is held.
        Increment(1);
        StartRepeat();
        break;
    case DownButton:
        downPressed_ = true;
        Decrement(1);
        StartRepeat();
        break;
    case TextArea:
        StartEdit(1);
        break;
    case None:
        break;
    }
}

void CSpinnerCtrl::OnLButtonDblClk(int x, int y) {
    if (!enabled_) return;
    OnSetFocus();
    switch (HitTest(x, y)) {
    case UpButton:
        upPressed_ = true;
        Increment(1);
        break;
    case DownButton:
        downPressed_ = true;
        Decrement(1);
        break;
    case TextArea:
        StartEdit(1);
        break;
    case None:
        break;
    }
}

void CSpinnerCtrl::OnLButtonUp() {
    if (captured_) {
        captured_ = false;
        StopRepeat();
    }
    upPressed_ = downPressed_ = false;
    Repaint();
}

void CSpinnerCtrl::OnCaptureChanged() {
    captured_ = false;
    StopRepeat();
}

void CSpinnerCtrl::OnRepeatTimer() {
    if (!repeatRunning_) return;
    if (repeatDelay_ > 50) {
        // Halves the delay on each tick until it is 50 or less, so 400 would run 200, 100, 50.
        // After that the timer keeps its pace.
        repeatDelay_ -= repeatDelay_ / 2;
        if (repeatTimer) repeatTimer(repeatDelay_);
    }
    if (upPressed_)
        Increment(1);
    else if (downPressed_)
        Decrement(1);
}

void CSpinnerCtrl::OnMouseWheel(int delta) {
    if (editing_ || !enabled_) return;
    // A wheel notch is 120: with 3 lines it gives 3 steps, with -1 a single one. The division
    // drops fractions, so a delta of 30 with 3 lines does nothing, and no remainder is kept.
    const int steps = wheelLines_ == -1 ? delta / 120 : (wheelLines_ * delta) / 120;
    for (int i = 0; i < std::abs(steps); ++i) {
        if (steps > 0)
            Increment(1);
        else
            Decrement(1);
    }
}

void CSpinnerCtrl::OnKeyDown(int key, bool ctrl) {
    if (editing_) {
        edit_->OnKeyDown(key, ctrl);
        return;
    }
    if (ctrl || !enabled_) return;
    if (key == VkUp) {
        upPressed_ = true;
        Increment(1);
    } else if (key == VkDown) {
        downPressed_ = true;
        Decrement(1);
    }
}

void CSpinnerCtrl::OnKeyUp(int key) {
    if (editing_) {
        edit_->OnKeyUp(key);
        return;
    }
    upPressed_ = downPressed_ = false;
    Repaint();
}

void CSpinnerCtrl::OnChar(int ch, bool ctrl) {
    // Up and Down are let through because the field's own OnKeyDown sends them back here to step
    // the value.
    if (editing_ && ch != VkUp && ch != VkDown) {
        edit_->OnChar(ch);
        return;
    }
    if (ctrl || ch == VkTab || !enabled_) return;
    if (ch == VkUp)
        Increment(1);
    else if (ch == VkDown)
        Decrement(1);
    else
        StartEdit(ch);
}

void CSpinnerCtrl::OnSetFocus() {
    // The field loses the focus to its spinner: editing ends.
    if (editing_) edit_->OnKillFocus();
    focused_ = true;
    Repaint();
}

void CSpinnerCtrl::OnKillFocus() {
    if (editing_) edit_->OnKillFocus();
    focused_ = false;
    Repaint();
}

bool CSpinnerCtrl::Mouse(int x, int y, int button, bool down) {
    if (button != 1) return false;
    if (down)
        OnLButtonDown(x, y);
    else
        OnLButtonUp();
    return true;
}

bool CSpinnerCtrl::Focus(bool gained) {
    // The window holds its edit field: the focus coming to it leaves an open field open.
    if (!gained)
        OnKillFocus();
    else if (!editing_)
        OnSetFocus();
    return true;
}

bool CSpinnerCtrl::Key(int key, bool down, bool ctrl) {
    if (!editing_) {
        // Without an open field only plain Up and Down are used; returning false leaves other
        // keys, Enter and Escape among them, to the dialog.
        if (ctrl || (key != VkUp && key != VkDown)) return false;
    } else {
        // The field's own keys, Enter and Escape among them, never reach the dialog; the
        // rest come back as characters.
        const bool ends = key == VkTab || key == VkReturn || key == VkEscape;
        const bool moves =
            key == VkUp || key == VkDown ||
            (ctrl && (key == VkPrior || key == VkNext || key == VkLeft || key == VkRight));
        if (!ends && !moves) return false;
    }
    if (down)
        OnKeyDown(key, ctrl);
    else
        OnKeyUp(key);
    return true;
}

bool CSpinnerCtrl::Char(int ch, bool ctrl) {
    // Control characters are swallowed only while the field is open, since Key has already dealt
    // with the keys behind them.
    if (ctrl || ch == VkTab) return editing_;
    if (ch < 32 && ch != VkBack) return editing_;
    OnChar(ch, ctrl);
    return true;
}

bool CSpinnerCtrl::Wheel(int delta) {
    OnMouseWheel(delta);
    return true;
}

void CSpinnerCtrl::Paint(vkui::Painter& painter, int width, int height) {
    width_ = width;
    height_ = height;
    OnDraw(painter);
}

void CSpinnerCtrl::DrawArrow(vkui::Painter& p, int x, int y, int w, int h, bool up) {
    const bool pressed = up ? upPressed_ : downPressed_;
    // The arrow pointing past the reached end is drawn grey and stays raised even while pressed.
    const bool ownEnd = atLimit_ && limit_ == (up ? 1 : -1);
    p.FillRect(x, y, w, h, kFace);
    // Sunken while pressed (and its end not hit), raised otherwise.
    const bool sunken = pressed && !ownEnd;
    const vkui::Rgb light = sunken ? kShadow : kWhite, dark = sunken ? kWhite : kShadow;
    p.Line(x, y, x + w - 1, y, light);
    p.Line(x, y, x, y + h - 1, light);
    p.Line(x, y + h - 1, x + w - 1, y + h - 1, dark);
    p.Line(x + w - 1, y, x + w - 1, y + h - 1, dark);
    const vkui::Rgb color = (!enabled_ || ownEnd) ? kGrey : pressed ? kBlue : kBlack;
    const int cx = x + w / 2, cy = y + h / 2;
    if (w < 7 || h < 7) {
        p.FillRect(cx, cy, 1, 1, color);
        return;
    }
    // Apex one pixel above (or below) the centre, a base five pixels wide on the other side.
    const int apex = up ? cy - 1 : cy + 1, base = up ? cy + 1 : cy - 1;
    for (int row = 0; row <= 2; ++row) {
        const int yy = up ? apex + row : apex - row;
        p.Line(cx - row, yy, cx + row, yy, color);
    }
    (void)base;
}

void CSpinnerCtrl::OnDraw(vkui::Painter& p) {
    p.FillRect(0, 0, width_, height_, kWhite);
    // Limits the buttons to the window when it is narrower than they are; the text part is then 0
    // wide and skipped.
    const int strip = std::min(buttonWidth_, width_);
    const int textWidth = width_ - strip;
    DrawArrow(p, textWidth, 0, strip, height_ / 2, true);
    DrawArrow(p, textWidth, height_ / 2, strip, height_ - height_ / 2, false);
    if (textWidth <= 0) return;
    if (editing_) {
        p.FillRect(0, 0, textWidth, height_, kWhite);
        p.Text(2, (height_ - 13) / 2, edit_->Text(), kBlack);
        return;
    }
    p.FillRect(0, 0, textWidth, height_, enabled_ ? kWhite : kFace);
    std::string text = FormatValue(true);
    // One line, centred, with an ellipsis at the end when it does not fit.
    const int room = std::max(0, textWidth / kCharWidth);
    // A text part 40 pixels wide has room for 6 characters, so "1234.5678" is shown as "123...".
    if (int(text.size()) > room) text = text.substr(0, std::max(0, room - 3)) + "...";
    const vkui::Rgb color = !enabled_ ? kGreyText : focused_ ? kBlue : kBlack;
    const int tx = std::max(0, (textWidth - int(text.size()) * kCharWidth) / 2);
    p.Text(tx, std::max(0, (height_ - 13) / 2), text, color);
}

} // namespace editor
