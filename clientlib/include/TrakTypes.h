// Pose values that travel between the tracking server, the client library, the engine and the
// clients: packed 32-bit floats, angles in radians (yaw about z, pitch about y, roll about x,
// applied in that order), quaternions scalar first. The member operations are the engine's.
#pragma once

#ifndef VKCLIENT_API
#if defined(__GNUC__)
#define VKCLIENT_API __attribute__((visibility("default")))
#else
#define VKCLIENT_API
#endif
#endif

#include <cstddef>

struct vctr3 {
    float x = 0, y = 0, z = 0;
};

struct euler {
    float yaw = 0, pitch = 0, roll = 0;

    // Pitch clamped to +-1.5707964; yaw and roll wrapped into [-pi, pi] when beyond +-pi.
    void Normalize();
    void AddYaw(float angle);
    void AddRoll(float angle);
    // Adds to the pitch; passing a pole turns yaw and roll by pi instead.
    void AddPitch(float angle);
    // Within fraction x pi of the other angles (comparing yaw -+ roll at a pole).
    bool IsNear(const euler& other, float fraction) const;
    // The angles whose forward axis lies along forward and whose side axis lies in the plane of
    // forward and side.
    void LookAt(const vctr3& forward, const vctr3& side);
};

struct vctr6 {
    float x = 0, y = 0, z = 0;
    float yaw = 0, pitch = 0, roll = 0;

    vctr3 Position() const { return {x, y, z}; }
    euler Angles() const { return {yaw, pitch, roll}; }
    void SetPosition(const vctr3& p) { x = p.x, y = p.y, z = p.z; }
    void SetAngles(const euler& e) { yaw = e.yaw, pitch = e.pitch, roll = e.roll; }

    // Adds positions and angles, then normalises the angles.
    void Add(const vctr6& other);
    // Moves by an offset given in the pose's own frame.
    void MoveLocal(const vctr3& offset);
};

struct quaternion {
    float w = 1, x = 0, y = 0, z = 0;

    // Normalises in place, then gives the angles.
    euler ToEuler();
};

static_assert(sizeof(vctr3) == 12 && sizeof(euler) == 12);
static_assert(sizeof(vctr6) == 24 && offsetof(vctr6, yaw) == 12);
static_assert(sizeof(quaternion) == 16 && offsetof(quaternion, w) == 0);
