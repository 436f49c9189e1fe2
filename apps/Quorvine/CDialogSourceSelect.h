// "Source Enable": a modeless tool that enables and disables patterns of a document's sources
// at once: the track bar sets how many are in play, the radio groups which of them.
#pragma once

#include "Dialog.h"

namespace quorvine {

class CQuorvineView;

// The pattern code of a "Trackbar Effect" radio index (0 "All" .. 5 "Every 4th In"; -1 none).
int PatternCode(int radioIndex);
// Whether the source with this id is enabled by the pattern.
bool PatternEnables(int id, int code, int offset, int count);

class CDialogSourceSelect : public vkui::Dialog {
public:
    // parent: the window that shows the view.
    CDialogSourceSelect(CQuorvineView& view, vkui::Dialog* parent);
    // Applies the checked pattern to the sources of the view's document.
    void Apply();

protected:
    bool OnInitDialog() override;

private:
    void setPosition(int pos);
    CQuorvineView& view_;
    int count_ = 0; // sources of the document when it opened
};

} // namespace quorvine
