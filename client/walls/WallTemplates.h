// The two pages of the wall sheet as data: dialog 3674 (the wall list) and dialog 3673 (the
// cube), their control ids and spinner set-ups.
#pragma once

#include "CSheetPage.h"
#include "Dialog.h"
#include "SpinnerSetup.h"
#include "Template.h"

#include <map>
#include <memory>
#include <vector>

namespace walls {

// Dialog 3674, the wall list page.
enum : int {
    IddWallMain = 3674,
    IdcWallX = 1413, // 1413 to 1418: x, y, z, yaw, pitch, roll
    IdcWallY = 1414,
    IdcWallZ = 1415,
    IdcWallYaw = 1416,
    IdcWallPitch = 1417,
    IdcWallRoll = 1418,
    IdcWallMaterial = 1419,
    IdcWallEnable = 1421,
    IdcNumWalls = 1423,
    IdcWallGain = 1425,
    IdcWallGainLabel = 1426,
    IdcWallTab = 1427,
    IdcMaterialDesc = 1428,
    IdcFilterType = 1429,
    IdcFilterTypeDesc = 1430,
    IdcFilterEnable = 1431,
    IdcLinkAll = 1432,
};

// Dialog 3673, the cube page.
enum : int {
    IddWallCube = 3673,
    IdcCubeX = 1391,
    IdcCubeY = 1392,
    IdcCubeZ = 1393,
    IdcCubeYaw = 1394,
    IdcCubePitch = 1395,
    IdcCubeRoll = 1396,
    IdcCubeLength = 1397,
    IdcCubeWidth = 1398,
    IdcCubeHeight = 1399,
    IdcWallEnableFirst = 1400, // 1400 + k: wall k audible
    IdcAllWalls = 1406,
    IdcNoWalls = 1407,
    IdcCubeGain = 1408,
    IdcCubeEnable = 1409,
    IdcCubeGainLabel = 1410,
    IdcFloorPitch = 1411,
    IdcRotYawFirst = 1418, // 1418 + k: yaw of wall k's rotation
};
constexpr int kCubeWalls = 6;
// The pitch spinner of wall k's rotation.
constexpr int RotPitchId(int k) {
    return k == 0 ? IdcFloorPitch : 1412 + k;
}
extern const char* const kCubeWallNames[kCubeWalls];

vkui::DialogTemplate WallMainTemplate();
vkui::DialogTemplate WallCubeTemplate();
extern const std::vector<editor::SpinnerSetup> kWallMainSpinners;
extern const std::vector<editor::SpinnerSetup> kWallCubeSpinners;

// Adds the wall list and cube pages, in tab order, to the pages of the wall sheet.
void AddWallPages(sheets::SheetPageTable& table);

using editor::BindSpinners;
using editor::SpinnerMap;

} // namespace walls
