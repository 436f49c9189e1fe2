// One attribute setting (attribute, object, time, value) and its tab-separated text line.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

class ProgressMeter;

class AttributeValue {
public:
    AttributeValue(int id, int object);
    AttributeValue(int id, int object, double time);
    AttributeValue(const AttributeValue& other);
    AttributeValue& operator=(const AttributeValue& other);
    ~AttributeValue() = default;

    // Stores the id and recomputes the order key.
    void SetAttribute(int id);

    void SetFloat(float value);
    void SetVector(float a, float b, float c);
    void SetPose(float x, float y, float z, float yaw, float pitch, float roll);
    // A count of 0 or less empties the array; null values with a positive count give zeros.
    void SetArray(int count, const float* values);
    void SetText(const char* text);

    // Same attribute, object and value under the attribute's value type (time is ignored).
    bool SameValue(const AttributeValue& other) const;

    // One text line, always in the C locale; a value type outside 0 to 7 fails the stream.
    std::ostream& Write(std::ostream& out) const;
    // Reads one line; failure goes to the stream's fail state and, for an unknown first word,
    // a message to the sink (may be null). Comment lines leave the record untouched.
    std::istream& Read(std::istream& in, ProgressMeter* sink);
    // Read from a text; true when the stream ends neither failed nor bad.
    bool Parse(const char* line, ProgressMeter* sink);

    // Tie-break of records with equal times.
    static int32_t OrderKey(int id, int object);

    double time = 0.0;
    int32_t attribute = 0;
    int32_t object = 0;
    int32_t intValue = 0;
    std::vector<float> floats;
    std::string text;
    int32_t orderKey = 0;
};
