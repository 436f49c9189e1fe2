/*
 * Keeps six engine walls arranged as one room. An edit changes the cube pose, the size or a wall's
 * rotation; the six poses are then computed, kept in wallPoses_ and sent to the engine. A refresh
 * goes the other way: it compares the engine's poses with the kept ones and, where they differ,
 * works out the cube again and sends the result back. Engine access happens under the engine's
 * lock, which one thread enters repeatedly, as when ToggleCube calls ApplyWallPoses, so the lock
 * must allow that.
 */
#include "WallCubeProp.h"

#include "AttributeIds.h"
#include "CritSecLock.h"
#include "Geometry.h"
#include "MixLaner.h"
#include "PoseFrame.h"

#include <cmath>
#include <cstring>

namespace walls {

using editor::CSpinnerCtrl;

namespace {

constexpr double kDegToRad = 0.017453292519943295;
constexpr double kRadToDeg = 57.29577951308232;
constexpr float kPi = float(M_PI);
constexpr float kHalfPi = float(M_PI / 2);

// A wall's pose in the cube's own frame, before the cube pose is applied.
vctr6 localPose(int wall, const vctr3& size, const euler& rotation) {
    vctr6 p;
    // The turn that belongs to the wall's side is added to its own rotation, so a wall with zero
    // rotation stands square to the cube. The origin is the centre of the floor: with a size of 4,
    // 4, 4 the north wall lies at (2, 0, 2) and the ceiling at (0, 0, 4).
    euler e = rotation;
    switch (wall) {
    case 0:
        e.AddPitch(-kHalfPi);
        break;
    case 1:
        p.z = size.z, e.AddPitch(kHalfPi);
        break;
    case 2:
        p.x = size.x / 2, p.z = size.z / 2, e.AddYaw(kPi);
        break;
    case 3:
        p.x = -size.x / 2, p.z = size.z / 2;
        break;
    case 4:
        p.y = -size.y / 2, p.z = size.z / 2, e.AddYaw(kHalfPi);
        break;
    case 5:
        p.y = size.y / 2, p.z = size.z / 2, e.AddYaw(-kHalfPi);
        break;
    }
    p.SetAngles(e);
    return p;
}

// The cube pose that stands on a floor wall's pose.
vctr6 cubeOnFloor(const vctr6& floor) {
    PoseFrame frame;
    frame.SetPose(floor);
    vctr6 up;
    // localPose pitches the floor by minus a quarter turn, so a quarter turn the other way inside
    // the floor's frame gives the cube's orientation back. This relies on the floor having no
    // rotation of its own.
    up.pitch = kHalfPi;
    vctr6 out;
    frame.PoseFromFrame(out, up);
    return out;
}

// Tiny float differences must not count as a move, or a refresh would derive and re-place the cube
// without cause.
bool samePose(const vctr6& a, const vctr6& b) {
    return std::fabs(a.x - b.x) <= 1e-6f && std::fabs(a.y - b.y) <= 1e-6f &&
           std::fabs(a.z - b.z) <= 1e-6f && a.Angles().IsNear(b.Angles(), 1e-6f);
}

} // namespace

WallCubeProp::WallCubeProp(MixLaner* engine)
    : CSheetPage(WallCubeTemplate(), nullptr, engine), ml_(engine) {
    OnMessage(editor::kWmCommand, [this](intptr_t wparam, intptr_t lparam) -> intptr_t {
        return OnCommand(wparam, reinterpret_cast<const editor::CommandSource*>(lparam));
    });
    OnTimer([this](int id) { CSpinnerCtrl::RouteTimer(*this, id); });
    On(IdcCubeEnable, vkui::Clicked, [this] {
        if (!ready_ || !ml_) return;
        CritSecLock lock(ml_->GetLock());
        ToggleCube();
    });
    OnRange(IdcWallEnableFirst, IdcWallEnableFirst + kCubeWalls - 1, vkui::Clicked,
            [this](int id) { OnEnableBox(id - IdcWallEnableFirst); });
    On(IdcAllWalls, vkui::Clicked, [this] { MuteAll(0); });
    On(IdcNoWalls, vkui::Clicked, [this] { MuteAll(1); });
    On(IdcCubeGain, vkui::Scroll, [this] { OnGain(); });
}

WallCubeProp::~WallCubeProp() {
    if (IsOpen()) DestroyWindow();
    spinners_.clear();
}

bool WallCubeProp::OnInitDialog() {
    // RefreshFromEngine does nothing until ready_ is set, and the spinners must be bound before
    // Spinner(id) is called, because it throws for an id that is not in the map.
    ready_ = true;
    BindSpinners(*this, kWallCubeSpinners, spinners_);
    // The floor keeps its rotation at zero.
    Spinner(IdcRotYawFirst).EnableWindow(false);
    Spinner(IdcFloorPitch).EnableWindow(false);
    gain_.Bind(this, IdcCubeGain, IdcCubeGainLabel);
    gain_.SetLinearRange(30, -70, 100, 10, 0, 1);
    RefreshFromEngine();
    return true;
}

bool WallCubeProp::OnCommand(intptr_t wparam, const editor::CommandSource* sender) {
    const int id = int(wparam & 0xFFFF);
    if (!sender || std::strcmp(sender->ClassName(), CSpinnerCtrl::kClassName) != 0)
        return Route(id, int((wparam >> 16) & 0xFFFF));
    if (!ml_ || !ready_) return true;
    const double v = Spinner(id).Value();
    switch (id) {
    case IdcCubeX:
        cubePose_.x = float(v);
        break;
    case IdcCubeY:
        cubePose_.y = float(v);
        break;
    case IdcCubeZ:
        cubePose_.z = float(v);
        break;
    case IdcCubeYaw:
    case IdcCubePitch:
    case IdcCubeRoll: {
        euler e = cubePose_.Angles();
        (id == IdcCubeYaw ? e.yaw : id == IdcCubePitch ? e.pitch : e.roll) = float(v * kDegToRad);
        e.Normalize();
        cubePose_.SetAngles(e);
        break;
    }
    case IdcCubeLength:
        size_.x = float(v);
        break;
    case IdcCubeWidth:
        size_.y = float(v);
        break;
    case IdcCubeHeight:
        size_.z = float(v);
        break;
    default: {
        // The rotation spinners of walls 1 to 5; the floor's have no effect.
        int wall = -1;
        bool yaw = false;
        if (id > IdcRotYawFirst && id < IdcRotYawFirst + kCubeWalls)
            wall = id - IdcRotYawFirst, yaw = true;
        else
            for (int k = 1; k < kCubeWalls; ++k)
                if (id == RotPitchId(k)) wall = k;
        if (wall < 1) return true;
        (yaw ? rotations_[wall].yaw : rotations_[wall].pitch) = float(v * kDegToRad);
        rotations_[wall].Normalize();
    }
    }
    ApplyWallPoses();
    return true;
}

void WallCubeProp::ComputeWallPoses() {
    PoseFrame frame;
    frame.SetPose(cubePose_);
    for (int i = 0; i < kCubeWalls; ++i) {
        vctr6 world;
        frame.PoseFromFrame(world, localPose(i, size_, rotations_[i]));
        euler e = world.Angles();
        e.Normalize();
        world.SetAngles(e);
        // The kept pose is the same value that is sent, so the next ReadBackWalls can tell a wall
        // moved elsewhere from one placed here.
        wallPoses_[i] = world;
    }
}

bool WallCubeProp::ApplyWallPoses() {
    CritSecLock lock(ml_->GetLock());
    ComputeWallPoses();
    bool ok = true;
    for (int i = 0; i < kCubeWalls; ++i) {
        const vctr6& p = wallPoses_[i];
        // A wall that fails does not stop the others; the result is false if at least one of the
        // six failed.
        ok &= ml_->SetPose(i, vkattr::WallLocationRad, p.x, p.y, p.z, p.yaw, p.pitch, p.roll);
    }
    return ok;
}

// RefreshFromEngine passes false for refresh, since it would otherwise be entered again from here.
// Switching off sets the wall count to 0 and does not bring back walls that existed before the
// cube.
void WallCubeProp::ToggleCube(bool refresh) {
    CritSecLock lock(ml_->GetLock());
    cube_ = !cube_;
    if (cube_) {
        ml_->SetInt(0, vkattr::NumWalls, kCubeWalls);
        ml_->SetInt(0, vkattr::WallsInCubeMode, 1);
        // This default applies while the size is still zero; a cube switched off and on again
        // keeps its last size.
        if (IsNearZero(size_)) size_.x = size_.y = size_.z = ml_->ToUnits(4.0f);
        ApplyWallPoses();
    } else {
        ml_->SetInt(0, vkattr::NumWalls, 0);
        ml_->SetInt(0, vkattr::WallsInCubeMode, 0);
    }
    if (refresh) RefreshFromEngine();
}

// Returns false when the cube cannot be kept up: the count is not six, a pose cannot be read, or a
// wall cannot be placed again.
bool WallCubeProp::ReadBackWalls() {
    CritSecLock lock(ml_->GetLock());
    int n = 0;
    if (!ml_->GetInt(0, vkattr::NumWalls, &n) || n != kCubeWalls) return false;
    double sum = 0;
    for (int i = 0; i < kCubeWalls; ++i) {
        float g = 0;
        ml_->GetFloat(i, vkattr::WallAmplitude, &g);
        sum += g;
    }
    // One slider stands for six gains, so differing ones are averaged: five at 0 and one at -6
    // show as -1.
    gainDb_ = float(sum / kCubeWalls);
    bool floorMoved = false, otherMoved = false;
    for (int i = 0; i < kCubeWalls; ++i) {
        vctr6 p;
        if (!ml_->GetPose(i, vkattr::WallLocationRad, &p.x, &p.y, &p.z, &p.yaw, &p.pitch, &p.roll))
            return false;
        if (samePose(p, wallPoses_[i])) continue;
        (i == 0 ? floorMoved : otherMoved) = true;
        wallPoses_[i] = p;
    }
    // A floor moved alone carries the whole cube with it, size and rotations unchanged. Once
    // another wall has moved, the cube is fitted to the six walls instead, even if the floor moved
    // too.
    if (otherMoved) {
        DeriveCubeFromWalls();
        return ApplyWallPoses();
    }
    if (floorMoved) {
        cubePose_ = cubeOnFloor(wallPoses_[0]);
        return ApplyWallPoses();
    }
    return true;
}

// Works in the frame of a cube standing on the floor wall, where the distance between opposite
// walls gives the size. North at x = 3 and south at x = -1 give a length of 4 and a centre at x =
// 1. Sideways offsets are not used, so a wall shifted along its side returns to the middle when
// the poses are applied.
void WallCubeProp::DeriveCubeFromWalls() {
    const vctr6 p0 = cubeOnFloor(wallPoses_[0]);
    PoseFrame g;
    g.SetPose(p0);
    vctr6 local[kCubeWalls];
    for (int i = 0; i < kCubeWalls; ++i) g.PoseToFrame(local[i], wallPoses_[i]);
    const vctr6 &floor = local[0], &ceiling = local[1], &north = local[2], &south = local[3],
                &east = local[4], &west = local[5];
    size_.x = north.x - south.x;
    size_.y = west.y - east.y;
    size_.z = ceiling.z - floor.z;
    vctr6 centre;
    centre.x = (north.x + south.x) / 2;
    centre.y = (west.y + east.y) / 2;
    centre.z = floor.z;
    g.PoseFromFrame(cubePose_, centre);

    rotations_[0] = euler{};
    const euler c = ceiling.Angles();
    // The ceiling sits at a pitch of a quarter turn, where Euler yaw and roll stop being
    // independent, so its turn is taken off with quaternions and not with AddPitch.
    quaternion q = QuaternionFromEuler(vctr3{c.yaw, c.pitch, c.roll});
    QuaternionMultiply(q, QuaternionFromEuler(vctr3{0, -kHalfPi, 0}));
    rotations_[1] = q.ToEuler();
    // These undo the yaw that localPose adds for each side, so the two tables must change
    // together; south has none.
    const float turns[kCubeWalls] = {0, 0, -kPi, 0, -kHalfPi, kHalfPi};
    for (int i = 2; i < kCubeWalls; ++i) {
        rotations_[i] = local[i].Angles();
        if (turns[i] != 0) rotations_[i].AddYaw(turns[i]);
    }
}

void WallCubeProp::OnEnableBox(int wall) {
    if (!ready_ || !cube_ || !ml_) return;
    CritSecLock lock(ml_->GetLock());
    int mute = 0;
    ml_->GetInt(wall, vkattr::WallMute, &mute);
    ml_->SetInt(wall, vkattr::WallMute, mute == 0 ? 1 : 0);
    RefreshFromEngine();
}

void WallCubeProp::MuteAll(int mute) {
    if (!ready_ || !cube_ || !ml_) return;
    CritSecLock lock(ml_->GetLock());
    for (int i = 0; i < kCubeWalls; ++i) ml_->SetInt(i, vkattr::WallMute, mute);
    RefreshFromEngine();
}

void WallCubeProp::OnGain() {
    if (!ready_ || !cube_ || !ml_) return;
    CritSecLock lock(ml_->GetLock());
    const float value = gain_.GetValue();
    for (int i = 0; i < kCubeWalls; ++i) ml_->SetFloat(i, vkattr::WallAmplitude, value);
    RefreshFromEngine();
}

void WallCubeProp::EnableCubeControls(bool on) {
    // Relies on the ids from IdcCubeX to IdcCubeHeight being consecutive, each with a bound
    // spinner.
    for (int id = IdcCubeX; id <= IdcCubeHeight; ++id) Spinner(id).EnableWindow(on);
    for (int k = 0; k < kCubeWalls; ++k) EnableItem(IdcWallEnableFirst + k, on);
    // Starts at 1 so that the floor's rotation spinners stay disabled.
    for (int k = 1; k < kCubeWalls; ++k) {
        Spinner(IdcRotYawFirst + k).EnableWindow(on);
        Spinner(RotPitchId(k)).EnableWindow(on);
    }
    gain_.Enable(on);
    EnableItem(IdcAllWalls, on);
    EnableItem(IdcNoWalls, on);
}

void WallCubeProp::RefreshFromEngine() {
    if (!ready_ || !ml_) return;
    CritSecLock lock(ml_->GetLock());
    if (!ml_->IsStarted()) {
        cube_ = false;
        CheckButton(IdcCubeEnable, 0);
        EnableCubeControls(false);
        return;
    }
    int mode = 0, n = 0;
    ml_->GetInt(0, vkattr::WallsInCubeMode, &mode);
    ml_->GetInt(0, vkattr::NumWalls, &n);
    // Both conditions are needed because the wall list page can change the count while the mode
    // flag is set; with 5 walls the cube shows as off.
    cube_ = mode != 0 && n == kCubeWalls;
    CheckButton(IdcCubeEnable, cube_ ? 1 : 0);
    EnableCubeControls(cube_);
    if (!cube_) return;
    // Walls that can no longer be read or placed end cube mode.
    if (!ReadBackWalls()) {
        // cube_ is true at this point, so the toggle can only switch the cube off.
        ToggleCube(false);
        CheckButton(IdcCubeEnable, 0);
        EnableCubeControls(false);
        return;
    }
    gain_.SetValue(gainDb_);
    Spinner(IdcCubeLength).SetValue(size_.x);
    Spinner(IdcCubeWidth).SetValue(size_.y);
    Spinner(IdcCubeHeight).SetValue(size_.z);
    Spinner(IdcCubeX).SetValue(cubePose_.x);
    Spinner(IdcCubeY).SetValue(cubePose_.y);
    Spinner(IdcCubeZ).SetValue(cubePose_.z);
    Spinner(IdcCubeYaw).SetValue(cubePose_.yaw * kRadToDeg);
    Spinner(IdcCubePitch).SetValue(cubePose_.pitch * kRadToDeg);
    Spinner(IdcCubeRoll).SetValue(cubePose_.roll * kRadToDeg);
    for (int k = 0; k < kCubeWalls; ++k) {
        int mute = 0;
        ml_->GetInt(k, vkattr::WallMute, &mute);
        CheckButton(IdcWallEnableFirst + k, mute == 0 ? 1 : 0);
        Spinner(IdcRotYawFirst + k).SetValue(rotations_[k].yaw * kRadToDeg);
        Spinner(RotPitchId(k)).SetValue(rotations_[k].pitch * kRadToDeg);
    }
}

} // namespace walls
