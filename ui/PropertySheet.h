// Property sheets: a tab strip over pages; a page's window is created when it is first shown.
#pragma once

#include "Dialog.h"

#include <vector>

namespace vkui {

class PropertyPage : public Dialog {
public:
    explicit PropertyPage(DialogTemplate tmpl) : Dialog(std::move(tmpl)) {}
    // The page is about to be shown / left; false refuses.
    virtual bool OnSetActive() { return true; }
    virtual bool OnKillActive() { return UpdateData(true); }
    // OK or Apply on the sheet, for every page that was created.
    virtual void OnApply() {}
};

class PropertySheet : public Dialog {
public:
    enum : int { IdTab = 12320, IdApply = 12321 };

    PropertySheet(const std::string& caption, std::vector<PropertyPage*> pages,
                  Dialog* parent = nullptr);
    int PageCount() const { return int(pages_.size()); }
    PropertyPage* Page(int index) const;
    int ActiveIndex() const { return active_; }
    // Shows a page, creating its window the first time; false when the current page refuses
    // to be left or the index is out of range.
    bool SetActivePage(int index);

protected:
    bool OnInitDialog() override;
    void OnOK() override;
    void OnDestroy() override;

private:
    void apply();

    std::vector<PropertyPage*> pages_;
    int active_ = -1;
};

} // namespace vkui
