// The pages of the "Advanced Listener Features" sheet: the current listener's head metrics and
// rendering model, the simulation's Doppler processing, and the listener's filters.
#pragma once

#include "FeaturePage.h"
#include "SelectorTree.h"

#include <memory>

class CAHMSelectDlg;

namespace pages {

class ListenerAuralOffset : public FeaturePage {
public:
    ListenerAuralOffset(sheets::SheetOwner* owner, MixLaner* engine);
    void RefreshFromEngine() override;
    SliderBuddyCtrl& Distance() { return distance_; }

protected:
    bool OnInitDialog() override;
    void OnSpinner(int id) override;

private:
    void onDistance();
    void onBigHead();
    float unitsPerMetre() const;

    SliderBuddyCtrl distance_;
};

class ListenerRenderingModel : public FeaturePage {
public:
    ListenerRenderingModel(sheets::SheetOwner* owner, MixLaner* engine);
    void RefreshFromEngine() override;
    SliderBuddyCtrl& Slider(int id);
    void EnableSliders(bool on);

protected:
    bool OnInitDialog() override;

private:
    void onModel(int model);
    void onSlider(int id);

    SliderBuddyCtrl nearField_, shadow_, itd_, level_;
};

class ListenerDopplerProcessing : public FeaturePage {
public:
    ListenerDopplerProcessing(sheets::SheetOwner* owner, MixLaner* engine);
    void RefreshFromEngine() override;
    SliderBuddyCtrl& Exaggeration() { return factor_; }

protected:
    bool OnInitDialog() override;

private:
    void onCheck();
    void onSlider();

    SliderBuddyCtrl factor_;
};

class ListenerFilterManager : public FeaturePage {
public:
    ListenerFilterManager(sheets::SheetOwner* owner, MixLaner* engine);
    ~ListenerFilterManager() override;
    void RefreshFromEngine() override;
    SliderBuddyCtrl& FilterLength() { return length_; }
    CAHMSelectDlg* HeadMapSelector() const { return selector_.get(); }
    // What the head-map selector reports (its message's second value: 1 for OK).
    void OnHeadMapChosen(intptr_t result);

    // Runs the filter selector: true with the chosen path. By default the server's filters in
    // EQFSelectDialog.
    std::function<bool(std::string& path)> selectFilter;

protected:
    bool OnInitDialog() override;

private:
    void onLength();
    void onSelectFilter();
    void onSelectHeadMap();

    SliderBuddyCtrl length_;
    SelectorLists lists_;
    std::unique_ptr<CAHMSelectDlg> selector_;
};

} // namespace pages
