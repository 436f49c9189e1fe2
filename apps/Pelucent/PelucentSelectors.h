// The two selectors of the analysis tool over the server database tree: head maps and
// equalisers ("Select filter file"), and waves and live inputs ("Select Source").
#pragma once

#include "Dialog.h"
#include "ZSDBTreeCtrl.h"

#include <string>

namespace pelucent {

class CFilterDialog : public vkui::Dialog {
public:
    enum : int { IdDialog = 138, IdcTree = 1016, IdcName = 1018 };
    enum Choice { None, HeadMap, Equalizer };
    explicit CFilterDialog(vkui::Dialog* owner);
    // The previous choices, selected when the dialog opens.
    void SetPrevious(const std::string& headMap, const std::string& equalizer) {
        headMap_ = headMap, equalizer_ = equalizer;
    }
    Choice Chosen() const { return chosen_; }
    const std::string& Name() const { return name_; }
    vkapps::CZSDBTreeCtrl& Tree() { return tree_; }

protected:
    bool OnInitDialog() override;
    void OnOK() override;

private:
    void selected();
    vkapps::CZSDBTreeCtrl tree_;
    std::string headMap_, equalizer_, name_;
    Choice chosen_ = None;
};

class CSourceDialog : public vkui::Dialog {
public:
    enum : int { IdDialog = 139, IdcTree = 1017, IdcName = 1018 };
    explicit CSourceDialog(vkui::Dialog* owner);
    void SetPrevious(const std::string& wave, int live) { wave_ = wave, live_ = live; }
    // After OK: a live input (channel above 0) or a wave.
    int Live() const { return live_; }
    const std::string& Wave() const { return wave_; }
    vkapps::CZSDBTreeCtrl& Tree() { return tree_; }

protected:
    bool OnInitDialog() override;
    void OnOK() override;

private:
    void selected();
    vkapps::CZSDBTreeCtrl tree_;
    std::string wave_;
    int live_ = 0;
};

} // namespace pelucent
