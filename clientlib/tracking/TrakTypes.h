// Pose values that travel between the tracking server, the client library and the clients: 32-bit
// floats packed without gaps, angles in radians.
#pragma once

#ifndef VKCLIENT_API
#if defined(__GNUC__)
#define VKCLIENT_API __attribute__((visibility("default")))
#else
#define VKCLIENT_API
#endif
#endif

struct vctr3 {
    float x = 0.0f, y = 0.0f, z = 0.0f;
};

struct euler {
    float yaw = 0.0f, pitch = 0.0f, roll = 0.0f;
};

// A position followed by three angles.
struct vctr6 {
    float x = 0.0f, y = 0.0f, z = 0.0f;
    float yaw = 0.0f, pitch = 0.0f, roll = 0.0f;

    vctr3 Position() const { return {x, y, z}; }
    euler Angles() const { return {yaw, pitch, roll}; }
};

// Scalar first.
struct quaternion {
    float w = 1.0f, x = 0.0f, y = 0.0f, z = 0.0f;
};

static_assert(sizeof(vctr3) == 12 && sizeof(euler) == 12);
static_assert(sizeof(vctr6) == 24 && sizeof(quaternion) == 16);
