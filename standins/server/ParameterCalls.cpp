/*
 * Carries out a generic parameter call against the renderer or the scene and hands back a result
 * code with integers, text and reals. AnswerExecute unpacks a wire request into an ExecuteCall,
 * RunExecute decides who answers it, and the reply is packed again in a fixed order. The renderer
 * is asked first; what it declines goes by class to one of the small handlers here, which read or
 * write the scene's stored values. A reply that no handler fills keeps result 0 and empty lists.
 */
#include "ParameterCalls.h"

#include <QsaVaneUni.h>

#include <algorithm>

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
    EmptyReals = 7
};

using Call = ExecuteCall;
using Reply = ExecuteReply;

Reply parameter(SceneState& s, const Call& c) {
    Reply r;
    // The key takes class Parameter even for an EmptyReals call, so both classes share one entry,
    // and textAndInt and status find it too.
    SceneState::ParamKey key{c.address, Parameter, c.command};
    // A call with no values means a read below, so storing an empty value needs a class of its
    // own.
    if (c.cls == EmptyReals) {
        r.result = s.SetParameter(key, {}) ? 1 : 0;
    } else if (!c.ints.empty() || c.hasText || !c.reals.empty()) {
        r.result = s.SetParameter(key, {c.text, c.reals, c.ints}) ? 1 : 0; // 0: over the bound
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
    // Command 0 reads the text; another command writes, and without text it leaves result 0.
    if (c.command == 0) {
        r.result = s.CommandText(c.address, &r.text) ? 1 : 0;
    } else if (c.hasText) {
        r.result = s.SetCommandText(c.address, c.command, c.text) ? 1 : 0;
    }
    return r;
}

Reply flag(SceneState& s, const Call& c) {
    Reply r;
    SceneState::ParamKey key{c.address, Flag, c.command};
    if (!c.ints.empty()) {
        // Stored as 0 or 1 whatever was sent, so 5 reads back as 1.
        r.result = s.SetParameter(key, {{}, {}, {c.ints[0] != 0 ? 1 : 0}}) ? 1 : 0;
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
    // The first integer wins, then the first real cut toward zero (2.9 gives 2), then 0.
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
    if (c.command == 1 && !c.text.empty()) {
        int id = s.CreateNamed(c.address, c.text);
        if (id > 0) r = {1, {id}, {}, {}};
    }
    // Succeeds even when the object has no named ids; the list is then empty.
    if (c.command == 2) r = {1, s.NamedIds(c.address), {}, {}};
    return r;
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
    c.intCapacity = req.Int("int_capacity");
    Reply r = RunExecute(state, c);
    answer.Int(r.result).Ints(r.ints).Text(r.text).Doubles(r.reals);
}

namespace {
// The Execute calls that are the renderer's (recorders, the propagation flag).
bool renderExecute(ServerState& state, const ExecuteCall& c, Reply& reply) {
    // Also keeps the size minus one below from wrapping on an empty address.
    if (c.address.empty()) return false;
    int32_t out[1] = {0};
    int outCount = 0;
    bool result = false;
    // The address is split into kind and values: {3, 7, 2} goes as kind 3, count 2, values 7 and
    // 2. The clamp matches the one integer out can hold, so a capacity of 10 becomes 1 and a
    // negative one 0.
    if (!state.Ops().Execute(c.address[0], int32_t(c.address.size() - 1), c.address.data() + 1,
                             c.cls, c.command, c.hasText ? c.text.c_str() : nullptr, c.ints.data(),
                             int(c.ints.size()), out, std::clamp(c.intCapacity, 0, 1), &outCount,
                             &result))
        return false;
    reply = {result ? 1 : 0, std::vector<int32_t>(out, out + outCount), {}, {}};
    return true;
}
} // namespace

ExecuteReply RunExecute(ServerState& state, const ExecuteCall& c) {
    Reply r;
    if (renderExecute(state, c, r)) return r;
    // A kind from 1 to 16 with at most five values after it; checked only for calls the renderer
    // declined.
    bool addressOk =
        !c.address.empty() && c.address.size() <= 6 && c.address[0] >= 1 && c.address[0] <= 16;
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
        default:
            break;
        }
    }
    return r;
}

} // namespace vkserver
