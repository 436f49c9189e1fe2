// The typed-call adapter's checks, against cores that record what would be sent.
#include "QsaVaneSerialization.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>

namespace {

// Records each core call as one line of text instead of sending it.
class RecordingCore : public QsaVaneSerialization {
public:
    // The adapter's own answers in these tests lie between -9 and 1, so getting 77 back shows that
    // the call reached a core method and that its result was handed through.
    static constexpr int kCoreResult = 77;
    // Holds the last core call, as each one overwrites it. It stays empty when the adapter answers
    // by itself, which is how the tables check that a refused call sends nothing.
    std::string sent;
    // Returned by both open methods; a test sets it to 0 to play a refused open.
    int openResult = 1;

    // The byte stream reports failure throughout, since the typed methods below record the call
    // and return without using it.
    bool SendBytes(const uint8_t*, int, bool) override { return false; }
    bool ReceiveBytes(uint8_t*, int) override { return false; }
    bool Reconnect() override { return false; }
    void CloseStream() override {}
    const char* StreamName() override { return "REC"; }
    bool ConnectionDescription(QsaConnectionDescription*) override { return false; }

    // The define methods share one formatter and differ in the leading word, so a row also shows
    // which core method the adapter picked.
    int define_head_typed(int o, int t, int c, const char* text, int ni, const int* i, int nf,
                          const float* f) override {
        return define("head", o, t, c, text, ni, i, nf, f);
    }
    int define_source_typed(int o, int t, int c, const char* text, int ni, const int* i, int nf,
                            const float* f) override {
        return define("source", o, t, c, text, ni, i, nf, f);
    }
    int define_medium_typed(int o, int t, int c, const char* text, int ni, const int* i, int nf,
                            const float* f) override {
        return define("medium", o, t, c, text, ni, i, nf, f);
    }
    int define_router_typed(int o, int t, int c, int ni, const int* i) override {
        return define("router", o, t, c, nullptr, ni, i, 0, nullptr);
    }
    // The unnamed pointers and the buffers are left unwritten; what gets recorded is which buffer
    // was handed over and with what capacity.
    int query_head_typed(int o, int t, int c, char* b, int bl, unsigned*, int* i, int ic, unsigned*,
                         float* f, int fc, unsigned*) override {
        return query("qhead", o, t, c, b, bl, i, ic, f, fc);
    }
    int query_source_typed(int o, int t, int c, char* b, int bl, unsigned*, int* i, int ic,
                           unsigned*, float* f, int fc, unsigned*) override {
        return query("qsource", o, t, c, b, bl, i, ic, f, fc);
    }
    int query_router_typed(int o, int t, int c, char* b, int bl, unsigned*, int* i, int ic,
                           unsigned*, float* f, int fc, unsigned*) override {
        return query("qrouter", o, t, c, b, bl, i, ic, f, fc);
    }
    int query_medium_typed(int o, int t, int c, char* b, int bl, unsigned*, int* i, int ic,
                           unsigned*, float* f, int fc, unsigned*) override {
        return query("qmedium", o, t, c, b, bl, i, ic, f, fc);
    }
    int query_system_typed(int o, int t, int c, char* b, int bl, unsigned*, int* i, int ic,
                           unsigned*, float* f, int fc, unsigned*) override {
        return query("qsystem", o, t, c, b, bl, i, ic, f, fc);
    }
    // The record is filled even when openResult is 0, so the adapter has to go by the result and
    // not by what it finds in the record. The wave number 9 shows up again when the handle is
    // closed, as "close 9".
    int open_wave_typed(const char* name, int mode, QsaWaveHandle* out) override {
        sent = std::string("open ") + name + " " + std::to_string(mode);
        image(out, 9);
        return openResult;
    }
    // The description's fields are left out of the line, while the size is recorded as it arrives.
    int open_wave_ex_typed(const char* name, const QsaWaveOpenDesc*, int size,
                           QsaWaveHandle* out) override {
        sent = std::string("openex ") + name + " " + std::to_string(size);
        image(out, 10);
        return openResult;
    }
    int close_wave_typed(int wave) override {
        sent = "close " + std::to_string(wave);
        return kCoreResult;
    }
    // A null handle arrives here as wave -1 and is recorded as such, but the image then gets
    // number 0. The output record is written on every call, so the adapter must supply storage
    // even when its caller had no handle. With n at 0 the value pointer is not read and a dash
    // stands in its place.
    int ctrl_wave_typed(int source, int wave, QsaWaveHandle* out, int command, int n,
                        const int* value) override {
        sent = "ctrl " + std::to_string(source) + " " + std::to_string(wave) + " " +
               std::to_string(command) + " " + (n ? std::to_string(*value) : "-");
        image(out, wave < 0 ? 0 : wave);
        return kCoreResult;
    }

private:
    // What the message transport does on an answer: a fresh image over the whole record.
    static void image(QsaWaveHandle* h, int number) {
        // Wipes the caller's word and the name fields too, so a test can tell whether the adapter
        // keeps them. It has to come before the two assignments, which would otherwise be lost.
        std::memset(static_cast<void*>(h), 0, sizeof *h);
        h->real20 = 48000.0f;
        h->setWaveNumber(number);
    }
    // Writes the name and the three numbers, then the quoted text or a dash, then the ints and the
    // floats in brackets. For example, define_source(2, 18, 8, &kPair) is recorded as source 2 18
    // 8 - [5] [0.5]. The loops run to ni and nf, so either pointer may be null when its count is
    // 0.
    int define(const char* what, int o, int t, int c, const char* text, int ni, const int* i,
               int nf, const float* f) {
        char b[64];
        std::snprintf(b, sizeof b, "%s %d %d %d", what, o, t, c);
        // The copy into sent leaves b free as scratch space for the floats below.
        sent = b;
        sent += text ? std::string(" '") + text + "'" : std::string(" -");
        sent += " [";
        for (int k = 0; k < ni; ++k) sent += (k ? "," : "") + std::to_string(i[k]);
        sent += "] [";
        for (int k = 0; k < nf; ++k) {
            std::snprintf(b, sizeof b, "%s%g", k ? "," : "", double(f[k]));
            sent += b;
        }
        sent += "]";
        return kCoreResult;
    }
    // Records -1 for a null buffer, which keeps it apart from a buffer with capacity 0. For
    // example, query_head(0, 5, 16, buf) ends in t16 i-1 f-1: the text buffer was chosen with
    // capacity 16 and the other two were left out.
    int query(const char* what, int o, int t, int c, char* b, int bl, int* i, int ic, float* f,
              int fc) {
        char s[96];
        std::snprintf(s, sizeof s, "%s %d %d %d t%d i%d f%d", what, o, t, c, b ? bl : -1,
                      i ? ic : -1, f ? fc : -1);
        sent = s;
        return kCoreResult;
    }
};

// One row of a table. CALL supplies the first two fields, and the row adds the expected result and
// the expected line.
struct Case {
    const char* call;
    std::function<int(RecordingCore&)> run;
    int result;
    const char* sent; // "" when nothing may be sent
};

// The values differ, so the recorded list shows how many floats were read and from where.
float kFloats[4] = {1, 2, 3, 4};
// Differs from the third argument of the rows that use it, so a 7 in that place proves that the
// value was read through the pointer and moved there.
int kSeven = 7;
int kInts[3] = {5, 6, 8};
// An int followed directly by a float, 8 bytes together; rows with 8 expect it to be split into
// one int and one float.
struct {
    int32_t i;
    float f;
} kPair = {5, 0.5f};
char kText[] = "abc";
char kEmpty[] = "";

// A new core for each row keeps a line recorded by one call from passing for the next. The checks
// don't stop the loop, so one run reports all failing rows, named by their source text.
void runCases(const std::vector<Case>& cases) {
    for (const auto& c : cases) {
        RecordingCore core;
        int r = c.run(core);
        EXPECT_EQ(r, c.result) << c.call;
        EXPECT_EQ(core.sent, c.sent) << c.call;
    }
}

// Expands to two initialisers, the text of the call and a lambda that makes it, which fill call
// and run. The lambda captures nothing, so the arguments must be constants, globals or statics.
#define CALL(expr) #expr, [](RecordingCore & q) { return q.expr; }
constexpr int R = RecordingCore::kCoreResult;

// The second argument picks the rule. With 10, a pointer to 7 replaces the third argument, so 1
// goes out as 7, while a null pointer leaves it at 1. With 20, the 5 goes out as 1 and the first
// int follows as data. With 18, 8 bytes are split into [5] and [0.5], but 7 bytes give 0 and send
// nothing. A row can also succeed without a core call: 5 with -1 and a null pointer gives 1.
TEST(TypeSub, DefineHead) {
    runCases({
        {CALL(define_head(0, 31, 1, kFloats)), -1, ""},
        {CALL(define_head(0, 4, 16384, kFloats)), -2, ""},
        {CALL(define_head(0, 10, 1, &kSeven)), R, "head 0 10 7 - [] []"},
        {CALL(define_head(0, 10, 1, nullptr)), R, "head 0 10 1 - [] []"},
        {CALL(define_head(0, 12, 4, &kSeven)), -2, ""},
        {CALL(define_head(0, 3, 5, kFloats)), -3, ""},
        {CALL(define_head(0, 3, 4, kFloats)), R, "head 0 3 4 - [] [1,2,3,4]"},
        {CALL(define_head(0, 3, 2, nullptr)), -2, ""},
        {CALL(define_head(0, 0, 1, kFloats)), R, "head 0 0 1 - [] [1]"},
        {CALL(define_head(0, 0, 2, kFloats)), -3, ""},
        {CALL(define_head(0, 24, 1, nullptr)), -2, ""},
        {CALL(define_head(0, 5, -1, nullptr)), 1, ""},
        {CALL(define_head(0, 5, 0, kEmpty)), -2, ""},
        {CALL(define_head(0, 19, 3, nullptr)), -2, ""},
        {CALL(define_head(0, 22, 3, kText)), R, "head 0 22 3 'abc' [] []"},
        {CALL(define_head(0, 7, 1, kFloats)), -1, ""},
        {CALL(define_head(0, 13, 0, nullptr)), -1, ""},
        {CALL(define_head(0, 30, 0, nullptr)), -1, ""},
        {CALL(define_head(0, 18, 8, &kPair)), R, "head 0 18 8 - [5] [0.5]"},
        {CALL(define_head(0, 18, 7, &kPair)), 0, ""},
        {CALL(define_head(0, 18, 8, nullptr)), -2, ""},
        {CALL(define_head(0, 20, 5, nullptr)), -3, ""},
        {CALL(define_head(0, 20, 5, kInts)), R, "head 0 20 1 - [5] []"},
        {CALL(define_head(0, 21, 6, nullptr)), -2, ""},
        {CALL(define_head(0, 21, 3, kInts)), -3, ""},
        {CALL(define_head(0, 21, 3, nullptr)), R, "head 0 21 3 - [] []"},
    });
}

// The second argument can change on the way to the core. A 1 with a null pointer goes out as 2, so
// (2, 1, 12, nullptr) becomes 2 2 12; with kFloats it stays 1 and three floats follow. With null
// pointers, 3 and -1 become 4 and 0, and 5 and -2 become 6 and 0. A 5 with a pointer to 7 sends 7
// as the third argument.
TEST(TypeSub, DefineSource) {
    // Refusal codes are particular to the second argument: a missing pointer gives -3 with 0 but
    // -1 with 3, while a wrong third argument gives -2 with both.
    runCases({
        {CALL(define_source(2, 24, 1, nullptr)), -1, ""},
        {CALL(define_source(2, 23, 1, nullptr)), 0, ""},
        {CALL(define_source(2, 1, 16384, nullptr)), -2, ""},
        {CALL(define_source(2, 0, 2, kFloats)), R, "source 2 0 2 - [] [1,2]"},
        {CALL(define_source(2, 0, 1, kFloats)), -2, ""},
        {CALL(define_source(2, 0, 2, nullptr)), -3, ""},
        {CALL(define_source(2, 1, 12, nullptr)), R, "source 2 2 12 - [] []"},
        {CALL(define_source(2, 1, 31, nullptr)), -2, ""},
        {CALL(define_source(2, 1, 3, kFloats)), R, "source 2 1 3 - [] [1,2,3]"},
        {CALL(define_source(2, 2, 5, kFloats)), -1, ""},
        {CALL(define_source(2, 2, 31, nullptr)), -2, ""},
        {CALL(define_source(2, 2, 5, nullptr)), R, "source 2 2 5 - [] []"},
        {CALL(define_source(2, 3, -1, nullptr)), R, "source 2 4 0 - [] []"},
        {CALL(define_source(2, 3, -1, kFloats)), -3, ""},
        {CALL(define_source(2, 3, 0, nullptr)), R, "source 2 3 0 - [] []"},
        {CALL(define_source(2, 3, 3, kFloats)), -2, ""},
        {CALL(define_source(2, 3, 2, nullptr)), -1, ""},
        {CALL(define_source(2, 3, 2, kFloats)), R, "source 2 3 2 - [] [1,2]"},
        {CALL(define_source(2, 4, 9, kFloats)), R, "source 2 4 0 - [] []"},
        {CALL(define_source(2, 5, 1, &kSeven)), R, "source 2 5 7 - [] []"},
        {CALL(define_source(2, 5, -2, nullptr)), R, "source 2 6 0 - [] []"},
        {CALL(define_source(2, 5, 3, kFloats)), -3, ""},
        {CALL(define_source(2, 9, 4, kFloats)), R, "source 2 9 4 - [] []"},
        {CALL(define_source(2, 9, 1, &kSeven)), R, "source 2 9 1 - [] []"},
        {CALL(define_source(2, 12, 3, kFloats)), -2, ""},
        {CALL(define_source(2, 13, -1, nullptr)), 1, ""},
        {CALL(define_source(2, 13, 1, kEmpty)), -2, ""},
        {CALL(define_source(2, 13, 1, kText)), R, "source 2 13 1 'abc' [] []"},
        {CALL(define_source(2, 14, 1, nullptr)), -3, ""},
        {CALL(define_source(2, 14, 1, kInts)), R, "source 2 14 1 - [5] []"},
        {CALL(define_source(2, 15, 6, nullptr)), -2, ""},
        {CALL(define_source(2, 15, 2, kInts)), -3, ""},
        {CALL(define_source(2, 16, 2, kFloats)), 0, ""},
        {CALL(define_source(2, 20, 1, kFloats)), R, "source 2 20 1 - [] [1]"},
        {CALL(define_source(2, 18, 8, nullptr)), 0, ""},
        {CALL(define_source(2, 18, 8, &kPair)), R, "source 2 18 8 - [5] [0.5]"},
        {CALL(define_source(2, 7, 2, kFloats)), -1, ""},
        {CALL(define_source(2, 11, 1, nullptr)), -3, ""},
        {CALL(define_source(2, 22, 1, kFloats)), R, "source 2 22 1 - [] [1]"},
    });
}

// The medium rows accept 0 and -1 as the first argument and refuse 1 with -3. In the router rows,
// (1, 0, 300, nullptr) goes out as 1 2 1 with the 300 moved into the int list, and (1, 1, -1,
// nullptr) likewise as 1 3 1 with [-1]. With 4, three ints are copied, or none when the pointer is
// null.
TEST(TypeSub, DefineMediumAndRouter) {
    runCases({
        {CALL(define_medium(1, 0, 1, kFloats)), -3, ""},
        {CALL(define_medium(0, 13, 1, kFloats)), -1, ""},
        {CALL(define_medium(0, 0, 1, kFloats)), R, "medium 0 0 1 - [] [1]"},
        {CALL(define_medium(0, 6, 2, kFloats)), -2, ""},
        {CALL(define_medium(0, 6, 1, nullptr)), -2, ""},
        {CALL(define_medium(0, 12, 1, &kSeven)), R, "medium 0 12 7 - [] []"},
        {CALL(define_medium(0, 7, 2, kFloats)), -2, ""},
        {CALL(define_medium(0, 8, 1, kEmpty)), -2, ""},
        {CALL(define_medium(-1, 8, 1, kText)), R, "medium -1 8 1 'abc' [] []"},
        {CALL(define_medium(0, 9, 1, nullptr)), -2, ""},
        {CALL(define_medium(0, 9, 1, kInts)), R, "medium 0 9 1 - [5] []"},
        {CALL(define_medium(0, 10, 6, nullptr)), -2, ""},
        {CALL(define_medium(0, 10, 2, kInts)), -3, ""},
        {CALL(define_medium(0, 11, 7, &kPair)), 0, ""},
        {CALL(define_router(1, 0, 300, nullptr)), R, "router 1 2 1 - [300] []"},
        {CALL(define_router(1, 1, -1, nullptr)), R, "router 1 3 1 - [-1] []"},
        {CALL(define_router(1, 0, 255, kFloats)), R, "router 1 0 255 - [] []"},
        {CALL(define_router(1, 4, 3, kInts)), R, "router 1 4 3 - [5,6,8] []"},
        {CALL(define_router(1, 4, 3, nullptr)), R, "router 1 4 3 - [] []"},
        {CALL(define_router(1, 9, 3, kInts)), R, "router 1 9 3 - [] []"},
    });
}

// The expected line shows which of the three buffers the adapter chose for the caller's untyped
// pointer; the others stay null. Codes differ between the calls: an unknown second argument gives
// -3, as with 25 for a head or 13 for a router, and a null pointer gives -4 or -5. A null pointer
// is accepted where nothing is asked for, as in query_head(0, 9, 0, nullptr).
TEST(TypeSub, Queries) {
    // Static because the lambdas made by CALL have no captures and could not name ordinary locals.
    static char buf[32];
    static int ints[4];
    static float floats[4];
    runCases({
        {CALL(query_head(0, 5, 16, buf)), R, "qhead 0 5 16 t16 i-1 f-1"},
        {CALL(query_head(0, 14, -1, buf)), -4, ""},
        {CALL(query_head(0, 5, 4, nullptr)), -4, ""},
        {CALL(query_head(0, 6, 1, ints)), R, "qhead 0 6 1 t-1 i1 f-1"},
        {CALL(query_head(0, 22, 2, ints)), -4, ""},
        {CALL(query_head(0, 9, 0, nullptr)), R, "qhead 0 9 0 t-1 i-1 f-1"},
        {CALL(query_head(0, 9, 1, nullptr)), -5, ""},
        {CALL(query_head(0, 24, 3, ints)), R, "qhead 0 24 3 t-1 i3 f-1"},
        {CALL(query_head(0, 23, 2, floats)), R, "qhead 0 23 2 t-1 i-1 f2"},
        {CALL(query_head(0, 0, -1, floats)), -4, ""},
        {CALL(query_head(0, 25, 1, floats)), -3, ""},
        {CALL(query_source(1, 1, 2, floats)), R, "qsource 1 1 2 t-1 i-1 f2"},
        {CALL(query_source(1, 0, 1, ints)), R, "qsource 1 0 1 t-1 i1 f-1"},
        {CALL(query_source(1, 6, 1, nullptr)), -5, ""},
        {CALL(query_source(1, 3, 2, ints)), -4, ""},
        {CALL(query_source(1, 11, 1, ints)), -3, ""},
        {CALL(query_router(1, 1, 3, ints)), R, "qrouter 1 1 3 t-1 i3 f-1"},
        {CALL(query_router(1, 12, 8, buf)), R, "qrouter 1 12 8 t8 i-1 f-1"},
        {CALL(query_router(1, 2, 3, nullptr)), -4, ""},
        {CALL(query_router(1, 0, 1, ints)), -9, ""},
        {CALL(query_router(1, 13, 1, ints)), -3, ""},
        {CALL(query_medium(0, 0, 1, floats)), R, "qmedium 0 0 1 t-1 i-1 f1"},
        {CALL(query_medium(0, 5, 2, floats)), -5, ""},
        {CALL(query_medium(0, 0, 1, nullptr)), -4, ""},
        {CALL(query_medium(0, 6, 1, floats)), -3, ""},
        {CALL(query_system(0, 9, 1, buf)), -9, ""},
        {CALL(query_system(0, 7, 1, buf)), -3, ""},
        {CALL(query_system(0, 1, 0, floats)), -4, ""},
        {CALL(query_system(0, 1, 1, floats)), R, "qsystem 0 1 1 t-1 i-1 f1"},
        {CALL(query_system(0, 2, 0, nullptr)), R, "qsystem 0 2 0 t-1 i-1 f-1"},
        {CALL(query_system(0, 2, 1, nullptr)), -5, ""},
        {CALL(query_system(0, 6, 0, ints)), -4, ""},
        {CALL(query_system(0, 5, 8, buf)), R, "qsystem 0 5 8 t8 i-1 f-1"},
        {CALL(query_system(0, 5, 0, buf)), -4, ""},
    });
}

// A null handle passes with command 7 and is refused with 4. Commands 1 and 10 need a value and
// give -2 without one, while command 2 gives -2 when it gets one. Commands 0 and 9 give -1 even
// with a handle.
TEST(TypeSub, WaveControlChecks) {
    static QsaWaveHandle handle{};
    static int value = 3;
    // Must be set before the rows run, as the accepted ones expect wave 4. The recording core
    // writes the same number back, so the second accepted row still finds it.
    handle.setWaveNumber(4);
    runCases({
        {CALL(ctrl_wave(0, nullptr, 7, nullptr)), R, "ctrl 0 -1 7 -"},
        {CALL(ctrl_wave(0, nullptr, 4, nullptr)), -1, ""},
        {CALL(ctrl_wave(0, &handle, 1, nullptr)), -2, ""},
        {CALL(ctrl_wave(0, &handle, 10, nullptr)), -2, ""},
        {CALL(ctrl_wave(0, &handle, 2, &value)), -2, ""},
        {CALL(ctrl_wave(0, &handle, 9, nullptr)), -1, ""},
        {CALL(ctrl_wave(0, &handle, 0, nullptr)), -1, ""},
        {CALL(ctrl_wave(1, &handle, 1, &value)), R, "ctrl 1 4 1 3"},
        {CALL(ctrl_wave(1, &handle, 12, nullptr)), R, "ctrl 1 4 12 -"},
        {CALL(close_wave(nullptr)), -1, ""},
    });
}

TEST(TypeSub, WaveHandleKeepsTheCallersWordAndTheName) {
    RecordingCore core;
    char name[] = "voice.wav";
    QsaWaveHandle* h = core.open_wave(name, 2);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(core.sent, "open voice.wav 2");
    ASSERT_NE(h->name, nullptr);
    EXPECT_NE(h->name, name); // the transport's own copy
    EXPECT_STREQ(h->name, "voice.wav");
    // nameLow mirrors the low 32 bits of the name pointer, so the two have to change together.
    EXPECT_EQ(h->nameLow, uint32_t(reinterpret_cast<uintptr_t>(h->name)));
    EXPECT_EQ(h->waveNumber(), 9);
    EXPECT_EQ(h->real20, 48000.0f);
    // The recording core clears the whole record on each control call, so this word, the name and
    // nameLow survive only if the adapter preserves them. Both forms of the call are tried, with a
    // value and without.
    h->user = 0x5eed;
    char* before = h->name;
    int loop = 1;
    EXPECT_EQ(core.ctrl_wave(0, h, 1, &loop), RecordingCore::kCoreResult);
    EXPECT_EQ(core.ctrl_wave(0, h, 8, nullptr), RecordingCore::kCoreResult);
    EXPECT_EQ(h->user, 0x5eed);
    EXPECT_EQ(h->name, before);
    EXPECT_EQ(h->nameLow, uint32_t(reinterpret_cast<uintptr_t>(before)));
    EXPECT_EQ(core.close_wave(h), RecordingCore::kCoreResult);
    // The 9 assigned at the open has come through both control calls.
    EXPECT_EQ(core.sent, "close 9");

    QsaWaveOpenDesc d{};
    h = core.open_wave_ex("x.wav", &d, 52);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(core.sent, "openex x.wav 52");
    EXPECT_EQ(core.close_wave(h), RecordingCore::kCoreResult);

    core.openResult = 0; // the server refused: no handle
    EXPECT_EQ(core.open_wave("y.wav", 0), nullptr);
    EXPECT_EQ(core.open_wave(nullptr, 0), nullptr);
    EXPECT_EQ(core.open_wave_ex("y.wav", nullptr, 52), nullptr);
}

} // namespace
