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

using Call = ExecuteCall;
using Reply = ExecuteReply;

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

WaveReply waveReply(int result, const vkstandin::WaveInfo* w) {
    WaveReply r;
    r.result = result;
    if (!w) return r;
    int state = !w->playing ? 0 : w->paused ? 2 : 1;
    uint32_t number = uint32_t(w->number);
    r.rate = w->sampleRate;
    r.position = float(w->position);
    r.values = {state,        w->loop ? 1 : 0,          w->source,
                w->loopsDone, int32_t(number & 0xFFFF), int32_t(number >> 16),
                w->mode};
    r.positionMs = int32_t(w->position * 1000);
    r.lengthMs = int32_t(w->length * 1000);
    return r;
}

void waveAnswer(WireAnswer& a, const WaveReply& r) {
    a.Int(r.result).Float(r.rate).Float(r.position);
    for (int32_t v : r.values) a.Int(v);
    a.Int(r.positionMs).Int(r.lengthMs);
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
    Reply r = RunExecute(state, c);
    answer.Int(r.result).Ints(r.ints).Text(r.text).Doubles(r.reals);
}

ExecuteReply RunExecute(ServerState& state, const ExecuteCall& c) {
    bool addressOk = !c.address.empty() && c.address.size() <= 6 &&
                     ((c.address[0] >= 1 && c.address[0] <= 16) ||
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
    return r;
}

void AnswerOpenWave(ServerState& state, const WireRequest& req, WireAnswer& answer) {
    bool extended = req.id == QsaFn::open_wave_ex;
    waveAnswer(answer, RunOpenWave(state, req.Text("name"), extended ? 0 : req.Int("mode"),
                                   extended, extended ? float(req.Real("rate")) : 0.0f,
                                   extended ? req.Int64("loop_count") : 0));
}

void AnswerCtrlWave(ServerState& state, const WireRequest& req, WireAnswer& answer) {
    std::vector<int32_t> value = req.Ints("value");
    waveAnswer(answer, RunCtrlWave(state, req.Int("wave"), req.Int("source"), req.Int("command"),
                                   value.empty() ? nullptr : value.data()));
}

WaveReply RunOpenWave(ServerState& state, const std::string& name, int mode, bool extended,
                      float rate, int64_t loops) {
    if (name.empty()) return waveReply(0, nullptr);
    int number = state.Scene().OpenWave(name, extended ? 0 : mode, extended ? rate : 0.0f,
                                        extended && (loops < 0 || loops > 1));
    vkstandin::WaveInfo w;
    state.Scene().Wave(number, &w);
    return waveReply(1, &w);
}

WaveReply RunCtrlWave(ServerState& state, int number, int source, int command,
                      const int32_t* value) {
    if (number == -1) // without a wave: a status of the server, nothing to report
        return waveReply(command == vkstandin::WaveCommand::Status ? 1 : 0, nullptr);
    vkstandin::WaveInfo w;
    if (!state.Scene().ControlWave(number, source, command, value, &w))
        return waveReply(0, nullptr);
    return waveReply(1, &w);
}

void AnswerCloseWave(ServerState& state, const WireRequest& req, WireAnswer& answer) {
    answer.Int(state.Scene().CloseWave(req.Int("wave")) ? 1 : 0);
}

} // namespace vkserver
