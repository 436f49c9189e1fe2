// The wall list page: the number of walls and, for the wall of the current tab and every
// linked (highlighted) tab, its pose, gain, mute, filter switch, material and filter type.
#pragma once

#include "CSheetPage.h"
#include "SliderBuddyCtrl.h"
#include "WallTemplates.h"

#include <vector>

class MixLaner;

namespace walls {

class WallMainProps : public sheets::CSheetPage {
public:
    explicit WallMainProps(MixLaner* engine);
    ~WallMainProps() override;

    void RefreshFromEngine() override;
    bool Ready() const { return ready_; }
    editor::CSpinnerCtrl& Spinner(int id) { return *spinners_.at(id); }
    SliderBuddyCtrl& Gain() { return gain_; }
    // A linked wall's tab is highlighted.
    bool IsHighlighted(int tab) const;

protected:
    bool OnInitDialog() override;

private:
    bool OnCommand(intptr_t wparam, const editor::CommandSource* sender);
    void SetHighlight(int tab, bool on);
    // The walls an edit applies to, below bound: the current tab's and the highlighted ones.
    std::vector<int> AffectedWalls(int bound) const;
    int ShownWallCount() const;
    int EngineWallCount();
    void OnPoseSpinner(int id);
    void OnIntSpinner(int id, int attr);
    void OnGain();
    void OnToggle(int attr, int preset);
    void OnLinkAll();
    void OnTabRightClick(int tab);
    void EnableControls(bool on);

    MixLaner* ml_;
    bool ready_ = false;
    SpinnerMap spinners_;
    SliderBuddyCtrl gain_;
};

} // namespace walls
