// Address makers and the typed parameter calls, all carried by Execute.
#include "QsaVaneUniInternal.h"

#include <cstring>
#include <initializer_list>

namespace {
// Puts the values in slots 0 upwards and records how many there are. The length is not checked
// here, so a caller must pass no more than values can hold; the calls in this file pass at most
// three.
ServerAddress make(int kind, std::initializer_list<int> values) {
    ServerAddress a{};
    a.kind = kind;
    a.count = int(values.size());
    int i = 0;
    for (int v : values) a.values[i++] = v;
    return a;
}

// Joins two required values and up to three optional ones: n = 3 gives count 5 and fills slots 0
// to 4. With n = 0, more may be null.
ServerAddress makeVariable(int kind, int a, int b, const int* more, int n) {
    ServerAddress r{};
    // Tested before any field is set, so a bad n or a missing array gives a blank address, not a
    // partly filled one.
    if (n < 0 || n > 3 || (n > 0 && !more)) return r; // refused: kind 0
    r.kind = kind;
    r.count = n + 2;
    r.values[0] = a;
    r.values[1] = b;
    for (int i = 0; i < n; ++i) r.values[2 + i] = more[i];
    return r;
}

// The class goes to Execute beside the command number, and that number is read within its class: 1
// creates by name under ByName but makes a recorder under Recorder. The values are passed on as
// plain integers, so renumbering them changes what is sent.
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
} // namespace

ServerAddress QsaVaneUniInternal::MakeAddress1() {
    return make(1, {});
}
ServerAddress QsaVaneUniInternal::MakeAddress2(int a) {
    return make(2, {a});
}
ServerAddress QsaVaneUniInternal::MakeAddress3(int a) {
    return make(3, {a});
}
ServerAddress QsaVaneUniInternal::MakeAddress4(int a) {
    return make(4, {a});
}
// For example a = 4, b = 5, more = {9}, n = 1 gives kind 5, count 3 and values 4, 5, 9.
ServerAddress QsaVaneUniInternal::MakeAddress5(int a, int b, const int* more, int n) {
    return makeVariable(5, a, b, more, n);
}
ServerAddress QsaVaneUniInternal::MakeAddress6(int a, int b, int c) {
    return make(6, {a, b, c});
}
ServerAddress QsaVaneUniInternal::MakeAddress7(int a) {
    return make(7, {a});
}
ServerAddress QsaVaneUniInternal::MakeAddress8(int a) {
    return make(8, {a});
}
ServerAddress QsaVaneUniInternal::MakeAddress9(int a, int b) {
    return make(9, {a, b});
}
ServerAddress QsaVaneUniInternal::MakeAddress10() {
    return make(10, {});
}
ServerAddress QsaVaneUniInternal::MakeAddress12() {
    return make(12, {});
}
ServerAddress QsaVaneUniInternal::MakeAddress13(int a) {
    return make(13, {a});
}
ServerAddress QsaVaneUniInternal::MakeAddress14(int a) {
    return make(14, {a});
}
ServerAddress QsaVaneUniInternal::MakeAddress15(int a) {
    return make(15, {a});
}
ServerAddress QsaVaneUniInternal::MakeAddress16(int a, int b, const int* more, int n) {
    return makeVariable(16, a, b, more, n);
}

// Lets a typed call leave out the outputs it has no use for: each null pointer is replaced by a
// local one before Execute sees it. out is taken by value, so these replacements do not reach the
// caller's ExecOut.
bool QsaVaneUniInternal::exec(const ServerAddress& addr, int cls, int command, const char* text,
                              const double* reals, int realsCount, const int* ints, int intsCount,
                              ExecOut out) {
    char scratchText[1];
    double scratchReal[1];
    int scratchInt[1];
    int scratchText_n = 0, scratchReal_n = 0, scratchInt_n = 0;
    // The one-element array exists to give a non-null pointer; capacity 0 says that nothing may be
    // stored in it.
    if (!out.text) out.text = scratchText, out.textCapacity = 0;
    // Counts are replaced separately from buffers, so a caller can supply a buffer and still leave
    // its count out, as GetText does when lengthOut is null.
    if (!out.textLength) out.textLength = &scratchText_n;
    if (!out.reals) out.reals = scratchReal, out.realsCapacity = 0;
    if (!out.realsCount) out.realsCount = &scratchReal_n;
    if (!out.ints) out.ints = scratchInt, out.intsCapacity = 0;
    if (!out.intsCount) out.intsCount = &scratchInt_n;
    *out.textLength = 0;
    *out.realsCount = 0;
    *out.intsCount = 0;
    // The counts were zeroed just above, so if Execute stores none they read as 0, and the n == 1
    // tests of the typed calls then fail instead of reading a stale number.
    return Execute(&addr, cls, command, true, text, reals, realsCount, ints, intsCount, out.text,
                   out.textCapacity, out.textLength, out.reals, out.realsCapacity, out.realsCount,
                   out.ints, out.intsCapacity, out.intsCount);
}

// Succeeds when the call works and exactly one integer comes back; a reply with no value is a
// failure. Execute gets out itself, so its content should not be relied on after false.
bool QsaVaneUniInternal::GetInt(const ServerAddress& addr, int param, int* out) {
    if (!addr.valid() || !out) return false;
    int n = 0;
    ExecOut o;
    o.ints = out, o.intsCapacity = 1, o.intsCount = &n;
    return exec(addr, Parameter, param, nullptr, nullptr, 0, nullptr, 0, o) && n == 1;
}

bool QsaVaneUniInternal::GetDouble(const ServerAddress& addr, int param, double* out) {
    if (!addr.valid() || !out) return false;
    int n = 0;
    ExecOut o;
    o.reals = out, o.realsCapacity = 1, o.realsCount = &n;
    return exec(addr, Parameter, param, nullptr, nullptr, 0, nullptr, 0, o) && n == 1;
}

// A length of 0 is accepted and lengthOut may be null. When the arguments are refused, lengthOut
// is left as it was, because exec is what clears it.
bool QsaVaneUniInternal::GetText(const ServerAddress& addr, int param, char* buffer, int length,
                                 int* lengthOut) {
    if (!addr.valid() || !buffer || length < 0) return false;
    ExecOut o;
    o.text = buffer, o.textCapacity = length, o.textLength = lengthOut;
    return exec(addr, Parameter, param, nullptr, nullptr, 0, nullptr, 0, o);
}

// Unlike GetDouble, no particular count is required: an empty reply is a success with *countOut =
// 0.
bool QsaVaneUniInternal::GetDoubleArray(const ServerAddress& addr, int param, double* out,
                                        int capacity, int* countOut) {
    if (!addr.valid() || !out || capacity < 0) return false;
    ExecOut o;
    o.reals = out, o.realsCapacity = capacity, o.realsCount = countOut;
    return exec(addr, Parameter, param, nullptr, nullptr, 0, nullptr, 0, o);
}

bool QsaVaneUniInternal::GetIntArray(const ServerAddress& addr, int param, int* out, int capacity,
                                     int* countOut) {
    if (!addr.valid() || !out || capacity < 0) return false;
    ExecOut o;
    o.ints = out, o.intsCapacity = capacity, o.intsCount = countOut;
    return exec(addr, Parameter, param, nullptr, nullptr, 0, nullptr, 0, o);
}

// Uses the same class and number as GetInt; what makes it a write is the one input integer and the
// absence of output buffers.
bool QsaVaneUniInternal::SetInt(const ServerAddress& addr, int param, int value) {
    if (!addr.valid()) return false;
    return exec(addr, Parameter, param, nullptr, nullptr, 0, &value, 1, {});
}

bool QsaVaneUniInternal::SetDouble(const ServerAddress& addr, int param, double value) {
    if (!addr.valid()) return false;
    return exec(addr, Parameter, param, nullptr, &value, 1, nullptr, 0, {});
}

// An empty string is sent as a value, while null is refused, because a null text is what the
// reading calls pass.
bool QsaVaneUniInternal::SetText(const ServerAddress& addr, int param, const char* text) {
    if (!addr.valid() || !text) return false;
    return exec(addr, Parameter, param, text, nullptr, 0, nullptr, 0, {});
}

bool QsaVaneUniInternal::SetDoubleArray(const ServerAddress& addr, int param, const double* values,
                                        int count) {
    if (!addr.valid()) return false;
    // Under Parameter, zero values would give the same inputs as a GetDoubleArray request, so
    // clearing an array has a class of its own. This test comes before the null check, so values
    // may be null when count is 0.
    if (count == 0) return exec(addr, EmptyReals, param, nullptr, nullptr, 0, nullptr, 0, {});
    if (count < 0 || !values) return false;
    return exec(addr, Parameter, param, nullptr, values, count, nullptr, 0, {});
}

bool QsaVaneUniInternal::SetIntArray(const ServerAddress& addr, int param, const int* values,
                                     int count) {
    // There is no integer counterpart of EmptyReals, so a count of 0 is refused here.
    if (!addr.valid() || !values || count <= 0) return false;
    return exec(addr, Parameter, param, nullptr, nullptr, 0, values, count, {});
}

bool QsaVaneUniInternal::SendCommandText(const ServerAddress& addr, const char* text, int command) {
    if (!addr.valid() || !text) return false;
    return exec(addr, CommandText, command, text, nullptr, 0, nullptr, 0, {});
}

bool QsaVaneUniInternal::SetFlag(const ServerAddress& addr, int param, bool flag) {
    if (!addr.valid()) return false;
    int v = flag ? 1 : 0;
    return exec(addr, Flag, param, nullptr, nullptr, 0, &v, 1, {});
}

// The reading side of SendCommandText: same class, command 0, no input text.
bool QsaVaneUniInternal::GetCommandText(const ServerAddress& addr, char* buffer, int length,
                                        int* lengthOut) {
    if (!addr.valid() || !buffer || length < 0) return false;
    ExecOut o;
    o.text = buffer, o.textCapacity = length, o.textLength = lengthOut;
    return exec(addr, CommandText, 0, nullptr, nullptr, 0, nullptr, 0, o);
}

bool QsaVaneUniInternal::GetFlag(const ServerAddress& addr, int param, bool* out) {
    if (!addr.valid() || !out) return false;
    // Read into locals so that *out changes only on success, unlike GetInt, where the reply goes
    // straight to the caller.
    int v = 0, n = 0;
    ExecOut o;
    o.ints = &v, o.intsCapacity = 1, o.intsCount = &n;
    if (!exec(addr, Flag, param, nullptr, nullptr, 0, nullptr, 0, o) || n != 1) return false;
    *out = v != 0;
    return true;
}

// Needs both parts of the reply: without exactly one integer the call fails, even if text arrived.
// *value is then untouched, but buffer may already have been written.
bool QsaVaneUniInternal::GetTextAndInt(const ServerAddress& addr, int param, char* buffer,
                                       int length, int* lengthOut, int* value) {
    if (!addr.valid() || !buffer || length < 0 || !value) return false;
    int v = 0, n = 0;
    ExecOut o;
    o.text = buffer, o.textCapacity = length, o.textLength = lengthOut;
    o.ints = &v, o.intsCapacity = 1, o.intsCount = &n;
    if (!exec(addr, TextAndInt, param, nullptr, nullptr, 0, nullptr, 0, o) || n != 1) return false;
    *value = v;
    return true;
}

bool QsaVaneUniInternal::GetStatus(const ServerAddress& addr, int param, int* out) {
    if (!addr.valid() || !out) return false;
    int n = 0;
    ExecOut o;
    o.ints = out, o.intsCapacity = 1, o.intsCount = &n;
    return exec(addr, Status, param, nullptr, nullptr, 0, nullptr, 0, o) && n == 1;
}

// Sends the name as text and expects one integer back, the new id.
bool QsaVaneUniInternal::CreateByName(const ServerAddress& addr, const char* name, int* id) {
    if (!addr.valid() || !name || !id) return false;
    int n = 0;
    ExecOut o;
    o.ints = id, o.intsCapacity = 1, o.intsCount = &n;
    return exec(addr, ByName, 1, name, nullptr, 0, nullptr, 0, o) && n == 1;
}

bool QsaVaneUniInternal::ListIds(const ServerAddress& addr, int* out, int capacity, int* countOut) {
    // Cleared before the argument checks, so a refused call also reports 0 ids; GetIntArray leaves
    // its count alone in that case.
    if (countOut) *countOut = 0;
    if (!addr.valid() || !out || capacity < 0) return false;
    ExecOut o;
    o.ints = out, o.intsCapacity = capacity, o.intsCount = countOut;
    return exec(addr, ByName, 2, nullptr, nullptr, 0, nullptr, 0, o);
}

// Answers 1 on success, 0 for a null argument, -1 for a wrong first entry, -2 when the call fails
// and -3 when the reply does not hold exactly one id.
int QsaVaneUniInternal::create_recorder(const int* configuration, int* id) {
    if (!configuration || !id) return 0;
    // Twelve integers are passed on from here, so the caller's array must have at least that many;
    // only the first is checked.
    if (configuration[0] != 48) return -1;
    // No recorder id exists yet, so the request goes out with a blank address, and there is no
    // valid() test as in the typed calls.
    ServerAddress empty{};
    int n = 0;
    ExecOut o;
    o.ints = id, o.intsCapacity = 1, o.intsCount = &n;
    if (!exec(empty, Recorder, 1, nullptr, nullptr, 0, configuration, 12, o)) return -2;
    return n == 1 ? 1 : -3;
}

// The recorder's id travels in an address of kind 11, which none of the public address makers
// produces. Failure is a plain 0 here, without the negative codes of create_recorder.
int QsaVaneUniInternal::ctrl_recorder(int id, int command) {
    ServerAddress a = make(11, {id});
    return exec(a, Recorder, 2, nullptr, nullptr, 0, &command, 1, {}) ? 1 : 0;
}

int QsaVaneUniInternal::save_recording(int id, const char* name) {
    // A missing name and a failed call give the same answer, 0.
    if (!name) return 0;
    ServerAddress a = make(11, {id});
    return exec(a, Recorder, 3, name, nullptr, 0, nullptr, 0, {}) ? 1 : 0;
}

int QsaVaneUniInternal::destroy_recorder(int id) {
    ServerAddress a = make(11, {id});
    return exec(a, Recorder, 4, nullptr, nullptr, 0, nullptr, 0, {}) ? 1 : 0;
}
