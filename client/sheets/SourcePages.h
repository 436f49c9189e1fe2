// The pages of the source sheet that edit the current source's processing attributes: gain
// model, orbit axis, Doppler processing, time delay, filter priority, reflection and head link.
#pragma once

#include "SliderBuddyCtrl.h"
#include "SourcePage.h"

namespace sheets {

// Control ids of the source pages.
enum SourcePageId : int {
    IdcRolloff = 1170,
    IdcRolloffLabel = 1199,
    IdcZeroDb = 1171,
    IdcZeroDbLabel = 1200,
    IdcZeroDbMin = 1201,
    IdcZeroDbMax = 1202,
    IdcPan = 1260,
    IdcPanLabel = 1262,
    IdcPanLeft = 1318,
    IdcPanRight = 1319,
    IdcPanCenter = 1320,
    IdcPanFlat = 1321,
    IdcBypass = 1261,
    IdcMono = 1330,
    IdcManual = 1331,
    IdcStereo = 1332,
    // The three orbit ids are also the keys that Slider() takes, so a caller reaches an axis by
    // the id of its control.
    IdcOrbitTilt = 1155,
    IdcOrbitTiltLabel = 1195,
    IdcOrbitTwist = 1162,
    IdcOrbitTwistLabel = 1196,
    IdcOrbitSkew = 1166,
    IdcOrbitSkewLabel = 1197,
    IdcDoppler = 1193,
    IdcDopplerFactor = 1194,
    IdcDopplerLabel = 1198,
    IdcDopplerMin = 3501,
    IdcDopplerMax = 3502,
    IdcInterpolator = 1382,
    IdcDelayNone = 1163,
    IdcDelayRelative = 1164,
    IdcDelayAbsolute = 1165,
    // Has the same value, 1166, as IdcOrbitSkew. This works because the two controls sit on
    // different pages and each lookup goes through its own page; they could not share one page.
    IdcDelayCorrected = 1166,
    IdcFilterPriority = 1192,
    IdcFilterGroup = 3560,
    IdcReflection = 1349,
    IdcReflectionLabel = 1346,
    IdcReflectionMax = 1347,
    IdcReflectionMin = 1348,
    IdcHeadLinkOn = 1389,
    IdcHeadLinkOff = 1390,
};

// The pan value (dB, + toward the left) as the two gains; either end mutes the far side.
void PanToGains(float pan, float& left, float& right);

// The controls depend on each other in a chain: the bypass box unlocks the mode buttons, and only
// manual mode with the bypass checked enables the pan slider.
class AdvSrcFeatPageGainModel : public SourcePage {
public:
    AdvSrcFeatPageGainModel(SheetOwner* owner, MixLaner* engine);
    // Copies engine values into the controls, the opposite direction to the handlers below.
    void RefreshFromEngine() override;
    SliderBuddyCtrl& Rolloff() { return rolloff_; }
    SliderBuddyCtrl& ZeroDb() { return zeroDb_; }
    SliderBuddyCtrl& Pan() { return pan_; }

protected:
    void BindControls() override;
    void AddToolTips(PageToolTips& tips) override;

private:
    // One handler serves the sliders that map to a single attribute, named by attr. Pan has its
    // own handler because one position becomes two gains, left and right.
    void onSlider(SliderBuddyCtrl& slider, int attr);
    void onPan();
    void onBypass();
    // Mono is stored as 0 and Manual as 2, and an engine value of 5 is shown as Stereo.
    void onMode(int mode);

    SliderBuddyCtrl rolloff_, zeroDb_, pan_;
};

class AdvSrcFeatPageOrbitAxis : public SourcePage {
public:
    AdvSrcFeatPageOrbitAxis(SheetOwner* owner, MixLaner* engine);
    void RefreshFromEngine() override;
    // Expects one of the three orbit slider ids, IdcOrbitTilt, IdcOrbitTwist or IdcOrbitSkew.
    SliderBuddyCtrl& Slider(int id);

protected:
    void BindControls() override;
    void AddToolTips(PageToolTips& tips) override;

private:
    SliderBuddyCtrl tilt_, twist_, skew_;
    bool bound_ = false;
};

class AdvSrcFeatPageDopplerProc : public SourcePage {
public:
    AdvSrcFeatPageDopplerProc(SheetOwner* owner, MixLaner* engine);
    void RefreshFromEngine() override;
    SliderBuddyCtrl& Factor() { return factor_; }

protected:
    void BindControls() override;
    void AddToolTips(PageToolTips& tips) override;

private:
    SliderBuddyCtrl factor_;
};

class AdvSrcFeatPageTimeDelay : public SourcePage {
public:
    AdvSrcFeatPageTimeDelay(SheetOwner* owner, MixLaner* engine);
    void RefreshFromEngine() override;

protected:
    // Empty because this page has only buttons and no slider member to attach.
    void BindControls() override {}
    void AddToolTips(PageToolTips& tips) override;
};

// Display only: the slider follows the engine's priority on refresh but refuses the user's input.
class AdvSrcFeatPageFltPri : public SourcePage {
public:
    AdvSrcFeatPageFltPri(SheetOwner* owner, MixLaner* engine);
    void RefreshFromEngine() override;
    SliderBuddyCtrl& Priority() { return priority_; }

protected:
    void BindControls() override;
    void AddToolTips(PageToolTips& tips) override;

private:
    SliderBuddyCtrl priority_;
};

class AdvSrcFeatPageReflection : public SourcePage {
public:
    AdvSrcFeatPageReflection(SheetOwner* owner, MixLaner* engine);
    void RefreshFromEngine() override;
    SliderBuddyCtrl& Gain() { return gain_; }

protected:
    void BindControls() override;
    void AddToolTips(PageToolTips& tips) override;

private:
    SliderBuddyCtrl gain_;
};

class AdvSrcFeatPageHeadLink : public SourcePage {
public:
    AdvSrcFeatPageHeadLink(SheetOwner* owner, MixLaner* engine);
    void RefreshFromEngine() override;

protected:
    void BindControls() override {}
    void AddToolTips(PageToolTips& tips) override;
    // Keeps the page from counting as ready once bound, so neither button is checked when it first
    // shows; the next refresh from the engine sets one.
    bool ReadyAfterBinding() const override { return false; }
};

} // namespace sheets

namespace sheets {
// Adds the source sheet's pages, in tab order.
void AddSourcePages(SheetPageTable& table);
} // namespace sheets
