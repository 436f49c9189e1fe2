#include "RenderFace.h"

#include "MessageSession.h"
#include "ParameterCalls.h"
#include "ServerState.h"

#include <QsaVaneUni.h>
#include <RenderProperties.h>
#include <RenderThread.h>
#include <TestSignals.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <unistd.h>

namespace fs = std::filesystem;

namespace vkserver {

class RenderThreadHolder {
public:
    RenderThreadHolder(vkrender::Renderer& r, std::shared_ptr<vkrender::RenderClock> clock)
        : thread(r, std::move(clock)) {}
    vkrender::RenderThread thread;
};

namespace {
vkrender::RenderConfig renderConfig(const ServerOptions& o, const fs::path& store) {
    vkrender::RenderConfig c;
    c.sampleRate = ServerState::kSampleRate;
    c.waveDir = (store / "waves").string();
    c.headMapDir = (store / "headmaps").string();
    const std::string live = (store / "live").string();
    vkrender::SeedStore(c.waveDir, live, c.headMapDir, c.defaultHeadMap);
    c.liveChannels = vkrender::LiveChannelsIn(live);
    c.outDir = o.out;
    c.allowAbsoluteNames = false; // names from the network stay inside the store
    return c;
}

void waveAnswer(WireAnswer& a, const vkrender::WaveAnswer& w) {
    a.Int(w.result).Float(w.a).Float(w.b);
    for (int32_t v : w.values) a.Int(v);
}

vkrender::WaveAnswer noWave(int32_t result) {
    vkrender::WaveAnswer w;
    w.result = result;
    return w;
}

// The define calls' value as the renderer reads it.
struct Property {
    std::string text;
    std::vector<float> floats;
    vkrender::PropertyArgs args;
    explicit Property(const WireRequest& r) {
        bool hasText = false;
        text = r.Text("text", &hasText);
        for (double x : r.Reals("floats")) floats.push_back(float(x));
        args.count = r.Int("count");
        args.text = hasText ? text.c_str() : nullptr;
        args.floats = floats.data();
        args.floatCount = int(floats.size());
        args.hasValues = hasText || !floats.empty() || !r.Ints("ints").empty();
    }
};
} // namespace

RenderFace::RenderFace(const ServerOptions& options, const std::string& store,
                       std::shared_ptr<vkrender::RenderClock> clock)
    : renderer_(std::make_unique<vkrender::Renderer>(renderConfig(options, store))),
      thread_(std::make_unique<RenderThreadHolder>(
          *renderer_, clock ? std::move(clock) : std::make_shared<vkrender::SteadyRenderClock>())) {
    // before the server listens, so that no init waits for it
    std::string error;
    if (!renderer_->PreloadDefaultHeadMap(&error))
        std::fprintf(stderr, "vkrenderd: default head map %s: %s\n",
                     renderer_->config().defaultHeadMap.c_str(), error.c_str());
}

RenderFace::~RenderFace() {
    thread_.reset();
}

int RenderFace::Init(ServerState& state, int driver, int head, int sources, int flags) {
    int granted = state.Scene().Init(driver, head, sources, flags);
    if (granted > 0 && !renderer_->OpenListener(head)) {
        state.Scene().Close(driver, head);
        granted = -3; // no head map
    }
    return granted;
}

int RenderFace::SelectSource(ServerState& state, int source, int channel) {
    int result = state.Scene().SelectSource(source, channel);
    if (result > 0 && !renderer_->SelectLive(source, channel)) result = -19; // no such channel
    return result;
}

int RenderFace::Meter(int source, float* level) const {
    *level = -120.0f;
    return renderer_->SourceLevel(source, level) ? 1 : -2;
}

bool RenderFace::DefineHead(int head, int type, const vkrender::PropertyArgs& value) {
    return vkrender::ApplyHeadProperty(*renderer_, head, type, value);
}

int RenderFace::SinkCount() const {
    return renderer_->SinkCount();
}

int RenderFace::SinkLevels(int head, int count, std::vector<float>& levels) const {
    levels.assign(size_t(std::clamp(count, 0, 64)), -120.0f);
    if (renderer_->SinkLevels(head, levels.data(), int(levels.size())) >= 0) return 1;
    levels.clear();
    return -5;
}

vkrender::WaveAnswer RenderFace::OpenWave(const std::string& name, int channel) {
    vkrender::WaveInfo info;
    if (renderer_->OpenWave(name, channel, &info) <= 0) return noWave(0);
    return vkrender::MakeWaveAnswer(1, info, renderer_->sampleRate());
}

vkrender::WaveAnswer RenderFace::ControlWave(int source, int wave, int command,
                                             const int32_t* value) {
    vkrender::Renderer& ren = *renderer_;
    bool needsValue = command == vkrender::kWaveSeek || command == vkrender::kWaveSeekMs;
    if (needsValue != (value != nullptr)) return noWave(-2);
    if (wave == -1) { // every wave of the source
        if (command == vkrender::kWaveStop) ren.StopSourceWaves(source);
        return noWave(command == vkrender::kWaveStop ? 1 : -1);
    }
    vkrender::WaveInfo info;
    int result = ren.ControlWave(wave, source, command, value, &info);
    if (result < 0) return noWave(result == -3 ? -1 : result);
    return vkrender::MakeWaveAnswer(result, info, ren.sampleRate());
}

bool RenderFace::HeldWaveControl(const WireRequest& r) {
    if (r.id != QsaFn::ctrl_wave) return false;
    const int c = r.Int("command");
    return (c >= vkrender::kWaveSeek && c <= vkrender::kWaveStop) || c == vkrender::kWaveSeekMs;
}

void RenderFace::AnswerHeldWave(const WireRequest& r, WireAnswer& a) {
    vkrender::WaveInfo info;
    if (!renderer_->GetWave(r.Int("wave"), &info)) {
        waveAnswer(a, noWave(-1));
        return;
    }
    waveAnswer(a, vkrender::MakeWaveAnswer(1, info, renderer_->sampleRate()));
}

int RenderFace::CloseWave(int wave) {
    return renderer_->CloseWave(wave) ? 1 : -1;
}

bool RenderFace::Execute(const ExecuteCall& c, ExecuteReply& reply) {
    if (c.address.empty()) return false;
    int32_t out[1] = {0};
    int outCount = 0;
    bool result = false;
    if (!vkrender::RenderExecute(
            *renderer_, c.address[0], int32_t(c.address.size() - 1), c.address.data() + 1, c.cls,
            c.command, c.hasText ? c.text.c_str() : nullptr, c.ints.data(), int(c.ints.size()), out,
            std::clamp(c.intCapacity, 0, 1), &outCount, &result))
        return false;
    reply = {result ? 1 : 0, std::vector<int32_t>(out, out + outCount), {}, {}};
    return true;
}

void RenderFace::Apply(const SceneChange& c) {
    vkrender::Renderer& ren = *renderer_;
    switch (c.op) {
    case QsaFn::update_audio:
        ren.Commit();
        break;
    case QsaFn::hold_audio:
        ren.Hold(c.type != 0);
        break;
    case QsaFn::close:
        ren.CloseListener(c.object);
        break;
    case QsaFn::close_all:
        ren.CloseAll();
        break;
    case QsaFn::reset_avane:
        ren.Reset();
        break;
    case QsaFn::locate_head:
        ren.SetListenerPose(c.object, c.pose);
        break;
    case QsaFn::locate_source:
        ren.SetSourcePose(c.object, c.pose);
        break;
    case QsaFn::amplfy_source:
        ren.SetSourceGain(c.object, c.gain);
        break;
    case QsaFn::define_source:
        vkrender::ApplySourceProperty(ren, c.object, c.type, c.property);
        break;
    case QsaFn::define_medium:
        if (c.object <= 0) vkrender::ApplyMediumProperty(ren, c.type, c.property);
        break;
    default:
        break;
    }
}

bool RenderFace::Answer(ServerState& state, const WireRequest& r, WireAnswer& a) {
    switch (r.id) {
    case QsaFn::init:
        a.Int(Init(state, r.Int("driver"), r.Int("head"), r.Int("sources"), r.Int("flags")));
        return true;
    case QsaFn::select_source:
        a.Int(SelectSource(state, r.Int("source"), r.Int("channel")));
        return true;
    case QsaFn::pmeter_source: {
        float level = -120.0f;
        int result = Meter(r.Int("source"), &level);
        a.Int(result).Float(level);
        return true;
    }
    case QsaFn::define_head: {
        Property v(r);
        if (DefineHead(r.Int("object"), r.Int("type"), v.args)) return false;
        a.Int(-3);
        return true;
    }
    case QsaFn::query_head: {
        int type = r.Int("type");
        if (type == 17) { // the renderer's block size in frames
            a.Int(1).Ints({renderer_->blockFrames()}).Text("").Floats({});
            return true;
        }
        if (type == 22 && r.Int("int_capacity") == 0) {
            a.Int(SinkCount()).Ints({}).Text("").Floats({});
            return true;
        }
        if (type != 23) return false;
        std::vector<float> levels;
        int result =
            SinkLevels(r.Int("object"), std::min(r.Int("count"), r.Int("float_capacity")), levels);
        a.Int(result).Ints({}).Text("").Floats(levels);
        return true;
    }
    case QsaFn::open_wave:
    case QsaFn::open_wave_ex: {
        int channel = -1;
        if (r.id == QsaFn::open_wave_ex) {
            std::vector<int32_t> desc = r.Ints("desc");
            channel = desc.empty() ? 0 : desc[0];
        }
        waveAnswer(a, OpenWave(r.Text("name"), channel));
        return true;
    }
    case QsaFn::ctrl_wave: {
        std::vector<int32_t> value = r.Ints("value");
        waveAnswer(a, ControlWave(r.Int("source"), r.Int("wave"), r.Int("command"),
                                  value.empty() ? nullptr : value.data()));
        return true;
    }
    case QsaFn::close_wave:
        a.Int(CloseWave(r.Int("wave")));
        return true;
    default:
        return false;
    }
}

void RenderFace::After(ServerState&, const WireRequest& r) {
    SceneChange c;
    c.op = r.id;
    switch (r.id) {
    case QsaFn::hold_audio:
        c.type = r.Int("flag");
        break;
    case QsaFn::close:
        c.object = r.Int("head");
        break;
    case QsaFn::locate_head:
    case QsaFn::locate_source: {
        c.object = r.Int(r.id == QsaFn::locate_head ? "head" : "source");
        std::vector<double> v = r.Reals("pose");
        for (size_t i = 0; i < c.pose.size() && i < v.size(); ++i) c.pose[i] = float(v[i]);
        break;
    }
    case QsaFn::locate_head_ex:
    case QsaFn::locate_source_ex:
        if (!ExtendedPose(r, &c.pose)) return;
        c.op = r.id == QsaFn::locate_head_ex ? QsaFn::locate_head : QsaFn::locate_source;
        c.object = r.Int("object");
        break;
    case QsaFn::amplfy_source:
        c.object = r.Int("source");
        c.gain = float(r.Real("gain"));
        break;
    case QsaFn::define_source:
    case QsaFn::define_medium: {
        Property v(r);
        c.object = r.Int("object");
        c.type = r.Int("type");
        c.property = v.args;
        Apply(c);
        return;
    }
    default:
        break;
    }
    Apply(c);
}

} // namespace vkserver
