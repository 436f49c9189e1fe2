/*
 * Builds pages of the Source sheet that edit one sound source, and puts the sheet's pages into the
 * owner's table. A page's constructor supplies the dialog template and registers handlers; a
 * handler takes the engine lock, asks Source() for the current source and writes the control's
 * value as an engine attribute. RefreshFromEngine goes the other way, reading attributes under the
 * same lock and setting the controls from them. The pages keep no copy of the source's settings,
 * so the engine is the state they share. Controls have to be bound before they are refreshed,
 * which is why the refreshes check Ready().
 */
#include "SourcePages.h"

#include "AdvSrcFeatPageSrcModel.h"
#include "AttributeIds.h"

#include "CritSecLock.h"
#include "MixLaner.h"

#include <algorithm>
#include <cmath>

namespace sheets {

using vkui::ControlSpec;
using vkui::Kind;

namespace {

constexpr unsigned D = vkui::Disabled;
constexpr unsigned G = vkui::GroupStart;

// Gives the templates below one common size of 250 by 150, which the coordinates of their controls
// are laid out for.
vkui::DialogTemplate page(int id, const char* caption, std::vector<ControlSpec> controls) {
    vkui::DialogTemplate t;
    t.id = id;
    t.caption = caption;
    t.w = 250;
    t.h = 150;
    t.controls = std::move(controls);
    return t;
}

// A slider row: the trackbar and its value label.
std::vector<ControlSpec> sliderRow(int slider, int label, const char* name, int y) {
    // The name has id 0 because no code addresses it. The trackbar starts 2 above y and is 16
    // high, so a row at y = 34 covers 32 to 48 and leaves room for end texts at 50.
    return {{0, Kind::Static, name, 8, y, 70, 10, 0},
            {slider, Kind::Trackbar, "", 80, y - 2, 120, 16, 0},
            {label, Kind::Static, "", 206, y, 36, 10, 0}};
}

// Keeps the order of the parts, so the controls of a radio group stay next to each other behind
// the one marked as group start.
std::vector<ControlSpec> join(std::initializer_list<std::vector<ControlSpec>> parts) {
    std::vector<ControlSpec> all;
    for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

// The three mode radios start disabled. RefreshFromEngine enables them once it has read that the
// source is bypassed, so they stay disabled if that read fails.
vkui::DialogTemplate gainModelTemplate() {
    return page(3603, "Gain Model",
                join({sliderRow(IdcRolloff, IdcRolloffLabel, "Roll-off factor", 10),
                      sliderRow(IdcZeroDb, IdcZeroDbLabel, "0 dB distance", 34),
                      {{IdcZeroDbMin, Kind::Static, "", 80, 50, 30, 10, 0},
                       {IdcZeroDbMax, Kind::Static, "", 170, 50, 30, 10, vkui::AlignRight}},
                      {{IdcBypass, Kind::CheckBox, "Velkor3D Bypass", 8, 66, 80, 12, 0},
                       {IdcMono, Kind::Radio, "Mono", 8, 82, 40, 12, G | D},
                       {IdcStereo, Kind::Radio, "Stereo", 52, 82, 40, 12, D},
                       {IdcManual, Kind::Radio, "Manual", 96, 82, 40, 12, D}},
                      sliderRow(IdcPan, IdcPanLabel, "Pan", 104),
                      {{IdcPanLeft, Kind::Static, "Left", 80, 120, 30, 10, 0},
                       {IdcPanCenter, Kind::Static, "Center", 125, 120, 30, 10, 0},
                       {IdcPanRight, Kind::Static, "Right", 170, 120, 30, 10, 0},
                       {IdcPanFlat, Kind::Static, "Flat Panning", 80, 132, 60, 10, 0}}}));
}

} // namespace

namespace {

// The scale texts are typed in by hand to match the ranges set in BindControls: -90 to 90 for
// tilt, 90 down to -90 for twist, -1 to 1 for skew. Changing a range there does not change these
// texts.
vkui::DialogTemplate orbitAxisTemplate() {
    return page(3604, "Orbit Axis",
                join({sliderRow(IdcOrbitTilt, IdcOrbitTiltLabel, "Tilt", 12),
                      {{0, Kind::Static, "-90", 80, 28, 20, 10, 0},
                       {0, Kind::Static, "0", 136, 28, 10, 10, 0},
                       {0, Kind::Static, "90", 186, 28, 14, 10, 0}},
                      sliderRow(IdcOrbitTwist, IdcOrbitTwistLabel, "Twist", 52),
                      {{0, Kind::Static, "Y", 80, 68, 20, 10, 0},
                       {0, Kind::Static, "X", 136, 68, 10, 10, 0},
                       {0, Kind::Static, "-Y", 186, 68, 14, 10, 0}},
                      sliderRow(IdcOrbitSkew, IdcOrbitSkewLabel, "Skew", 92),
                      {{0, Kind::Static, "-1", 80, 108, 20, 10, 0},
                       {0, Kind::Static, "0", 136, 108, 10, 10, 0},
                       {0, Kind::Static, "+1", 186, 108, 14, 10, 0}}}));
}

vkui::DialogTemplate dopplerTemplate() {
    return page(3605, "Doppler Processing",
                join({{{IdcDoppler, Kind::CheckBox, "Doppler Processing", 8, 10, 90, 12, 0}},
                      sliderRow(IdcDopplerFactor, IdcDopplerLabel, "Exaggeration", 34),
                      {{IdcDopplerMin, Kind::Static, "0.0", 80, 50, 20, 10, 0},
                       {IdcDopplerMax, Kind::Static, "10.0", 180, 50, 20, 10, 0},
                       {0, Kind::Static, "Interpolator", 8, 72, 60, 10, 0},
                       {IdcInterpolator, Kind::Combo, "", 80, 70, 100, 120, 0}}}));
}

vkui::DialogTemplate timeDelayTemplate() {
    return page(3606, "Time Delay",
                {{0, Kind::Group, "Time Delay", 6, 4, 236, 80, 0},
                 {IdcDelayNone, Kind::Radio, "None", 14, 16, 200, 12, G},
                 {IdcDelayRelative, Kind::Radio, "Relative", 14, 32, 200, 12, 0},
                 {IdcDelayAbsolute, Kind::Radio, "Absolute", 14, 48, 200, 12, 0},
                 {IdcDelayCorrected, Kind::Radio, "Corrected", 14, 64, 220, 12, 0}});
}

// The texts under the priority positions, left to right.
constexpr int kPriorityTexts[] = {3559, 3552, 3553, 3554, 3558, 3556, 3557};

vkui::DialogTemplate filterPriorityTemplate() {
    std::vector<ControlSpec> c = {
        {IdcFilterGroup, Kind::Group, "Filter Priority", 6, 4, 236, 50, D},
        {IdcFilterPriority, Kind::Trackbar, "", 14, 16, 210, 16, 0}};
    // Runs parallel to kPriorityTexts: entry i of both describes position i. For i = 4 the text is
    // "0", with id 3558, at x = 16 + 34 * 4 = 152. The last one, i = 6, starts at 220 and still
    // ends inside the group box.
    const char* texts[] = {"M", "P", "-2", "-1", "0", "1", "2"};
    for (int i = 0; i < 7; ++i)
        c.push_back({kPriorityTexts[i], Kind::Static, texts[i], 16 + 34 * i, 36, 12, 10, 0});
    return page(3607, "Filter Priority", c);
}

vkui::DialogTemplate reflectionTemplate() {
    return page(3668, "Reflection",
                join({{{0, Kind::Group, "Ground Reflection", 6, 4, 236, 50, 0}},
                      sliderRow(IdcReflection, IdcReflectionLabel, "Gain", 18),
                      {{IdcReflectionMin, Kind::Static, "", 80, 34, 30, 10, 0},
                       {IdcReflectionMax, Kind::Static, "", 170, 34, 30, 10, 0}}}));
}

vkui::DialogTemplate headLinkTemplate() {
    return page(3671, "Head Link",
                {{0, Kind::Group, "Head Link", 6, 4, 236, 44, 0},
                 {IdcHeadLinkOn, Kind::Radio, "On", 14, 16, 60, 12, G},
                 {IdcHeadLinkOff, Kind::Radio, "Off", 14, 30, 60, 12, 0}});
}

// The order is part of the engine interface: the index of a name is the number written to and read
// from InterpolatorSelection, so Linear is 1 and Lagrange 7 is 4. Inserting or sorting names would
// make the list select other methods.
const char* const kInterpolators[] = {
    "None",           "Linear",          "Polyphase",       "Lagrange 3",      "Lagrange 7",
    "Lagrange 15",    "Lagrange 31",     "Linear dt2",      "Lagrange dt2 3",  "Lagrange dt2 5",
    "Lagrange dt2 7", "Lagrange dt2 11", "Lagrange dt2 15", "Lagrange dt2 23", "Lagrange dt2 31",
    "Lagrange dt2 63"};

// Treats values up to 0.005 apart as equal, so that rounding in a slider does not count as a
// change: 1.004 against 1.0 is not far, 1.01 is.
bool far(float a, float b) {
    return std::fabs(a - b) > 0.005f;
}

// Reads an attribute of a source into value, which keeps its preset when the read fails.
bool readFloat(MixLaner* ml, int source, int attr, float& value) {
    // The engine writes into a local copy, so whatever a failed call leaves there cannot reach the
    // caller's preset.
    float v = value;
    if (!ml || !ml->GetFloat(source, attr, &v)) return false;
    value = v;
    return true;
}

// Most callers ignore the result and go on with their preset; those that must tell a failed read
// from a real 0 test it.
bool readInt(MixLaner* ml, int source, int attr, int& value) {
    int v = value;
    if (!ml || !ml->GetInt(source, attr, &v)) return false;
    value = v;
    return true;
}

// Snaps the slider to its step and shows the stepped value.
float steppedValue(SliderBuddyCtrl& slider) {
    // The value is read back after it is set, so the engine is sent the number the slider now
    // holds and not the raw one.
    const float v = slider.GetValue();
    slider.SetValue(v);
    return slider.GetValue();
}

} // namespace

// Splits one balance value into two channel gains that never rise above 0: the favoured side stays
// at 0 and the other drops by the amount of pan. A pan of 20 gives left 0 and right -20; a pan of
// -20 gives left -20 and right 0. At either end of the slider 60 is replaced by 200, so the far
// channel gets -200 instead of -60.
void PanToGains(float pan, float& left, float& right) {
    if (pan >= 60) pan = 200;
    if (pan <= -60) pan = -200;
    left = pan <= 0 ? pan : 0;
    right = pan >= 0 ? -pan : 0;
}

// Gain model

AdvSrcFeatPageGainModel::AdvSrcFeatPageGainModel(SheetOwner* owner, MixLaner* engine)
    : SourcePage(gainModelTemplate(), owner, engine) {
    On(IdcRolloff, vkui::Scroll, [this] { onSlider(rolloff_, vkattr::SrcSpreadingRollOff); });
    On(IdcZeroDb, vkui::Scroll, [this] { onSlider(zeroDb_, vkattr::ZerodBDist); });
    On(IdcPan, vkui::Scroll, [this] { onPan(); });
    On(IdcBypass, vkui::Clicked, [this] { onBypass(); });
    // The numbers are the values of SrcLocalizationMode; RefreshFromEngine maps them back to the
    // radios, so both places must agree.
    On(IdcMono, vkui::Clicked, [this] { onMode(0); });
    On(IdcStereo, vkui::Clicked, [this] { onMode(1); });
    On(IdcManual, vkui::Clicked, [this] { onMode(2); });
}

void AdvSrcFeatPageGainModel::BindControls() {
    rolloff_.Bind(this, IdcRolloff, IdcRolloffLabel);
    rolloff_.SetLinearRange(0, 4, 150, 10, 1.0f, 2);
    zeroDb_.Bind(this, IdcZeroDb, IdcZeroDbLabel, IdcZeroDbMin, IdcZeroDbMax);
    // The upper end is 10 put through the engine's ToUnits, or plain 10 without an engine. As it
    // is not a fixed number, the end texts are empty in the template and are filled after the
    // range is set.
    zeroDb_.SetLinearRange(0, Engine() ? Engine()->ToUnits(10) : 10, 1000, 100, 1.0f, 1);
    zeroDb_.UpdateRangeLabels(this);
    pan_.Bind(this, IdcPan, IdcPanLabel, IdcPanLeft, IdcPanRight);
    pan_.SetExtraControls(this, {IdcPanCenter, IdcPanFlat});
    // Runs downwards, from 60 at the Left text to -60 at the Right text, because a positive pan
    // lowers the right gain in PanToGains. Turning the range round would swap the sides.
    pan_.SetLinearRange(60, -60, 600, 10, 0, 1);
    // Stays disabled until a refresh finds the source bypassed and in manual mode.
    pan_.Enable(false);
}

void AdvSrcFeatPageGainModel::AddToolTips(PageToolTips& tips) {
    tips.texts = {
        {IdcRolloff, "Adjust the rate at which the sound level of the selected source rolls off "
                     "with distance"},
        {IdcZeroDb, "Adjust the distance from the listener at which the selected sound source "
                    "reaches maximum level"},
        {IdcPan, "Adjust panning when Velkor3D is disabled"},
        {IdcBypass, "Turn off and on Velkor3D processing for the selected sound source"},
        {IdcMono, "Determine the average gain for left and right channels, and use this gain "
                  "value for both channels"},
        {IdcStereo, "Preserve processing of individual gains for left and right channels"},
        {IdcManual, "Allow manual adjustment of balance between left and right channel gains "
                    "(panning)"},
    };
}

// The lock covers both the choice of source and the write. Source() is asked here and not stored,
// so the change goes to the source that is current when the slider moves.
void AdvSrcFeatPageGainModel::onSlider(SliderBuddyCtrl& slider, int attr) {
    CritSecLock lock(Engine()->GetLock());
    Engine()->SetFloat(Source(), attr, steppedValue(slider));
}

// Both gains are written under one hold of the lock, so that other code taking the lock does not
// find a new left gain beside an old right one.
void AdvSrcFeatPageGainModel::onPan() {
    CritSecLock lock(Engine()->GetLock());
    float left = 0, right = 0;
    PanToGains(steppedValue(pan_), left, right);
    Engine()->SetFloat(Source(), vkattr::PanGainLeft, left);
    Engine()->SetFloat(Source(), vkattr::PanGainRight, right);
}

void AdvSrcFeatPageGainModel::onBypass() {
    CritSecLock lock(Engine()->GetLock());
    // The check box means the opposite of the attribute: ticked writes Spatialize 0, cleared
    // writes 1.
    Engine()->SetInt(Source(), vkattr::Spatialize, IsChecked(IdcBypass) ? 0 : 1);
    // Updates the mode radios and the pan slider, whose enabled state depends on the bypass. It
    // takes the engine lock again on the same thread, so that lock has to be re-entrant.
    RefreshFromEngine();
}

void AdvSrcFeatPageGainModel::onMode(int mode) {
    CritSecLock lock(Engine()->GetLock());
    Engine()->SetInt(Source(), vkattr::SrcLocalizationMode, mode);
    // Manual mode enables the pan slider and the other modes disable it, which is done only in the
    // refresh.
    RefreshFromEngine();
}

void AdvSrcFeatPageGainModel::RefreshFromEngine() {
    // Does nothing before the sliders are bound, without a window, or without an engine, so the
    // refresh cycle may call it at any of these times.
    if (!Ready() || !IsOpen() || !Engine()) return;
    CritSecLock lock(Engine()->GetLock());
    MixLaner* ml = Engine();
    const int src = Source();
    // These presets are what the sliders are given when a read fails.
    float rolloff = 0, zeroDb = 0;
    readFloat(ml, src, vkattr::SrcSpreadingRollOff, rolloff);
    readFloat(ml, src, vkattr::ZerodBDist, zeroDb);
    rolloff_.SetValue(rolloff);
    zeroDb_.SetValue(zeroDb);
    int spatialize = 0;
    // Without a known bypass state the radios and the pan slider are left as they were; the two
    // sliders above have been updated already.
    if (!readInt(ml, src, vkattr::Spatialize, spatialize)) return;
    SetCheckIfDiffers(IdcBypass, spatialize == 0 ? 1 : 0);
    for (int id : {IdcMono, IdcStereo, IdcManual}) EnableItem(id, spatialize == 0);
    int mode = 0;
    readInt(ml, src, vkattr::SrcLocalizationMode, mode);
    // A value other than 0 and 2 shows as Stereo, so exactly one radio is checked.
    const int checked = mode == 0 ? IdcMono : mode == 2 ? IdcManual : IdcStereo;
    for (int id : {IdcMono, IdcStereo, IdcManual}) SetCheckIfDiffers(id, id == checked);
    pan_.Enable(mode == 2 && spatialize == 0);
    float left = 0, right = 0;
    readFloat(ml, src, vkattr::PanGainLeft, left);
    readFloat(ml, src, vkattr::PanGainRight, right);
    // Reverses PanToGains. With the slider at 60 the gains are 0 and -200, the difference is 200,
    // and the clamp brings it back to 60. A pan of -20 comes back as -20 - 0 = -20.
    const float pan = std::clamp(left - right, -60.0f, 60.0f);
    // Leaves the slider alone while it already shows this value, so repeated refreshes do not keep
    // setting it.
    if (far(pan, pan_.GetValue())) pan_.SetValue(pan);
}

// Orbit axis

AdvSrcFeatPageOrbitAxis::AdvSrcFeatPageOrbitAxis(SheetOwner* owner, MixLaner* engine)
    : SourcePage(orbitAxisTemplate(), owner, engine) {
    // The table is local to the constructor, so each handler keeps its own copy of the id and the
    // attribute.
    const std::pair<int, int> rows[] = {{IdcOrbitTilt, vkattr::OrbitTiltDeg},
                                        {IdcOrbitTwist, vkattr::OrbitTwistDeg},
                                        {IdcOrbitSkew, vkattr::OrbitSkew}};
    for (auto [id, attr] : rows)
        On(id, vkui::Scroll, [this, id, attr] {
            CritSecLock lock(Engine()->GetLock());
            Engine()->SetFloat(Source(), attr, steppedValue(Slider(id)));
        });
}

// Any id other than tilt and twist yields the skew slider, so a fourth slider needs its own case
// here.
SliderBuddyCtrl& AdvSrcFeatPageOrbitAxis::Slider(int id) {
    return id == IdcOrbitTilt ? tilt_ : id == IdcOrbitTwist ? twist_ : skew_;
}

void AdvSrcFeatPageOrbitAxis::BindControls() {
    // Binding stops at the first slider that fails, and bound_ is then false, which keeps
    // RefreshFromEngine from touching any of the three.
    bound_ = tilt_.Bind(this, IdcOrbitTilt, IdcOrbitTiltLabel) &&
             twist_.Bind(this, IdcOrbitTwist, IdcOrbitTwistLabel) &&
             skew_.Bind(this, IdcOrbitSkew, IdcOrbitSkewLabel);
    tilt_.SetLinearRange(-90, 90, 180, 18, 0, 1);
    twist_.SetLinearRange(90, -90, 180, 18, 0, 1);
    skew_.SetLinearRange(-1, 1, 40, 4, 0, 1);
}

void AdvSrcFeatPageOrbitAxis::AddToolTips(PageToolTips& tips) {
    tips.maxWidth = 300;
    tips.autoPopMs = 16000;
    tips.texts = {
        {IdcOrbitTilt,
         "Controls the angle of the orbit plane pivoted on the \nTwist axis.  A positive Tilt "
         "angles the orbit plane forward into \nthe -z direction. The Tilt vector is red (use "
         "'o' to enable orbit \nvisualization)."},
        {IdcOrbitTwist,
         "Controls the orientation of the orbit Tilt plane.  \nThe Twist axis is parallel to "
         "the Y axis when Twist is set to 0.  \nWhen Twist changes, the axis the Tilt plane "
         "pivots aound is Twist degrees off the Y direction.  The Twist vector is green (use "
         "'o' to enable orbit visualization)."},
        {IdcOrbitSkew,
         "Controls the amount of skew along the Twist axis.  Use this \nfunction to create "
         "ellipical orbits.  When skew is positive, the orbit becomes elliptical with a "
         "maximum range in the Twist axis direction."},
    };
}

void AdvSrcFeatPageOrbitAxis::RefreshFromEngine() {
    if (!Ready() || !bound_ || !IsOpen() || !Engine()) return;
    CritSecLock lock(Engine()->GetLock());
    const int src = Source();
    float tilt = 0, twist = 0, skew = 0;
    readFloat(Engine(), src, vkattr::OrbitTiltDeg, tilt);
    readFloat(Engine(), src, vkattr::OrbitTwistDeg, twist);
    readFloat(Engine(), src, vkattr::OrbitSkew, skew);
    tilt_.SetValue(tilt);
    twist_.SetValue(twist);
    skew_.SetValue(skew);
}

// Doppler processing

AdvSrcFeatPageDopplerProc::AdvSrcFeatPageDopplerProc(SheetOwner* owner, MixLaner* engine)
    : SourcePage(dopplerTemplate(), owner, engine) {
    On(IdcDoppler, vkui::Clicked, [this] {
        CritSecLock lock(Engine()->GetLock());
        Engine()->SetInt(Source(), vkattr::SrcDopplerEnable, IsChecked(IdcDoppler));
        // Needed for the exaggeration slider, which is enabled or disabled by the refresh
        // according to the new setting.
        RefreshFromEngine();
    });
    On(IdcDopplerFactor, vkui::Scroll, [this] {
        CritSecLock lock(Engine()->GetLock());
        Engine()->SetFloat(Source(), vkattr::SrcDopplerFactor, steppedValue(factor_));
        RefreshFromEngine();
    });
    On(IdcInterpolator, vkui::SelChange, [this] {
        const int sel = At(IdcInterpolator).Selection();
        // A negative index means that no entry is selected, and it must not reach the engine as a
        // method number.
        if (sel < 0) return;
        CritSecLock lock(Engine()->GetLock());
        Engine()->SetInt(Source(), vkattr::InterpolatorSelection, sel);
    });
}

void AdvSrcFeatPageDopplerProc::BindControls() {
    factor_.Bind(this, IdcDopplerFactor, IdcDopplerLabel, IdcDopplerMin, IdcDopplerMax);
    // The end texts 0.0 and 10.0 are written in the template and have to be changed along with
    // this range.
    factor_.SetLinearRange(0, 10, 100, 10, 1.0f, 2);
    vkui::Control& list = At(IdcInterpolator);
    // Binding runs whenever the dialog is initialised; names left from an earlier run would push
    // the new ones away from their engine numbers.
    list.Clear();
    int i = 0;
    for (const char* name : kInterpolators) list.InsertItem(i++, name);
}

void AdvSrcFeatPageDopplerProc::AddToolTips(PageToolTips& tips) {
    tips.maxWidth = 300;
    tips.autoPopMs = 16000;
    tips.texts = {
        {IdcDoppler, "Toggle Doppler processing on and off for the selected sound source"},
        {IdcDopplerFactor, "Emphasize or reduce the amount of Doppler processing for the "
                           "selected sound source"},
        {IdcInterpolator, "Select interpolation method for the selected sound source"},
    };
}

void AdvSrcFeatPageDopplerProc::RefreshFromEngine() {
    if (!Ready() || !IsOpen() || !Engine()) return;
    CritSecLock lock(Engine()->GetLock());
    const int src = Source();
    float factor = 0;
    int enable = 0, interpolator = 0;
    readFloat(Engine(), src, vkattr::SrcDopplerFactor, factor);
    readInt(Engine(), src, vkattr::SrcDopplerEnable, enable);
    factor_.Enable(enable != 0);
    if (far(factor, factor_.GetValue())) factor_.SetValue(factor);
    SetCheckIfDiffers(IdcDoppler, enable != 0);
    vkui::Control& list = At(IdcInterpolator);
    // While the list is open the user is choosing, and a refresh would move the selection under
    // the pointer.
    if (!list.DroppedDown()) {
        readInt(Engine(), src, vkattr::InterpolatorSelection, interpolator);
        // A number outside the list clears the selection: with 16 names, 15 selects the last one
        // and 16 gives -1. A failed read keeps the preset 0 and shows None.
        list.SetSelection(interpolator >= 0 && interpolator < list.Count() ? interpolator : -1);
    }
}

// Time delay

namespace {
// The position in this array is the TimeDelay value: None is 0 and Corrected is 3. Handlers and
// refresh both count on this order.
constexpr int kDelayRadios[] = {IdcDelayNone, IdcDelayRelative, IdcDelayAbsolute,
                                IdcDelayCorrected};
}

AdvSrcFeatPageTimeDelay::AdvSrcFeatPageTimeDelay(SheetOwner* owner, MixLaner* engine)
    : SourcePage(timeDelayTemplate(), owner, engine) {
    // The handlers only write the mode. The caption of the Corrected radio follows at the next
    // refresh.
    for (int mode = 0; mode < 4; ++mode)
        On(kDelayRadios[mode], vkui::Clicked, [this, mode] {
            CritSecLock lock(Engine()->GetLock());
            Engine()->SetInt(Source(), vkattr::TimeDelay, mode);
        });
}

void AdvSrcFeatPageTimeDelay::AddToolTips(PageToolTips& tips) {
    tips.maxWidth = 300;
    tips.autoPopMs = 16000;
    tips.texts = {
        {IdcDelayNone, "There is no time delay either from the source to the listener or "
                       "between the two ears"},
        {IdcDelayRelative, "Only the relative delay between the two ears is modeled. Distant "
                           "sound sources do not take the expected time to reach the listener"},
        {IdcDelayAbsolute, "The delay from the source to each of the listener's ears is "
                           "modeled, so a distant sound takes a while to reach the listener"},
        {IdcDelayCorrected, "Absolute mode with delay corrected for system latency"},
    };
}

void AdvSrcFeatPageTimeDelay::RefreshFromEngine() {
    if (!Ready() || !IsOpen() || !Engine()) return;
    CritSecLock lock(Engine()->GetLock());
    // No radio has index -1, so a failed read leaves all four unchecked instead of claiming None.
    int mode = -1;
    readInt(Engine(), Source(), vkattr::TimeDelay, mode);
    for (int i = 0; i < 4; ++i) SetCheckIfDiffers(kDelayRadios[i], i == mode);
    // Mode 3 alone gets the longer caption, which tells the user where its distance is set;
    // leaving the mode restores the short one.
    SetItemText(IdcDelayCorrected,
                mode == 3 ? "Corrected [Zero time delay dist. set in Env. Features]" : "Corrected");
}

// Filter priority

AdvSrcFeatPageFltPri::AdvSrcFeatPageFltPri(SheetOwner* owner, MixLaner* engine)
    : SourcePage(filterPriorityTemplate(), owner, engine) {
    On(IdcFilterPriority, vkui::Scroll, [this] {
        CritSecLock lock(Engine()->GetLock());
        Engine()->SetInt(Source(), vkattr::FilteringPriority, int(priority_.GetValue()));
    });
}

void AdvSrcFeatPageFltPri::BindControls() {
    priority_.Bind(this, IdcFilterPriority, 0);
    // The range 0 to 6 matches the seven texts of kPriorityTexts, so a priority is at the same
    // time the index of the text it stands over.
    priority_.SetLinearRange(0, 6, 6, 1, 4, 0);
    priority_.SetExtraControls(
        this, std::vector<int>(std::begin(kPriorityTexts), std::end(kPriorityTexts)));
    // The page shows the priority without offering to change it.
    priority_.Enable(false);
}

void AdvSrcFeatPageFltPri::AddToolTips(PageToolTips& tips) {
    tips.maxWidth = 300;
    tips.autoPopMs = 16000;
    tips.texts = {{IdcFilterPriority, "Adjust the filtering priority of this source relative "
                                      "to the other sound sources"}};
}

void AdvSrcFeatPageFltPri::RefreshFromEngine() {
    if (!Ready() || !IsOpen() || !Engine()) return;
    CritSecLock lock(Engine()->GetLock());
    int priority = 0;
    readInt(Engine(), Source(), vkattr::FilteringPriority, priority);
    // An unreadable priority counts as 0, the leftmost position.
    if (far(float(priority), priority_.GetValue())) priority_.SetPosition(float(priority));
}

// Reflection

AdvSrcFeatPageReflection::AdvSrcFeatPageReflection(SheetOwner* owner, MixLaner* engine)
    : SourcePage(reflectionTemplate(), owner, engine) {
    On(IdcReflection, vkui::Scroll, [this] {
        CritSecLock lock(Engine()->GetLock());
        Engine()->SetFloat(Source(), vkattr::SrcGroundReflectionGain, steppedValue(gain_));
    });
}

void AdvSrcFeatPageReflection::BindControls() {
    gain_.Bind(this, IdcReflection, IdcReflectionLabel, IdcReflectionMin, IdcReflectionMax);
    // A logarithmic scale needs a lower end above zero, hence 0.0008. The range spans a factor of
    // 125000; on a linear slider the gains below 1 would share the first hundredth of the travel,
    // while here they take about 61 percent of it.
    gain_.SetLogRange(0.0008f, 100, 100, 10, 0.316f, 3);
    gain_.UpdateRangeLabels(this, 1);
}

void AdvSrcFeatPageReflection::AddToolTips(PageToolTips& tips) {
    tips.texts = {{IdcReflection, "Adjust the ground reflection gain for the selected sound "
                                  "source; <1 attenuates, >1 amplifies"}};
}

void AdvSrcFeatPageReflection::RefreshFromEngine() {
    if (!Ready() || !IsOpen() || !Engine()) return;
    CritSecLock lock(Engine()->GetLock());
    float gain = 0;
    readFloat(Engine(), Source(), vkattr::SrcGroundReflectionGain, gain);
    gain_.SetValue(gain);
}

// Head link

AdvSrcFeatPageHeadLink::AdvSrcFeatPageHeadLink(SheetOwner* owner, MixLaner* engine)
    : SourcePage(headLinkTemplate(), owner, engine) {
    // Linked is stored as 0 and not linked as -1, so the attribute cannot be treated as a plain
    // true or false.
    On(IdcHeadLinkOn, vkui::Clicked, [this] {
        CritSecLock lock(Engine()->GetLock());
        Engine()->SetInt(Source(), vkattr::HeadLink, 0);
    });
    On(IdcHeadLinkOff, vkui::Clicked, [this] {
        CritSecLock lock(Engine()->GetLock());
        Engine()->SetInt(Source(), vkattr::HeadLink, -1);
    });
}

void AdvSrcFeatPageHeadLink::AddToolTips(PageToolTips& tips) {
    tips.texts = {
        {IdcHeadLinkOn, "Link position of selected source to move with head position"},
        {IdcHeadLinkOff,
         "Position of selected source remains independent of any change in head position"},
    };
}

void AdvSrcFeatPageHeadLink::RefreshFromEngine() {
    if (!Ready() || !IsOpen() || !Engine()) return;
    CritSecLock lock(Engine()->GetLock());
    int link = -1;
    // After a failed read both radios keep what they showed, so the page does not report a link
    // state it does not know.
    if (!readInt(Engine(), Source(), vkattr::HeadLink, link)) return;
    // Only 0 counts as linked; every other value, not just the -1 written above, shows as Off.
    SetCheckIfDiffers(IdcHeadLinkOn, link == 0);
    SetCheckIfDiffers(IdcHeadLinkOff, link != 0);
}

} // namespace sheets

namespace sheets {

namespace {
// Yields a maker for one page type. No page exists until the maker is called, and the caller then
// owns the page through the returned pointer.
template <class Page> PageFactory factory() {
    return [](SheetOwner* owner, MixLaner* engine) -> std::unique_ptr<CSheetPage> {
        return std::make_unique<Page>(owner, engine);
    };
}
} // namespace

// Appends the pages in tab order, so moving an entry moves its tab. The table does not look for
// duplicates: a second call with the same table would give the sheet every page twice.
void AddSourcePages(SheetPageTable& table) {
    // The entries of an initializer list are constant, so f is a copy of its own, which can then
    // be moved into the table.
    for (PageFactory f : {factory<AdvSrcFeatPageGainModel>(), factory<AdvSrcFeatPageSrcModel>(),
                          factory<AdvSrcFeatPageOrbitAxis>(), factory<AdvSrcFeatPageDopplerProc>(),
                          factory<AdvSrcFeatPageTimeDelay>(), factory<AdvSrcFeatPageFltPri>(),
                          factory<AdvSrcFeatPageReflection>(), factory<AdvSrcFeatPageHeadLink>()})
        table.Add(SheetKind::Source, std::move(f));
}

} // namespace sheets
