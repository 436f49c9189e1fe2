// The main window's edit commands: spin fields and gain sliders into the engine, the source
// shown, tracker sensors, mute, orbit, spatialisation and renaming. Each reads the engine's
// value first and writes only what differs, so a refresh never echoes back.
#include "CMixlaneDlg.h"

#include "CritSecLock.h"
#include "MixLaner.h"
#include "MixlaneAttributes.h"
#include "MixlaneTemplates.h"

#include <cmath>
#include <cstdio>

namespace editor {

namespace {

// Lives at file level, so dialog objects share this one tally. OnSourceSpatialize adjusts it to
// choose the state of the three-state global box.
int spatializedCount = 0;

// The test is strict, so a gap equal to the tolerance counts as no change. It absorbs the rounding
// between the spinners' doubles and the engine's floats: 0.1 and 0.1f compare unequal although
// nobody edited the field.
bool far(double a, double b, double tolerance) {
    return std::fabs(a - b) > tolerance;
}

// The ±180° seam of a listener angle: the spinner's value as it is written.
float seam(double shown, float engine) {
    // -180 and 180 are the same direction. With the two on opposite ends, negating the shown value
    // gives the engine's own: 180 shown against -180 in the engine writes -180.
    if (std::fabs(shown) == 180.0 && std::fabs(engine) == 180.0f) return float(-shown);
    if (shown == -180.0) return 180.0f;
    return float(shown);
}

} // namespace

int CMixlaneDlg::SpatializedCount() {
    return spatializedCount;
}

// wparam carries the control id in its low 16 bits and the notification code in the next 16:
// 0x00030065 gives id 101 and code 3. A spinner edit is applied to the engine first and then still
// goes through Route.
bool CMixlaneDlg::OnCommand(intptr_t wparam, const CommandSource* sender) {
    const int id = int(wparam & 0xFFFF);
    const int code = int((wparam >> 16) & 0xFFFF);
    if (!sender) return Route(id, code);
    // The range test and the chain below rely on the ids being declared in panel order, from
    // IdcSrcX through the orbit fields to IdcLsnRoll. An id inserted out of order would send an
    // edit to the wrong Apply method.
    if (std::string(sender->ClassName()) == CSpinnerCtrl::kClassName && id >= IdcSrcX &&
        id <= IdcLsnRoll && ml_) {
        // The Apply methods take the same lock again on this thread, so it has to be re-entrant.
        CritSecLock lock(ml_->GetLock());
        if (id <= IdcSrcPitch)
            ApplySourcePosition();
        else if (id <= IdcOrbitRange)
            ApplyOrbitParams();
        else if (id == IdcOrbitSpeed)
            ApplyOrbitSpeed();
        else if (id <= IdcOrbitZ)
            ApplyOrbitOrigin();
        else
            ApplyListenerPose();
    }
    // OK with the click notification from a child never closes the window.
    if (wparam == 1) return true;
    return Route(id, code);
}

// Writes the whole pose when one of the five spinners is off. It uses ml_ without a test, so
// callers check it first, as OnCommand and OnSourceTabChange do.
void CMixlaneDlg::ApplySourcePosition() {
    CritSecLock lock(ml_->GetLock());
    float x = 0, y = 0, z = 0, yaw = 0, pitch = 0, roll = 0;
    ml_->GetPose(currentSource_, SrcLocationDeg, &x, &y, &z, &yaw, &pitch, &roll);
    const double v[5] = {Spinner(IdcSrcX).Value(), Spinner(IdcSrcY).Value(),
                         Spinner(IdcSrcZ).Value(), Spinner(IdcSrcYaw).Value(),
                         Spinner(IdcSrcPitch).Value()};
    const float e[5] = {x, y, z, yaw, pitch};
    bool differs = false;
    // A spinner at 1.0004 against 1.0 in the engine is within tolerance and writes nothing; 1.001
    // gets all five fields written.
    for (int i = 0; i < 5; ++i) differs = differs || far(v[i], e[i], 0.0005);
    if (differs)
        ml_->SetPose(currentSource_, SrcLocationDeg, float(v[0]), float(v[1]), float(v[2]),
                     float(v[3]), float(v[4]), 0.0f);
    // Runs even when nothing was written, so touching a field is enough to make its source the
    // engine's current one.
    SelectSource(currentSource_);
}

void CMixlaneDlg::ApplyOrbitParams() {
    CritSecLock lock(ml_->GetLock());
    float a = 0, b = 0, c = 0;
    ml_->GetVector(currentSource_, OrbitParamsDeg, &a, &b, &c);
    const double az = Spinner(IdcOrbitAzimuth).Value(), el = Spinner(IdcOrbitElevation).Value(),
                 range = Spinner(IdcOrbitRange).Value();
    // The three values are set together, so one changed field rewrites the other two from their
    // spinners as well.
    if (far(az, a, 0.00005) || far(el, b, 0.00005) || far(range, c, 0.00005))
        ml_->SetVector(currentSource_, OrbitParamsDeg, float(az), float(el), float(range));
    SelectSource(currentSource_);
}

void CMixlaneDlg::ApplyOrbitSpeed() {
    CritSecLock lock(ml_->GetLock());
    float speed = 0;
    ml_->GetFloat(currentSource_, OrbitSpeed, &speed);
    const double v = Spinner(IdcOrbitSpeed).Value();
    if (far(v, speed, 0.00002)) ml_->SetFloat(currentSource_, OrbitSpeed, float(v));
    SelectSource(currentSource_);
}

void CMixlaneDlg::ApplyOrbitOrigin() {
    CritSecLock lock(ml_->GetLock());
    float a = 0, b = 0, c = 0;
    ml_->GetVector(currentSource_, OrbitOrigin, &a, &b, &c);
    const double x = Spinner(IdcOrbitX).Value(), y = Spinner(IdcOrbitY).Value(),
                 z = Spinner(IdcOrbitZ).Value();
    if (far(x, a, 0.00005) || far(y, b, 0.00005) || far(z, c, 0.00005))
        ml_->SetVector(currentSource_, OrbitOrigin, float(x), float(y), float(z));
    SelectSource(currentSource_);
}

void CMixlaneDlg::ApplyListenerPose() {
    CritSecLock lock(ml_->GetLock());
    float e[6] = {0, 0, 0, 0, 0, 0};
    ml_->GetPose(currentListener_, ListenerLocationDeg, &e[0], &e[1], &e[2], &e[3], &e[4], &e[5]);
    double v[6];
    // Relies on the six listener ids being consecutive and in the order GetPose fills: x, y, z,
    // yaw, pitch, roll.
    for (int i = 0; i < 6; ++i) v[i] = Spinner(IdcLsnX + i).Value();
    bool differs = false;
    // The raw values are compared, so 180 against -180 counts as a difference of 360; seam then
    // writes back the engine's own sign.
    for (int i = 0; i < 6; ++i) differs = differs || far(v[i], e[i], 0.00002);
    if (differs) {
        const float yaw = seam(v[3], e[3]), roll = seam(v[5], e[5]);
        ml_->SetPose(currentListener_, ListenerLocationDeg, float(v[0]), float(v[1]), float(v[2]),
                     yaw, float(v[4]), roll);
    }
    // -1 leaves the engine without a current source, while currentSource_ keeps the panel's.
    SelectSource(-1);
}

// Writes to the engine when its current source differs from index. A negative index clears the
// engine's choice but not currentSource_, so later source edits still have a target.
void CMixlaneDlg::SelectSource(int index) {
    if (!ml_) return;
    CritSecLock lock(ml_->GetLock());
    int current = -1;
    if (!ml_->GetInt(0, CurrentSoundSrc, &current)) current = -1;
    if (current != index) ml_->SetInt(0, CurrentSoundSrc, index);
    if (index >= 0) currentSource_ = index;
}

void CMixlaneDlg::OnVScroll(int slider) {
    if (!ml_ || (slider != IdcSrcGain && slider != IdcLsnGain)) return;
    CritSecLock lock(ml_->GetLock());
    SliderBuddyCtrl& gain = slider == IdcSrcGain ? srcGain_ : lsnGain_;
    const double value = gain.GetValue();
    float engine = 0;
    if (slider == IdcLsnGain)
        ml_->GetFloat(currentListener_, Amplitude, &engine);
    else
        ml_->GetFloat(currentSource_, SrcAmplitude, &engine);
    if (far(value, engine, 0.0005)) {
        if (slider == IdcLsnGain)
            ml_->SetFloat(currentListener_, Amplitude, float(value));
        else
            ml_->SetFloat(currentSource_, SrcAmplitude, float(value));
        ShowGain(gain);
    }
    SelectSource(currentSource_);
}

void CMixlaneDlg::OnSourceTabChange() {
    const int tab = At(IdcSourceTab).Selection();
    if (tab >= 0) currentSource_ = tab;
    GotoDlgCtrl(IdcSourceTab);
    if (!ml_) return;
    CritSecLock lock(ml_->GetLock());
    // RefreshSourcePanel moves the tab to the engine's current source, so this must be set first
    // or the panel would jump back to the source just left.
    ml_->SetInt(0, CurrentSoundSrc, currentSource_);
    RefreshSourcePanel();
    EnableSourcePositionControls();
    float speed = 0;
    if (ml_->GetFloat(currentSource_, OrbitSpeed, &speed)) Spinner(IdcOrbitSpeed).SetValue(speed);
    // Has to follow the refresh: until then the spinners can hold the previous tab's position,
    // which would be written to the new source.
    ApplySourcePosition();
}

void CMixlaneDlg::OnListenerTabChange() {
    const int tab = At(IdcListenerTab).Selection();
    if (tab >= 0) currentListener_ = tab;
    RefreshListenerPanel();
}

void CMixlaneDlg::EnableSourcePositionControls() {
    if (!ml_) return;
    CritSecLock lock(ml_->GetLock());
    int orbit = 0, posTracked = 0, oriTracked = 0;
    ml_->GetInt(currentSource_, OrbitDirection, &orbit);
    ml_->GetInt(currentSource_, SrcPositionTracked, &posTracked);
    ml_->GetInt(currentSource_, SrcOrientationTracked, &oriTracked);
    const bool orbiting = orbit != 0;
    // A field is disabled while something else drives it. An orbiting source without a tracker
    // loses x, y, z and azimuth, while yaw, pitch and the orbit origin stay open to editing.
    for (int id : {IdcSrcX, IdcSrcY, IdcSrcZ}) Spinner(id).EnableWindow(!posTracked && !orbiting);
    for (int id : {IdcSrcYaw, IdcSrcPitch}) Spinner(id).EnableWindow(!oriTracked);
    Spinner(IdcOrbitAzimuth).EnableWindow(!orbiting);
    for (int id : {IdcOrbitX, IdcOrbitY, IdcOrbitZ}) Spinner(id).EnableWindow(!posTracked);
}

void CMixlaneDlg::LoadListenerPose() {
    if (!ml_) return;
    CritSecLock lock(ml_->GetLock());
    float e[6];
    if (!ml_->GetPose(currentListener_, ListenerLocationDeg, &e[0], &e[1], &e[2], &e[3], &e[4],
                      &e[5]))
        return;
    for (int i = 0; i < 6; ++i) SetSpinnerIfFar(IdcLsnX + i, e[i], 0.00002);
}

void CMixlaneDlg::LoadSourcePose() {
    if (!ml_) return;
    CritSecLock lock(ml_->GetLock());
    float e[6];
    if (!ml_->GetPose(currentSource_, SrcLocationDeg, &e[0], &e[1], &e[2], &e[3], &e[4], &e[5]))
        return;
    for (int i = 0; i < 5; ++i) Spinner(IdcSrcX + i).SetValue(e[i]);
}

void CMixlaneDlg::SetSpinnerIfFar(int id, double value, double tolerance) {
    CSpinnerCtrl& s = Spinner(id);
    if (far(s.Value(), value, tolerance)) s.SetValue(value);
}

// Rebuilds both sensor lists: "none", the active stations, then the server-side entry. The item
// data holds the sensor code that OnTrackerChosen later writes, so an entry's position carries no
// meaning.
void CMixlaneDlg::OnTrackerInitialize() {
    if (!ml_) return;
    vkui::Control& src = At(IdcSrcTracker);
    vkui::Control& lsn = At(IdcLsnTracker);
    src.Clear();
    lsn.Clear();
    CritSecLock lock(ml_->GetLock());
    ml_->Control(0, CtrlTrackerReset);
    SetItemText(IdcTrackerInfo, "Tracker status unknown");
    trackerInitialised_ = true;
    SetItemText(IdcTrackerInit, "Rescan");
    src.AddItem("none", SensorNone);
    lsn.AddItem("none", SensorNone);
    int found = 0;
    if (ml_->Control(0, CtrlTrackerInitialize)) {
        int addresses = 0;
        ml_->GetInt(0, NumTrackers, &addresses);
        // Station codes must stay below SensorAddServerSide, which OnTrackerChosen treats as a
        // command rather than a sensor.
        for (int a = 0; a < addresses && a < SensorAddServerSide; ++a) {
            // A code packs unit and station, 32 stations to a unit: 33 asks for (1, 1) and is
            // shown one-based as "I: 2, Stn: 2".
            if (!ml_->IsStationActive(a / 32, a % 32)) continue;
            char text[32];
            std::snprintf(text, sizeof text, "I:%2d, Stn:%2d", a / 32 + 1, a % 32 + 1);
            src.AddItem(text, a);
            lsn.AddItem(text, a);
            ++found;
        }
    }
    src.AddItem("Add server side...", SensorAddServerSide);
    lsn.AddItem("Add server side...", SensorAddServerSide);
    src.SetSelection(0);
    lsn.SetSelection(0);
    char text[48];
    std::snprintf(text, sizeof text, "Found %d sensors", found);
    SetItemText(IdcTrackerInfo, text);
    for (int id : {IdcSrcTracker, IdcLsnTracker, IdcSrcTrackerLabel, IdcLsnTrackerLabel})
        EnableItem(id, true);
}

void CMixlaneDlg::OnTrackerReset() {
    if (!ml_) return;
    CritSecLock lock(ml_->GetLock());
    ml_->Control(0, CtrlTrackerReset);
    RefreshSourcePanel();
    RefreshListenerPanel();
}

void CMixlaneDlg::OnSourceTracker() {
    OnTrackerChosen(IdcSrcTracker, currentSource_, SrcTrackerSensor);
}

void CMixlaneDlg::OnListenerTracker() {
    OnTrackerChosen(IdcLsnTracker, currentListener_, TrackerSensor);
}

// Turns the chosen entry into a sensor code for attr of object. While busy_ is set the panel
// refreshes skip the tab labels and the global spatialise box, so both ways out have to clear it.
void CMixlaneDlg::OnTrackerChosen(int comboId, int object, int attr) {
    if (!ml_) return;
    busy_ = true;
    vkui::Control& combo = At(comboId);
    int code = combo.Selection() < 0 ? SensorNone : int(combo.ItemData(combo.Selection()));
    CritSecLock lock(ml_->GetLock());
    if (code == SensorAddServerSide) {
        // If the prompt is not set or returns false, code stays SensorNone, and that is what gets
        // written.
        code = SensorNone;
        int instrument = 0, station = 0;
        if (serverSideTracker && serverSideTracker(instrument, station)) {
            // Instrument 2, station 3 gives SensorServerSide + 34. AddServerSideSensor undoes the
            // same arithmetic for its label.
            code = SensorServerSide + (instrument - 1) * 32 + (station - 1);
            AddServerSideSensor(code, comboId);
        }
    } else if (code >= 0 && code < SensorAddServerSide &&
               !ml_->IsStationActive(code / 32, code % 32)) {
        // An inactive station is refused before the write, so the engine keeps the sensor it had.
        busy_ = false;
        return;
    }
    ml_->SetInt(object, attr, code);
    busy_ = false;
}

void CMixlaneDlg::AddServerSideSensor(int code, int comboId) {
    if (code < SensorServerSide) return;
    char text[32];
    std::snprintf(text, sizeof text, "SST I%i S%i", (code - SensorServerSide) / 32 + 1,
                  (code - SensorServerSide) % 32 + 1);
    vkui::Control& combo = At(comboId);
    int index = -1;
    // Matching by text lets a sensor added earlier be selected again instead of being listed
    // twice.
    for (int i = 0; i < combo.Count(); ++i)
        if (combo.ItemText(i) == text) index = i;
    if (index < 0) index = combo.AddItem(text, code);
    combo.SetSelection(index);
}

void CMixlaneDlg::OnOrbit(int direction) {
    if (!ml_) return;
    CritSecLock lock(ml_->GetLock());
    ml_->SetInt(currentSource_, OrbitDirection, direction);
    EnableItem(IdcOrbitStop, direction != 0);
    // Comes after the write, because the field states are worked out from the direction read back
    // from the engine.
    EnableSourcePositionControls();
}

void CMixlaneDlg::OnMute() {
    if (!ml_) return;
    CritSecLock lock(ml_->GetLock());
    SelectSource(currentSource_);
    int muted = 0;
    ml_->GetInt(currentSource_, Mute, &muted);
    if (muted) {
        ml_->SetInt(currentSource_, Mute, 0);
        // The slider is reloaded from the engine, since the gain may have changed while the slider
        // was disabled.
        float gain = 0;
        ml_->GetFloat(currentSource_, SrcAmplitude, &gain);
        srcGain_.SetValue(gain);
        SetMuteBitmap(3517);
        srcGain_.Enable(true);
    } else {
        ml_->SetInt(currentSource_, Mute, 1);
        SetMuteBitmap(3518);
        if (ItemText(IdcSrcGainLabel) != "MUTE") SetLabel(srcGain_, "MUTE");
        srcGain_.Enable(false);
    }
}

void CMixlaneDlg::OnSourceSpatialize() {
    const int sources = int(Spinner(IdcNumSources).Value());
    // With the global box fully checked the tally restarts from the source count. Of 4 sources,
    // switching one off gives 3, so the box goes to state 2; switching off the other three brings
    // the tally and the box to 0.
    if (IsChecked(IdcGlobalSpatialize) == 1) spatializedCount = sources;
    const bool on = IsChecked(IdcSrcSpatialize) == 1;
    spatializedCount += on ? 1 : -1;
    if (ml_) {
        CritSecLock lock(ml_->GetLock());
        SelectSource(currentSource_);
        ml_->SetInt(currentSource_, Spatialize, on ? 1 : 0);
    }
    CheckButton(IdcGlobalSpatialize, spatializedCount == sources ? 1
                                     : spatializedCount != 0     ? 2
                                                                 : 0);
}

void CMixlaneDlg::OnGlobalSpatialize() {
    // The indeterminate state counts as unchecked.
    const bool on = IsChecked(IdcGlobalSpatialize) == 1;
    CritSecLock lock(ml_ ? ml_->GetLock() : nullptr, ml_ != nullptr);
    CheckButton(IdcGlobalSpatialize, on ? 1 : 0);
    CheckButton(IdcSrcSpatialize, on ? 1 : 0);
    if (ml_) ml_->SetInt(0, GlobalSpatialize, on ? 1 : 0);
}

void CMixlaneDlg::OnHold() {
    if (!ml_) return;
    CritSecLock lock(ml_->GetLock());
    ml_->SetInt(0, HoldAudio, IsChecked(IdcHold) == 1 ? 1 : 0);
}

// The tab text is not touched here: RefreshSourcePanel finds the new name through SourceTabLabel.
// When editText is unset or returns false, the engine keeps the old name.
void CMixlaneDlg::RenameSource(int tab) {
    if (!ml_ || tab < 0 || tab >= At(IdcSourceTab).Count()) return;
    CritSecLock lock(ml_->GetLock());
    char name[64] = "";
    ml_->GetString(tab, SourceName, name, sizeof name);
    std::string text = name;
    if (editText && editText("Rename Source", text))
        ml_->SetString(tab, SourceName, text.c_str(), int(text.size()));
}

} // namespace editor
