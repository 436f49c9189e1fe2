#include "ParameterCalls.h"

#include <QsaVaneUni.h>

namespace vkserver {
namespace {

using vkstandin::ParameterValue;
using vkstandin::SceneState;
using Address = std::vector<int32_t>;

// Execute classes.
enum Class {
    Parameter = 1,
    CommandText = 2,
    Flag = 3,
    TextAndInt = 4,
    Status = 5,
    ByName = 6,
    EmptyReals = 7,
    Recorder = 8
};
constexpr int kRecorderKind = 11;
constexpr int kRecorderConfigWords = 12;
constexpr int kRecorderConfigSize = 48;

struct Call {
    Address address; // kind, then the values
    int cls;
    int command;
    std::vector<int32_t> ints;
    bool hasText;
    std::string text;
    std::vector<double> reals;
};

struct Reply {
    int result = 0;
    std::vector<int32_t> ints;
    std::string text;
    std::vector<double> reals;
};

Reply parameter(SceneState& s, const Call& c) {
    Reply r;
    SceneState::ParamKey key{c.address, Parameter, c.command};
    if (c.cls == EmptyReals) {
        s.SetParameter(key, {});
        r.result = 1;
    } else if (!c.ints.empty() || c.hasText || !c.reals.empty()) {
        s.SetParameter(key, {c.text, c.reals, c.ints});
        r.result = 1;
    } else {
        ParameterValue v;
        if (s.GetParameter(key, &v)) {
            r = {1, v.ints, v.text, v.reals};
        }
    }
    return r;
}

Reply commandText(SceneState& s, const Call& c) {
    Reply r;
    if (c.command == 0) {
        r.result = s.CommandText(c.address, &r.text) ? 1 : 0;
    } else if (c.hasText) {
        s.SetCommandText(c.address, c.command, c.text);
        r.result = 1;
    }
    return r;
}

Reply flag(SceneState& s, const Call& c) {
    Reply r;
    SceneState::ParamKey key{c.address, Flag, c.command};
    if (!c.ints.empty()) {
        s.SetParameter(key, {{}, {}, {c.ints[0] != 0 ? 1 : 0}});
        r.result = 1;
    } else {
        ParameterValue v;
        if (s.GetParameter(key, &v)) r = {1, v.ints, {}, {}};
    }
    return r;
}

Reply textAndInt(SceneState& s, const Call& c) {
    Reply r;
    ParameterValue v;
    if (!s.GetParameter({c.address, Parameter, c.command}, &v)) return r;
    int32_t n = !v.ints.empty() ? v.ints[0] : !v.reals.empty() ? int32_t(v.reals[0]) : 0;
    return {1, {n}, v.text, {}};
}

// 2 when the parameter is stored, 1 when only the object is known, else 0.
Reply status(SceneState& s, const Call& c) {
    int st = s.GetParameter({c.address, Parameter, c.command}, nullptr) ? 2
             : s.Known(c.address)                                       ? 1
                                                                        : 0;
    return {1, {st}, {}, {}};
}

Reply byName(SceneState& s, const Call& c) {
    Reply r;
    if (c.command == 1 && !c.text.empty()) r = {1, {s.CreateNamed(c.address, c.text)}, {}, {}};
    if (c.command == 2) r = {1, s.NamedIds(c.address), {}, {}};
    return r;
}

Reply recorder(SceneState& s, const Call& c) {
    Reply r;
    if (c.command == 1) {
        if (c.address[0] == 0 && c.ints.size() == kRecorderConfigWords &&
            c.ints[0] == kRecorderConfigSize)
            r = {1, {s.CreateRecorder(c.ints)}, {}, {}};
        return r;
    }
    if (c.address.size() != 2 || c.address[0] != kRecorderKind) return r;
    int id = c.address[1];
    switch (c.command) {
    case 2:
        r.result = !c.ints.empty() && s.ControlRecorder(id, c.ints[0]);
        break;
    case 3:
        r.result = s.SaveRecording(id, c.text);
        break;
    case 4:
        r.result = s.DestroyRecorder(id);
        break;
    default:
        break;
    }
    return r;
}

void waveAnswer(WireAnswer& a, int result, const vkstandin::WaveInfo* w) {
    if (!w) {
        a.Int(result).Float(0).Float(0);
        for (int i = 0; i < 12; ++i) a.Int(0);
        return;
    }
    int state = !w->playing ? 0 : w->paused ? 2 : 1;
    uint32_t number = uint32_t(w->number);
    a.Int(result).Float(w->sampleRate).Float(float(w->position));
    a.Int(state).Int(w->loop ? 1 : 0).Int(w->source).Int(w->loopsDone);
    a.Int(int32_t(number & 0xFFFF)).Int(int32_t(number >> 16)).Int(w->mode);
    a.Int(int32_t(w->position * 1000)).Int(int32_t(w->length * 1000));
    a.Int(0).Int(0).Int(0);
}
} // namespace

void AnswerExecute(ServerState& state, const WireRequest& req, WireAnswer& answer) {
    Call c;
    c.address.push_back(req.Int("kind"));
    for (int32_t v : req.Ints("address")) c.address.push_back(v);
    c.cls = req.Int("class");
    c.command = req.Int("command");
    c.ints = req.Ints("ints");
    c.text = req.Text("text", &c.hasText);
    c.reals = req.Reals("reals");
    bool addressOk =
        c.address.size() <= 6 && ((c.address[0] >= 1 && c.address[0] <= 16) ||
                                  (c.cls == Recorder && c.command == 1 && c.address[0] == 0));
    Reply r;
    if (addressOk) {
        SceneState& s = state.Scene();
        switch (c.cls) {
        case Parameter:
        case EmptyReals:
            r = parameter(s, c);
            break;
        case CommandText:
            r = commandText(s, c);
            break;
        case Flag:
            r = flag(s, c);
            break;
        case TextAndInt:
            r = textAndInt(s, c);
            break;
        case Status:
            r = status(s, c);
            break;
        case ByName:
            r = byName(s, c);
            break;
        case Recorder:
            r = recorder(s, c);
            break;
        default:
            break;
        }
    }
    answer.Int(r.result).Ints(r.ints).Text(r.text).Doubles(r.reals);
}

void AnswerOpenWave(ServerState& state, const WireRequest& req, WireAnswer& answer) {
    std::string name = req.Text("name");
    if (name.empty()) return waveAnswer(answer, 0, nullptr);
    bool extended = req.id == QsaFn::open_wave_ex;
    float rate = extended ? float(req.Real("rate")) : 0.0f;
    int64_t loops = extended ? req.Int64("loop_count") : 0;
    int mode = extended ? 0 : req.Int("mode");
    int number = state.Scene().OpenWave(name, mode, rate, loops < 0 || loops > 1);
    vkstandin::WaveInfo w;
    state.Scene().Wave(number, &w);
    waveAnswer(answer, 1, &w);
}

void AnswerCtrlWave(ServerState& state, const WireRequest& req, WireAnswer& answer) {
    int number = req.Int("wave"), command = req.Int("command");
    std::vector<int32_t> value = req.Ints("value");
    if (number == -1) {
        if (command != vkstandin::WaveCommand::Status) return waveAnswer(answer, 0, nullptr);
        // without a wave: a status of the server, nothing to report
        return waveAnswer(answer, 1, nullptr);
    }
    vkstandin::WaveInfo w;
    if (!state.Scene().ControlWave(number, req.Int("source"), command,
                                   value.empty() ? nullptr : value.data(), &w))
        return waveAnswer(answer, 0, nullptr);
    waveAnswer(answer, 1, &w);
}

void AnswerCloseWave(ServerState& state, const WireRequest& req, WireAnswer& answer) {
    answer.Int(state.Scene().CloseWave(req.Int("wave")) ? 1 : 0);
}

} // namespace vkserver
