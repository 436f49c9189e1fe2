// The tracking service's remote procedure interface, shared by its client and the manager
// stand-in. Its wire form, in IDL terms (every procedure returns a long; all integers `long`):
//
//  [uuid(fa527ef1-b1ac-48eb-b7e3-d2893784fa6f), version(1.1)]
//   0 Procedure0()                        1 Procedure1([out] float*)
//   2 Procedure2(a, b)                    3 IsOpen(id)
//   4 Procedure4(id, [out] long*, [out] long*)
//   5 Close(id)                           6..9 Procedure6..9(id)
//  10 Procedure10(id, [out] long*)
//  11 GetMessage(id, index, [out] long* time, [out] long* level, size,
//                [out, size_is(size)] char text[])
//  12 SetAttributeInt(id, attr, value)
//  13 SetAttributeFloatArray(id, attr, count, [in, size_is(count)] float v[])
//  14 SetAttributeString(id, attr, length, [in, size_is(length)] char text[])
//  15 GetAttributeInt(id, attr, [out] long*)
//  16 GetAttributeFloatArray(id, attr, count, [out, size_is(count)] float v[])
//  17 GetAttributeString(id, attr, length, [out, size_is(length)] char text[])
//  18 GetNumAvailableAttributes(id, [out] long*)
//  19 GetAvailableAttributes(id, n, [out, size_is(n)] AttributeDescriptor d[])
//  20 SetMapping(MappingId, a, b)        21 GetMapping(MappingId, [out] long*, [out] long*)
//  22 GetMappingSize([out] long*)        23 GetMappingList(n, [out, size_is(n)] MappingId m[])
//  24 AddFilter(MappingId, type)         25 ClearFilters(MappingId)
//  26 ClearFilter(MappingId, index)      27 GetNumFilters(MappingId, [out] long*)
//  28 GetFilterType(MappingId, index, [out] long*)
//  29 MoveFilter(MappingId, index, up)   30 EnableFilter(MappingId, index, enable)
//  31 GetFilterEnabled(MappingId, index, [out] long*)
//  32..35 SetFilterAttributeInt / Double / FloatArray / String(MappingId, filter, attr, ...)
//         as 12..14, the double as `double`
//  36..39 GetFilterAttributeInt / Double / FloatArray / String(MappingId, filter, attr, ...)
//  40 GetNumAvailableFilterAttributes(MappingId, filter, [out] long*)
//  41 GetAvailableFilterAttributes(MappingId, filter, n, [out, size_is(n)] AttributeDescriptor[])
//
// MappingId is struct {long id, bin, station}; AttributeDescriptor is struct {long id,
// enum16 type, long count, char name[32]}.
#pragma once

#include "AttributeDescriptor.h"
#include "rpc/Ndr.h"
#include "rpc/Uuid.h"

#include <cstdint>

struct MappingId;

namespace zetservice {

inline const rpc::SyntaxId& Interface() {
    static const rpc::SyntaxId s = rpc::MakeSyntax("fa527ef1-b1ac-48eb-b7e3-d2893784fa6f", 1, 1);
    return s;
}

constexpr int kDefaultPort = 5437;
// Largest array or text one call carries either way.
constexpr uint32_t kMaxCount = 4096;

enum Op : uint16_t {
    Procedure0 = 0,
    Procedure1,
    Procedure2,
    IsOpen,
    Procedure4,
    Close,
    Procedure6,
    Procedure7,
    Procedure8,
    Procedure9,
    Procedure10,
    GetMessage,
    SetAttributeInt,
    SetAttributeFloatArray,
    SetAttributeString,
    GetAttributeInt,
    GetAttributeFloatArray,
    GetAttributeString,
    GetNumAvailableAttributes,
    GetAvailableAttributes,
    SetMapping,
    GetMapping,
    GetMappingSize,
    GetMappingList,
    AddFilter,
    ClearFilters,
    ClearFilter,
    GetNumFilters,
    GetFilterType,
    MoveFilter,
    EnableFilter,
    GetFilterEnabled,
    SetFilterAttributeInt,
    SetFilterAttributeDouble,
    SetFilterAttributeFloatArray,
    SetFilterAttributeString,
    GetFilterAttributeInt,
    GetFilterAttributeDouble,
    GetFilterAttributeFloatArray,
    GetFilterAttributeString,
    GetNumAvailableFilterAttributes,
    GetAvailableFilterAttributes,
    OpCount,
};

constexpr size_t kDescriptorWireSize = 44;

void WriteMapping(rpc::NdrWriter& w, const MappingId& m);
MappingId ReadMapping(rpc::NdrReader& r);
// One descriptor as the struct's members (aligned to 4).
void WriteDescriptor(rpc::NdrWriter& w, const AttributeDescriptor& d);
AttributeDescriptor ReadDescriptor(rpc::NdrReader& r);

} // namespace zetservice
