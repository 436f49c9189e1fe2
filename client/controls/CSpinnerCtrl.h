// The numeric entry control of the scene editor: a value with an optional suffix, an up and a
// down arrow button at its right edge, stepping with accelerating repeat, the arrow keys and
// the wheel, and an in-place edit field (CSEEdit) that takes only the characters of its mode.
// Every change the user makes is posted to the owner as a command (kWmCommand) whose lparam
// names the sender, so owners can tell a spinner by its class name.
#pragma once

#include "Control.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace vkui {
class Dialog;
}

namespace editor {

// The command message of the dialogs: wparam the control id with the notification code in its
// upper 16 bits, lparam the sending CommandSource (0 when there is none).
constexpr unsigned kWmCommand = 0x0111;

// A window that sends commands, known by its window class.
class CommandSource {
public:
    virtual ~CommandSource() = default;
    virtual const char* ClassName() const = 0;
};

// Virtual-key codes the control and its field look at.
enum SpinKey : int {
    VkBack = 8,
    VkTab = 9,
    VkReturn = 13,
    VkEscape = 27,
    VkPrior = 33,
    VkNext = 34,
    VkLeft = 37,
    VkUp = 38,
    VkRight = 39,
    VkDown = 40,
};

class CSpinnerCtrl;

// What the edit field hands its spinner when editing ends (notification 3024).
struct SpinnerEditInfo {
    int id = 600;
    int code = 3024;
    std::string text;
    int exitKey = 0;
};

// The in-place edit field.
class CSEEdit {
public:
    explicit CSEEdit(CSpinnerCtrl& owner) : owner_(owner) {}
    const std::string& Text() const { return text_; }
    const std::string& SavedText() const { return saved_; }
    int ExitKey() const { return exitKey_; }
    bool Visible() const { return visible_; }
    bool AllSelected() const { return selectAll_; }

    // Opens the field on a text, which becomes the saved text.
    void Open(const std::string& text);
    void SelectAll() { selectAll_ = true; }
    void OnChar(int ch);
    void OnKeyDown(int key, bool ctrl);
    void OnKeyUp(int key);
    // The focus went elsewhere: the field hides and reports to the spinner.
    void OnKillFocus();

private:
    CSpinnerCtrl& owner_;
    std::string text_;
    std::string saved_;
    int exitKey_ = 0;
    bool visible_ = false;
    bool selectAll_ = false;
};

class CSpinnerCtrl : public vkui::CustomControl, public CommandSource {
public:
    static constexpr const char* kClassName = "SPINNERCTRL";
    static constexpr int kEditId = 600;
    static constexpr int kEditDone = 3024;
    static constexpr int kFirstDelayMs = 450;
    // The repeat timer of a spinner on a dialog runs as the dialog's timer of this id plus the
    // spinner's control id.
    static constexpr int kRepeatTimerBase = 0x20000;

    // wheelLines: the user's wheel setting (lines per notch, -1 for pages).
    explicit CSpinnerCtrl(int wheelLines = WheelScrollLines());
    ~CSpinnerCtrl() override;
    CSpinnerCtrl(const CSpinnerCtrl&) = delete;
    CSpinnerCtrl& operator=(const CSpinnerCtrl&) = delete;

    // The user's wheel setting: WheelScrollLines in the [Control Panel\Desktop] section of the
    // desktop settings file (Velkor/Desktop.ini under the configuration root); 3 when unread.
    static int WheelScrollLines();

    // Binds the spinner to control id of a dialog (a custom control): it paints there, its
    // commands are posted to the dialog and its repeat timer is the dialog's.
    bool SubclassDlgItem(int id, vkui::Dialog* parent);
    // The spinner bound to a control of a dialog, or null.
    static CSpinnerCtrl* FromControl(vkui::Dialog& dialog, int id);
    // A dialog timer event: true when it was a spinner's repeat timer (and it ran).
    static bool RouteTimer(vkui::Dialog& dialog, int timerId);

    const char* ClassName() const override { return kClassName; }
    int Id() const { return id_; }

    bool Setup(int mode, int precision, double value, double def, double minimum, double maximum,
               double step, bool showSuffix, const std::string& suffix, int buttonWidth, bool wrap);
    bool SetValue(double value);
    bool SetStep(double step, int precision);
    bool Increment(double multiple);
    bool Decrement(double multiple);
    std::string FormatValue(bool withSuffix) const;
    bool StartEdit(int key);

    double Value() const { return value_; }
    double Default() const { return default_; }
    double Minimum() const { return min_; }
    double Maximum() const { return max_; }
    double Step() const { return step_; }
    int Precision() const { return precision_; }
    int Mode() const { return mode_; }
    bool Wrap() const { return wrap_; }
    bool AtLimit() const { return atLimit_; }
    int Limit() const { return limit_; } // -1 lower, 1 upper, 0 none
    bool Editing() const { return editing_; }
    bool UpPressed() const { return upPressed_; }
    bool DownPressed() const { return downPressed_; }
    bool Focused() const { return focused_; }
    bool IsEnabled() const { return enabled_; }
    bool RepeatRunning() const { return repeatRunning_; }
    int RepeatDelay() const { return repeatDelay_; }
    CSEEdit* Edit() const { return edit_.get(); }

    void EnableWindow(bool on);
    void SetClientSize(int width, int height);

    // What the window gets.
    void OnLButtonDown(int x, int y);
    void OnLButtonDblClk(int x, int y);
    void OnLButtonUp();
    void OnCaptureChanged();
    void OnRepeatTimer();
    void OnMouseWheel(int delta);
    void OnKeyDown(int key, bool ctrl = false);
    void OnKeyUp(int key);
    void OnChar(int ch, bool ctrl = false);
    void OnSetFocus();
    void OnKillFocus();
    // Notification 3024 of the edit field.
    void OnEditDone(const SpinnerEditInfo& info);

    // vkui::CustomControl
    void Paint(vkui::Painter& painter, int width, int height) override;
    bool Mouse(int x, int y, int button, bool down) override;
    bool Focus(bool gained) override;
    bool Key(int key, bool down, bool ctrl) override;
    bool Char(int ch, bool ctrl) override;
    bool Wheel(int delta) override;
    // The whole control, drawn into the painter.
    virtual void OnDraw(vkui::Painter& painter);

    // Where commands go (set by SubclassDlgItem; tests may set their own).
    std::function<void(CSpinnerCtrl&)> notify;
    // The repeat timer: started with a delay, or stopped (delay 0).
    std::function<void(int delayMs)> repeatTimer;

private:
    friend class CSEEdit;
    enum Part { None, UpButton, DownButton, TextArea };
    Part HitTest(int x, int y) const;
    void PostCommand();
    void Repaint();
    void StartRepeat();
    void StopRepeat();
    void Clamp(double& b);
    void DrawArrow(vkui::Painter& p, int x, int y, int w, int h, bool up);

    double value_ = 0, default_ = 0, min_ = 0, max_ = 100.0, step_ = 1.0;
    int precision_ = 0;
    int buttonWidth_ = 12;
    bool wrap_ = false;
    int wheelLines_;
    bool repeatRunning_ = false;
    int repeatDelay_ = kFirstDelayMs;
    int scale_ = 0;
    int mode_ = 0;
    std::string suffix_;
    bool showSuffix_ = true;
    bool editing_ = false;
    bool upPressed_ = false, downPressed_ = false;
    bool enabled_ = true;
    bool focused_ = false;
    bool captured_ = false;
    bool atLimit_ = false;
    int limit_ = 0;
    std::unique_ptr<CSEEdit> edit_;
    int width_ = 60, height_ = 20;
    int id_ = 0;
    vkui::Dialog* parent_ = nullptr;
};

} // namespace editor
