/*
 * Three dialog pages edit engine-wide sound settings: propagation distances and roll-off,
 * atmospheric conditions, and the absorption of the medium. OnInitDialog brings the shared unit
 * conversion up to date, binds the sliders, sets ready_ and then calls RefreshFromEngine, which
 * copies engine attributes into the controls. Scroll and click handlers carry values the other
 * way, under the engine's lock. Some handlers refresh while they still hold that lock, so the same
 * thread must be able to take it twice. Distances on the propagation page are converted between
 * shown and engine units, while the other pages pass their values through unchanged.
 */
#include "EnvironmentPages.h"

#include "AttributeIds.h"
#include "CUnitConversion.h"
#include "CritSecLock.h"
#include "MixLaner.h"
#include "PageTemplates.h"

namespace pages {

using vkui::Clicked;
using vkui::Scroll;

namespace {

// Smallest difference that makes a refresh move a slider: one showing 1.000 stays put for an
// engine value of 1.003 and moves for 1.010.
constexpr float kTolerance = 0.005f;
// The display units' factors: feet per inch and inches per foot, metres per centimetre and
// centimetres per metre.
constexpr float kFeetPerInch = 0.083333f;
// Together with kFeetPerInch a round trip scales by 12 * 0.083333 = 0.999996. At 300 inches that
// is an error of about 0.0012, below kTolerance, so the rounded constant alone does not move a
// slider on refresh.
constexpr float kInchesPerFoot = 12.0f;
constexpr float kMetresPerCm = 0.01f;
constexpr float kCmPerMetre = 100.0f;

// The engine's unit code goes into the shared conversion when it changed.
void syncUnits(MixLaner* ml, CUnitConversion* units) {
    int code = 0;
    // The null test comes first, so without a conversion the engine is not asked. A failed read or
    // an equal code leaves the conversion as it is.
    if (units && ml->GetInt(0, vkattr::Units, &code) && code != units->Units())
        units->SetUnits(code);
}

// Returns what SetValue reports, or false when the slider is close enough and was left alone.
bool setIfFar(SliderBuddyCtrl& slider, float value) {
    const float shown = slider.GetValue();
    if (value - shown >= kTolerance || shown - value > kTolerance) return slider.SetValue(value);
    return false;
}

} // namespace

// With an engine counting in feet, 24 shown inches become 24 * 0.083333 * 1, about 2. With one
// counting in metres, 250 shown centimetres become 250 * 0.01 * 1 = 2.5.
float EngineFromShown(float shown, bool imperial, const CUnitConversion* units) {
    if (!units) return shown;
    return imperial ? shown * kFeetPerInch * units->UnitsPerFoot()
                    : shown * kMetresPerCm * units->UnitsPerMetre();
}

// The inverse of EngineFromShown, by way of the reciprocal factors: 2.5 engine metres become 2.5 *
// 1 * 100 = 250 centimetres.
float ShownFromEngine(float engine, bool imperial, const CUnitConversion* units) {
    if (!units) return engine;
    const float factor = imperial ? units->FeetPerUnit() : units->MetresPerUnit();
    // A zero factor means there is no scale to apply. Multiplying by it would show every distance
    // as 0, so the engine's number is passed through instead.
    if (factor == 0) return engine;
    return engine * factor * (imperial ? kInchesPerFoot : kCmPerMetre);
}

// ---- Propagation model

CEnvFeatPropagationModel::CEnvFeatPropagationModel(sheets::SheetOwner* owner, MixLaner* engine)
    : FeaturePage(PropagationModelTemplate(), owner, engine) {
    // The id is captured by copy, because the handlers run long after the loop variable is gone.
    for (int id : {1179, 1338, 1174}) On(id, Scroll, [this, id] { onScroll(id); });
    // No other control on the page depends on ground reflection, so this handler writes the flag
    // without a refresh.
    On(1350, Clicked, [this] {
        if (!ml_) return;
        CritSecLock lock(ml_->GetLock());
        ml_->SetInt(0, vkattr::GroundReflectionEnable, IsChecked(1350) ? 1 : 0);
    });
    On(1351, Clicked, [this] { onAbsorption(); });
}

// Any id other than 1179 and 1338 yields the absorption slider, so callers must pass one of the
// page's three slider ids.
SliderBuddyCtrl& CEnvFeatPropagationModel::Slider(int id) {
    return id == 1179 ? rollOff_ : id == 1338 ? delay_ : absorption_;
}

bool CEnvFeatPropagationModel::OnInitDialog() {
    if (ml_) {
        CritSecLock lock(ml_->GetLock());
        // Has to come before UsesFeet is asked below, or the page would pick its labels and ranges
        // from an outdated unit.
        syncUnits(ml_, Units());
    }
    const CUnitConversion* units = Units();
    // Decided once per dialog initialisation and not changed by a refresh, so it keeps matching
    // the ranges and label texts chosen below. A later unit change in the engine acts through the
    // conversion factors instead.
    imperial_ = units && units->UsesFeet();
    rollOff_.Bind(this, 1179, 1238, 1267, 1268);
    rollOff_.SetLinearRange(0, 4, 100, 10, 0.8f, 2);
    rollOff_.UpdateRangeLabels(this, 1);
    delay_.Bind(this, 1338, 1335, 1336, 1337);
    absorption_.Bind(this, 1174, 1239, 1278, 1279);
    if (imperial_) {
        delay_.SetLinearRange(0, 300, 1000, 100, 0, 1);
        absorption_.SetLinearRange(0, 300, 1000, 100, 0, 1);
        SetItemText(1362, "Zero Time Delay Distance (inch)");
        SetItemText(1282, "Absorption Distance (inch)");
    } else {
        delay_.SetLinearRange(0, 10000, 1000, 100, 0, 0);
        absorption_.SetLinearRange(0, 10000, 1000, 100, 0, 0);
        SetItemText(1362, "Zero Time Delay Distance (cm)");
        SetItemText(1282, "Absorption Distance (cm)");
    }
    delay_.UpdateRangeLabels(this, 0);
    absorption_.UpdateRangeLabels(this, 0);
    RegisterTips({
        {1179, "Adjust the rate at which the sound level of all the sound sources roll off"},
        {1338, "Adjust propagation delay time down by this amount to accomodate system latency"},
        {1350, "Turn ground reflection generation off/on for all sources"},
        {1351, "Turn absorption filter processing off/on for all sources"},
        {1174, "Set the attack of the absorption curve by setting the Absorption Distance "
               "parameter used in the equation: Alpha = (Current Distance)/(Absorption "
               "Distance) = 0.5"},
    });
    // Must be set before the refresh, which returns early while the page is not ready.
    ready_ = true;
    RefreshFromEngine();
    return true;
}

void CEnvFeatPropagationModel::RefreshFromEngine() {
    if (!ml_) return;
    CritSecLock lock(ml_->GetLock());
    if (!ready_) return;
    float v = 0;
    // A failed read counts as 0. The variable is also cleared before each read, so that one
    // attribute's value cannot pass for the next one's.
    if (!ml_->GetFloat(0, vkattr::SpreadingRollOff, &v)) v = 0;
    setIfFar(rollOff_, v);
    v = 0;
    if (!ml_->GetFloat(0, vkattr::AbsorptionDistance, &v)) v = 0;
    setIfFar(absorption_, ShownFromEngine(v, imperial_, Units()));
    v = 0;
    if (!ml_->GetFloat(0, vkattr::ZeroTimeDelayDistance, &v)) v = 0;
    setIfFar(delay_, ShownFromEngine(v, imperial_, Units()));
    syncUnits(ml_, Units());
    int on = 0;
    if (!ml_->GetInt(0, vkattr::GroundReflectionEnable, &on)) on = 0;
    CheckButton(1350, on ? 1 : 0);
    on = 0;
    if (!ml_->GetInt(0, vkattr::AbsorptionFilterEnable, &on)) on = 0;
    CheckButton(1351, on ? 1 : 0);
    // The distance slider is usable only while the engine reports the absorption filter as on; a
    // failed read disables it.
    absorption_.Enable(on != 0);
}

void CEnvFeatPropagationModel::onScroll(int id) {
    if (!ml_) return;
    CritSecLock lock(ml_->GetLock());
    SliderBuddyCtrl& slider = Slider(id);
    const float value = slider.GetValue();
    slider.SetValue(value);
    // Roll-off has no length unit and goes out as shown. The two distances are converted from
    // inches or centimetres to the engine's unit first.
    if (id == 1179)
        ml_->SetFloat(0, vkattr::SpreadingRollOff, value);
    else
        ml_->SetFloat(0, id == 1338 ? vkattr::ZeroTimeDelayDistance : vkattr::AbsorptionDistance,
                      EngineFromShown(value, imperial_, Units()));
}

void CEnvFeatPropagationModel::onAbsorption() {
    if (!ml_) return;
    CritSecLock lock(ml_->GetLock());
    ml_->SetInt(0, vkattr::AbsorptionFilterEnable, IsChecked(1351) ? 1 : 0);
    // The flag is read back instead of taken from the check box, so the slider follows the state
    // the engine actually holds after the write.
    int on = 0;
    if (!ml_->GetInt(0, vkattr::AbsorptionFilterEnable, &on)) on = 0;
    absorption_.Enable(on != 0);
}

// ---- Conditions

CEnvFeatConditions::CEnvFeatConditions(sheets::SheetOwner* owner, MixLaner* engine)
    : FeaturePage(ConditionsTemplate(), owner, engine) {
    for (int id : {1176, 1177, 1178, 1180}) On(id, Scroll, [this, id] { onScroll(id); });
    On(1386, Clicked, [this] { onManual(); });
}

// Ids other than 1176, 1177 and 1178 fall through to the speed slider. The attribute choice in
// onScroll uses the same order and must stay in step with it.
SliderBuddyCtrl& CEnvFeatConditions::Slider(int id) {
    return id == 1176 ? temperature_ : id == 1177 ? humidity_ : id == 1178 ? pressure_ : speed_;
}

bool CEnvFeatConditions::OnInitDialog() {
    if (ml_) {
        CritSecLock lock(ml_->GetLock());
        syncUnits(ml_, Units());
    }
    temperature_.Bind(this, 1176, 1243, 1280, 1271);
    temperature_.SetLinearRange(-20, 40, 60, 5, 20, 1);
    temperature_.UpdateRangeLabels(this, 0);
    humidity_.Bind(this, 1177, 1242, 1276, 1277);
    humidity_.SetLinearRange(0, 100, 100, 10, 20, 1);
    humidity_.UpdateRangeLabels(this, 1);
    pressure_.Bind(this, 1178, 1241, 1274, 1275);
    pressure_.SetLinearRange(0, 2, 20, 1, 1, 1);
    pressure_.UpdateRangeLabels(this);
    speed_.Bind(this, 1180, 1244, 1269, 1270);
    const float top = ml_ ? ml_->ToUnits(700) : 0;
    const float start = ml_ ? ml_->ToUnits(340) : 0;
    // If ToUnits(700) gives 700, the result is 70 steps of 10. Without an engine both the top and
    // the step count are 0, which takes the same path as an unknown unit.
    const int steps = int(top) / 10;
    // An unknown unit gives no range: the slider refuses it and stays unset.
    if (speed_.SetLinearRange(0, top, steps, steps, start, 1)) speed_.UpdateRangeLabels(this, 0);
    RegisterTips({
        {1176, "Adjust the temperature level of the environmental propagation medium"},
        {1177, "Adjust the humidity level of the environmental propagation medium"},
        {1178, "Adjust the atmospheric pressure relative to sea level"},
        {1386, "Use/don't use slider below to set speed of sound, disregarding atmospheric "
               "parametrers"},
        {1180, "Specify exact speed of sound for simulation, disregarding atmospheric parameter "
               "settings above"},
    });
    ready_ = true;
    RefreshFromEngine();
    return true;
}

void CEnvFeatConditions::RefreshFromEngine() {
    if (!ml_) return;
    CritSecLock lock(ml_->GetLock());
    if (!ready_) return;
    // Pairs each slider with the attribute it shows, so that the loop below treats the four alike.
    // A failed read shows as 0.
    const struct {
        SliderBuddyCtrl* slider;
        int attr;
    } rows[4] = {{&temperature_, vkattr::Temperature},
                 {&pressure_, vkattr::Pressure},
                 {&humidity_, vkattr::Humidity},
                 {&speed_, vkattr::SpeedOfSound}};
    for (const auto& r : rows) {
        float v = 0;
        if (!ml_->GetFloat(0, r.attr, &v)) v = 0;
        setIfFar(*r.slider, v);
    }
    int manual = 0;
    // If this read fails, the check box and the enabled states stay as they were.
    if (ml_->GetInt(0, vkattr::ManualSOSEnable, &manual)) {
        CheckButton(1386, manual ? 1 : 0);
        // The two ways of setting the speed of sound exclude each other: manual mode leaves only
        // the speed slider usable, and otherwise the three atmospheric sliders are.
        temperature_.Enable(!manual);
        humidity_.Enable(!manual);
        pressure_.Enable(!manual);
        speed_.Enable(manual != 0);
    }
    // Nothing on this page converts with these units, but the conversion belongs to the owner, so
    // other users of it see the new code.
    syncUnits(ml_, Units());
}

void CEnvFeatConditions::onScroll(int id) {
    if (!ml_) return;
    CritSecLock lock(ml_->GetLock());
    SliderBuddyCtrl& slider = Slider(id);
    const float value = slider.GetValue();
    slider.SetValue(value);
    const int attr = id == 1176   ? vkattr::Temperature
                     : id == 1177 ? vkattr::Humidity
                     : id == 1178 ? vkattr::Pressure
                                  : vkattr::SpeedOfSound;
    ml_->SetFloat(0, attr, value);
    // After a speed change the four sliders and the manual state are read again, so the page shows
    // what the engine now holds.
    if (id == 1180) RefreshFromEngine();
}

void CEnvFeatConditions::onManual() {
    if (!ml_) return;
    CritSecLock lock(ml_->GetLock());
    ml_->SetInt(0, vkattr::ManualSOSEnable, IsChecked(1386) ? 1 : 0);
    // The refresh does the switching of the sliders, based on the flag as the engine returns it.
    RefreshFromEngine();
}

// ---- Medium definition

CEnvFeatMediumDef::CEnvFeatMediumDef(sheets::SheetOwner* owner, MixLaner* engine)
    : FeaturePage(MediumDefinitionTemplate(), owner, engine) {
    On(1175, Scroll, [this] { onScroll(); });
}

bool CEnvFeatMediumDef::OnInitDialog() {
    if (ml_) {
        CritSecLock lock(ml_->GetLock());
        syncUnits(ml_, Units());
    }
    coefficient_.Bind(this, 1175, 1240, 1272, 1273);
    coefficient_.SetLinearRange(0.01f, 1, 99, 10, 1.0f, 2);
    // This is the value that stays on display without an engine, since the refresh below then
    // returns at once.
    coefficient_.SetValue(0.5f);
    coefficient_.UpdateRangeLabels(this);
    ready_ = true;
    RegisterTips({
        {1181, "Select from a list of pre-defined transmission materials - air, water etc.."},
        {1175, "Adjust the absorption coefficient of the transmission material"},
    });
    // Needs ready_ and the bound slider, and replaces the 0.5 above when the engine's coefficient
    // differs from it noticeably.
    RefreshFromEngine();
    return true;
}

void CEnvFeatMediumDef::RefreshFromEngine() {
    if (!ml_) return;
    CritSecLock lock(ml_->GetLock());
    if (!ready_) return;
    float v = 0;
    if (!ml_->GetFloat(0, vkattr::AbsorptionCoefficient, &v)) v = 0;
    setIfFar(coefficient_, v);
}

void CEnvFeatMediumDef::onScroll() {
    if (!ml_) return;
    CritSecLock lock(ml_->GetLock());
    const float value = coefficient_.GetValue();
    coefficient_.SetValue(value);
    ml_->SetFloat(0, vkattr::AbsorptionCoefficient, value);
    // Reads the coefficient back, so a value the engine has altered by more than the tolerance
    // shows up on the slider.
    RefreshFromEngine();
}

} // namespace pages
