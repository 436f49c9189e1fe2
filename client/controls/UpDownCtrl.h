// The arrow pair beside a number field: up and down step the field's number by one within a
// range.
#pragma once

#include "Control.h"
#include "Dialog.h"
#include "Painter.h"

class UpDownCtrl : public vkui::CustomControl {
public:
    ~UpDownCtrl() override;
    // Takes over control id of parent as the arrows of the field buddyId.
    bool Attach(vkui::Dialog& parent, int id, int buddyId);
    void SetRange(int lower, int upper);
    int Lower() const { return lower_; }
    int Upper() const { return upper_; }
    // The field's number moved by delta and kept in the range; false when not attached.
    bool Step(int delta);

    void Paint(vkui::Painter& painter, int width, int height) override;
    bool Mouse(int x, int y, int button, bool down) override;

private:
    vkui::Dialog* parent_ = nullptr;
    vkui::Control* control_ = nullptr;
    int buddy_ = 0;
    int lower_ = 0, upper_ = 100;
    int height_ = 0;
};
