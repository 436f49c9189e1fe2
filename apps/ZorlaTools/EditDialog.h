// The tool's one-field text entry.
#pragma once

#include "Dialog.h"

#include <string>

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

} // namespace zorla
