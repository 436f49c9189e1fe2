/*
 * Fills the settings controls from the owner and the engine and gathers the user's picks in
 * settings_, which Settings() hands to the caller. The constructor hooks up the handlers;
 * OnInitDialog then fills the lists and copies the starting values, so settings_ holds plain
 * defaults until it has run. Lookup tables say which list entry stands for a step in the current
 * unit. The heart-beat rate is one signed number in the engine, split by HeartBeatSetting and
 * joined again by WriteHeartBeat, both under the engine's lock.
 */
#include "SettingsDialog.h"

#include "CritSecLock.h"
#include "MixLaner.h"
#include "Prompter.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>

using vkui::Kind;

// The extern declarations in the header give these const arrays external linkage; without that
// include they would be private to this source file.
const int kAngularSpinners[7] = {1009, 1010, 1011, 1012, 1021, 1022, 1023};
const int kLinearSpinners[11] = {1006, 1007, 1008, 1013, 1014, 1015, 1016, 1017, 1018, 1019, 1020};

namespace {

constexpr int kHeartBeatRateAttr = 178, kLocalizationModeAttr = 148;

vkui::DialogTemplate settingsTemplate() {
    using D = SettingsDialog;
    vkui::DialogTemplate t;
    t.id = D::IDD;
    t.caption = "Pemberlin Settings";
    t.w = 236;
    t.h = 196;
    const unsigned hiddenOff = vkui::Hidden | vkui::Disabled;
    t.controls = {
        {D::IdcToolTips, Kind::CheckBox, "Tool Tips", 10, 8, 90, 10, 0},
        {D::IdcAutoStart, Kind::CheckBox, "AutoStart Wavefiles", 10, 20, 90, 10, 0},
        {D::IdcUseTracking, Kind::CheckBox, "Use tracking settings from MLD", 10, 32, 130, 10, 0},
        {1300, Kind::Group, "Precision for Spinner", 7, 46, 108, 56, 0},
        {1304, Kind::Static, "Angular", 13, 62, 30, 8, 0},
        {D::IdcAngularPrecision, Kind::Combo, "", 45, 59, 64, 60, 0},
        {1306, Kind::Static, "Linear", 13, 82, 30, 8, 0},
        {D::IdcLinearPrecision, Kind::Combo, "", 45, 79, 64, 60, 0},
        {1308, Kind::Group, "Increment for Spinner", 121, 46, 108, 56, 0},
        {1305, Kind::Static, "Angular", 127, 62, 30, 8, 0},
        {D::IdcAngularIncrement, Kind::Combo, "", 159, 59, 64, 60, 0},
        {1307, Kind::Static, "Linear", 127, 82, 30, 8, 0},
        {D::IdcLinearIncrement, Kind::Combo, "", 159, 79, 64, 60, 0},
        {D::IdcHeartBeatGroup, Kind::Group, "HeartBeat", 7, 106, 222, 44, 0},
        {D::IdcAtAudioBlock, Kind::Radio, "At Audio Block", 13, 118, 70, 10, vkui::GroupStart},
        {D::IdcAtGivenPeriod, Kind::Radio, "At Given Period", 13, 132, 70, 10, 0},
        {D::IdcHeartBeatRate, Kind::Combo, "", 100, 122, 120, 80, 0},
        {D::IdcLocalizationLabel, Kind::Static, "Localization \"B\" Mode", 150, 8, 80, 8,
         vkui::Hidden},
        {D::IdcLocalizationMode, Kind::Combo, "", 150, 20, 80, 60, hiddenOff},
        {vkui::IdOk, Kind::Button, "OK", 118, 174, 50, 14, vkui::DefaultButton},
        {vkui::IdCancel, Kind::Button, "&Cancel", 179, 174, 50, 14, 0},
    };
    return t;
}

// One row of the linear lists: the increments for a unit, which one shows a step, and the
// precisions.
enum class Match { Equal, AtLeast, Above };
struct StepRule {
    double value;
    int entry;
    Match match = Match::Equal;
};
// Both entry and otherwise are positions in increments, so moving an increment means renumbering
// them. For feet, a step of 0.1 gives entry 1, shown as "0.1"; 5 matches no rule and gives
// otherwise, entry 0, shown as "1".
struct LinearLists {
    std::vector<const char*> increments;
    std::vector<StepRule> rules; // the first that holds
    int otherwise;
    std::vector<const char*> precisions;
};

// The position here is the unit code from SettingsOwner::Units(), 0 for inches up to 4 for metres,
// so rows must keep their order.
const LinearLists kLinearByUnits[] = {
    // inches
    {{"12", "1", "0.1", "0.01", "0.001"},
     {{1, 0, Match::Above}, {0.1, 2}, {0.01, 3}, {0.001, 4}},
     1,
     {"inch", "0.1", "0.01", "0.001"}},
    // feet
    {{"1", "0.1", "0.01", "0.001"},
     {{0.1, 1}, {0.01, 2}, {0.001, 3}},
     0,
     {"foot", "0.1", "0.01", "0.001"}},
    // millimetres
    {{"100", "10", "1", "0.1", "0.01"},
     {{100, 0}, {10, 1}, {0.1, 3}, {0.01, 4}},
     2,
     {"mm", "0.1", "0.01", "0.001"}},
    // centimetres
    {{"10", "1", "0.1", "0.01"},
     {{10, 0, Match::AtLeast}, {0.1, 2}, {0.01, 3}},
     1,
     {"cm", "0.1", "0.01", "0.001"}},
    // metres
    {{"1", "0.1", "0.01"}, {{0.1, 1}, {0.01, 2}}, 0, {"m", "0.1", "0.01", "0.001"}},
};
// Without rules shownEntry yields entry 0. There are five precisions, one more than a real unit
// has, and fillLinear tells the two cases apart by that count.
const LinearLists kNoUnits = {
    {"NO UNITS"}, {}, 0, {"NO UNITS", "--------", "0.1", "0.01", "0.001"}};

// The tolerance is 1e-9 for b up to 1 and grows beyond that, to 1e-7 at 100, so tiny rounding
// errors do not hide an entry.
bool same(double a, double b) {
    return std::fabs(a - b) <= 1e-9 * std::max(1.0, std::fabs(b));
}

// The first rule that holds wins. In inches, 12 is above 1 and gives entry 0, while 1 itself fails
// the strict test, matches no other rule and ends at otherwise, entry 1.
int shownEntry(const std::vector<StepRule>& rules, int otherwise, double step) {
    for (const StepRule& r : rules) {
        const bool holds = r.match == Match::Equal     ? same(step, r.value)
                           : r.match == Match::AtLeast ? step >= r.value || same(step, r.value)
                                                       : step > r.value && !same(step, r.value);
        if (holds) return r.entry;
    }
    return otherwise;
}

// Each text must begin with its number, since leadingNumber turns the picked text into the step;
// the order must fit the indexes in fillAngular.
const char* const kAngularIncrements[] = {"10  [\u00b0]", "1\u00a0\u00a0\u00a0 [\u00b0]",
                                          "0.1 [\u00b0]", "0.01[\u00b0]"};
const char* const kAngularPrecisions[] = {"1 [\u00b0]", "1 [']", "1 [\"]"};

// fillHeartBeat selects by position: index 2 here must stay 20 ms, and index 0 of kBlocks must
// stay 1 block.
const int kPeriods[] = {10, 16, 20, 25, 33, 40, 50, 100, 500, 1000};
const int kBlocks[] = {1, 2, 3, 4, 5, 8, 10, 16, 20, 32};

std::string periodText(int ms, bool star) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%s%d msecs %.1f Hz", star ? "* " : "", ms, 1000.0 / ms);
    return buf;
}

std::string blocksText(int n, bool star) {
    return (star ? "* " : "") + std::to_string(n) + " blocks";
}

} // namespace

int EditorSettings::AngularPrecision() const {
    return angularPrecisionIndex == 0 ? 0 : angularPrecisionIndex == 1 ? 1 : 2;
}

// Index 2 and anything outside 0 to 3 give 2, including the -1 that stays when the units are
// unknown.
int EditorSettings::LinearPrecision() const {
    switch (linearPrecisionIndex) {
    case 0:
    case 1:
    case 3:
        return linearPrecisionIndex;
    default:
        return 2;
    }
}

// The sign carries the kind: a rate of -5 becomes value 5 with atBlock true, and 20 becomes 20
// with atBlock false.
bool HeartBeatSetting(MixLaner& engine, int* value, bool* atBlock) {
    CritSecLock lock(engine.GetLock());
    int rate = -1;
    // A failed read counts as one audio block, whatever the call left in rate. INT_MIN gets its
    // own case below because its absolute value does not fit an int.
    if (!engine.GetInt(0, kHeartBeatRateAttr, &rate)) rate = -1;
    *value = rate == INT_MIN ? INT_MAX : std::abs(rate);
    *atBlock = rate < 0;
    return !engine.IsStarted() && rate != 0;
}

// Writes 4 blocks as -4. The dialog does not call this itself: a rate picked in the list changes
// settings_ alone.
bool WriteHeartBeat(MixLaner& engine, const EditorSettings& settings) {
    CritSecLock lock(engine.GetLock());
    return engine.SetInt(0, kHeartBeatRateAttr, settings.HeartBeatRate());
}

// The handlers capture this and references into settings_, so the dialog must stay at one address
// while they can run.
SettingsDialog::SettingsDialog(SettingsOwner* owner, MixLaner* engine)
    : vkui::Dialog(settingsTemplate(), owner ? owner->Window() : nullptr), owner_(owner),
      engine_(engine) {
    On(IdcToolTips, vkui::Clicked, [this] { settings_.toolTips = IsChecked(IdcToolTips) != 0; });
    On(IdcAutoStart, vkui::Clicked,
       [this] { settings_.autoStartWavefiles = IsChecked(IdcAutoStart) != 0; });
    On(IdcUseTracking, vkui::Clicked,
       [this] { settings_.useTrackingSettings = IsChecked(IdcUseTracking) != 0; });
    // Capturing into by reference binds to the settings_ field, not to the parameter, so it stays
    // valid after this helper returns; id is copied because the parameter does not.
    auto index = [this](int id, int& into) {
        On(id, vkui::SelChange, [this, id, &into] {
            if (At(id).Selection() >= 0) into = At(id).Selection();
        });
    };
    index(IdcAngularPrecision, settings_.angularPrecisionIndex);
    index(IdcLinearPrecision, settings_.linearPrecisionIndex);
    auto step = [this](int id, double& into) {
        On(id, vkui::SelChange, [this, id, &into] {
            const int sel = At(id).Selection();
            // The step comes from the entry's text: "0.01[°]" gives 0.01, so changing a label
            // changes the step.
            if (sel >= 0) into = leadingNumber(At(id).ItemText(sel));
        });
    };
    step(IdcAngularIncrement, settings_.angularStep);
    step(IdcLinearIncrement, settings_.linearStep);
    // Each click rebuilds the list and returns to that kind's default rate, dropping an earlier
    // pick.
    On(IdcAtAudioBlock, vkui::Clicked, [this] { fillHeartBeat(true); });
    On(IdcAtGivenPeriod, vkui::Clicked, [this] { fillHeartBeat(false); });
    On(IdcHeartBeatRate, vkui::SelChange, [this] {
        const int sel = At(IdcHeartBeatRate).Selection();
        if (sel >= 0) settings_.heartBeat = int(At(IdcHeartBeatRate).ItemData(sel));
    });
    On(IdcLocalizationMode, vkui::SelChange, [this] { onLocalizationMode(); });
    On(IdmToolTips, vkui::Clicked, [this] {
        toolTipsActive_ = owner_ && owner_->ToolTipsEnabled();
        if (owner_) owner_->ActivateToolTips();
    });
}

double SettingsDialog::leadingNumber(const std::string& text) {
    return std::strtod(text.c_str(), nullptr);
}

std::string SettingsDialog::ToolTipFor(int id) const {
    auto at =
        std::find_if(tools_.begin(), tools_.end(), [id](const Tool& t) { return t.id == id; });
    return at == tools_.end() ? std::string() : at->text;
}

bool SettingsDialog::OnInitDialog() {
    vkui::Control& mode = At(IdcLocalizationMode);
    // The position is the mode number that onLocalizationMode sends to the engine, so the order
    // matters.
    for (const char* m : {"Monaural", "Stereo", "Pan & Delay", "Stereo sim", "Dolby 5.1 sim"})
        mode.AddItem(m);
    mode.SetSelection(0);

    double angularStep = 1.0, linearStep = 1.0;
    uint8_t angularPrecision = 0, linearPrecision = 0;
    if (owner_)
        owner_->GetSpinnerSettings(&angularStep, &angularPrecision, &linearStep, &linearPrecision);
    fillAngular(angularStep, angularPrecision);
    fillLinear(linearStep, linearPrecision);

    tools_ = {
        {IdcToolTips, 8005,
         "Activate/deactivate small yellow boxes of context-sensitive help text that appear "
         "when the cursor is placed over a button"},
        {IdcAutoStart, 7420,
         "Activate/deactivate automatic starting of wave files in LOOP mode at the time of "
         "assignment to a source"},
        {IdcLocalizationMode, 7223,
         "Change the mode presented when the Velkor3D Processing is turned off. Default is mono"},
        {IdcAngularPrecision, 7607,
         "Select the precision for displaying angular values in the Spinners. Choose between "
         "Degrees, Minutes or Seconds."},
        {IdcAngularIncrement, 7608,
         "Select the value to increment the angular Spinner when you click on the Spinners "
         "arrow buttons. If you choose 10 each click will add 10 Degrees to the current value."},
        {IdcLinearPrecision, 7610,
         "Select a precision for the linear Spinners depending on the chosen Unit. "},
        {IdcLinearIncrement, 7609,
         "Select the value to increment the linear Spinners when you click on the Spinners "
         "arrow buttons. If you choose 10 each click will add 10 Units to the current value."},
        {vkui::IdOk, 7017, "Implement new settings, close window"},
        {vkui::IdCancel, 7018, "Close window without changing settings"},
    };
    // Without an owner the EditorSettings defaults stay, so the tracking box starts checked and
    // the other two clear.
    if (owner_) {
        toolTipsActive_ = owner_->ToolTipsEnabled();
        settings_.toolTips = owner_->ToolTipsEnabled();
        settings_.autoStartWavefiles = owner_->AutoStartWavefiles();
        settings_.useTrackingSettings = owner_->UseTrackingSettings();
    }
    CheckButton(IdcToolTips, settings_.toolTips);
    CheckButton(IdcAutoStart, settings_.autoStartWavefiles);
    CheckButton(IdcUseTracking, settings_.useTrackingSettings);

    initHeartBeat();
    return true;
}

void SettingsDialog::fillAngular(double step, int precision) {
    vkui::Control& inc = At(IdcAngularIncrement);
    for (const char* t : kAngularIncrements) inc.AddItem(t);
    // A step other than 10, 0.1 or 0.01 is shown as "1"; settings_ still keeps the exact step
    // passed in.
    inc.SetSelection(same(step, 10) ? 0 : same(step, 0.1) ? 2 : same(step, 0.01) ? 3 : 1);
    // What is shown is what OK keeps until the user picks another entry.
    settings_.angularStep = step;
    vkui::Control& prec = At(IdcAngularPrecision);
    for (const char* t : kAngularPrecisions) prec.AddItem(t);
    prec.SetSelection(precision);
    settings_.angularPrecisionIndex = precision;
}

// Entries are appended without clearing, so both lists must be empty on entry. An unknown unit
// code, or no owner, gives the disabled "NO UNITS" lists and leaves linearStep at its default of
// 1.
void SettingsDialog::fillLinear(double step, int precision) {
    const int units = owner_ ? owner_->Units() : -1;
    const bool known = units >= 0 && units < int(std::size(kLinearByUnits));
    const LinearLists& lists = known ? kLinearByUnits[units] : kNoUnits;
    vkui::Control& inc = At(IdcLinearIncrement);
    for (const char* t : lists.increments) inc.AddItem(t);
    inc.SetSelection(shownEntry(lists.rules, lists.otherwise, step));
    vkui::Control& prec = At(IdcLinearPrecision);
    for (const char* t : lists.precisions) prec.AddItem(t);
    if (known) {
        settings_.linearStep = step;
    } else {
        EnableItem(IdcLinearIncrement, false);
        EnableItem(IdcLinearPrecision, false);
    }
    // Unit rows have four precisions, so this holds for real units; with the five of kNoUnits,
    // linearPrecisionIndex stays -1.
    if (prec.Count() < 5) {
        prec.SetSelection(precision);
        settings_.linearPrecisionIndex = precision;
    }
}

// Clears first because every radio click comes here again. The value put in settings_ must match
// the entry selected: 1 block at index 0, or 20 ms at index 2.
void SettingsDialog::fillHeartBeat(bool atBlock) {
    vkui::Control& list = At(IdcHeartBeatRate);
    list.Clear();
    if (atBlock) {
        for (int n : kBlocks) list.AddItem(blocksText(n, false), n);
        list.SetSelection(0);
        settings_.heartBeat = 1;
    } else {
        for (int ms : kPeriods) list.AddItem(periodText(ms, false), ms);
        list.SetSelection(2);
        settings_.heartBeat = 20;
    }
    settings_.heartBeatAtBlock = atBlock;
}

// Without an engine the value stays 0 and the list keeps its 20 ms default, open to editing.
void SettingsDialog::initHeartBeat() {
    int value = 0;
    bool atBlock = false, editable = true;
    if (engine_) editable = HeartBeatSetting(*engine_, &value, &atBlock);
    CheckRadio(IdcAtAudioBlock, IdcAtGivenPeriod, atBlock ? IdcAtAudioBlock : IdcAtGivenPeriod);
    fillHeartBeat(atBlock);
    // Zero must not reach periodText, which divides by it.
    if (value == 0) return;
    // Must follow fillHeartBeat, which has just put its own default into heartBeat.
    settings_.heartBeat = value;
    vkui::Control& list = At(IdcHeartBeatRate);
    int found = -1;
    for (int i = 0; i < list.Count() && found < 0; ++i)
        if (list.ItemData(i) == value) found = i;
    // A rate outside the presets gets an entry of its own, marked with a star: 12 ms becomes "* 12
    // msecs 83.3 Hz" with 12 as its data.
    if (found < 0)
        found = list.AddItem(atBlock ? blocksText(value, true) : periodText(value, true), value);
    list.SetSelection(found);
    for (int id : {IdcHeartBeatRate, IdcAtAudioBlock, IdcAtGivenPeriod, IdcHeartBeatGroup})
        EnableItem(id, editable);
}

// Entries 0 to 3 go to the engine at once, under its lock, and not into settings_. Entry 4 is
// refused with a message and the list returns to the first entry; no selection does nothing.
void SettingsDialog::onLocalizationMode() {
    const int sel = At(IdcLocalizationMode).Selection();
    if (sel >= 0 && sel <= 3) {
        if (engine_) {
            CritSecLock lock(engine_->GetLock());
            engine_->SetInt(0, kLocalizationModeAttr, sel);
        }
    } else if (sel == 4) {
        vkui::MessageBox(this, "Dolby 5.1 Simulation is not available at this time", "Pemberlin");
        At(IdcLocalizationMode).SetSelection(0);
    }
}
