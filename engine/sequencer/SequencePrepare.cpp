// Before a sequence plays from the play list, the wave files it names are opened on the server
// (preloaded); they are closed again when the sequence leaves the cache.
#include "AttributeIds.h"
#include "CritSecLock.h"
#include "ML2Seq.h"
#include "ProgressMeter.h"
#include "Sequence.h"

#include "AttributeDictionary.h"
#include "AttributeValue.h"
#include "EventListClock.h"

#include <QsaVaneUni.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace {
constexpr double kAllTime = 3.4028234663852886e38;
constexpr int kNameLimit = 259;
constexpr int kSaveWaitRounds = 100; // 20 ms apart

enum RecorderKind { kInputRecorder = 0, kPathRecorder = 1, kOutputRecorder = 2 };

struct Recording {
    int id = 0;
    std::string name;
};

std::string recordingName(const char* format, const std::string& base, int a, int b = 0,
                          int c = 0) {
    char text[kNameLimit + 1];
    std::snprintf(text, sizeof text, format, base.c_str(), a, b, c);
    return text;
}

// The name a saved recording has in the server's store: ".wav" added when the last part has no
// extension, as the server does.
std::string storedName(const std::string& name) {
    const size_t slash = name.find_last_of("/\\");
    const std::string last = slash == std::string::npos ? name : name.substr(slash + 1);
    return std::filesystem::path(last).extension().empty() ? name + ".wav" : name;
}

// Whether the server takes the name: it saves the (still empty) recording under it at once and
// the file is removed again, so that a name it refuses fails the preparation instead of the
// save held for the end time, whose answer nobody sees.
bool nameTaken(QsaVaneUni* server, const Recording& r) {
    if (server->save_recording(r.id, r.name.c_str()) < 1) return false;
    server->RemoveFile(storedName(r.name).c_str(), 0);
    return true;
}

// What one preparation made on the server: released again when it fails.
struct ServerTake {
    ML2Seq* facade;
    QsaVaneUni* server;
    std::vector<WavefileSignalDesc> opened;
    std::vector<int> recorders;

    void Release() {
        for (int id : recorders) server->destroy_recorder(id);
        for (WavefileSignalDesc& d : opened)
            facade->SetString(0, vkattr::ClosePreloadWavefile, d.Format(), d.TextLength());
        recorders.clear();
        opened.clear();
    }
};
} // namespace

void Sequence::SetServerRecording(const char* base, bool inputsAndPaths) {
    CritSecLock g(lock());
    recordingBase_ = base ? base : "";
    recordInputsAndPaths_ = inputsAndPaths;
}

bool Sequence::LoadWavefiles(ProgressMeter* progress) {
    CritSecLock g(lock());
    auto show = [&](const std::string& m) {
        if (progress) progress->ShowMessage(m.c_str());
        return false;
    };
    if (facade_->IsStarted()) {
        g.Unlock();
        facade_->Control(0, vkattr::CtrlStop);
        g.Lock();
    } else if (!facade_->Control(0, vkattr::CtrlTestAvane)) {
        char text[512] = "";
        if (!facade_->GetStatusText(-6, text, int(sizeof text))) text[0] = '\0';
        return show(std::string(text) + "\n--------------------------------------" +
                    "\nTrying to load wavefiles for \"" + name_ + "\".");
    }
    ServerTake take{facade_, facade_->GetServer(), {}, {}};
    if (progress) progress->SetRange(0, int(wavefiles_.size()));
    int n = 0;
    for (WavefileSignalDesc d : wavefiles_) {
        const char* text = d.Format();
        if (progress) {
            progress->SetCaption(d.name.c_str());
            progress->SetPosition(n);
        }
        ++n;
        if (!facade_->SetString(0, vkattr::OpenPreloadWavefile, text, d.TextLength())) {
            if (take.server) take.Release();
            return show(std::string("Unable to open wavefile: \"") + text + "\" on the server.");
        }
        take.opened.push_back(d);
    }
    if (events_.empty()) return true;
    if (!facade_->IsStarted()) {
        facade_->SetInt(0, vkattr::Driver, driver_);
        facade_->SetInt(0, vkattr::NumListeners, listenerCount_);
        int have = 0;
        if (!facade_->GetInt(0, vkattr::NumSources, &have)) have = 0;
        if (have < sourceCount_) facade_->SetInt(0, vkattr::NumSources, sourceCount_);
        facade_->SetInt(0, vkattr::Units, units_);
        facade_->Control(0, vkattr::CtrlStart);
        facade_->SetInt(0, vkattr::NumWalls, wallCount_);
    }
    if (recordingBase_.empty()) return true;
    SortEvents(); // queued in time order, whatever order the file had
    if (!take.server) return show("No rendering server to record on");
    destroyServerRecorders(); // an earlier take of this sequence is over
    if (!recordOnServer(take.server, take.recorders, progress)) {
        take.Release();
        return false;
    }
    serverRecorders_ = take.recorders;
    serverTakeEnd_ = GetEndTime();
    serverTakeDue_ = false;
    return true;
}

// A take the server's clock reached ends with the destroys held for its end time; the
// recorders of one it never reached are destroyed here. A recorder the server no longer has
// is gone either way: the answers are not looked at.
void Sequence::destroyServerRecorders() {
    QsaVaneUni* server = facade_->GetServer();
    if (server && !serverTakeDue_)
        for (int id : serverRecorders_) server->destroy_recorder(id);
    serverRecorders_.clear();
    serverTakeDue_ = false;
}

void Sequence::dropServerTake() {
    if (serverRecorders_.empty()) return;
    if (QsaVaneUni* server = facade_->GetServer()) server->clear_events(0, -kAllTime, kAllTime);
    destroyServerRecorders();
}

bool Sequence::recordOnServer(QsaVaneUni* server, std::vector<int>& made, ProgressMeter* progress) {
    auto show = [&](const char* m) {
        if (progress) progress->ShowMessage(m);
        return false;
    };
    const float rate = facade_->GetSampleRate();
    const double rateWhole = std::trunc(double(rate));
    if (!(rateWhole >= 1))
        return show("Unable to record on the server: no sample rate (the server lists no channel)");
    const double samples = std::trunc(GetEndTime() * rateWhole) + 1;
    if (!(samples <= 2147483647.0)) return show("Unable to record on the server: too long");
    const int length = int(samples);
    auto make = [&](int kind, int a, int b, int c, int count) {
        int words[12] = {48, length, 0, 0, 0, kind, a, b, c, 0, 0, count};
        int id = 0;
        if (server->create_recorder(words, &id) < 1) return 0;
        made.push_back(id);
        return id;
    };
    const std::string& base = recordingBase_;
    Recording output{make(kOutputRecorder, 0, 0, 0, 1), base.substr(0, kNameLimit)};
    if (output.id < 1) return show("Unable to create output recorder");
    std::vector<Recording> inputs, paths;
    if (recordInputsAndPaths_) {
        for (int j = 0; j < sourceCount_; ++j) {
            Recording r{make(kInputRecorder, j, 0, 0, 1), recordingName("%s.input%d.wav", base, j)};
            if (r.id < 1) return show("Unable to create input recorder");
            inputs.push_back(r);
        }
        if (listenerCount_ <= 0 || sourceCount_ <= 0 || wallCount_ < 0)
            return show("Unable to create path recorders");
        for (int l = 0; l < listenerCount_; ++l)
            for (int s = 0; s < sourceCount_; ++s)
                for (int k = -1; k < wallCount_; ++k) {
                    Recording r =
                        k < 0 ? Recording{make(kPathRecorder, l, s, 0, 2),
                                          recordingName("%s.path%d-%d-D.wav", base, l, s)}
                              : Recording{make(kPathRecorder, l, s, k, 3),
                                          recordingName("%s.path%d-%d-%d.wav", base, l, s, k)};
                    if (r.id < 1) return show("Unable to create path recorder");
                    paths.push_back(r);
                }
    }

    std::vector<Recording> all{output};
    all.insert(all.end(), inputs.begin(), inputs.end());
    all.insert(all.end(), paths.begin(), paths.end());
    serverTakeNames_.clear();
    std::vector<std::string> names;
    for (const Recording& r : all) {
        if (!nameTaken(server, r))
            return show(("The server refuses the recording name \"" + r.name + "\"").c_str());
        names.push_back(storedName(r.name));
    }
    serverTakeNames_ = names;

    facade_->Control(0, vkattr::CtrlUpdateAudio);
    // nothing queued below may take effect before the sequence plays
    if (clock_) {
        clock_->Stop();
        clock_->ParkServer();
    }
    server->clear_events(0, -kAllTime, kAllTime);
    server->define_head(0, 29, 0, nullptr);
    server->queue_events(0, 0, 1);
    bool ok = server->ctrl_recorder(output.id, 0) >= 1;
    for (const Recording& r : inputs)
        if (ok && server->ctrl_recorder(r.id, 0) < 1) {
            server->set_events();
            server->clear_events(0, -kAllTime, kAllTime);
            return show("Unable to start input recorder");
        }
    for (const Recording& r : paths)
        if (ok && server->ctrl_recorder(r.id, 0) < 1) {
            server->set_events();
            server->clear_events(0, -kAllTime, kAllTime);
            return show("Unable to start path recorder");
        }
    server->set_events();
    if (!ok) {
        server->clear_events(0, -kAllTime, kAllTime);
        return show("Unable to start output recorder");
    }

    // Every server-timed event, queued at its time; the rest is the player's.
    for (const AttributeValue* e : events_) {
        if (!IsAudioRelevant(e->attribute)) continue;
        server->queue_events(0, e->time, 1);
        ApplyEvent(*e);
        facade_->Control(0, vkattr::CtrlUpdateAudio);
        server->set_events();
    }

    server->queue_events(0, GetEndTime(), 1);
    const char* failed = nullptr;
    auto finish = [&](const Recording& r, const char* what) {
        if (failed) return;
        if (server->ctrl_recorder(r.id, 1) < 1 || server->save_recording(r.id, r.name.c_str()) < 1)
            failed = what;
    };
    finish(output, "Unable to stop and save the output recording");
    for (const Recording& r : inputs) finish(r, "Unable to stop and save an input recording");
    for (const Recording& r : paths) finish(r, "Unable to stop and save a path recording");
    // held for the end time as well: each recorder goes once its recording is saved
    if (!failed)
        for (int id : made) server->destroy_recorder(id);
    server->set_events();
    if (failed) {
        server->clear_events(0, -kAllTime, kAllTime);
        return show(failed);
    }
    return true;
}

bool Sequence::ServerTakeSaved(std::string* why) {
    CritSecLock g(lock());
    QsaVaneUni* server = facade_->GetServer();
    const std::vector<std::string> names = serverTakeNames_;
    if (names.empty()) return true;
    if (!serverTakeDue_) {
        if (why) *why = "the clock did not reach the recording's end";
        return false;
    }
    g.Unlock();
    // the server saves on its own clock, which passed the end time: a short while at most
    for (const std::string& name : names) {
        bool saved = false;
        for (int round = 0; server && !saved && round < kSaveWaitRounds; ++round) {
            unsigned size = 0;
            saved = server->QueryFile(name.c_str(), 0, 0, &size, nullptr) == 0;
            if (!saved) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        if (!saved) {
            if (why) *why = "the server did not save \"" + name + "\"";
            return false;
        }
    }
    return true;
}

bool Sequence::ReleaseWavefiles() {
    CritSecLock g(lock());
    if (!recordingBase_.empty() && facade_->GetServer())
        facade_->GetServer()->clear_events(0, -kAllTime, kAllTime);
    destroyServerRecorders();
    for (WavefileSignalDesc d : wavefiles_) {
        const char* text = d.Format();
        if (!facade_->SetString(0, vkattr::ClosePreloadWavefile, text, d.TextLength()))
            return false;
    }
    return true;
}
