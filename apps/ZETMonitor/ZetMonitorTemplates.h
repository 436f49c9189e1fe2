// The monitor's dialog templates.
#pragma once

#include "Template.h"

namespace zetmonitor {

// Renumber with care: window scripts name controls by bare number, such as 1006 or 1056, and the
// template uses 1050 for its logging frame without a name here.
enum : int {
    IdMonitorDialog = 102,
    IdAboutDialog = 100,
    IdcStation = 1005,
    IdcInstrument = 1006,
    IdcBinList = 1010,
    IdcPeriodList = 1011,
    // Bit n of the digital word is shown by control 1021 + n, so the sixteen ids up to 1036 must
    // stay consecutive.
    IdcDigitalFirst = 1021,
    IdcDigitalLast = 1036,
    IdcStatus = 1040,
    IdcFrameButton = 1041,
    IdcInstrumentNo = 1042,
    IdcBinNo = 1043,
    IdcStationNo = 1044,
    IdcDigitalLabel = 1045,
    IdcDegrees = 1046,
    IdcRadians = 1047,
    IdcHiRes = 1048,
    IdcClientRate = 1049,
    IdcLogTime = 1051,
    IdcLogFrame = 1052,
    IdcLogCart = 1053,
    IdcLogEuler = 1054,
    IdcLogQuat = 1055,
    IdcLog = 1056,
    IdcLogPath = 1057,
    IdcAuto = 1058,
    IdcFile = 1059,
    IdcX = 1800,     // 1800..1805: x, y, z, yaw, pitch, roll
    IdcQuatW = 1899, // 1899..1902: w, x, y, z
    IdcUnits = 1910,
    IdcDevice = 1911,
    IdcAboutVersion = 1039,
    IdcAboutProtocol = 1038,
    // A system menu command, not a control.
    IdmAbout = 16,
};

vkui::DialogTemplate MonitorTemplate();
vkui::DialogTemplate AboutTemplate();

} // namespace zetmonitor
