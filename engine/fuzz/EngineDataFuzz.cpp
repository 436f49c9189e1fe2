// libFuzzer entry for the engine data file reader: the signature, the line caps and the
// attribute line parser. Every record read must be finite, and the line it writes must read
// back with the same values and write the same line again.
#include "AttributeDictionary.h"
#include "AttributeValue.h"
#include "EngineDataReader.h"

#include <cmath>
#include <cstdint>
#include <sstream>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    EngineDataReader reader("fuzz.mld", nullptr);
    reader.Read(in, [](const AttributeValue& record, const std::string&, const std::string&) {
        if (!std::isfinite(record.time)) __builtin_trap();
        for (float f : record.floats)
            if (!std::isfinite(f)) __builtin_trap();
        // written, read back and written again: the same line, and the same floats
        const int type = AttributeValueType(record.attribute);
        if (type == kValueNone) return true; // an invalid id: written as such, not read back
        std::ostringstream line;
        record.Write(line);
        if (!line) __builtin_trap();
        AttributeValue back(-1, -1);
        if (!back.Parse(line.str().c_str(), nullptr)) __builtin_trap();
        std::ostringstream again;
        back.Write(again);
        if (again.str() != line.str() || back.attribute != record.attribute ||
            back.object != record.object)
            __builtin_trap();
        if ((type == kValueText && back.text != record.text) ||
            (type == kValueInt && back.intValue != record.intValue) ||
            ((type == kValueVector || type == kValuePose || type == kValueFloat ||
              type == kValueArray) &&
             back.floats != record.floats))
            __builtin_trap();
        return true;
    });
    return 0;
}
