// Command texts, named objects, waves and recorders of the scene.
#include "SceneState.h"

#include <cmath>

namespace vkstandin {

void SceneState::SetCommandText(const std::vector<int32_t>& address, int command,
                                const std::string& text) {
    std::lock_guard lock(mutex_);
    commandTexts_[address] = {command, text};
}

bool SceneState::CommandText(const std::vector<int32_t>& address, std::string* text) const {
    std::lock_guard lock(mutex_);
    auto it = commandTexts_.find(address);
    if (it == commandTexts_.end()) return false;
    if (text) *text = it->second.second;
    return true;
}

int SceneState::CreateNamed(const std::vector<int32_t>& address, const std::string& name) {
    std::lock_guard lock(mutex_);
    auto& list = named_[address];
    int id = list.empty() ? 1 : list.back().first + 1;
    list.emplace_back(id, name);
    return id;
}

std::vector<int32_t> SceneState::NamedIds(const std::vector<int32_t>& address) const {
    std::lock_guard lock(mutex_);
    std::vector<int32_t> ids;
    auto it = named_.find(address);
    if (it != named_.end())
        for (const auto& [id, name] : it->second) ids.push_back(id);
    return ids;
}

bool SceneState::Known(const std::vector<int32_t>& address) const {
    std::lock_guard lock(mutex_);
    if (commandTexts_.count(address) || named_.count(address)) return true;
    for (const auto& [key, value] : parameters_)
        if (std::get<0>(key) == address) return true;
    return false;
}

void SceneState::advance(WaveEntry& w, std::chrono::steady_clock::time_point now) const {
    WaveInfo& i = w.info;
    if (!i.playing || i.paused) {
        w.since = now;
        return;
    }
    double pos = w.base + std::chrono::duration<double>(now - w.since).count();
    if (pos >= i.length) {
        if (i.loop) {
            int wraps = int(pos / i.length);
            i.loopsDone += wraps;
            pos = std::fmod(pos, i.length);
        } else {
            pos = i.length;
            i.playing = false;
        }
    }
    i.position = pos;
    w.base = pos;
    w.since = now;
}

int SceneState::OpenWave(const std::string& name, int mode, float sampleRate, bool loop) {
    std::lock_guard lock(mutex_);
    WaveEntry w;
    w.info.number = nextWave_++;
    w.info.name = name;
    w.info.mode = mode;
    if (sampleRate > 0) w.info.sampleRate = sampleRate;
    w.info.loop = loop;
    w.since = clock_();
    waves_[w.info.number] = w;
    return w.info.number;
}

bool SceneState::ControlWave(int number, int source, int command, const int* value, WaveInfo* out) {
    std::lock_guard lock(mutex_);
    auto it = waves_.find(number);
    if (it == waves_.end()) return false;
    WaveEntry& w = it->second;
    advance(w, clock_());
    WaveInfo& i = w.info;
    switch (command) {
    case WaveCommand::Play:
        i.source = source;
        i.loop = value && *value != 0;
        i.playing = true;
        i.paused = false;
        if (i.position >= i.length) i.position = 0;
        w.base = i.position;
        break;
    case WaveCommand::Stop:
        i.playing = i.paused = false;
        i.position = w.base = 0;
        break;
    case WaveCommand::Pause:
        i.paused = i.playing;
        break;
    case WaveCommand::Resume:
        i.paused = false;
        break;
    case WaveCommand::Rewind:
        i.position = w.base = 0;
        break;
    case WaveCommand::LoopOn:
        i.loop = true;
        break;
    case WaveCommand::LoopOff:
        i.loop = false;
        break;
    case WaveCommand::Seek:
        if (value) i.position = w.base = std::min(i.length, std::max(0.0, *value / 1000.0));
        break;
    default:
        break; // status
    }
    if (out) *out = i;
    return true;
}

bool SceneState::Wave(int number, WaveInfo* out) const {
    std::lock_guard lock(mutex_);
    auto it = waves_.find(number);
    if (it == waves_.end()) return false;
    advance(it->second, clock_());
    if (out) *out = it->second.info;
    return true;
}

bool SceneState::CloseWave(int number) {
    std::lock_guard lock(mutex_);
    return waves_.erase(number) > 0;
}

int SceneState::OpenWaves() const {
    std::lock_guard lock(mutex_);
    return int(waves_.size());
}

int SceneState::CreateRecorder(const std::vector<int32_t>& configuration) {
    std::lock_guard lock(mutex_);
    RecorderInfo r;
    r.id = nextRecorder_++;
    r.configuration = configuration;
    recorders_[r.id] = r;
    return r.id;
}

bool SceneState::ControlRecorder(int id, int command) {
    std::lock_guard lock(mutex_);
    auto it = recorders_.find(id);
    if (it == recorders_.end()) return false;
    it->second.lastCommand = command;
    if (command == 1) it->second.recording = true;
    if (command == 2) it->second.recording = false;
    return true;
}

bool SceneState::SaveRecording(int id, const std::string& name) {
    std::lock_guard lock(mutex_);
    auto it = recorders_.find(id);
    if (it == recorders_.end() || name.empty()) return false;
    it->second.saved.push_back(name);
    return true;
}

bool SceneState::DestroyRecorder(int id) {
    std::lock_guard lock(mutex_);
    return recorders_.erase(id) > 0;
}

bool SceneState::Recorder(int id, RecorderInfo* out) const {
    std::lock_guard lock(mutex_);
    auto it = recorders_.find(id);
    if (it == recorders_.end()) return false;
    if (out) *out = it->second;
    return true;
}

} // namespace vkstandin
