// A button that can take over the whole behaviour of a push button, check box or radio button:
// it keeps the check and push state itself, follows the mouse, sends the click to its parent
// and paints itself through DrawButton. IsCustomDrawn decides whether it takes over; the base
// answers no, and the control then stays a plain button of the dialog. CCustomIconButton
// takes over and draws one icon of an image list as a small toggle.
//
// A custom-drawn button stands in its template as a Kind::Custom control; Attach ties it to
// that control, with the button style of the platform's numbering.
#pragma once

#include "Control.h"
#include "Dialog.h"
#include "Painter.h"

#include <string>
#include <vector>

// What DrawButton paints, built for every paint.
struct ButtonDrawState {
    int checked = 0, indeterminate = 0, pushed = 0, focus = 0;
    bool enabled = true;
    std::string text;
};

// Colours the buttons paint with.
namespace buttoncolors {
constexpr vkui::Rgb kFace{212, 208, 200}; // button face, and the transparent colour of icons
constexpr vkui::Rgb kMenu{212, 208, 200}; // the background behind a button
constexpr vkui::Rgb kHighlight{255, 255, 255};
constexpr vkui::Rgb kShadow{128, 128, 128};
constexpr vkui::Rgb kDarkShadow{64, 64, 64};
constexpr vkui::Rgb kLight{223, 223, 223};
constexpr vkui::Rgb kFocus{0, 0, 0};
} // namespace buttoncolors

class CCustomButton : public vkui::CustomControl {
public:
    // The low byte of a button's window style.
    enum ButtonStyle : unsigned {
        PushButton = 0,
        DefPushButton = 1,
        CheckBox = 2,
        AutoCheckBox = 3,
        RadioButton = 4,
        ThreeState = 5,
        AutoThreeState = 6,
        AutoRadioButton = 9,
    };
    // The bits of the button's state word.
    enum StateBits : int { Checked = 1, Indeterminate = 2, Pushed = 4, FocusBit = 8 };

    ~CCustomButton() override;

    // Takes over control id of parent; false when there is no such control. A button that is
    // not custom drawn leaves the control to the dialog.
    bool Attach(vkui::Dialog& parent, int id, unsigned style = PushButton);
    void Detach();
    vkui::Control* Window() const { return control_; }
    int Id() const { return control_ ? control_->Id() : 0; }

    // Paints the button into the rectangle (right and bottom exclusive).
    virtual void DrawButton(vkui::Painter& painter, int left, int top, int right, int bottom,
                            const ButtonDrawState& state);
    virtual bool IsCustomDrawn() const { return false; }

    // The platform's button messages.
    void Click();
    void SetCheck(int check);
    void SetState(int state);
    int GetCheck() const;
    int GetState() const;

    // Window messages, as the toolkit delivers them.
    bool OnLButtonDown(int x, int y);
    bool OnMouseMove(int x, int y);
    bool OnLButtonUp(int x, int y);
    bool OnSetFocus();
    bool OnKillFocus();
    void OnEnable(bool on);
    void OnPaint(vkui::Painter& painter, int width, int height);

    bool Tracking() const { return tracking_; }
    // The client size, as last painted.
    void SetClientSize(int width, int height) { width_ = width, height_ = height; }

    void Paint(vkui::Painter& painter, int width, int height) override;
    bool Mouse(int x, int y, int button, bool down) override;
    bool MouseMove(int x, int y) override { return OnMouseMove(x, y); }
    bool Focus(bool gained) override { return gained ? OnSetFocus() : OnKillFocus(); }

protected:
    // Marks the button for painting again.
    void repaint();

private:
    bool inside(int x, int y) const { return x >= 0 && y >= 0 && x < width_ && y < height_; }
    void endTracking();

    vkui::Dialog* parent_ = nullptr;
    vkui::Control* control_ = nullptr;
    unsigned style_ = PushButton;
    bool tracking_ = false;
    bool capture_ = false; // this button holds the mouse from a press to its release
    int state_ = 0;
    int width_ = 0, height_ = 0;
};

// A picture: rows of colours, top row first.
struct Bitmap {
    int width = 0, height = 0;
    std::vector<vkui::Rgb> pixels;
    // One character a pixel, coloured by the palette; a character the palette lacks is the
    // button face (transparent in an image list).
    static Bitmap FromRows(const std::vector<std::string>& rows,
                           const std::vector<std::pair<char, vkui::Rgb>>& palette);
    vkui::Rgb At(int x, int y) const { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
};

class CCustomIconButton : public CCustomButton {
public:
    // The strip's images, image width each, side by side; keeps only image (counted from 1)
    // when it is one of them, otherwise all, and then nothing is drawn but the background.
    // True when exactly one image is kept.
    bool SetBitmap(const Bitmap& strip, int image, int width, int height);
    int ImageCount() const { return int(images_.size()); }

    void DrawButton(vkui::Painter& painter, int left, int top, int right, int bottom,
                    const ButtonDrawState& state) override;
    bool IsCustomDrawn() const override { return true; }

private:
    struct Image {
        std::vector<vkui::Rgb> pixels;
        std::vector<bool> opaque; // the mask: false where the button face was
    };
    void drawImage(vkui::Painter& painter, const Image& image, int x, int y, bool greyed) const;

    std::vector<Image> images_;
    int imageWidth_ = 0, imageHeight_ = 0;
};
