/*
 * Routes a value of unknown kind to the typed operation that fits its attribute:
 * AttributeValueType gives the kind and VisitValueType picks the matching handler. Set, get and
 * refresh each have such a visitor, built on the typed virtual calls of the derived class. Array
 * attributes are refused in all three, since the record has no room for them.
 */
#include "MixLaner.h"

#include "AttributeDictionary.h"
#include "ValueVisit.h"

#include <algorithm>
#include <cstring>

bool MixLaner::GetStatusText(int status, char* buffer, int size) {
    return ::GetStatusText(GetServer(), status, buffer, size);
}

bool MixLaner::SetValueByType(int object, int attr, const AttributeData* v) {
    if (!v) return false;
    const float* f = v->floats;
    const Overloaded visit{
        [&](TextValue) {
            // The length is bounded by kTextRoom, so a text filling the whole field needs no
            // terminator.
            return SetString(object, attr, v->text,
                             int(strnlen(v->text, AttributeData::kTextRoom)));
        },
        [&]<int N>(FloatValues<N> kind) { return SetFloats(kind, *this, f, object, attr); },
        [&](IntValue) { return SetInt(object, attr, v->intValue); },
        [&](ControlValue) { return Control(object, attr); },
        [](ArrayValue) { return false; },
        [](NoValue) { return false; },
    };
    return VisitValueType(AttributeValueType(attr), visit);
}

bool MixLaner::GetValueByType(int object, int attr, AttributeData* out, unsigned* size) {
    if (!out || !size) return false;
    float* f = out->floats;
    // Tests the caller's room before reading, so a short buffer causes no typed call; on success
    // size becomes the bytes used, such as 16 for three floats.
    auto fill = [&](unsigned need, auto read) {
        if (*size < need || !read()) return false;
        out->word = 0;
        *size = need;
        return true;
    };
    const Overloaded visit{
        [&](TextValue) {
            // the capacity is what the caller gave, and at most 512
            // characters
            if (*size < 4 + 1) return false;
            // One character more than the limit fits here, so a text of 513 is seen as too long
            // instead of passing as a cut one.
            char text[AttributeData::kTextRoom + 2] = {};
            if (!GetString(object, attr, text, int(sizeof text))) return false;
            size_t length = std::strlen(text);
            // The room test above keeps *size - 4 from wrapping. A size of 10 leaves 6 bytes, a
            // text of at most 5 characters and its terminator.
            if (length > AttributeData::kTextRoom || length + 1 > *size - 4) return false;
            out->word = 0;
            std::memcpy(out->text, text, length + 1);
            return true;
        },
        [&]<int N>(FloatValues<N> kind) {
            return fill(AttributeDataRoom(kind),
                        [&] { return GetFloats(kind, *this, f, object, attr); });
        },
        [&](IntValue) {
            return fill(kAttributeDataScalar, [&] { return GetInt(object, attr, &out->intValue); });
        },
        [](auto) { return false; },
    };
    return VisitValueType(AttributeValueType(attr), visit);
}

// Reads the current value and sets it again unchanged, which runs the setter's effects once more.
bool MixLaner::RefreshByType(int object, int attr) {
    const Overloaded visit{
        [&](TextValue) {
            char text[AttributeData::kTextRoom + 1] = {};
            return GetString(object, attr, text, int(sizeof text)) &&
                   SetString(object, attr, text, int(std::strlen(text)));
        },
        [&]<int N>(FloatValues<N> kind) {
            float f[6] = {};
            return GetFloats(kind, *this, f, object, attr) &&
                   SetFloats(kind, *this, f, object, attr);
        },
        [&](IntValue) {
            int i = 0;
            return GetInt(object, attr, &i) && SetInt(object, attr, i);
        },
        [](auto) { return false; },
    };
    return VisitValueType(AttributeValueType(attr), visit);
}
