/*
 * Describes the two wall pages as data: the templates place the controls and the spinner lists set
 * up the spinners. A spinner appears in both, as a Custom control and as a list entry with the
 * same id, and the pages join the two through BindSpinners. The wall count spinner has a control
 * but no entry. Controls with id 0 are fixed texts and frames that no handler addresses.
 */
#include "WallTemplates.h"

#include <string>

namespace walls {

using namespace vkui;
using editor::SpinnerSetup;

// The order is the wall's index in the engine: WallCubeProp places wall 0 as the floor, 1 as the
// ceiling and so on, so reordering the names would mislabel the rows.
const char* const kCubeWallNames[kCubeWalls] = {"Floor", "Ceil", "North", "South", "East", "West"};

namespace {
using editor::PositionSpinner;
using editor::TiltSpinner;
using editor::TurnSpinner;
} // namespace

// The wall count spinner keeps the spinner's own default set-up.
const std::vector<SpinnerSetup> kWallMainSpinners = {
    PositionSpinner(IdcWallX),
    PositionSpinner(IdcWallY),
    PositionSpinner(IdcWallZ),
    TurnSpinner(IdcWallYaw),
    TiltSpinner(IdcWallPitch),
    TurnSpinner(IdcWallRoll),
    {IdcWallMaterial, 0, 0, 0, 1, 0, 4096, 1, false, "", 14, false},
    {IdcFilterType, 0, 0, 0, 1, 0, 512, 1, false, "", 14, false},
};

// Filled by a function that runs once at start-up, because the entries per wall come from a loop.
const std::vector<SpinnerSetup> kWallCubeSpinners = [] {
    std::vector<SpinnerSetup> s = {
        PositionSpinner(IdcCubeLength), PositionSpinner(IdcCubeWidth),
        PositionSpinner(IdcCubeHeight), PositionSpinner(IdcCubeX),
        PositionSpinner(IdcCubeY),      PositionSpinner(IdcCubeZ),
        TurnSpinner(IdcCubeYaw),        TiltSpinner(IdcCubePitch),
        TurnSpinner(IdcCubeRoll),
    };
    // The floor gets its pair as well, although the page disables it: a refresh sets both spinners
    // for all six walls, and Spinner throws for an id without an entry.
    for (int k = 0; k < kCubeWalls; ++k) {
        s.push_back(TurnSpinner(IdcRotYawFirst + k));
        s.push_back(TiltSpinner(RotPitchId(k)));
    }
    return s;
}();

DialogTemplate WallMainTemplate() {
    DialogTemplate t;
    t.id = IddWallMain;
    t.caption = "Walls";
    t.w = 250;
    t.h = 190;
    // The six pose fields stand in two rows of three columns 56 units apart, at x = 12, 68 and
    // 124, each label 10 above its field. Link All has three states so that it can show some walls
    // linked and others not.
    t.controls = {
        {0, Kind::Static, "Num Walls", 6, 8, 40, 10, 0},
        {IdcNumWalls, Kind::Custom, "", 48, 6, 40, 12, 0},
        {IdcLinkAll, Kind::CheckBox, "Link All", 190, 6, 54, 14, PushLike | ThreeState},
        {IdcWallTab, Kind::Tab, "", 6, 24, 238, 16, 0},
        {0, Kind::Group, "Wall Location", 6, 44, 180, 62, 0},
        {0, Kind::Static, "X", 12, 56, 50, 10, 0},
        {IdcWallX, Kind::Custom, "", 12, 66, 52, 12, 0},
        {0, Kind::Static, "Y", 68, 56, 50, 10, 0},
        {IdcWallY, Kind::Custom, "", 68, 66, 52, 12, 0},
        {0, Kind::Static, "Z", 124, 56, 50, 10, 0},
        {IdcWallZ, Kind::Custom, "", 124, 66, 52, 12, 0},
        {0, Kind::Static, "Yaw", 12, 80, 50, 10, 0},
        {IdcWallYaw, Kind::Custom, "", 12, 90, 52, 12, 0},
        {0, Kind::Static, "Pitch", 68, 80, 50, 10, 0},
        {IdcWallPitch, Kind::Custom, "", 68, 90, 52, 12, 0},
        {0, Kind::Static, "Roll", 124, 80, 50, 10, 0},
        {IdcWallRoll, Kind::Custom, "", 124, 90, 52, 12, 0},
        {0, Kind::Static, "Gain", 200, 44, 30, 10, 0},
        {IdcWallGain, Kind::Trackbar, "", 204, 54, 20, 100, Vertical},
        {IdcWallGainLabel, Kind::Static, "0.0", 196, 156, 40, 10, AlignCenter},
        {IdcWallEnable, Kind::CheckBox, "Wall Enable", 12, 112, 70, 12, 0},
        {IdcFilterEnable, Kind::CheckBox, "Filter Enable", 96, 112, 70, 12, 0},
        {0, Kind::Static, "Material ID", 12, 130, 50, 10, 0},
        {IdcWallMaterial, Kind::Custom, "", 64, 128, 40, 12, 0},
        {IdcMaterialDesc, Kind::Edit, "", 108, 128, 80, 12, ReadOnly},
        {0, Kind::Static, "Filter Type", 12, 148, 50, 10, 0},
        {IdcFilterType, Kind::Custom, "", 64, 146, 40, 12, 0},
        {IdcFilterTypeDesc, Kind::Edit, "", 108, 146, 80, 12, ReadOnly},
    };
    return t;
}

DialogTemplate WallCubeTemplate() {
    DialogTemplate t;
    t.id = IddWallCube;
    t.caption = "Cube";
    t.w = 250;
    t.h = 190;
    // The headings at y = 100 belong to the rows per wall, which are added after this list.
    t.controls = {
        {IdcCubeEnable, Kind::CheckBox, "Cube Enable", 6, 6, 60, 12, 0},
        {0, Kind::Group, "Cube Size", 6, 20, 180, 30, 0},
        {0, Kind::Static, "Length", 12, 30, 24, 10, 0},
        {IdcCubeLength, Kind::Custom, "", 36, 30, 32, 12, 0},
        {0, Kind::Static, "Width", 70, 30, 22, 10, 0},
        {IdcCubeWidth, Kind::Custom, "", 92, 30, 32, 12, 0},
        {0, Kind::Static, "Height", 126, 30, 26, 10, 0},
        {IdcCubeHeight, Kind::Custom, "", 152, 30, 32, 12, 0},
        {0, Kind::Group, "Cube Location", 6, 52, 180, 44, 0},
        {0, Kind::Static, "X", 12, 62, 10, 10, 0},
        {IdcCubeX, Kind::Custom, "", 24, 62, 44, 12, 0},
        {0, Kind::Static, "Y", 72, 62, 10, 10, 0},
        {IdcCubeY, Kind::Custom, "", 84, 62, 44, 12, 0},
        {0, Kind::Static, "Z", 129, 62, 10, 10, 0},
        {IdcCubeZ, Kind::Custom, "", 140, 62, 44, 12, 0},
        {0, Kind::Static, "Yaw", 12, 78, 14, 10, 0},
        {IdcCubeYaw, Kind::Custom, "", 28, 78, 40, 12, 0},
        {0, Kind::Static, "Pitch", 70, 78, 16, 10, 0},
        {IdcCubePitch, Kind::Custom, "", 88, 78, 40, 12, 0},
        {0, Kind::Static, "Roll", 130, 78, 14, 10, 0},
        {IdcCubeRoll, Kind::Custom, "", 146, 78, 38, 12, 0},
        {0, Kind::Static, "Yaw", 44, 100, 40, 10, 0},
        {0, Kind::Static, "Pitch", 90, 100, 40, 10, 0},
        {0, Kind::Static, "Enable", 136, 100, 30, 10, 0},
        {IdcAllWalls, Kind::Button, "All", 136, 176, 24, 12, 0},
        {IdcNoWalls, Kind::Button, "None", 162, 176, 24, 12, 0},
        {0, Kind::Static, "Cube Gain", 196, 6, 44, 10, 0},
        {IdcCubeGain, Kind::Trackbar, "", 206, 18, 20, 140, Vertical},
        {IdcCubeGainLabel, Kind::Static, "0.0", 196, 160, 44, 10, AlignCenter},
    };
    for (int k = 0; k < kCubeWalls; ++k) {
        // Rows are 11 units apart: the floor at 110 and the west wall at 165, whose height of 10
        // ends just above the All and None buttons at 176.
        const int y = 110 + 11 * k;
        t.controls.push_back({0, Kind::Static, kCubeWallNames[k], 6, y, 36, 10, 0});
        t.controls.push_back({IdcRotYawFirst + k, Kind::Custom, "", 44, y, 44, 10, 0});
        t.controls.push_back({RotPitchId(k), Kind::Custom, "", 90, y, 44, 10, 0});
        // The id must be IdcWallEnableFirst plus the wall's index, since the click handler
        // subtracts the first id to find the wall.
        t.controls.push_back({IdcWallEnableFirst + k, Kind::CheckBox, "", 144, y, 12, 10, 0});
    }
    return t;
}

} // namespace walls
