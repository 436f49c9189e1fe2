// The main window's refresh cycle: one of twelve phases a tick of the 50 ms timer, moving
// controls only where the engine differs from them by more than a tolerance.
#include "CMixlaneDlg.h"

#include "AttributeDictionary.h"
#include "CUnitConversion.h"
#include "CritSecLock.h"
#include "MixLaner.h"
#include "MixlaneAttributes.h"
#include "MixlaneTemplates.h"

#include <QsaVaneUni.h>
#include <ZSDBList.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <strings.h>

namespace editor {

namespace {

// Lives at file level, so dialog objects share one phase; OnTimerTick moves it on by one step.
int phase = 0;

bool far(double a, double b, double tolerance) {
    return std::fabs(a - b) > tolerance;
}

} // namespace

int CMixlaneDlg::Phase() {
    return phase;
}

// Twelve ticks of 50 ms make a cycle of 600 ms. A moving source is refreshed in phases 0, 4 and 8,
// thus every 200 ms, and a tracked listener likewise in 2, 6 and 10. At rest they get just phases
// 8 and 10, once a cycle. Phases 9 and 11 do nothing.
void CMixlaneDlg::OnTimerTick(int) {
    switch (phase) {
    case 0:
    case 4:
        if (IsSourceMoving()) RefreshSourcePanel();
        break;
    case 1:
        RefreshSourceSheet();
        break;
    case 2:
    case 6:
        if (IsListenerTracked()) RefreshListenerPanel();
        break;
    case 3:
        RefreshListenerSheet();
        break;
    case 5:
        RefreshEnvironmentSheet();
        RefreshWallSheet();
        break;
    case 7:
        SyncEngineSettings();
        break;
    case 8:
        RefreshSourcePanel();
        break;
    case 10:
        RefreshListenerPanel();
        break;
    default:
        break;
    }
    phase = (phase + 1) % kPhases;
}

// A source moves when a sensor is assigned or it orbits. A failed read counts as neither, which
// merely leaves the source to the slower refresh in phase 8.
bool CMixlaneDlg::IsSourceMoving() {
    if (!ml_) return false;
    CritSecLock lock(ml_->GetLock());
    int sensor = -1, orbit = 0;
    if (!ml_->GetInt(currentSource_, SrcTrackerSensor, &sensor)) sensor = -1;
    if (sensor >= 0) return true;
    if (!ml_->GetInt(currentSource_, OrbitDirection, &orbit)) orbit = 0;
    return orbit != 0;
}

bool CMixlaneDlg::IsListenerTracked() {
    if (!ml_) return false;
    CritSecLock lock(ml_->GetLock());
    int sensor = -1;
    if (!ml_->GetInt(currentListener_, TrackerSensor, &sensor)) sensor = -1;
    return sensor >= 0;
}

void CMixlaneDlg::SelectTrackerCode(int comboId, int code) {
    vkui::Control& combo = At(comboId);
    // An open list is left alone, so the refresh cannot change the selection while the user is
    // choosing.
    if (combo.DroppedDown()) return;
    const int sel = combo.Selection();
    if (sel >= 0 && combo.ItemData(sel) == code) return;
    for (int i = 0; i < combo.Count(); ++i)
        if (combo.ItemData(i) == code) {
            combo.SetSelection(i);
            return;
        }
    // The code is not in the list. A server-side sensor can be added from its code alone; for
    // others the selection is cleared rather than showing a wrong sensor.
    if (code < SensorServerSide)
        combo.SetSelection(-1);
    else
        AddServerSideSensor(code, comboId);
}

// Both the dialog's started_ and the engine's own state must hold, as the engine can stop before
// SyncEngineSettings notices.
void CMixlaneDlg::RefreshSourcePanel() {
    if (!started_ || !ml_) return;
    CritSecLock lock(ml_->GetLock());
    if (!ml_->IsStarted()) return;
    int current = -1;
    vkui::Control& tab = At(IdcSourceTab);
    // The engine's choice wins over the tab, so a source selected elsewhere is followed. The -1
    // that ApplyListenerPose sets, or an index beyond the tabs, leaves the tab where it is.
    if (ml_->GetInt(0, CurrentSoundSrc, &current) && current >= 0 && current != tab.Selection() &&
        current < tab.Count()) {
        tab.SetSelection(current);
        currentSource_ = current;
    }
    const int s = currentSource_;
    // Left unset and reused, so they may be read only inside a branch whose getter succeeded.
    float a, b, c;
    if (ml_->GetVector(s, SrcLocation, &a, &b, &c)) {
        // Finer than the 0.0005 at which ApplySourcePosition writes, so a gap left standing here
        // is too small to be sent back as an edit.
        SetSpinnerIfFar(IdcSrcX, a, 0.0001);
        SetSpinnerIfFar(IdcSrcY, b, 0.0001);
        SetSpinnerIfFar(IdcSrcZ, c, 0.0001);
    }
    if (ml_->GetVector(s, OrientationDeg, &a, &b, &c)) {
        SetSpinnerIfFar(IdcSrcYaw, a, 0.0001);
        SetSpinnerIfFar(IdcSrcPitch, b, 0.0001);
    }
    if (ml_->GetVector(s, OrbitParamsDeg, &a, &b, &c)) {
        SetSpinnerIfFar(IdcOrbitAzimuth, a, 0.0001);
        SetSpinnerIfFar(IdcOrbitElevation, b, 0.0001);
        SetSpinnerIfFar(IdcOrbitRange, c, 0.0001);
    }
    if (ml_->GetVector(s, OrbitOrigin, &a, &b, &c)) {
        SetSpinnerIfFar(IdcOrbitX, a, 0.0001);
        SetSpinnerIfFar(IdcOrbitY, b, 0.0001);
        SetSpinnerIfFar(IdcOrbitZ, c, 0.0001);
    }
    int muted = 0;
    ml_->GetInt(s, Mute, &muted);
    // True when the slider's state disagrees with the mute flag: muted but still enabled, or
    // unmuted but still disabled.
    if (At(IdcSrcGain).Enabled() != !muted) srcGain_.Enable(!muted);
    float gain;
    if (ml_->GetFloat(s, SrcAmplitude, &gain) && far(srcGain_.GetValue(), gain, 0.0001)) {
        srcGain_.SetValue(gain);
    }
    float speed;
    if (ml_->GetFloat(s, OrbitSpeed, &speed)) SetSpinnerIfFar(IdcOrbitSpeed, speed, 0.0001);
    if (muted) {
        SetMuteBitmap(3518);
        SetLabel(srcGain_, "MUTE");
    } else {
        SetMuteBitmap(3517);
        ShowGain(srcGain_);
    }
    int sensor = -1;
    if (!ml_->GetInt(s, SrcTrackerSensor, &sensor)) sensor = -1;
    if (!busy_) {
        int sources = 0;
        ml_->GetInt(0, NumSources, &sources);
        for (int i = 0; i < sources && i < tab.Count(); ++i) {
            char label[300];
            SourceTabLabel(i, label, sizeof label);
            auto it = tabLabels_.find(i);
            // tabLabels_ remembers what was last written, so an unchanged tab is not set again on
            // each refresh.
            if (it != tabLabels_.end() && it->second == label) continue;
            AdjustTabRows();
            tab.SetItemText(i, 0, label);
            AdjustTabRows();
            tabLabels_[i] = label;
        }
    }
    SelectTrackerCode(IdcSrcTracker, sensor);
    int spatialize = 0;
    if (ml_->GetInt(s, Spatialize, &spatialize)) CheckButton(IdcSrcSpatialize, spatialize ? 1 : 0);

    // The head map: a built-in one by its id, else the listener's file as an extra entry.
    int id = 0;
    ml_->GetInt(0, InitAHMID, &id);
    vkui::Control& heads = At(IdcHeadMap);
    // extraHeadMap_ is 0 when there is no extra entry. That entry sits at the end: with 5 built-in
    // maps and one extra, Count() is 6 and ids 0 to 4 count as built in.
    const int builtIn = heads.Count() - (extraHeadMap_ > 0 ? 1 : 0);
    if (id >= 0 && id < builtIn) {
        if (heads.Selection() != id) heads.SetSelection(id);
        // Deleted after the built-in map has been selected, so the entry removed is not the
        // selected one.
        if (extraHeadMap_ > 0) heads.DeleteItem(extraHeadMap_);
        extraHeadMap_ = 0;
        extraHeadMapFile_.clear();
    } else {
        char file[260] = "";
        // The full path is compared, ignoring case, so the list changes when the file does. The
        // old extra entry goes before the new one is added, which keeps it to one.
        if (ml_->GetString(currentListener_, ListenerAHMFile, file, sizeof file) &&
            strcasecmp(file, extraHeadMapFile_.c_str()) != 0) {
            if (extraHeadMap_ > 0) heads.DeleteItem(extraHeadMap_);
            // BaseName edits its text in place, so it gets a copy; file must stay whole for
            // extraHeadMapFile_ and the next comparison.
            char base[260];
            std::snprintf(base, sizeof base, "%s", file);
            BaseName(base);
            extraHeadMap_ = heads.AddItem(base);
            extraHeadMapFile_ = file;
            heads.SetSelection(extraHeadMap_);
        }
    }
    RefreshSignalLabel();
    EnableSourcePositionControls();
    RefreshAllSourcePages();
}

void CMixlaneDlg::RefreshListenerPanel() {
    if (!started_ || !ml_) return;
    CritSecLock lock(ml_->GetLock());
    if (!ml_->IsStarted()) return;
    int hold = 0;
    if (ml_->GetInt(0, HoldAudio, &hold) && IsChecked(IdcHold) != (hold ? 1 : 0))
        CheckButton(IdcHold, hold ? 1 : 0);
    const int l = currentListener_;
    float p[3], o[3];
    // Position and orientation are shown together or not at all; if either read fails, the six
    // spinners stay as they are.
    if (ml_->GetVector(l, ListenerLocation, &p[0], &p[1], &p[2]) &&
        ml_->GetVector(l, ListenerOrientationDeg, &o[0], &o[1], &o[2])) {
        for (int i = 0; i < 3; ++i) SetSpinnerIfFar(IdcLsnX + i, p[i], 0.00005);
        for (int i = 0; i < 3; ++i) SetSpinnerIfFar(IdcLsnYaw + i, o[i], 0.00005);
    }
    float gain;
    if (ml_->GetFloat(l, Amplitude, &gain) && far(lsnGain_.GetValue(), gain, 0.001)) {
        lsnGain_.SetValue(gain);
    }
    int sensor = -1;
    if (ml_->GetInt(l, TrackerSensor, &sensor)) SelectTrackerCode(IdcLsnTracker, sensor);
    int posTracked = 0, oriTracked = 0;
    ml_->GetInt(l, HeadPositionTracked, &posTracked);
    ml_->GetInt(l, HeadOrientationTracked, &oriTracked);
    for (int id : {IdcLsnX, IdcLsnY, IdcLsnZ}) Spinner(id).EnableWindow(!posTracked);
    for (int id : {IdcLsnYaw, IdcLsnPitch, IdcLsnRoll}) Spinner(id).EnableWindow(!oriTracked);
    if (!busy_) {
        const int shown = int(Spinner(IdcNumSources).Value());
        int count = 0;
        for (int i = 0; i < shown; ++i) {
            int on = 0;
            if (ml_->GetInt(i, Spatialize, &on) && on) ++count;
        }
        // Counted from the engine's flags rather than from the tally in OnSourceSpatialize. With 4
        // sources, 0 spatialised gives state 0, 4 give 1, and 1 to 3 give the indeterminate 2.
        CheckButton(IdcGlobalSpatialize, (count == 0 || shown <= 0) ? 0 : count == shown ? 1 : 2);
    }
}

void CMixlaneDlg::ShowUnits(int driver, int sources, int units, int listeners) {
    Spinner(IdcNumSources).SetValue(sources);
    Spinner(IdcNumListeners).SetValue(listeners);
    vkui::Control& rate = At(IdcRate);
    for (int i = 0; i < rate.Count(); ++i)
        if (rate.ItemData(i) == driver) rate.SetSelection(i);
    At(IdcUnits).SetSelection(units);
    if (CUnitConversion* u = UnitConversion()) u->SetUnits(units);
}

// Brings the dialog in line when the engine was started, stopped or reconfigured without it. If
// both are stopped, nothing happens.
void CMixlaneDlg::SyncEngineSettings() {
    if (!ml_) return;
    CritSecLock lock(ml_->GetLock());
    if (ml_->IsStarted()) {
        int driver = 0, sources = 0, units = 0, listeners = 0;
        ml_->GetInt(0, Driver, &driver);
        ml_->GetInt(0, NumSources, &sources);
        ml_->GetInt(0, Attr::Units, &units);
        ml_->GetInt(0, NumListeners, &listeners);
        if (started_) {
            if (At(IdcUnits).Selection() != units ||
                int(Spinner(IdcNumListeners).Value()) != listeners ||
                int(Spinner(IdcNumSources).Value()) != sources) {
                ShowUnits(driver, sources, units, listeners);
                // Released first because InitializeToEngine fetches server lists and must do so
                // without the engine lock; a lock still held here would defeat that.
                lock.Unlock();
                InitializeToEngine();
            }
        } else {
            ShowUnits(driver, sources, units, listeners);
            SetEngineState(true);
        }
    } else if (started_) {
        // The engine has stopped under a started dialog. InitializeToEngine finds that out for
        // itself and takes its stopped branch.
        lock.Unlock();
        InitializeToEngine();
    }
}

// Adopts the engine's present state; it does not start the engine. The inner block ends the lock
// before the server is asked, so the state is carried out in started.
void CMixlaneDlg::InitializeToEngine() {
    if (!ml_) return;
    bool result = false;
    bool started = false;
    {
        CritSecLock lock(ml_->GetLock());
        started = ml_->IsStarted();
        if (started) {
            int driver = 0, sources = 0, listeners = 0, units = 0;
            ml_->GetInt(0, Driver, &driver);
            ml_->GetInt(0, NumSources, &sources);
            ml_->GetInt(0, NumListeners, &listeners);
            ml_->GetInt(0, Attr::Units, &units);
            Spinner(IdcNumSources).SetValue(sources);
            Spinner(IdcNumListeners).SetValue(listeners);
        }
    }
    if (started) {
        // The server's lists are fetched without the engine lock, which the player and the
        // engine's tick take: a slow list must not hold them up.
        if (server_) {
            // Only a list that exists but is empty is fetched again. It is released before the
            // pointer is overwritten, since nothing else here would give it back.
            if (headMaps_ && headMaps_->Count() == 0) {
                server_->ReleaseAHMList(headMaps_);
                headMaps_ = server_->GetAHMList();
            }
            if (channels_ && channels_->Count() == 0) {
                server_->ReleaseCHLList(channels_);
                channels_ = server_->GetCHLList();
            }
            if (waves_ && waves_->Count() == 0) {
                server_->ReleaseWAVList(waves_);
                waves_ = server_->GetWAVList();
            }
        }
        SelectSource(0);
        result = true;
    } else {
        started_ = false;
        DropSelector();
    }
    SetEngineState(result);
}

// The first of these that is set gives the label: the source's name, its input channel, its wave
// file. Numbers are one-based, so index 2 on channel 5 reads "3: AudChnl 5".
bool CMixlaneDlg::SourceTabLabel(int index, char* buffer, int size) {
    if (!buffer || size <= 0) return true;
    if (!ml_) {
        std::snprintf(buffer, size_t(size), "%d: Closed", index + 1);
        return true;
    }
    CritSecLock lock(ml_->GetLock());
    int channel = 0;
    char wave[260] = "", name[255] = "";
    ml_->GetInt(index, InputChannel, &channel);
    ml_->GetString(index, WavefileName, wave, sizeof wave);
    ml_->GetString(index, SourceName, name, sizeof name);
    if (name[0])
        std::snprintf(buffer, size_t(size), "%d: %s", index + 1, name);
    else if (channel > 0)
        std::snprintf(buffer, size_t(size), "%d: AudChnl %d", index + 1, channel);
    else if (!wave[0])
        std::snprintf(buffer, size_t(size), "%d:", index + 1);
    else {
        BaseName(wave);
        std::snprintf(buffer, size_t(size), "%d: %s", index + 1, wave);
    }
    return true;
}

// Reduces a path to its bare name in place, cutting at the first dot: "maps/big.room.dat" becomes
// "big".
void CMixlaneDlg::BaseName(char* text) {
    if (!text) return;
    if (char* dot = std::strchr(text, '.')) *dot = '\0';
    char* start = text;
    for (char* p = text; *p; ++p)
        if (*p == '/' || *p == '\\') start = p + 1;
    // Source and target overlap in the same buffer, so memcpy would not do; the extra byte moves
    // the terminator along.
    std::memmove(text, start, std::strlen(start) + 1);
}

} // namespace editor
