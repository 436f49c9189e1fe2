// Description of one numbered attribute of a server, a mapping or a filter.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vktrack {

// Kept apart from the engine's value types of the same name, which a program may hold as well.
enum AttributeValueType : int32_t {
    kAttributeInt = 0,
    kAttributeString = 2,
    kAttributeFloatArray = 3,
};

} // namespace vktrack

struct AttributeDescriptor {
    int32_t id;
    vktrack::AttributeValueType type;
    int32_t count; // 1 for integers, the length of a float array, -1 for texts
    char name[32];
};

static_assert(sizeof(AttributeDescriptor) == 44);
static_assert(offsetof(AttributeDescriptor, count) == 8 &&
              offsetof(AttributeDescriptor, name) == 12);
