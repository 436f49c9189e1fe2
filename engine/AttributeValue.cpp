/*
 * Holds one timed attribute record and converts it to and from a line of text: keyword, object,
 * time, value. The attribute's value type, looked up in the dictionary, decides which member
 * carries the value and how it is compared, written and read; each of those methods passes one
 * handler per type to VisitValueType. Text is always handled in the C locale, whatever the
 * caller's stream uses. Read assigns attribute and object directly without touching the order key,
 * so a record that has just been read gets its matching key when it is copied or assigned.
 */
#include "AttributeValue.h"
#include "AttributeIds.h"

#include "AttributeDictionary.h"
#include "ProgressMeter.h"
#include "ValueVisit.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <iomanip>
#include <istream>
#include <locale>
#include <ostream>
#include <sstream>

namespace {

// Puts a stream into the C locale for the length of one read, then restores its locale; a
// stream already in it is left alone.
class ClassicLocale {
public:
    // Without this a locale with a decimal comma would misread "0.5". imbue returns the locale it
    // replaces, which the destructor puts back on each way out of Read, early returns included.
    explicit ClassicLocale(std::ios& stream) : stream_(stream) {
        if (stream.getloc() != std::locale::classic()) {
            saved_ = stream.imbue(std::locale::classic());
            changed_ = true;
        }
    }
    ~ClassicLocale() {
        if (changed_) stream_.imbue(saved_);
    }
    // A copy would restore the locale a second time, possibly after the stream has gone on with
    // another one.
    ClassicLocale(const ClassicLocale&) = delete;
    ClassicLocale& operator=(const ClassicLocale&) = delete;

private:
    std::ios& stream_;
    std::locale saved_;
    bool changed_ = false;
};

// peek() on a stream at its end would fail it: the end is only looked at.
int Peek(std::istream& in) {
    return in.eof() ? std::char_traits<char>::eof() : in.peek();
}

// Leaves out '\n', which ends a record, but includes '\r', so lines ending in "\r\n" are read like
// the others.
bool IsLineSpace(int c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

// Skips blanks up to, not across, the line end.
void SkipLineSpace(std::istream& in) {
    while (IsLineSpace(Peek(in))) in.get();
}

// The end of the stream counts as a line end, so a last line needs no newline. The newline itself
// is not consumed.
bool AtLineEnd(std::istream& in) {
    const int c = Peek(in);
    return c == std::char_traits<char>::eof() || c == '\n';
}

// rfind with position 0 can match only at the start, so this is a prefix test that does not search
// the whole token.
bool IsCommentToken(const std::string& token) {
    return token.rfind("//", 0) == 0 || token.rfind('#', 0) == 0 || token.rfind('!', 0) == 0;
}

// Four decimals when they read back as the same float, else as many more as it takes (up to
// nine, then the exponent form), so that a written value always reads back unchanged.
void WriteFloat(std::ostream& out, float value) {
    char text[64];
    // 0.5 is written as "0.5000". 0.00001 would become "0.0000" and read back as 0, so it takes
    // the fifth decimal and is written as "0.00001".
    for (int decimals = 4; decimals <= 9; ++decimals) {
        auto [end, ec] =
            std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, decimals);
        float back = 0;
        if (ec == std::errc() && std::from_chars(text, end, back).ec == std::errc() &&
            back == value) {
            out.write(text, end - text);
            return;
        }
    }
    // Reached by values too small for nine decimals, such as 1e-12. Without a precision, to_chars
    // gives the shortest text that reads back as the same float.
    auto [end, ec] = std::to_chars(text, text + sizeof text, value);
    if (ec == std::errc()) out.write(text, end - text);
}

bool AllFinite(const float* v, int n) {
    return std::all_of(v, v + n, [](float f) { return std::isfinite(f); });
}

// A number that is not finite fails the line.
std::istream& Refuse(std::istream& in) {
    in.setstate(std::ios::failbit);
    return in;
}

void Message(ProgressMeter* sink, const std::string& text) {
    if (sink) sink->ShowMessage(text.c_str());
}

} // namespace

// Ids below 53 are their own key, whatever the object. Otherwise the object moves the key in steps
// of 54: id 387 with object 2 gives 387 + 108 + 53 = 548. OrbitOrigin counts as 0 in the sum, so
// its key depends on the object alone.
int32_t AttributeValue::OrderKey(int id, int object) {
    if (id < 53) return id;
    const int64_t base = id == vkattr::OrbitOrigin ? 0 : id;
    // Computed in 64 bits because a large object number would overflow a signed 32-bit product,
    // which is undefined; narrowing the finished sum is not.
    return int32_t(base + 54 * int64_t(object) + 53); // wraps like the 32-bit original
}

AttributeValue::AttributeValue(int id, int obj) : AttributeValue(id, obj, 0.0) {}

AttributeValue::AttributeValue(int id, int obj, double t)
    : time(t), attribute(id), object(obj), orderKey(OrderKey(id, obj)) {}

// The key is computed again instead of copied, because the source may have come from Read, which
// leaves its key at the old attribute and object.
AttributeValue::AttributeValue(const AttributeValue& other)
    : time(other.time), attribute(other.attribute), object(other.object), intValue(other.intValue),
      floats(other.floats), text(other.text), orderKey(OrderKey(other.attribute, other.object)) {}

AttributeValue& AttributeValue::operator=(const AttributeValue& other) {
    if (this != &other) {
        time = other.time;
        attribute = other.attribute;
        object = other.object;
        intValue = other.intValue;
        floats = other.floats;
        text = other.text;
        orderKey = OrderKey(attribute, object);
    }
    return *this;
}

// Keeps the key in step with the new id; assigning the attribute member directly does not.
void AttributeValue::SetAttribute(int id) {
    attribute = id;
    orderKey = OrderKey(id, object);
}

// Replaces the whole list, so nothing of an earlier vector or pose stays behind the one value.
void AttributeValue::SetFloat(float value) {
    floats.assign(1, value);
}

void AttributeValue::SetVector(float a, float b, float c) {
    floats = {a, b, c};
}

void AttributeValue::SetPose(float x, float y, float z, float yaw, float pitch, float roll) {
    floats = {x, y, z, yaw, pitch, roll};
}

void AttributeValue::SetArray(int count, const float* values) {
    if (count <= 0) {
        floats.clear();
        return;
    }
    // A null pointer with a positive count gives that many zeros.
    if (values)
        floats.assign(values, values + count);
    else
        floats.assign(size_t(count), 0.0f);
}

void AttributeValue::SetText(const char* value) {
    text = value ? value : "";
}

// Time is not compared, so records that set the same value at different moments count as the same.
bool AttributeValue::SameValue(const AttributeValue& other) const {
    if (attribute != other.attribute || object != other.object) return false;
    const Overloaded visit{
        [&](TextValue) { return text == other.text; },
        [&]<int N>(FloatValues<N>) {
            // A missing element counts as 0, the value a record starts with.
            for (size_t i = 0; i < N; ++i) {
                const float a = i < floats.size() ? floats[i] : 0.0f;
                const float b = i < other.floats.size() ? other.floats[i] : 0.0f;
                if (!(a == b)) return false;
            }
            return true;
        },
        [&](IntValue) { return intValue == other.intValue; },
        [&](ArrayValue) {
            if (intValue != other.intValue) return false;
            if (intValue <= 0) return true;
            // Compare as many leading values as the count names, but never past
            // either array: arrays that hold different numbers of values within the
            // count differ.
            const size_t count = size_t(intValue);
            // With a count of 4, lists of 3 and 4 values differ; with a count of 2 only the first
            // two values of each are compared.
            const size_t na = std::min(count, floats.size());
            const size_t nb = std::min(count, other.floats.size());
            if (na != nb) return false;
            return std::equal(floats.begin(), floats.begin() + long(na), other.floats.begin());
        },
        [](auto) { return true; },
    };
    return VisitValueType(AttributeValueType(attribute), visit);
}

std::ostream& AttributeValue::Write(std::ostream& out) const {
    // The line is built in a stream of its own, so the width, precision and locale set on out have
    // no effect on it and are not changed.
    std::ostringstream line;
    line.imbue(std::locale::classic());
    line << std::left << std::setw(20) << AttributeName(attribute) << std::right << '\t' << object
         << '\t' << std::fixed << std::setprecision(6) << time << '\t' << std::setprecision(4);
    const int type = AttributeValueType(attribute);
    const bool known = type >= kValueNone && type <= kValueArray;
    const Overloaded visit{
        [&](NoValue) {
            // Base rows and ids without a row have no value type and are written with this word in
            // place of a value.
            if (known) line << "invalid\t";
        },
        [&](TextValue) { line << text << '\t'; },
        [&]<int N>(FloatValues<N>) {
            for (size_t i = 0; i < N; ++i) {
                // Missing elements are written as 0, so a vector has three numbers and a pose six
                // however many are stored.
                WriteFloat(line, i < floats.size() ? floats[i] : 0.0f);
                line << '\t';
            }
        },
        [&](IntValue) { line << intValue << '\t'; },
        [&](ControlValue) { line << '\t'; },
        [&](ArrayValue) {
            // The count comes from the stored values, so it matches the numbers that follow and
            // Read accepts the line.
            line << floats.size() << '\t';
            for (float f : floats) {
                WriteFloat(line, f);
                line << '\t';
            }
        },
    };
    VisitValueType(type, visit);
    if (known) line << '\n';
    const std::string s = line.str();
    out.write(s.data(), std::streamsize(s.size()));
    if (!known) out.setstate(std::ios::failbit);
    return out;
}

// Members are assigned as their fields are read, so a line that fails at its value has already
// changed the attribute, object and time. Callers that need the old record must read into a
// separate one.
std::istream& AttributeValue::Read(std::istream& in, ProgressMeter* sink) {
    ClassicLocale classic(in);
    in >> std::ws;
    if (!in.good()) return in; // at the end or already failed: nothing read

    std::string token;
    if (!(in >> token)) return in;
    const int translated = AttributeIdFromName(token.c_str());
    if (translated == -1) {
        // Only the first word of the comment has been consumed. The stream has not failed and the
        // record is unchanged; skipping the rest of the line is up to the caller.
        if (IsCommentToken(token)) return in;
        Message(sink, "Invalid attribute: \"" + token + "\".");
        in.setstate(std::ios::failbit);
        return in;
    }
    // Kept because the stored id no longer shows it, and the pose handler below accepts shorter
    // lines for old keywords.
    const bool legacy = translated <= 127;
    const int id = legacy ? LookupAttribute(translated)->id : translated;

    int obj = 0;
    double t = 0.0;
    attribute = id; // stored as read: the order key is recomputed when the record is copied
    if (!(in >> obj)) return in;
    object = obj;
    if (!(in >> t)) return in;
    if (!std::isfinite(t)) return Refuse(in);
    time = t;

    const Overloaded read{
        [&](TextValue) -> std::istream& {
            SkipLineSpace(in);
            std::string rest;
            if (!AtLineEnd(in))
                std::getline(in, rest);
            else if (Peek(in) == '\n')
                in.get();
            // Trailing blanks and a '\r' are dropped while inner blanks stay: "a b \r" becomes "a
            // b". A line of blanks gives an empty text, which is a valid value.
            const size_t end = rest.find_last_not_of(" \t\r\v\f");
            rest.erase(end == std::string::npos ? 0 : end + 1);
            text = rest;
            return in;
        },
        [&]<int N>(FloatValues<N> kind) -> std::istream& {
            // Values are collected here first, so a line that fails halfway leaves the stored
            // floats as they were. The zeros fill the angles of a short legacy pose.
            float v[N] = {};
            for (int i = 0; i < N; ++i) {
                if (N == 6 && legacy && i >= 3) {
                    // a legacy pose line may end after the position:
                    // the rest stays 0
                    SkipLineSpace(in);
                    // "LocationDeg 0 0 1 2 3" gives the pose 1, 2, 3, 0, 0, 0. The end is tested
                    // first because >> would go past the newline and take a number from the next
                    // line.
                    if (AtLineEnd(in)) break;
                }
                if (!(in >> v[i])) return in;
            }
            if (!AllFinite(v, N)) return Refuse(in);
            SetFloats(kind, *this, v);
            return in;
        },
        [&](IntValue) -> std::istream& {
            in >> std::ws;
            const int c = Peek(in);
            // Anything but a digit or a minus sign is read as a word, so "+5" is not taken as a
            // number.
            if ((c >= '0' && c <= '9') || c == '-') {
                int v;
                // A failed >> still writes to its target, so the member is assigned only after
                // success.
                if (in >> v) intValue = v;
            } else {
                std::string word;
                if (!(in >> word)) return in;
                if (translated == vkattr::Units)
                    intValue = UnitsFromName(word.c_str());
                else if (translated == vkattr::ControlWavefile)
                    intValue = WaveControlFromName(word.c_str());
                else
                    intValue = -1;
            }
            return in;
        },
        [&](ArrayValue) -> std::istream& {
            int count = 0;
            if (!(in >> count)) return in;
            if (count < 0) { // malformed: no array is sized by it
                in.setstate(std::ios::failbit);
                return in;
            }
            std::vector<float> values;
            // Grows with the values actually present, so a huge count
            // reserves nothing.
            for (int i = 0; i < count; ++i) {
                float v;
                if (!(in >> v)) return in;
                if (!AllFinite(&v, 1)) return Refuse(in);
                values.push_back(v);
            }
            SkipLineSpace(in);
            if (!AtLineEnd(in)) {
                const int c = Peek(in);
                // Behind the last value only the line end, a quote or the start of a comment may
                // follow. "2 0.5 0.7 0.9" fails here, as it holds more values than its count says.
                if (c != '"' && c != '/' && c != '!') {
                    in.setstate(std::ios::failbit);
                    return in;
                }
            }
            // Replaced only after the count, the values and the line's end have passed, so a bad
            // line keeps the old array.
            floats = std::move(values);
            return in;
        },
        // none and control carry no value
        [&](auto) -> std::istream& { return in; },
    };
    return VisitValueType(AttributeValueType(id), read);
}

// A null, blank or comment line answers true with the record unchanged, because Read then stops
// without failing. Callers cannot tell from the result alone that a value was read.
bool AttributeValue::Parse(const char* line, ProgressMeter* sink) {
    std::istringstream in(line ? line : "");
    Read(in, sink);
    return !in.fail() && !in.bad();
}
