#include "MixLaner.h"

#include "AttributeDictionary.h"

#include <algorithm>
#include <cstring>

bool MixLaner::GetStatusText(int status, char* buffer, int size) {
    return ::GetStatusText(GetServer(), status, buffer, size);
}

bool MixLaner::SetValueByType(int object, int attr, const AttributeData* v) {
    if (!v) return false;
    const float* f = v->floats;
    switch (AttributeValueType(attr)) {
    case kValueText:
        return SetString(object, attr, v->text, int(strnlen(v->text, AttributeData::kTextRoom)));
    case kValueVector:
        return SetVector(object, attr, f[0], f[1], f[2]);
    case kValuePose:
        return SetPose(object, attr, f[0], f[1], f[2], f[3], f[4], f[5]);
    case kValueFloat:
        return SetFloat(object, attr, f[0]);
    case kValueInt:
        return SetInt(object, attr, v->intValue);
    case kValueControl:
        return Control(object, attr);
    default:
        return false;
    }
}

bool MixLaner::GetValueByType(int object, int attr, AttributeData* out, unsigned* size) {
    if (!out || !size) return false;
    float* f = out->floats;
    unsigned need = 0;
    switch (AttributeValueType(attr)) {
    case kValueText: {
        // the capacity is what the caller gave, and at most 512 characters
        if (*size < 4 + 1) return false;
        char text[AttributeData::kTextRoom + 2] = {};
        if (!GetString(object, attr, text, int(sizeof text))) return false;
        size_t length = std::strlen(text);
        if (length > AttributeData::kTextRoom || length + 1 > *size - 4) return false;
        out->word = 0;
        std::memcpy(out->text, text, length + 1);
        return true;
    }
    case kValueVector:
        need = kAttributeDataVector;
        if (*size < need || !GetVector(object, attr, &f[0], &f[1], &f[2])) return false;
        break;
    case kValuePose:
        need = kAttributeDataPose;
        if (*size < need || !GetPose(object, attr, &f[0], &f[1], &f[2], &f[3], &f[4], &f[5]))
            return false;
        break;
    case kValueFloat:
        need = kAttributeDataScalar;
        if (*size < need || !GetFloat(object, attr, &f[0])) return false;
        break;
    case kValueInt:
        need = kAttributeDataScalar;
        if (*size < need || !GetInt(object, attr, &out->intValue)) return false;
        break;
    default:
        return false;
    }
    out->word = 0;
    *size = need;
    return true;
}

bool MixLaner::RefreshByType(int object, int attr) {
    float f[6] = {};
    int i = 0;
    switch (AttributeValueType(attr)) {
    case kValueText: {
        char text[AttributeData::kTextRoom + 1] = {};
        return GetString(object, attr, text, int(sizeof text)) &&
               SetString(object, attr, text, int(std::strlen(text)));
    }
    case kValueVector:
        return GetVector(object, attr, &f[0], &f[1], &f[2]) &&
               SetVector(object, attr, f[0], f[1], f[2]);
    case kValuePose:
        return GetPose(object, attr, &f[0], &f[1], &f[2], &f[3], &f[4], &f[5]) &&
               SetPose(object, attr, f[0], f[1], f[2], f[3], f[4], f[5]);
    case kValueFloat:
        return GetFloat(object, attr, &f[0]) && SetFloat(object, attr, f[0]);
    case kValueInt:
        return GetInt(object, attr, &i) && SetInt(object, attr, i);
    default:
        return false;
    }
}
