/*
 * Holds the data that lays out the two dialogs and describes the device types. Each template
 * function builds a fresh DialogTemplate and returns it by value, with its controls given as id,
 * kind, text, position, size and style. The dialog code finds controls by id and walks several
 * runs of them by adding to a first id, so the ids within such a run must stay consecutive.
 */
#include "ZetLiteLaunchTemplates.h"

namespace zetlitelaunch {

using namespace vkui;

// The array index is sent to the server as the -d number, so rows must not be reordered. The six
// rows marked false are the positions OnInitDialog deletes (0, 3, 5, 7, 11, 13), so both places
// have to change together. The mask takes effect where deviceRule reads it, for types 1, 4 and 8;
// types 9, 12 and 14 get 0x1 from the rule itself.
const DeviceType kDeviceTypes[15] = {
    {"No Device Specified", false, 0},  {"Fakespace Labs", true, 0x1},
    {"Polhemus RS232", true, 0},        {"AscensionTech RS232", false, 0},
    {"Logitech RS232", true, 0x1},      {"Spatial Systems", false, 0},
    {"InterSense DLL", true, 0},        {"VkASyncTrak Client", false, 0},
    {"VkTraject Simulator", true, 0xF}, {"InterTrax RS232", true, 0x1},
    {"Polhemus DLL", true, 0},          {"VkTrak ZET Relay", false, 0},
    {"GPS Trimble TSIP", true, 0x1},    {"GPS NMEA Standard", false, 0},
    {"US Digital Encoder", true, 0x1},
};

DialogTemplate LaunchTemplate() {
    DialogTemplate t;
    t.id = IdLaunchDialog;
    t.caption = "ZetLiteLaunch";
    t.w = 161;
    t.h = 378;
    t.controls = {
        {-1, Kind::Static, "DeviceType", 7, 9, 45, 8, 0},
        {IdcDevice, Kind::Combo, "", 55, 7, 99, 100, 0},
        {-1, Kind::Static, "Port", 7, 26, 45, 8, 0},
        {IdcPort, Kind::Combo, "", 55, 24, 50, 100, 0},
        {IdcPortEx, Kind::Edit, "PortEx", 108, 24, 46, 12, 0},
        {-1, Kind::Static, "ShMem ID", 7, 43, 45, 8, 0},
        {IdcShMem, Kind::ListBox, "", 55, 41, 60, 40, 0},
        {IdcGameCtrl, Kind::CheckBox, "GameCtrl", 7, 86, 46, 10, 0},
        {IdcGameList, Kind::ListBox, "", 55, 85, 99, 30, 0},
        {1020, Kind::Group, "Components", 7, 118, 147, 48, 0},
        {IdcCompFirst, Kind::CheckBox, "Cartesian Position", 12, 129, 90, 10, 0},
        {IdcCompFirst + 1, Kind::CheckBox, "Euler Orientation", 12, 140, 90, 10, 0},
        {IdcCompFirst + 2, Kind::CheckBox, "Quaternion Orientation", 12, 152, 92, 10, 0},
        {-1, Kind::Static, "Hex Mask", 108, 131, 42, 8, 0},
        {IdcCompHex, Kind::Static, "Comp Hex", 108, 143, 42, 8, 0},
        {1063, Kind::Group, "Station Mask", 7, 170, 147, 70, 0},
    };
    // Four rows of eight boxes, 17 units apart across and 11 down: n = 9, station 10, sits at 12 +
    // 17 = 29 and 181 + 11 = 192. The station rules use n both as id offset and as mask bit, so
    // the ids must follow the same order.
    for (int n = 0; n < 32; ++n)
        t.controls.push_back({IdcStationFirst + n, Kind::CheckBox, "", 12 + 17 * (n % 8),
                              181 + 11 * (n / 8), 14, 10, 0});
    // The literal ids 2011 to 2016 and 2021 to 2023 lie in the ranges that deviceRule enables from
    // IdcAlignment and IdcHemisphere, and kResetEdits names them again, so renumbering one means
    // changing all of these places.
    const std::vector<ControlSpec> rest = {
        {-1, Kind::Static, "Hex Mask", 12, 227, 40, 8, 0},
        {IdcStationHex, Kind::Edit, "", 55, 225, 60, 12, AlignCenter},
        {IdcCartOffsets, Kind::CheckBox, "Cart Offsets", 7, 246, 60, 10, 0},
        {1031, Kind::Static, "X", 70, 244, 27, 8, AlignCenter},
        {1032, Kind::Static, "Y", 100, 244, 27, 8, AlignCenter},
        {1033, Kind::Static, "Z", 130, 244, 24, 8, AlignCenter},
        {IdcOffsetFirst, Kind::Edit, "", 70, 254, 27, 12, Digits},
        {IdcOffsetFirst + 1, Kind::Edit, "", 100, 254, 27, 12, Digits},
        {IdcOffsetFirst + 2, Kind::Edit, "", 130, 254, 24, 12, Digits},
        {2000, Kind::Group, "Contingent Options", 7, 270, 147, 72, 0},
        {IdcAlignment, Kind::CheckBox, "Alignment", 12, 281, 50, 10, 0},
        {2011, Kind::Edit, "", 66, 280, 26, 11, Digits},
        {2012, Kind::Edit, "", 96, 280, 26, 11, Digits},
        {2013, Kind::Edit, "", 126, 280, 26, 11, Digits},
        {2014, Kind::Edit, "", 66, 292, 26, 11, Digits},
        {2015, Kind::Edit, "", 96, 292, 26, 11, Digits},
        {2016, Kind::Edit, "", 126, 292, 26, 11, Digits},
        {IdcHemisphere, Kind::CheckBox, "Hemisphere", 12, 305, 50, 10, 0},
        {2021, Kind::Edit, "", 66, 304, 26, 11, Digits},
        {2022, Kind::Edit, "", 96, 304, 26, 11, Digits},
        {2023, Kind::Edit, "", 126, 304, 26, 11, Digits},
        {IdcSyncGroup, Kind::Group, "Synchronization", 12, 318, 138, 20, 0},
        {IdcSyncNone, Kind::Radio, "None", 40, 326, 30, 10, GroupStart},
        {IdcSyncNone + 1, Kind::Radio, "Extern", 75, 326, 35, 10, 0},
        {IdcSyncNone + 2, Kind::Radio, "CRT", 115, 326, 30, 10, 0},
        {IdcStatus, Kind::Static, "Status", 7, 346, 147, 10, Sunken},
        {IdCancel, Kind::Button, "Close", 7, 360, 45, 14, 0},
        {IdcMonitor, Kind::Button, "Test", 58, 360, 45, 14, 0},
        {IdOk, Kind::Button, "Launch", 109, 360, 45, 14, DefaultButton},
    };
    t.controls.insert(t.controls.end(), rest.begin(), rest.end());
    return t;
}

// The version, server and path texts are placeholders that about() replaces before the box is
// shown.
DialogTemplate AboutTemplate() {
    DialogTemplate t;
    t.id = IdAboutDialog;
    t.caption = "About ZetLiteLaunch";
    t.w = 220;
    t.h = 80;
    t.controls = {
        {-1, Kind::Static, "(icon)", 11, 17, 20, 20, 0},
        {IdcAboutVersion, Kind::Static, "ZetLiteLaunch Version", 40, 10, 170, 8, 0},
        {IdcAboutServer, Kind::Static, "VkZET Version", 40, 22, 170, 8, 0},
        {IdcAboutPath, Kind::Static, "", 40, 34, 170, 16, 0},
        {IdcAboutBrowse, Kind::Button, "Launch Directory", 40, 58, 80, 14, 0},
        {IdOk, Kind::Button, "OK", 163, 58, 50, 14, DefaultButton},
    };
    return t;
}

} // namespace zetlitelaunch
