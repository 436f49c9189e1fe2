// Small modal windows of the tool: the one-field text entry and the context menu, which here
// is a window of one button per item.
#pragma once

#include "Dialog.h"

#include <string>
#include <vector>

namespace zorla {

class CEditDialog : public vkui::Dialog {
public:
    enum : int { IdText = 1001 };
    explicit CEditDialog(vkui::Dialog* parent = nullptr);
    void SetCaption(const std::string& caption) { caption_ = caption; }
    void SetText(const std::string& text) { text_ = text; }
    const std::string& GetText() const { return text_; }

protected:
    bool OnInitDialog() override;
    void OnOK() override;

private:
    std::string caption_, text_;
};

// Shows a menu (items of depth 1; id 0 a separator; Disabled items greyed) at the pointer and
// returns the command chosen, 0 for none.
int TrackPopupMenu(vkui::Dialog* owner, const std::vector<vkui::MenuSpec>& items);

} // namespace zorla
