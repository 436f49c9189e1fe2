#include "RenderFace.h"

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

void noWave(WireAnswer& a, int32_t result) {
    a.Int(result).Float(0).Float(0);
    for (int i = 0; i < 12; ++i) a.Int(0);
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

bool RenderFace::Answer(ServerState& state, const WireRequest& r, WireAnswer& a) {
    vkrender::Renderer& ren = *renderer_;
    switch (r.id) {
    case QsaFn::init: {
        int head = r.Int("head");
        int granted = state.Scene().Init(r.Int("driver"), head, r.Int("sources"), r.Int("flags"));
        if (granted > 0 && !ren.OpenListener(head)) {
            state.Scene().Close(r.Int("driver"), head);
            granted = -3; // no head map
        }
        a.Int(granted);
        return true;
    }
    case QsaFn::select_source: {
        int source = r.Int("source"), channel = r.Int("channel");
        int result = state.Scene().SelectSource(source, channel);
        if (result > 0 && !ren.SelectLive(source, channel)) result = -19; // no such channel
        a.Int(result);
        return true;
    }
    case QsaFn::pmeter_source: {
        float level = -120.0f;
        a.Int(ren.SourceLevel(r.Int("source"), &level) ? 1 : -2).Float(level);
        return true;
    }
    case QsaFn::define_head: {
        Property v(r);
        if (vkrender::ApplyHeadProperty(ren, r.Int("object"), r.Int("type"), v.args)) return false;
        a.Int(-3); // the head map did not load
        return true;
    }
    case QsaFn::query_head: {
        int type = r.Int("type");
        if (type == 22 && r.Int("int_capacity") == 0) {
            a.Int(ren.SinkCount()).Ints({}).Text("").Floats({});
            return true;
        }
        if (type != 23) return false;
        int count = std::clamp(std::min(r.Int("count"), r.Int("float_capacity")), 0, 64);
        std::vector<float> levels(size_t(count), -120.0f);
        int n = ren.SinkLevels(r.Int("object"), levels.data(), count);
        a.Int(n < 0 ? -5 : 1).Ints({}).Text("").Floats(n < 0 ? std::vector<float>{} : levels);
        return true;
    }
    case QsaFn::open_wave:
    case QsaFn::open_wave_ex: {
        int channel = -1;
        if (r.id == QsaFn::open_wave_ex) {
            std::vector<int32_t> desc = r.Ints("desc");
            channel = desc.empty() ? 0 : desc[0];
        }
        vkrender::WaveInfo info;
        int id = ren.OpenWave(r.Text("name"), channel, &info);
        if (id <= 0)
            noWave(a, 0);
        else
            waveAnswer(a, vkrender::MakeWaveAnswer(1, info, ren.sampleRate()));
        return true;
    }
    case QsaFn::ctrl_wave: {
        int source = r.Int("source"), wave = r.Int("wave"), command = r.Int("command");
        std::vector<int32_t> value = r.Ints("value");
        const int* v = value.empty() ? nullptr : value.data();
        bool needsValue = command == vkrender::kWaveSeek || command == vkrender::kWaveSeekMs;
        if (needsValue != (v != nullptr)) {
            noWave(a, -2);
            return true;
        }
        if (wave == -1) {
            if (command == vkrender::kWaveStop) ren.StopSourceWaves(source);
            noWave(a, command == vkrender::kWaveStop ? 1 : -1);
            return true;
        }
        vkrender::WaveInfo info;
        int result = ren.ControlWave(wave, source, command, v, &info);
        if (result < 0)
            noWave(a, result == -3 ? -1 : result);
        else
            waveAnswer(a, vkrender::MakeWaveAnswer(result, info, ren.sampleRate()));
        return true;
    }
    case QsaFn::close_wave:
        a.Int(ren.CloseWave(r.Int("wave")) ? 1 : -1);
        return true;
    case QsaFn::Execute: {
        std::vector<int32_t> where = r.Ints("address"), ints = r.Ints("ints");
        bool hasText = false;
        std::string text = r.Text("text", &hasText);
        int capacity = std::clamp(r.Int("int_capacity"), 0, 1);
        int32_t out[1] = {0};
        int outCount = 0;
        bool result = false;
        if (!vkrender::RenderExecute(ren, r.Int("kind"), int32_t(where.size()), where.data(),
                                     r.Int("class"), r.Int("command"),
                                     hasText ? text.c_str() : nullptr, ints.data(),
                                     int(ints.size()), out, capacity, &outCount, &result))
            return false;
        a.Int(result ? 1 : 0).Ints(std::vector<int32_t>(out, out + outCount)).Text("").Doubles({});
        return true;
    }
    default:
        return false;
    }
}

void RenderFace::After(ServerState&, const WireRequest& r) {
    vkrender::Renderer& ren = *renderer_;
    auto pose = [&] {
        vkrender::Pose p{};
        std::vector<double> v = r.Reals("pose");
        for (size_t i = 0; i < p.size() && i < v.size(); ++i) p[i] = float(v[i]);
        return p;
    };
    switch (r.id) {
    case QsaFn::update_audio:
        ren.Commit();
        break;
    case QsaFn::hold_audio:
        ren.Hold(r.Int("flag") != 0);
        break;
    case QsaFn::close:
        ren.CloseListener(r.Int("head"));
        break;
    case QsaFn::close_all:
        ren.CloseAll();
        break;
    case QsaFn::reset_avane:
        ren.Reset();
        break;
    case QsaFn::locate_head:
        ren.SetListenerPose(r.Int("head"), pose());
        break;
    case QsaFn::locate_source:
        ren.SetSourcePose(r.Int("source"), pose());
        break;
    case QsaFn::amplfy_source:
        ren.SetSourceGain(r.Int("source"), float(r.Real("gain")));
        break;
    case QsaFn::define_source: {
        Property v(r);
        vkrender::ApplySourceProperty(ren, r.Int("object"), r.Int("type"), v.args);
        break;
    }
    case QsaFn::define_medium:
        if (r.Int("object") <= 0) {
            Property v(r);
            vkrender::ApplyMediumProperty(ren, r.Int("type"), v.args);
        }
        break;
    default:
        break;
    }
}

} // namespace vkserver
