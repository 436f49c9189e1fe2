// Attribute settings as records: read one from the engine, apply one to it.
#include "AttributeDictionary.h"
#include "AttributeValue.h"
#include "MLEngine.h"
#include "ValueVisit.h"

#include <vector>

// The value type of the id picks the getter. The id, time and object are written before it runs,
// so a false return leaves a record that names the attribute but may hold no value of it.
bool MLEngine::ReadAttribute(int id, int object, AttributeValue& record) {
    record.SetAttribute(id);
    record.time = 0;
    record.object = object;
    const Overloaded visit{
        [&](TextValue) {
            std::vector<char> text(1024, '\0');
            if (!GetString(object, id, text.data(), int(text.size()))) return false;
            record.SetText(text.data());
            return true;
        },
        [&]<int N>(FloatValues<N> kind) {
            float f[6] = {};
            if (!GetFloats(kind, *this, f, object, id)) return false;
            SetFloats(kind, record, f);
            return true;
        },
        [&](IntValue) { return GetInt(object, id, &record.intValue); },
        [&](ArrayValue) {
            std::vector<float> values(1024);
            // count goes in as the room in values and comes back as the number SetArray takes.
            int count = int(values.size());
            if (!GetArray(object, id, values.data(), &count)) return false;
            record.SetArray(count, values.data());
            return true;
        },
        // control and none: nothing to read
        [](ControlValue) { return true; },
        [](NoValue) { return true; },
    };
    return VisitValueType(AttributeValueType(id), visit);
}

bool MLEngine::ApplyValue(const AttributeValue& record) {
    const int id = record.attribute, type = AttributeValueType(id);
    // An id without a value counts as applied; FindObject would return null for it and fail the
    // call.
    if (type == kValueNone) return true;
    AttributeInterface* o = FindObject(record.object, id);
    if (!o) return false;
    float f[6] = {}; // a missing element counts as 0
    // Two floats {3, 4} for a vector of three are applied as 3, 4, 0. Arrays do not pass through f
    // and keep their full length.
    for (size_t i = 0; i < 6 && i < record.floats.size(); ++i) f[i] = record.floats[i];
    const Overloaded visit{
        [&](TextValue) {
            // The length includes the closing NUL, so an empty text goes out with length 1.
            return o->SetString(id, record.text.c_str(), int(record.text.size()) + 1);
        },
        [&]<int N>(FloatValues<N> kind) { return SetFloats(kind, *o, f, id); },
        [&](IntValue) { return o->SetInt(id, record.intValue); },
        [&](ControlValue) { return o->Control(id); },
        [&](ArrayValue) {
            return o->SetArray(id, record.floats.data(), int(record.floats.size()));
        },
        [](NoValue) { return false; },
    };
    return VisitValueType(type, visit);
}

bool MLEngine::StartFailureText(char* buffer, int size) {
    // Where status_ has no text of its own, the text of -92 is used, the code Init sets for a
    // count out of range.
    if (GetStatusText(status_, buffer, size)) return true;
    // a server that granted fewer sources leaves its (positive) count as the status
    return ::GetStatusText(nullptr, -92, buffer, size);
}
