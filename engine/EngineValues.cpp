// Attribute settings as records: read one from the engine, apply one to it.
#include "AttributeDictionary.h"
#include "AttributeValue.h"
#include "MLEngine.h"

#include <vector>

bool MLEngine::ReadAttribute(int id, int object, AttributeValue& record) {
    record.SetAttribute(id);
    record.time = 0;
    record.object = object;
    float f[6] = {};
    switch (AttributeValueType(id)) {
    case kValueText: {
        std::vector<char> text(1024, '\0');
        if (!GetString(object, id, text.data(), int(text.size()))) return false;
        record.SetText(text.data());
        return true;
    }
    case kValueVector:
        if (!GetVector(object, id, &f[0], &f[1], &f[2])) return false;
        record.SetVector(f[0], f[1], f[2]);
        return true;
    case kValuePose:
        if (!GetPose(object, id, &f[0], &f[1], &f[2], &f[3], &f[4], &f[5])) return false;
        record.SetPose(f[0], f[1], f[2], f[3], f[4], f[5]);
        return true;
    case kValueFloat:
        if (!GetFloat(object, id, &f[0])) return false;
        record.SetFloat(f[0]);
        return true;
    case kValueInt:
        return GetInt(object, id, &record.intValue);
    case kValueArray: {
        std::vector<float> values(1024);
        int count = int(values.size());
        if (!GetArray(object, id, values.data(), &count)) return false;
        record.SetArray(count, values.data());
        return true;
    }
    default: // control and none: nothing to read
        return true;
    }
}

bool MLEngine::ApplyValue(const AttributeValue& record) {
    const int id = record.attribute, type = AttributeValueType(id);
    if (type == kValueNone) return true;
    AttributeInterface* o = FindObject(record.object, id);
    if (!o) return false;
    auto at = [&](size_t i) { return i < record.floats.size() ? record.floats[i] : 0.0f; };
    switch (type) {
    case kValueText:
        return o->SetString(id, record.text.c_str(), int(record.text.size()) + 1);
    case kValueVector:
        return o->SetVector(id, at(0), at(1), at(2));
    case kValuePose:
        return o->SetPose(id, at(0), at(1), at(2), at(3), at(4), at(5));
    case kValueFloat:
        return o->SetFloat(id, at(0));
    case kValueInt:
        return o->SetInt(id, record.intValue);
    case kValueControl:
        return o->Control(id);
    case kValueArray:
        return o->SetArray(id, record.floats.data(), int(record.floats.size()));
    default:
        return false;
    }
}

bool MLEngine::StartFailureText(char* buffer, int size) {
    if (GetStatusText(status_, buffer, size)) return true;
    // a server that granted fewer sources leaves its (positive) count as the status
    return ::GetStatusText(nullptr, -92, buffer, size);
}
