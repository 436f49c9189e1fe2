// One dispatch on an attribute's value type: VisitValueType calls the visitor with a tag of the
// type, so that each place handles a kind of value once (an overload set, see Overloaded) and
// the three float-valued types once together (FloatValues<N>).
#pragma once

#include "AttributeDictionary.h"

struct NoValue {}; // kValueNone, and a type the dictionary does not know
struct TextValue {};
template <int N> struct FloatValues { // float 1, vector 3, pose 6
    static constexpr int kCount = N;
};
struct IntValue {};
struct ControlValue {};
struct ArrayValue {};

template <class... F> struct Overloaded : F... { using F::operator()...; };
template <class... F> Overloaded(F...) -> Overloaded<F...>;

template <class Visitor> decltype(auto) VisitValueType(int type, Visitor&& visit) {
    switch (type) {
    case kValueText:
        return visit(TextValue{});
    case kValueVector:
        return visit(FloatValues<3>{});
    case kValuePose:
        return visit(FloatValues<6>{});
    case kValueFloat:
        return visit(FloatValues<1>{});
    case kValueInt:
        return visit(IntValue{});
    case kValueControl:
        return visit(ControlValue{});
    case kValueArray:
        return visit(ArrayValue{});
    default:
        return visit(NoValue{});
    }
}

// The setter and getter of a float-valued type on an attribute target (SetFloat, SetVector and
// SetPose with the key arguments first: an id, or an object and an id).
template <class Target, class... Key>
decltype(auto) SetFloats(FloatValues<1>, Target& target, const float* f, Key... key) {
    return target.SetFloat(key..., f[0]);
}
template <class Target, class... Key>
decltype(auto) SetFloats(FloatValues<3>, Target& target, const float* f, Key... key) {
    return target.SetVector(key..., f[0], f[1], f[2]);
}
template <class Target, class... Key>
decltype(auto) SetFloats(FloatValues<6>, Target& target, const float* f, Key... key) {
    return target.SetPose(key..., f[0], f[1], f[2], f[3], f[4], f[5]);
}
template <class Target, class... Key>
decltype(auto) GetFloats(FloatValues<1>, Target& target, float* f, Key... key) {
    return target.GetFloat(key..., &f[0]);
}
template <class Target, class... Key>
decltype(auto) GetFloats(FloatValues<3>, Target& target, float* f, Key... key) {
    return target.GetVector(key..., &f[0], &f[1], &f[2]);
}
template <class Target, class... Key>
decltype(auto) GetFloats(FloatValues<6>, Target& target, float* f, Key... key) {
    return target.GetPose(key..., &f[0], &f[1], &f[2], &f[3], &f[4], &f[5]);
}
