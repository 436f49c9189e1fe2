// The scene editor's main window as data: dialog 102 with its control ids, the About box,
// the string-table texts it shows (tool tips, built-in head-map names) and the spinner set-ups.
#pragma once

#include "HeadMapNames.h"
#include "SpinnerSetup.h"
#include "Template.h"

#include <string>
#include <vector>

namespace editor {

enum : int {
    IddMixlane = 102,
    IddAbout = 100,
    IdcRate = 1046,
    IdcNumSources = 1025,
    IdcNumListeners = 1026,
    IdcUnits = 1045,
    IdcHeadMap = 1172,
    IdcInitialize = 1001,
    IdcRestore = 1140,
    IdcLoad = 1141,
    IdcSourceTab = 1107,
    IdcSignal = 1250,
    IdcWavePath = 1130,
    IdcWaveFirst = 1221, // 1221 to 1226: the wave command buttons
    IdcWaveLast = 1226,
    IdcSrcX = 1006,
    IdcSrcY = 1007,
    IdcSrcZ = 1008,
    IdcSrcYaw = 1009,
    IdcSrcPitch = 1010,
    IdcSrcAdvanced = 1169,
    IdcSrcTracker = 1119,
    IdcSrcSpatialize = 1136,
    IdcOrbitAzimuth = 1011,
    IdcOrbitElevation = 1012,
    IdcOrbitRange = 1013,
    IdcOrbitSpeed = 1014,
    IdcOrbitX = 1015,
    IdcOrbitY = 1016,
    IdcOrbitZ = 1017,
    IdcOrbitLeft = 1047,
    IdcOrbitStop = 1048,
    IdcOrbitRight = 1049,
    IdcMute = 1139,
    IdcSrcGain = 1088,
    IdcSrcGainLabel = 1095,
    IdcLsnGain = 1003,
    IdcLsnGainLabel = 1094,
    IdcListenerTab = 1108,
    IdcLsnX = 1018,
    IdcLsnY = 1019,
    IdcLsnZ = 1020,
    IdcLsnYaw = 1021,
    IdcLsnPitch = 1022,
    IdcLsnRoll = 1023,
    IdcLsnAdvanced = 1208,
    IdcLsnTracker = 1120,
    IdcGlobalSpatialize = 1137,
    IdcTrackerInit = 1055,
    IdcTrackerReset = 1056,
    IdcTrackerInfo = 1129,
    IdcSrcTrackerLabel = 1125,
    IdcLsnTrackerLabel = 1126,
    IdcEnvironment = 1161,
    IdcWalls = 1162,
    IdcHold = 1245,
    IdcSettings = 1227,
    IdcHelp = 57670,
    IdcHeadMapLabel = 1211,
    IdcBitmap = 1247,
    IdcLabelSources = 1058, // 1058 to 1061: the top row's labels
    IdcLabelRate = 1061,
    IdcAboutVersion = 1246,
    IdcAboutText = 1433,
    IdmToggleToolTips = 32771,
    IdmAbout = 16,
};

// The coordinate labels, which follow the started state.
extern const std::vector<int> kCoordinateLabels;
// Every spinner of the window with its set-up.
extern const std::vector<SpinnerSetup> kSpinnerSetups;

struct ToolTip {
    int control;
    int string;
    const char* text;
};
extern const std::vector<ToolTip> kToolTips;
// Strings 7403 to 7408: the wave buttons' tool tips.
extern const std::vector<ToolTip> kWaveToolTips;

extern const char* const kUnitNames[5];
extern const char* const kAboutMenuText;      // string 101
extern const char* const kAboutParagraphs[2]; // strings 7701, 7702
extern const char* const kProgramName;
extern const char* const kNoSourceContent;

vkui::DialogTemplate MixlaneTemplate();
vkui::DialogTemplate MixlaneAboutTemplate();

} // namespace editor
