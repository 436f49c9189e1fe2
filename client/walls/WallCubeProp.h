// The cube page: the six walls as a rectangular room around the listener, placed from one
// cube pose (the centre of the floor), one size and a small rotation per wall. It follows the
// engine's walls: when one is moved elsewhere it derives the cube again and re-places all six.
#pragma once

#include "CSheetPage.h"
#include "SliderBuddyCtrl.h"
#include "TrakTypes.h"
#include "WallTemplates.h"

class MixLaner;

namespace walls {

class WallCubeProp : public sheets::CSheetPage {
public:
    explicit WallCubeProp(MixLaner* engine);
    ~WallCubeProp() override;

    void RefreshFromEngine() override;
    // The cube follows the walls also while the wall list shows.
    bool RefreshedWhenHidden() const override { return true; }
    bool Ready() const { return ready_; }
    bool CubeOn() const { return cube_; }
    editor::CSpinnerCtrl& Spinner(int id) { return *spinners_.at(id); }
    SliderBuddyCtrl& Gain() { return gain_; }
    const vctr3& Size() const { return size_; }
    const vctr6& CubePose() const { return cubePose_; }
    const euler& Rotation(int wall) const { return rotations_[wall]; }
    const vctr6& WallPose(int wall) const { return wallPoses_[wall]; }

    // The six wall poses from the cube pose, size and rotations.
    void ComputeWallPoses();
    // The cube pose, size and rotations from the six kept wall poses.
    void DeriveCubeFromWalls();

protected:
    bool OnInitDialog() override;

private:
    bool OnCommand(intptr_t wparam, const editor::CommandSource* sender);
    bool ApplyWallPoses();
    // Cube mode on (six walls placed) or off (no walls); refresh: show the result.
    void ToggleCube(bool refresh = true);
    bool ReadBackWalls();
    void OnEnableBox(int wall);
    void MuteAll(int mute);
    void OnGain();
    void EnableCubeControls(bool on);

    MixLaner* ml_;
    bool ready_ = false;
    bool cube_ = false;
    vctr3 size_;
    vctr6 cubePose_;
    euler rotations_[kCubeWalls];
    vctr6 wallPoses_[kCubeWalls];
    float gainDb_ = 0;
    SpinnerMap spinners_;
    SliderBuddyCtrl gain_;
};

} // namespace walls
