/*
 * Turns a list of words into one call on a QsaVaneUni connection, and the outcome into lines of
 * text. Run finds the first word in the table from ops() and gives the matching entry a
 * VkCallArgs, which converts the remaining words in order and collects the output. Entries finish
 * reading before they make the named call, so a bad or surplus word stops it. Such words throw
 * UsageError, which Run turns into an error text with the usage form. Open wave handles stay in
 * the session's waves_ map, so later operations can name them by number.
 */
#include "VkCallOps.h"

#include "ZSDBList.h"

#include <array>
#include <cerrno>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <stdexcept>

namespace {
// A type of its own, so that Run can catch argument mistakes alone and let other exceptions pass
// through to its caller.
struct UsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Six significant digits hide the noise of widening a float to double: 0.1f prints as 0.1, not
// 0.100000001490116. Large values switch to exponent form, so 1234567 prints as 1.23457e+06.
std::string fmtReal(double v) {
    char b[64];
    std::snprintf(b, sizeof b, "%.6g", v);
    return b;
}
} // namespace

// Reads the words of one call in order.
class VkCallArgs {
public:
    // Keeps references only, so the session, the words and the output lines must all outlive this
    // object. Run creates one for each call.
    VkCallArgs(VkCallSession& s, const std::vector<std::string>& w, std::vector<std::string>& out)
        : session(s), words(w), lines(out) {}

    VkCallSession& session;
    const std::vector<std::string>& words;
    std::vector<std::string>& lines;
    // Index of the next unread word. It starts at 1 because word 0 is the operation name.
    size_t next = 1;

    // connection_ is private, and the friend declaration in VkCallSession names the global
    // VkCallArgs. Moving this class into the unnamed namespace would make it a different class and
    // lose that access.
    QsaVaneUni& c() { return session.connection_; }
    bool more() const { return next < words.size(); }
    // Each reader below goes through here, so a missing argument is reported in one place. `what`
    // only names the expected item in the error text. The returned reference points into the
    // caller's words.
    const std::string& word(const char* what) {
        if (!more()) throw UsageError(std::string("missing ") + what);
        return words[next++];
    }
    // The whole word must be a number: 12x is refused because end stops at the x. Base 0 lets the
    // prefix choose the base, so 0x10 reads as 16 and 010 as 8.
    long integer(const char* what = "integer") {
        const std::string& w = word(what);
        char* end = nullptr;
        // strtol sets errno on overflow but does not clear it on success, so a value left by an
        // earlier call would make a good number look bad.
        errno = 0;
        long v = std::strtol(w.c_str(), &end, 0);
        if (end == w.c_str() || *end || errno) throw UsageError("not an integer: " + w);
        return v;
    }
    int i(const char* what = "integer") { return int(integer(what)); }
    // Accepts what strtod can consume to the last character, such as 1e3 or -0.5, and refuses a
    // word with anything left over.
    double d(const char* what = "number") {
        const std::string& w = word(what);
        char* end = nullptr;
        double v = std::strtod(w.c_str(), &end);
        if (end == w.c_str() || *end) throw UsageError("not a number: " + w);
        return v;
    }
    float f(const char* what = "number") { return float(d(what)); }
    // Takes exactly six words in the order given. A shorter list throws at the first missing one,
    // before the caller makes its call.
    std::array<float, 6> pose() {
        std::array<float, 6> p{};
        for (auto& v : p) v = f("pose value");
        return p;
    }
    // The pointer refers to the stored word itself, so it is valid as long as the caller's word
    // list is left unchanged.
    const char* text() { return word("text").c_str(); }
    // Parses the kind and its values, then lets the connection build the address. For example
    // 5:1,2,7,8 gives n = 5 and v = {1, 2, 7, 8}, and ends in MakeAddress5(1, 2, {7, 8}, 2).
    ServerAddress address() {
        // N:a,b,... for MakeAddressN(a, b, ...); MakeAddress5/16 take a, b and up to 3 more
        const std::string& w = word("address");
        int n = 0;
        std::vector<int> v;
        const char* p = w.c_str();
        char* end = nullptr;
        // The kind is read in base 10, while the values after the colon use base 0 and may be
        // written in hex. A word with no colon, such as 10, is valid and leaves the value list
        // empty.
        n = int(std::strtol(p, &end, 10));
        if (end == p || (*end && *end != ':')) throw UsageError("not an address: " + w);
        if (*end == ':') {
            p = end + 1;
            while (*p) {
                long x = std::strtol(p, &end, 0);
                if (end == p) throw UsageError("not an address: " + w);
                v.push_back(int(x));
                // Steps over a comma, or stays on the terminator to end the loop. The next line
                // then refuses any other character found after a number, as in 2:7x.
                p = *end == ',' ? end + 1 : end;
                if (*end && *end != ',') throw UsageError("not an address: " + w);
            }
        }
        // Values left out count as 0, so 6:3 becomes MakeAddress6(3, 0, 0). This also keeps the
        // cases below from reading past the end of v.
        auto at = [&](size_t k) { return k < v.size() ? v[k] : 0; };
        QsaVaneUni& q = c();
        switch (n) {
        case 1:
            return q.MakeAddress1();
        case 2:
            return q.MakeAddress2(at(0));
        case 3:
            return q.MakeAddress3(at(0));
        case 4:
            return q.MakeAddress4(at(0));
        case 5:
        case 16: {
            // With two values or fewer, both iterators are the end and rest is empty. Starting at
            // begin() + 2 regardless would step past the end of a shorter list.
            std::vector<int> rest(v.size() > 2 ? v.begin() + 2 : v.end(), v.end());
            return n == 5 ? q.MakeAddress5(at(0), at(1), rest.data(), int(rest.size()))
                          : q.MakeAddress16(at(0), at(1), rest.data(), int(rest.size()));
        }
        case 6:
            return q.MakeAddress6(at(0), at(1), at(2));
        case 7:
            return q.MakeAddress7(at(0));
        case 8:
            return q.MakeAddress8(at(0));
        case 9:
            return q.MakeAddress9(at(0), at(1));
        case 10:
            return q.MakeAddress10();
        case 12:
            return q.MakeAddress12();
        case 13:
            return q.MakeAddress13(at(0));
        case 14:
            return q.MakeAddress14(at(0));
        case 15:
            return q.MakeAddress15(at(0));
        default: {
            ServerAddress raw{}; // any other kind as written, for tests of refusals
            raw.kind = n;
            raw.count = int(v.size());
            // Stores the first five values at most, whereas count keeps the number typed:
            // 11:1,2,3,4,5,6 gives count 6 and the values 1 to 5.
            for (size_t k = 0; k < v.size() && k < 5; ++k) raw.values[k] = v[k];
            return raw;
        }
        }
    }
    // Number 0 stands for a null handle, which lets a call be made without a wave. Other numbers
    // must be keys that recordWave stored in this session.
    QsaWaveHandle* wave() {
        int n = i("wave number");
        if (n == 0) return nullptr;
        auto it = session.waves_.find(n);
        if (it == session.waves_.end()) throw UsageError("no wave " + std::to_string(n));
        return it->second;
    }
    // Called once an operation has read its last argument and before its connection call, so a
    // surplus word is reported without the call having taken effect.
    void done() {
        if (more()) throw UsageError("too many arguments: " + words[next]);
    }
    // Inserts at the front, so the result stays the first line even if values were added earlier.
    void result(long v) { lines.insert(lines.begin(), std::to_string(v)); }
    void value(const std::string& s) { lines.push_back(s); }
    void value(long v) { lines.push_back(std::to_string(v)); }
    void real(double v) { lines.push_back(fmtReal(v)); }
};

// One table entry. `name` is matched exactly and `args` is shown to the user but not parsed, so it
// has to be kept in step with what `run` reads.
struct VkCallSession::Op {
    const char* name;
    const char* args;
    std::function<void(VkCallArgs&)> run;
};

namespace {
using A = VkCallArgs;

// Values of a define call: none (null pointer), a text, "i:" integers, or reals.
struct Values {
    // Holds raw 32-bit patterns. Integers are stored as they are and reals as the bits of a float,
    // because the define calls take both through the same void pointer.
    std::vector<int32_t> words;
    std::string text;
    bool isText = false;
    // Points into this object, so the Values must stay alive and unchanged until the call returns.
    // Text gives a non-null pointer even when it is empty, whereas an empty list of numbers gives
    // null.
    void* ptr() {
        if (isText) return text.data();
        return words.empty() ? nullptr : words.data();
    }
};

// The first word decides the form for all the rest: `i:5 6 7` gives three integers, `1.5 2` two
// floats and `abc` a text. With no word left, the result is empty and ptr() returns null.
Values defineValues(A& a) {
    Values v;
    if (!a.more()) return v;
    // Looks at the word without consuming it, since the text and real branches read it again
    // through the usual readers.
    std::string first = a.words[a.next];
    char* end = nullptr;
    std::strtod(first.c_str(), &end);
    // True only if strtod consumed the whole word. A name such as 3d stops at the d and is taken
    // as text, while inf and nan count as numbers.
    bool numeric = end != first.c_str() && !*end;
    // Must be tested before the text branch, because `i:5` is not a number to strtod and would
    // otherwise be passed on as text.
    if (first.rfind("i:", 0) == 0) {
        a.next++;
        std::string rest = first.substr(2);
        v.words.push_back(int32_t(std::strtol(rest.c_str(), nullptr, 0)));
        while (a.more()) v.words.push_back(int32_t(a.integer()));
    } else if (!numeric) {
        v.isText = true;
        v.text = a.word("text");
        // A text is one word, so anything after it is an error.
        a.done();
    } else {
        while (a.more()) {
            float f = a.f();
            int32_t w;
            // Copies the bits instead of converting the value: 1.5 is stored as 0x3FC00000, where
            // a plain assignment would leave 1.
            std::memcpy(&w, &f, 4);
            v.words.push_back(w);
        }
    }
    return v;
}

using DefineFn = int (QsaVaneUni::*)(int, int, int, void*);
// Shared by the four define operations, which differ only in the member function passed in. COUNT
// goes to the call as typed and is not compared with the number of values given.
void define(A& a, DefineFn fn) {
    int obj = a.i("object"), type = a.i("type"), count = a.i("count");
    Values v = defineValues(a);
    a.result((a.c().*fn)(obj, type, count, v.ptr()));
}

// query OBJ TYPE COUNT [f|i|s|-]: reads COUNT reals, integers, or a text of COUNT bytes
void query(A& a, DefineFn fn) {
    // Separate declarators are evaluated from left to right, which keeps the reads in word order.
    // Written as arguments of one call, they could run in another order.
    int obj = a.i("object"), type = a.i("type"), count = a.i("count");
    std::string form = a.more() ? a.word("form") : "f";
    a.done();
    size_t n = count > 0 ? size_t(count) : 0;
    // The extra element keeps both buffers non-empty when COUNT is zero or negative, and leaves
    // room for the terminator of a text.
    std::vector<int32_t> buf(n + 1, 0);
    std::vector<char> text(n + 1, 0);
    // `-` passes a null pointer, `s` the byte buffer, and other forms the word buffer. The form
    // does not reach the connection; it only selects the buffer and how its contents are printed.
    void* out = form == "-" ? nullptr : form == "s" ? (void*)text.data() : (void*)buf.data();
    int r = (a.c().*fn)(obj, type, count, out);
    a.result(r);
    // Values are printed only for a positive result and a real buffer. Otherwise the result line
    // stands alone.
    if (!out || r <= 0) return;
    if (form == "s") {
        // Ends the text at COUNT bytes even if the call filled all of them without a terminator.
        text[n] = 0;
        a.value(text.data());
        return;
    }
    for (size_t k = 0; k < n; ++k) {
        if (form == "i") {
            a.value(long(buf[k]));
        } else {
            float f;
            // The buffer is typed as integers, so the float is recovered by copying its bits, the
            // reverse of defineValues.
            std::memcpy(&f, &buf[k], 4);
            a.real(f);
        }
    }
}

// Serves the three fetch operations that fill a text buffer. The text line is printed whatever the
// result is, and is empty if nothing was written.
void textCall(A& a, int (QsaVaneUni::*fn)(int, char*, int)) {
    int index = a.i("index");
    int length = a.more() ? a.i("length") : 256;
    a.done();
    // At least one byte is allocated so that back() below is valid. A LENGTH of zero or less still
    // reaches the call as typed, together with a null pointer.
    std::vector<char> buf(length > 0 ? size_t(length) : 1, 0);
    int r = (a.c().*fn)(index, length > 0 ? buf.data() : nullptr, length);
    a.result(r);
    buf.back() = 0;
    a.value(buf.data());
}

// Stores an opened handle under a number and prints that number as the result, followed by the
// handle's real20. A null handle prints 0 and is not stored, which fits wave() reading 0 as null.
void recordWave(A& a, QsaWaveHandle* h) {
    if (!h) {
        a.result(0);
        return;
    }
    // the session's own key: the wave number when it is a fresh positive one (the serial
    // transport's handle does not hold one in both words), else the next free number
    int key = h->waveNumber() > 0 ? h->waveNumber() : 1;
    while (a.session.waves_.count(key)) ++key;
    a.session.waves_[key] = h;
    a.result(key);
    a.real(h->real20);
}

// Passing the return value through a bool parameter makes the printed result 0 or 1.
bool isTrue(bool b) {
    return b;
}

// The table is built on the first call and shared by Run and Usage, so an operation added here can
// be run and is listed at once. The lambdas capture nothing; what they need comes in through A.
const std::vector<VkCallSession::Op>& ops() {
    static const std::vector<VkCallSession::Op> table = {
        {"init", "DRIVER HEAD SOURCES FLAGS",
         [](A& a) {
             // Arguments are read into locals first because the order in which function arguments
             // are evaluated is not fixed, and each read advances the position.
             int d = a.i(), h = a.i(), s = a.i(), f = a.i();
             a.done();
             a.result(a.c().init(d, h, s, f));
         }},
        {"update_audio", "", [](A& a) { a.done(), a.result(a.c().update_audio()); }},
        {"hold_audio", "FLAG",
         [](A& a) {
             int f = a.i();
             // The comma operator works from left to right, so done() can throw before the
             // connection is called. The one-line entries below depend on this order.
             a.done(), a.result(a.c().hold_audio(f));
         }},
        {"close", "DRIVER HEAD",
         [](A& a) {
             int d = a.i(), h = a.i();
             a.done(), a.result(a.c().close(d, h));
         }},
        {"close_all", "", [](A& a) { a.done(), a.c().close_all(), a.result(0); }},
        {"define_head", "HEAD TYPE COUNT [VALUES|TEXT|i:INTS]",
         [](A& a) { define(a, &QsaVaneUni::define_head); }},
        {"define_source", "SOURCE TYPE COUNT [VALUES|TEXT|i:INTS]",
         [](A& a) { define(a, &QsaVaneUni::define_source); }},
        {"define_medium", "MEDIUM TYPE COUNT [VALUES|TEXT|i:INTS]",
         [](A& a) { define(a, &QsaVaneUni::define_medium); }},
        {"define_router", "ROUTER TYPE COUNT [VALUES|TEXT|i:INTS]",
         [](A& a) { define(a, &QsaVaneUni::define_router); }},
        {"locate_head", "HEAD X Y Z YAW PITCH ROLL",
         [](A& a) {
             int h = a.i();
             auto p = a.pose();
             a.done(), a.result(a.c().locate_head(h, p.data()));
         }},
        {"locate_source", "SOURCE X Y Z YAW PITCH ROLL",
         [](A& a) {
             int s = a.i();
             auto p = a.pose();
             a.done(), a.result(a.c().locate_source(s, p.data()));
         }},
        {"select_source", "SOURCE CHANNEL",
         [](A& a) {
             int s = a.i(), ch = a.i();
             a.done(), a.result(a.c().select_source(s, ch));
         }},
        {"direct_source", "SOURCE A B",
         [](A& a) {
             int s = a.i();
             float x = a.f(), y = a.f();
             a.done(), a.result(a.c().direct_source(s, x, y));
         }},
        {"amplfy_source", "SOURCE GAIN_DB",
         [](A& a) {
             int s = a.i();
             float g = a.f();
             a.done(), a.result(a.c().amplfy_source(s, g));
         }},
        {"pmeter_source", "SOURCE",
         [](A& a) {
             int s = a.i();
             a.done();
             // Printed whatever the result is, so it starts at 0 in case the call leaves it unset.
             float level = 0;
             int r = a.c().pmeter_source(s, &level);
             a.result(r);
             a.real(level);
         }},
        {"set_rel_pos", "A B X Y Z",
         [](A& a) {
             int x = a.i(), y = a.i();
             float p = a.f(), q = a.f(), r = a.f();
             a.done(), a.result(a.c().set_rel_pos(x, y, p, q, r));
         }},
        {"get_polar", "A B C",
         [](A& a) {
             int x = a.i(), y = a.i(), z = a.i();
             a.done(), a.result(a.c().get_polar(x, y, z));
         }},
        {"query_head", "HEAD TYPE COUNT [f|i|s|-]",
         [](A& a) { query(a, &QsaVaneUni::query_head); }},
        {"query_source", "SOURCE TYPE COUNT [f|i|s|-]",
         [](A& a) { query(a, &QsaVaneUni::query_source); }},
        {"query_medium", "MEDIUM TYPE COUNT [f|i|s|-]",
         [](A& a) { query(a, &QsaVaneUni::query_medium); }},
        {"query_router", "ROUTER TYPE COUNT [f|i|s|-]",
         [](A& a) { query(a, &QsaVaneUni::query_router); }},
        {"query_system", "SYSTEM TYPE COUNT [f|i|s|-]",
         [](A& a) { query(a, &QsaVaneUni::query_system); }},
        {"test_avane", "HEAD",
         [](A& a) {
             int h = a.i();
             a.done(), a.result(a.c().test_avane(h));
         }},
        {"reset_avane", "HEAD",
         [](A& a) {
             int h = a.i();
             a.done(), a.result(a.c().reset_avane(h));
         }},
        {"client_nap", "MS",
         [](A& a) {
             int m = a.i();
             a.done(), a.result(a.c().client_nap(m));
         }},
        {"fetch_message", "INDEX [LENGTH]", [](A& a) { textCall(a, &QsaVaneUni::fetch_message); }},
        {"fetch_error", "INDEX [LENGTH]", [](A& a) { textCall(a, &QsaVaneUni::fetch_error); }},
        {"fetch_version", "ID [LENGTH]", [](A& a) { textCall(a, &QsaVaneUni::fetch_version); }},
        {"fetch_value", "WHAT",
         [](A& a) {
             int w = a.i();
             a.done(), a.result(a.c().fetch_value(w));
         }},
        {"open_wave", "NAME MODE",
         [](A& a) {
             std::string n = a.text();
             int m = a.i();
             a.done();
             recordWave(a, a.c().open_wave(n.c_str(), m));
         }},
        {"open_wave_ex", "NAME [CHANNEL PERSISTENT ...13 WORDS] [SIZE]",
         [](A& a) {
             std::string n = a.text();
             QsaWaveOpenDesc d{0, 1, -1, 1, 0, -1, 0.0f, 0, 0, INT64_MAX};
             int size = 52;
             std::vector<long> w;
             while (a.more()) w.push_back(a.integer());
             // A single number after the name replaces the 52 that is otherwise passed as the size
             // beside the descriptor.
             if (w.size() == 1) size = int(w[0]);
             a.done();
             recordWave(a, a.c().open_wave_ex(n.c_str(), &d, size));
         }},
        {"ctrl_wave", "SOURCE WAVE COMMAND [VALUE]",
         [](A& a) {
             int s = a.i();
             QsaWaveHandle* h = a.wave();
             int cmd = a.i();
             // Noted before reading, because an omitted VALUE is passed as a null pointer and must
             // stay distinct from a VALUE of 0.
             bool hasValue = a.more();
             int v = hasValue ? a.i() : 0;
             a.done();
             int r = a.c().ctrl_wave(s, h, cmd, hasValue ? &v : nullptr);
             a.result(r);
             // Wave 0 gives a null handle, which has no user field to print.
             if (h) a.value(long(h->user));
         }},
        {"close_wave", "WAVE",
         [](A& a) {
             QsaWaveHandle* h = a.wave();
             a.done();
             // The handle is taken out of the map before it is closed; if it stayed, the session's
             // destructor would close it a second time. The search goes by pointer because wave()
             // returns the handle without its key. A null handle matches no entry and goes
             // straight to the call.
             for (auto it = a.session.waves_.begin(); it != a.session.waves_.end(); ++it)
                 if (it->second == h) {
                     a.session.waves_.erase(it);
                     break;
                 }
             a.result(a.c().close_wave(h));
         }},
        {"set_clock", "A SECONDS",
         [](A& a) {
             int x = a.i();
             double t = a.d();
             a.done(), a.result(a.c().set_clock(x, t));
         }},
        {"get_clock", "A",
         [](A& a) {
             int x = a.i();
             a.done();
             double t = 0;
             a.result(a.c().get_clock(x, &t));
             a.real(t);
         }},
        {"sync_clock", "A B SECONDS",
         [](A& a) {
             int x = a.i(), y = a.i();
             double t = a.d();
             a.done(), a.result(a.c().sync_clock(x, y, t));
         }},
        {"queue_events", "A SECONDS B",
         [](A& a) {
             int x = a.i();
             double t = a.d();
             int y = a.i();
             a.done(), a.result(a.c().queue_events(x, t, y));
         }},
        {"set_events", "", [](A& a) { a.done(), a.result(a.c().set_events()); }},
        {"clear_events", "A FROM TO",
         [](A& a) {
             int x = a.i();
             double f = a.d(), t = a.d();
             a.done(), a.result(a.c().clear_events(x, f, t));
         }},
        {"load_events", "A FILE",
         [](A& a) {
             int x = a.i();
             std::string f = a.text();
             a.done(), a.result(a.c().load_events(x, f.c_str()));
         }},
        {"save_events", "A FILE",
         [](A& a) {
             int x = a.i();
             std::string f = a.text();
             a.done(), a.result(a.c().save_events(x, f.c_str()));
         }},
        {"send_midi", "SOURCE BYTES...",
         [](A& a) {
             int s = a.i();
             std::vector<unsigned char> b;
             while (a.more()) b.push_back((unsigned char)a.integer());
             // send_midi gets no length, so the bytes carry 0xFD as their last element. `send_midi
             // 1 0x90 60 100` passes 90 3C 64 FD in hex, and with no bytes given the buffer holds
             // FD alone.
             b.push_back(0xFD);
             a.result(a.c().send_midi(s, b.data()));
         }},
        {"set_midi", "SOURCE MODE FILE",
         [](A& a) {
             int s = a.i(), m = a.i();
             std::string f = a.text();
             a.done(), a.result(a.c().set_midi(s, m, f.c_str()));
         }},
        {"msg_midi", "SOURCE TYPE CHANNEL DATA1 DATA2",
         [](A& a) {
             int s = a.i(), t = a.i(), ch = a.i(), d1 = a.i(), d2 = a.i();
             a.done(), a.result(a.c().msg_midi(s, t, ch, d1, d2));
         }},
        {"define_dplr", "A B VALUE",
         [](A& a) {
             int x = a.i(), y = a.i();
             float v = a.f();
             a.done(), a.result(a.c().define_dplr(x, y, v));
         }},
        {"set_dplr", "A VALUE",
         [](A& a) {
             int x = a.i();
             float v = a.f();
             a.done(), a.result(a.c().set_dplr(x, v));
         }},
        {"locate_head_ex", "HEAD [SIZE]",
         [](A& a) {
             int h = a.i();
             QsaPoseEx p{};
             // Only the size can be chosen from the command line; without it the size is
             // kQsaPoseExSize. The other fields keep their initial values.
             p.size = a.more() ? a.i() : kQsaPoseExSize;
             a.done(), a.result(a.c().locate_head_ex(h, &p));
         }},
        {"locate_source_ex", "SOURCE [SIZE]",
         [](A& a) {
             int s = a.i();
             QsaPoseEx p{};
             p.size = a.more() ? a.i() : kQsaPoseExSize;
             a.done(), a.result(a.c().locate_source_ex(s, &p));
         }},
        {"ErrorText", "CODE",
         [](A& a) {
             int code = a.i();
             a.done();
             const char* t = a.c().ErrorText(code);
             // A null text is reported as result 0 with no second line, so it can be told apart
             // from an empty text, which gives 1 and an empty line.
             a.result(t ? 1 : 0);
             if (t) a.value(t);
         }},
        {"ServerDescription", "KIND",
         [](A& a) {
             int k = a.i();
             a.done();
             QsaServerDescription d{};
             a.result(isTrue(a.c().ServerDescription(k, &d)));
             a.value(d.server), a.value(d.list), a.value(d.revision);
         }},
        {"ConnectionDescription", "",
         [](A& a) {
             a.done();
             QsaConnectionDescription d{};
             a.result(isTrue(a.c().ConnectionDescription(&d)));
             a.value(d.address), a.value(d.transport);
         }},
        {"GetInt", "ADDR PARAM",
         [](A& a) {
             // The Get operations share this pattern: the address comes first, then the parameter,
             // and the value read is printed only if the call returned true.
             auto ad = a.address();
             int p = a.i(), v = 0;
             a.done();
             bool r = a.c().GetInt(ad, p, &v);
             a.result(r);
             if (r) a.value(long(v));
         }},
        {"GetDouble", "ADDR PARAM",
         [](A& a) {
             auto ad = a.address();
             int p = a.i();
             double v = 0;
             a.done();
             bool r = a.c().GetDouble(ad, p, &v);
             a.result(r);
             if (r) a.real(v);
         }},
        {"GetText", "ADDR PARAM [LENGTH]",
         [](A& a) {
             auto ad = a.address();
             int p = a.i(), len = a.more() ? a.i() : 256, n = 0;
             a.done();
             // The buffer has at least one byte so that back() exists. Zeroing the last byte after
             // the call means a LENGTH of 4 prints at most three characters.
             std::vector<char> b(size_t(len > 0 ? len : 1), 0);
             bool r = a.c().GetText(ad, p, b.data(), len, &n);
             a.result(r);
             b.back() = 0;
             if (r) a.value(b.data());
         }},
        {"GetDoubleArray", "ADDR PARAM CAPACITY",
         [](A& a) {
             auto ad = a.address();
             int p = a.i(), cap = a.i(), n = 0;
             a.done();
             std::vector<double> b(size_t(cap > 0 ? cap : 1));
             bool r = a.c().GetDoubleArray(ad, p, b.data(), cap, &n);
             a.result(r);
             for (int k = 0; r && k < n; ++k) a.real(b[size_t(k)]);
         }},
        {"GetIntArray", "ADDR PARAM CAPACITY",
         [](A& a) {
             auto ad = a.address();
             int p = a.i(), cap = a.i(), n = 0;
             a.done();
             std::vector<int> b(size_t(cap > 0 ? cap : 1));
             bool r = a.c().GetIntArray(ad, p, b.data(), cap, &n);
             a.result(r);
             for (int k = 0; r && k < n; ++k) a.value(long(b[size_t(k)]));
         }},
        {"SetInt", "ADDR PARAM VALUE",
         [](A& a) {
             auto ad = a.address();
             int p = a.i(), v = a.i();
             a.done(), a.result(a.c().SetInt(ad, p, v));
         }},
        {"SetDouble", "ADDR PARAM VALUE",
         [](A& a) {
             auto ad = a.address();
             int p = a.i();
             double v = a.d();
             a.done(), a.result(a.c().SetDouble(ad, p, v));
         }},
        {"SetText", "ADDR PARAM TEXT",
         [](A& a) {
             auto ad = a.address();
             int p = a.i();
             std::string t = a.text();
             a.done(), a.result(a.c().SetText(ad, p, t.c_str()));
         }},
        {"SetDoubleArray", "ADDR PARAM VALUES...",
         [](A& a) {
             auto ad = a.address();
             int p = a.i();
             std::vector<double> v;
             while (a.more()) v.push_back(a.d());
             // An empty list is passed as a null pointer with count 0. This is spelled out because
             // data() of an empty vector need not be null.
             a.result(a.c().SetDoubleArray(ad, p, v.empty() ? nullptr : v.data(), int(v.size())));
         }},
        {"SetIntArray", "ADDR PARAM VALUES...",
         [](A& a) {
             auto ad = a.address();
             int p = a.i();
             std::vector<int> v;
             while (a.more()) v.push_back(a.i());
             a.result(a.c().SetIntArray(ad, p, v.empty() ? nullptr : v.data(), int(v.size())));
         }},
        {"SendCommandText", "ADDR TEXT COMMAND",
         [](A& a) {
             auto ad = a.address();
             std::string t = a.text();
             int cmd = a.i();
             a.done(), a.result(a.c().SendCommandText(ad, t.c_str(), cmd));
         }},
        {"SetFlag", "ADDR PARAM 0|1",
         [](A& a) {
             auto ad = a.address();
             int p = a.i(), v = a.i();
             // Any non-zero integer sets the flag, not just 1.
             a.done(), a.result(a.c().SetFlag(ad, p, v != 0));
         }},
        {"GetCommandText", "ADDR [LENGTH]",
         [](A& a) {
             auto ad = a.address();
             int len = a.more() ? a.i() : 256, n = 0;
             a.done();
             std::vector<char> b(size_t(len > 0 ? len : 1), 0);
             bool r = a.c().GetCommandText(ad, b.data(), len, &n);
             a.result(r);
             b.back() = 0;
             if (r) a.value(b.data());
         }},
        {"GetFlag", "ADDR PARAM",
         [](A& a) {
             auto ad = a.address();
             int p = a.i();
             bool v = false;
             a.done();
             bool r = a.c().GetFlag(ad, p, &v);
             a.result(r);
             if (r) a.value(long(v));
         }},
        {"GetTextAndInt", "ADDR PARAM [LENGTH]",
         [](A& a) {
             auto ad = a.address();
             int p = a.i(), len = a.more() ? a.i() : 256, n = 0, v = 0;
             a.done();
             std::vector<char> b(size_t(len > 0 ? len : 1), 0);
             bool r = a.c().GetTextAndInt(ad, p, b.data(), len, &n, &v);
             a.result(r);
             b.back() = 0;
             if (r) a.value(b.data()), a.value(long(v));
         }},
        {"GetStatus", "ADDR PARAM",
         [](A& a) {
             auto ad = a.address();
             int p = a.i(), v = 0;
             a.done();
             bool r = a.c().GetStatus(ad, p, &v);
             a.result(r);
             if (r) a.value(long(v));
         }},
        {"CreateByName", "ADDR NAME",
         [](A& a) {
             auto ad = a.address();
             std::string n = a.text();
             int id = 0;
             a.done();
             bool r = a.c().CreateByName(ad, n.c_str(), &id);
             a.result(r);
             if (r) a.value(long(id));
         }},
        {"ListIds", "ADDR CAPACITY",
         [](A& a) {
             auto ad = a.address();
             int cap = a.i(), n = 0;
             a.done();
             std::vector<int> b(size_t(cap > 0 ? cap : 1));
             bool r = a.c().ListIds(ad, b.data(), cap, &n);
             a.result(r);
             for (int k = 0; r && k < n; ++k) a.value(long(b[size_t(k)]));
         }},
        {"WriteFileChunk", "NAME TYPE LOCALFILE",
         [](A& a) {
             // uploads a local file in chunks of 32000 bytes; the result of the last chunk
             std::string name = a.text();
             int type = a.i();
             std::string local = a.text();
             a.done();
             // Opened after done() and before the first chunk, so a wrong local path ends as a
             // usage error with nothing sent. Binary mode keeps the bytes and the offsets exact.
             std::ifstream in(local, std::ios::binary);
             if (!in) throw UsageError("cannot read " + local);
             std::string data((std::istreambuf_iterator<char>(in)), {});
             int r = 0;
             size_t off = 0;
             // The body runs at least once, so an empty file still makes one call with length 0. A
             // file of 70000 bytes goes out as offset 0 with 32000, 32000 with 32000 and 64000
             // with 6000. The first non-zero result stops the upload.
             do {
                 size_t n = std::min<size_t>(32000, data.size() - off);
                 r = a.c().WriteFileChunk(
                     name.c_str(), type, int(off), int(n),
                     reinterpret_cast<const unsigned char*>(data.data() + off));
                 off += n;
             } while (r == 0 && off < data.size());
             a.result(r);
         }},
        {"QueryFile", "NAME MODE [OFFSET [CAPACITY]]",
         [](A& a) {
             std::string name = a.text();
             int mode = a.i(), offset = a.more() ? a.i() : 0;
             unsigned cap = a.more() ? unsigned(a.i()) : 64000u;
             a.done();
             std::vector<unsigned char> b(cap + 1, 0);
             // Carries the capacity into the call and is printed afterwards as the size. The
             // content follows only if the result is 0 and that size fits the capacity asked for.
             unsigned size = cap;
             int r = a.c().QueryFile(name.c_str(), mode, offset, &size, b.data());
             a.result(r);
             a.value(long(size));
             if (r == 0 && size <= cap) a.value(std::string(b.begin(), b.begin() + size));
         }},
        {"RenameFile", "OLDNAME OLDTYPE NEWNAME NEWTYPE",
         [](A& a) {
             std::string o = a.text();
             int ot = a.i();
             std::string n = a.text();
             int nt = a.i();
             a.done(), a.result(a.c().RenameFile(o.c_str(), ot, n.c_str(), nt));
         }},
        {"RemoveFile", "NAME TYPE",
         [](A& a) {
             std::string n = a.text();
             int t = a.i();
             a.done(), a.result(a.c().RemoveFile(n.c_str(), t));
         }},
        {"UpdateDatabaseEntry", "NAME KIND",
         [](A& a) {
             std::string n = a.text();
             int k = a.i();
             // The return value of the call is not used, so the printed 0 says only that the call
             // was made.
             a.done(), a.c().UpdateDatabaseEntry(n.c_str(), k), a.result(0);
         }},
        {"GetList", "KIND",
         [](A& a) {
             // the entry count, then each entry's first text
             int k = a.i();
             a.done();
             ZSDBList* l = a.c().GetList(k);
             // A null list counts as empty: the result is 0 and the loop does not run.
             unsigned n = l ? l->Count() : 0;
             a.result(long(n));
             for (unsigned i = 0; i < n; ++i) {
                 const char* t = nullptr;
                 // WhatAmI() has to match the real list type, since static_cast checks nothing at
                 // run time. A further list kind needs its own case here to show its texts.
                 switch (l->WhatAmI()) {
                 case ZSDB_WAV:
                     t = static_cast<WAVList*>(l)->FileName(i);
                     break;
                 case ZSDB_AHM:
                     t = static_cast<AHMList*>(l)->FileName(i);
                     break;
                 case ZSDB_CHL:
                     t = static_cast<CHLList*>(l)->ChannelName(i);
                     break;
                 case ZSDB_EQF:
                     t = static_cast<EQFList*>(l)->FileName(i);
                     break;
                 case ZSDB_SYS:
                     t = static_cast<SYSList*>(l)->FieldName(i);
                     break;
                 default:
                     break;
                 }
                 // Entries with no text, or of a kind not handled above, print an empty line,
                 // which keeps the number of lines equal to the count.
                 a.value(t ? t : "");
             }
             // Comes last because the texts are obtained from the list. value() has copied each
             // one into the output by now.
             a.c().ReleaseList(l);
         }},
        {"create_recorder", "[FIRST_WORD [WORDS...]]",
         [](A& a) {
             // The first word defaults to 48 and the other eleven to 0. Words given replace them
             // from the front, and a thirteenth is left unread for done() to refuse.
             int cfg[12] = {48};
             for (int k = 0; k < 12 && a.more(); ++k) cfg[k] = a.i();
             a.done();
             int id = 0;
             int r = a.c().create_recorder(cfg, &id);
             a.result(r);
             // The id is printed only for a result of exactly 1, unlike the Get operations, which
             // test a bool.
             if (r == 1) a.value(long(id));
         }},
        {"ctrl_recorder", "ID COMMAND",
         [](A& a) {
             int id = a.i(), c = a.i();
             a.done(), a.result(a.c().ctrl_recorder(id, c));
         }},
        {"save_recording", "ID NAME",
         [](A& a) {
             int id = a.i();
             std::string n = a.text();
             a.done(), a.result(a.c().save_recording(id, n.c_str()));
         }},
        {"destroy_recorder", "ID",
         [](A& a) {
             int id = a.i();
             a.done(), a.result(a.c().destroy_recorder(id));
         }},
    };
    return table;
}
} // namespace

// Closes the waves that were opened but not closed by close_wave. The connection is held by
// reference and must therefore outlive the session.
VkCallSession::~VkCallSession() {
    for (auto& [n, h] : waves_) connection_.close_wave(h);
}

// Returns true once the operation has run, even if the connection's own result signals failure;
// callers find that result in the first line. `error` is written only when false is returned.
bool VkCallSession::Run(const std::vector<std::string>& words, std::vector<std::string>& lines,
                        std::string& error) {
    lines.clear();
    if (words.empty()) {
        error = "no operation";
        return false;
    }
    for (const auto& op : ops()) {
        if (words[0] != op.name) continue;
        VkCallArgs a(*this, words, lines);
        try {
            op.run(a);
        } catch (const UsageError& e) {
            // Drops lines added before the throw, so a failed call leaves no partial output.
            lines.clear();
            error = std::string(op.name) + ": " + e.what() + " (usage: " + op.name + " " + op.args +
                    ")";
            return false;
        }
        return true;
    }
    error = "unknown operation: " + words[0];
    return false;
}

// Lists operations in table order, so their grouping in ops() is also the order the user sees.
std::vector<std::string> VkCallSession::Usage() {
    std::vector<std::string> u;
    for (const auto& op : ops()) u.push_back(std::string(op.name) + " " + op.args);
    return u;
}
