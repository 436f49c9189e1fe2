// The one-field text entry dialog: shows a caption and a text, and gives back what the user
// typed when closed with OK.
#pragma once

#include "Dialog.h"

#include <string>

class CEditDialog : public vkui::Dialog {
public:
    enum { IDD = 137, IdcText = 1007 };

    explicit CEditDialog(vkui::Dialog* parent = nullptr);

    void SetCaption(const std::string& caption) { caption_ = caption; }
    void SetText(const std::string& text) { text_ = text; }
    const std::string& GetText() const { return text_; }

protected:
    bool OnInitDialog() override;
    void OnOK() override;

private:
    std::string caption_;
    std::string text_;
};
