// The launcher's dialog templates and its table of device types.
#pragma once

#include "Template.h"

namespace zetlitelaunch {

enum : int {
    IdLaunchDialog = 102,
    IdAboutDialog = 100,
    IdcDevice = 1002,
    IdcPort = 1006,
    IdcPortEx = 1007,
    IdcShMem = 1012,
    IdcGameCtrl = 1015,
    IdcGameList = 1016,
    IdcMonitor = 1019,
    IdcCompFirst = 1021, // 1021..1023
    IdcCompHex = 1024,
    IdcStatus = 2040,
    IdcCartOffsets = 1040,
    IdcOffsetFirst = 1041, // 1041..1043
    IdcStationHex = 1064,
    IdcStationFirst = 1065, // 1065..1096
    IdcAlignment = 2010,
    IdcHemisphere = 2020,
    IdcSyncGroup = 2030,
    IdcSyncNone = 2031,
    IdcAboutVersion = 1051,
    IdcAboutServer = 1052,
    IdcAboutPath = 1057,
    IdcAboutBrowse = 1056,
    IdmAbout = 16,
};

struct DeviceType {
    const char* text;
    bool listed;
    unsigned stationEnable; // 0: unchanged (stations 1-16)
};

// Index = the tracking server's device-type number.
extern const DeviceType kDeviceTypes[15];

vkui::DialogTemplate LaunchTemplate();
vkui::DialogTemplate AboutTemplate();

} // namespace zetlitelaunch
