// Before a sequence plays from the play list, the wave files it names are opened on the server
// (preloaded); they are closed again when the sequence leaves the cache.
#include "CritSecLock.h"
#include "ML2Seq.h"
#include "ProgressMeter.h"
#include "Sequence.h"

#include <QsaVaneUni.h>

#include <string>

namespace {
constexpr int kNumListeners = 129, kNumSources = 130, kDriver = 131, kUnits = 132, kCtrlStop = 135,
              kCtrlStart = 136, kNumWalls = 145, kOpenPreloadWavefile = 158,
              kClosePreloadWavefile = 159, kCtrlTestAvane = 179;
}

void Sequence::SetServerRecording(const char* base, bool inputsAndPaths) {
    CritSecLock g(lock());
    recordingBase_ = base ? base : "";
    recordInputsAndPaths_ = inputsAndPaths;
}

bool Sequence::LoadWavefiles(ProgressMeter* progress) {
    CritSecLock g(lock());
    if (facade_->IsStarted()) {
        g.Unlock();
        facade_->Control(0, kCtrlStop);
        g.Lock();
    } else if (!facade_->Control(0, kCtrlTestAvane)) {
        char text[512] = "";
        if (!facade_->GetStatusText(-6, text, int(sizeof text))) text[0] = '\0';
        const std::string m = std::string(text) + "\n--------------------------------------" +
                              "\nTrying to load wavefiles for \"" + name_ + "\".";
        if (progress) progress->ShowMessage(m.c_str());
        return false;
    }
    if (progress) progress->SetRange(0, int(wavefiles_.size()));
    int n = 0;
    for (WavefileSignalDesc d : wavefiles_) {
        const char* text = d.Format();
        if (progress) {
            progress->SetCaption(d.name.c_str());
            progress->SetPosition(n);
        }
        ++n;
        if (!facade_->SetString(0, kOpenPreloadWavefile, text, d.TextLength())) {
            const std::string m =
                std::string("Unable to open wavefile: \"") + text + "\" on the server.";
            if (progress) progress->ShowMessage(m.c_str());
            return false;
        }
    }
    if (events_.empty()) return true;
    if (!facade_->IsStarted()) {
        facade_->SetInt(0, kDriver, driver_);
        facade_->SetInt(0, kNumListeners, listenerCount_);
        int have = 0;
        if (!facade_->GetInt(0, kNumSources, &have)) have = 0;
        if (have < sourceCount_) facade_->SetInt(0, kNumSources, sourceCount_);
        facade_->SetInt(0, kUnits, units_);
        facade_->Control(0, kCtrlStart);
        facade_->SetInt(0, kNumWalls, wallCount_);
    }
    if (recordingBase_.empty()) return true;
    // rendering into server recordings comes with the recorder
    if (progress) progress->ShowMessage("Server recording is not available");
    return false;
}

bool Sequence::ReleaseWavefiles() {
    CritSecLock g(lock());
    if (!recordingBase_.empty() && facade_->GetServer())
        facade_->GetServer()->clear_events(0, -3.4028234663852886e38, 3.4028234663852886e38);
    for (WavefileSignalDesc d : wavefiles_) {
        const char* text = d.Format();
        if (!facade_->SetString(0, kClosePreloadWavefile, text, d.TextLength())) return false;
    }
    return true;
}
