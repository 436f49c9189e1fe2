/*
 * Carries the sound calls of the legacy serial face to the renderer held by the server state.
 * Calls that only change the scene are packed into a SceneChange and handed to Apply, while
 * set-up, source selection, head definition, metering and wave calls go to renderer functions that
 * give an answer back. Those answers are then reduced to the plain numbers, flags and handles the
 * legacy interface returns.
 */
#include "SerialSound.h"

#include <QsaVaneUni.h>

#include <algorithm>

namespace vkserver {

namespace {
// The text and floats point into `v` and are not copied, so the result may be used only while `v`
// lives unchanged. A missing text becomes null, which keeps it apart from an empty one.
vkrender::PropertyArgs renderArgs(const vkstandin::LegacyValue& v) {
    vkrender::PropertyArgs a;
    a.count = v.count;
    a.text = v.hasText ? v.text.c_str() : nullptr;
    a.floats = v.floats.data();
    a.floatCount = int(v.floats.size());
    a.hasValues = v.hasValues;
    return a;
}
} // namespace

void SerialSound::apply(int op, int object, int type, const vkstandin::LegacyValue* value) {
    SceneChange c;
    c.op = op;
    c.object = object;
    c.type = type;
    // Without a value the property keeps its defaults. With one, its pointers hold through Apply
    // below because the caller still owns the value.
    if (value) c.property = renderArgs(*value);
    s_.Render().Apply(c);
}

int SerialSound::Init(int driver, int head, int sources, int flags) {
    return s_.Render().Init(s_, driver, head, sources, flags);
}

int SerialSound::SelectSource(int source, int channel) {
    return s_.Render().SelectSource(s_, source, channel);
}

bool SerialSound::DefineHead(int head, int type, const vkstandin::LegacyValue& value) {
    return s_.Render().DefineHead(head, type, renderArgs(value));
}

void SerialSound::DefineSource(int source, int type, const vkstandin::LegacyValue& value) {
    apply(QsaFn::define_source, source, type, &value);
}

void SerialSound::DefineMedium(int medium, int type, const vkstandin::LegacyValue& value) {
    apply(QsaFn::define_medium, medium, type, &value);
}

void SerialSound::Closed(int head) {
    apply(QsaFn::close, head);
}

void SerialSound::LocateHead(int head, const vkstandin::Pose& pose) {
    SceneChange c;
    c.op = QsaFn::locate_head;
    c.object = head;
    c.pose = pose;
    s_.Render().Apply(c);
}

void SerialSound::LocateSource(int source, const vkstandin::Pose& pose) {
    SceneChange c;
    c.op = QsaFn::locate_source;
    c.object = source;
    c.pose = pose;
    s_.Render().Apply(c);
}

void SerialSound::Amplify(int source, float db) {
    SceneChange c;
    c.op = QsaFn::amplfy_source;
    c.object = source;
    c.gain = db;
    s_.Render().Apply(c);
}

void SerialSound::Update() {
    apply(QsaFn::update_audio);
}

void SerialSound::Hold(bool on) {
    // The on/off state travels in the type field as 1 or 0; the object stays 0.
    apply(QsaFn::hold_audio, 0, on ? 1 : 0);
}

bool SerialSound::Level(int source, float* db) const {
    return s_.Render().Meter(source, db) == 1;
}

int SerialSound::SinkCount() const {
    return s_.Render().SinkCount();
}

bool SerialSound::SinkLevels(int head, int count, std::vector<float>& levels) const {
    return s_.Render().SinkLevels(head, count, levels) == 1;
}

int SerialSound::OpenWave(const std::string& name) {
    vkrender::WaveAnswer w = s_.Render().OpenWave(name, -1);
    // The handle is joined from two 16-bit halves, low half first: values[4] = 2 and values[5] = 1
    // give 0x00010002, or 65538. A failed open gives 0.
    return w.result > 0 ? int(uint32_t(w.values[4]) | (uint32_t(w.values[5]) << 16)) : 0;
}

int SerialSound::ControlWave(int source, int wave, int command, const int32_t* value,
                             vkstandin::LegacyWaveStatus* status) {
    vkrender::WaveAnswer w = s_.Render().ControlWave(source, wave, command, value);
    // The status is filled only on success, so after a failure the caller's struct is as it was.
    if (w.result > 0 && status) {
        status->channels = w.values[9];
        status->flags = (w.values[0] ? vkrender::kStatusPlaying : 0) |
                        (w.values[1] ? vkrender::kStatusLooping : 0);
        // Converting a negative float to unsigned is undefined in C++, so the rate is clamped to 0
        // first.
        status->rate = uint32_t(std::max(0.0f, w.a));
        status->length = w.values[11];
        status->position = w.values[10];
        status->loops = w.values[3];
        status->positionMs = w.values[7];
    }
    return w.result;
}

void SerialSound::CloseWave(int wave) {
    s_.Render().CloseWave(wave);
}

} // namespace vkserver
