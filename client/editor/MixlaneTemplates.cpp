/*
 * Holds the fixed data of the main window and the About box: the tables for labels, spinners and
 * tool tips, the texts, and the two dialog layouts. The control id ties them together, so a
 * control that gets a new id needs it in the layout and in each table that names it. The tables
 * are constants, while the layout functions build a new template at each call and share no state.
 */
#include "MixlaneTemplates.h"

namespace editor {

using namespace vkui;

// The captions above the coordinate, orbit and gain fields: 1062 to 1075 stand on the source tab
// and 1080 to 1086 on the listener tab. The gap from 1076 to 1079 is real, so the list can't be
// replaced by a single range. MixlaneTemplate creates each of these labels disabled. A new caption
// of this sort needs its row there and its id here.
const std::vector<int> kCoordinateLabels = {1062, 1063, 1064, 1065, 1066, 1067, 1068,
                                            1069, 1070, 1071, 1072, 1073, 1074, 1075,
                                            1080, 1081, 1082, 1083, 1084, 1085, 1086};

// One row for each spinner, with the control id first and the other values told apart only by
// their place. Like fields share a helper: X, Y and Z use PositionSpinner, yaw, roll and azimuth
// use TurnSpinner, and pitch and elevation use TiltSpinner. A change in a helper therefore reaches
// the source, orbit and listener fields together. The two counts, the orbit range and the orbit
// speed are written out. In MixlaneTemplate these ids belong to Custom controls.
const std::vector<SpinnerSetup> kSpinnerSetups = {
    {IdcNumSources, 0, 0, 1, 1, 1, 128, 1, false, "", 14, false},
    {IdcNumListeners, 0, 0, 1, 1, 1, 32, 1, false, "", 14, false},
    PositionSpinner(IdcSrcX),
    PositionSpinner(IdcSrcY),
    PositionSpinner(IdcSrcZ),
    TurnSpinner(IdcSrcYaw),
    TiltSpinner(IdcSrcPitch),
    TurnSpinner(IdcOrbitAzimuth),
    TiltSpinner(IdcOrbitElevation),
    {IdcOrbitRange, 2, 2, 0, 0, 0, 5000, 1, false, "", 16, false},
    {IdcOrbitSpeed, 2, 2, 0, 0, 0, 100, 1, false, "", 16, false},
    PositionSpinner(IdcOrbitX),
    PositionSpinner(IdcOrbitY),
    PositionSpinner(IdcOrbitZ),
    PositionSpinner(IdcLsnX),
    PositionSpinner(IdcLsnY),
    PositionSpinner(IdcLsnZ),
    TurnSpinner(IdcLsnYaw),
    TiltSpinner(IdcLsnPitch),
    TurnSpinner(IdcLsnRoll),
};

// Each row gives the control id, the string id and the English text, in the same order that
// waveToolTips uses. The tips of the six wave buttons are not here but in kWaveToolTips. Rows are
// sorted by neither number. Long texts are split into neighbouring literals that the compiler
// joins without adding anything, so the space at the end of a piece has to stay.
const std::vector<ToolTip> kToolTips = {
    {1046, 7101, "Choose the driver for the server - 44.1KHz or 48KHz"},
    {1025, 7102, "Set the number of sound sources"},
    {1045, 7104, "Select the units most suitable for your simulation"},
    {1172, 7105, "Select an Acoustic Head Map"},
    {1140, 7107, "Save to or restore data from file PMBLdata.mld"},
    {1141, 7108, "Save to or load data from a MLD file of your choice"},
    {1001, 7110,
     "After setting all the values in the top section of the window, initialize the audio "
     "server"},
    {1107, 7301, "Select the sound source for which you want to display the data"},
    {1006, 7302,
     "Adjust the positive-negative (front-back) distance of the selected source in the current "
     "units"},
    {1007, 7303,
     "Adjust the positive-negative (left-right) distance of the selected source in the current "
     "units"},
    {1008, 7304,
     "Adjust the positive-negative (up-down) distance of the selected source in the current "
     "units"},
    {1009, 7305, "Adjust the yaw rotation of the selected source in the current units"},
    {1010, 7306, "Adjust the pitch rotation of the selected source in the current units"},
    {1139, 7308, "Mute the selected source's output"},
    {1136, 7309, "Turn on or off Velkor3D processing for the selected sound source"},
    {1088, 7310, "Adjust the gain for the selected sound source"},
    {1250, 7311, "Select a wave file or input channel for the selected sound source"},
    {1130, 7312, "Displays the path of the wave file for the selected sound source"},
    {1011, 7313,
     "Adjust the azimuth (horizontal angle around the listener) of the selected sound source"},
    {1012, 7314,
     "Adjust the elevation (vertical angle above or below the listener) of the selected sound "
     "source"},
    {1013, 7315, "Adjust the distance between the selected sound source and the listener"},
    {1015, 7316, "Adjust the x-coordinate of the orbit origin (center of the orbit)"},
    {1016, 7317, "Adjust the y-coordinate of the orbit origin (center of the orbit)"},
    {1017, 7318, "Adjust the z-coordinate of the orbit origin (center of the orbit)"},
    {1014, 7319, "Adjust the speed that the selected source will orbit (in degrees/sec)"},
    {1047, 7323,
     "Begin orbiting the source in a counter-clockwise direction, from the current position, "
     "with the selected speed"},
    {1049, 7324,
     "Begin orbiting the source in a clockwise direction, from the current position, with the "
     "selected speed"},
    {1048, 7325, "Stop the selected source from orbiting"},
    {1018, 7201,
     "Adjust the X position positive-negative (forwards and backwards) of the listener"},
    {1019, 7202, "Adjust the Y position positive-negative (left-right) of the listener"},
    {1020, 7203, "Adjust the Z position positive-negative (up-down) of the listener"},
    {1021, 7204, "Adjust the yaw (head rotation side to side) of the listener"},
    {1022, 7205, "Adjust the pitch (looking up or down) of the listener's head"},
    {1023, 7206, "Adjust the roll (head tilt to the side) of the listener"},
    {1120, 7207,
     "Select which tracker sensor to use for the listener position, if a tracker is connected "
     "and has been initialized"},
    {1169, 7337,
     "Open a window containing the advanced feature controls for the selected sound source"},
    {1208, 7224, "Open a window containing the advanced feature controls related to the listener"},
    {1137, 7208, "Turn on or off Velkor3D processing for the entire simulation"},
    {1003, 7209, "Adjust the overall gain"},
    {1055, 7601,
     "Initialize or close the tracker, if there are trackers connected to the client computer"},
    {1056, 7602,
     "Reset the tracker - unassigns any trackers assigned to the listener or sound sources"},
    {1129, 7603, "Displays information relating to the tracker"},
    {1161, 7510,
     "Open a window containing the advanced feature controls related to the environment"},
    {57670, 8003, "Open the help file"},
    {1227, 8004, "Open the settings window"},
    {1245, 7501, "Hold all audio processing"},
    {1119, 7011,
     "Select which tracker to use for the source positon, if a tracker is connected and has "
     "been initialized"},
};

// The bound is part of the declaration: a sixth name does not compile until it is raised, and with
// fewer names the last entries would be null.
const char* const kUnitNames[5] = {"Inches", "Feet", "mm", "cm", "Meters"};
const char* const kAboutMenuText = "&About Pemberlin...";
// The comma after "plays it." is what parts the two paragraphs. Without it the literals would join
// into one text and the second entry would be null.
const char* const kAboutParagraphs[2] = {
    "Pemberlin edits the scene of the running attribute engine: its sources, listeners, "
    "trackers and environment, while the rendering server plays it.",
    "Every change goes through the engine, which passes it on to the server and, while a "
    "sequence records, into the sequence."};
// Also the title of the message boxes that OnSelectorResult shows.
const char* const kProgramName = "Pemberlin";
// The space at the end makes this differ from the text RefreshSignalLabel composes for a source
// without content, so the comparison there does not take the two as equal.
const char* const kNoSourceContent = "Source content not selected ";

// Lays out the main window from top to bottom: the set-up fields, the source tab, the listener
// tab, and the rows for the tracker and the general commands. The controls on a tab are not its
// children here but rows of the same list, placed within its area. The source tab covers y 47 to
// 47 + 178 = 225 and the listener tab 229 to 339, so a control moved past those limits would leave
// its tab's frame.
DialogTemplate MixlaneTemplate() {
    DialogTemplate t;
    t.id = IddMixlane;
    // The widest rows end at 4 + 240 = 244 and the last control at 380 + 10 = 390, which leaves a
    // margin of 4 on the right and at the bottom.
    t.w = 248;
    t.h = 394;
    // Marks the controls that start disabled. Rows without it can be used as soon as the window is
    // there, among them the set-up fields, Initialize, Load, the two tabs, Settings and Help.
    const unsigned D = Disabled;
    // A row gives id, kind, text, x, y, width, height and style. The combo heights of 70 to 90
    // reach over the rows below them, as in Windows dialog templates, where the height takes in
    // the dropped list. The wave buttons are both disabled and hidden, which is why
    // ShowWaveButtons has to change both states.
    t.controls = {
        {1058, Kind::Static, "Sources", 4, 4, 42, 8, 0},
        {1060, Kind::Static, "Heads", 50, 4, 40, 8, 0},
        {1059, Kind::Static, "Units", 94, 4, 46, 8, 0},
        {1061, Kind::Static, "Rate", 144, 4, 40, 8, 0},
        {IdcHeadMapLabel, Kind::Static, "Head Map", 188, 4, 56, 8, 0},
        {IdcNumSources, Kind::Custom, "", 4, 13, 42, 12, 0},
        {IdcNumListeners, Kind::Custom, "", 50, 13, 40, 12, 0},
        {IdcUnits, Kind::Combo, "", 94, 13, 46, 70, 0},
        {IdcRate, Kind::Combo, "", 144, 13, 40, 70, 0},
        {IdcHeadMap, Kind::Combo, "", 188, 13, 56, 90, 0},
        {IdcInitialize, Kind::Button, "Initialize", 4, 29, 76, 14, 0},
        {IdcRestore, Kind::Button, "Restore", 84, 29, 76, 14, D},
        {IdcLoad, Kind::Button, "Load", 164, 29, 80, 14, 0},
        {IdcSourceTab, Kind::Tab, "", 4, 47, 240, 178, 0},
        {IdcSignal, Kind::Button, "Signal", 8, 64, 36, 12, D},
        {IdcWavePath, Kind::Static, "Wavefile path:", 48, 66, 192, 8, D},
        {1221, Kind::Button, "|<", 8, 78, 18, 12, D | Hidden},
        {1223, Kind::Button, ">", 28, 78, 18, 12, D | Hidden},
        {1225, Kind::Button, "||", 48, 78, 18, 12, D | Hidden},
        {1226, Kind::Button, "[]", 68, 78, 18, 12, D | Hidden},
        {1224, Kind::Button, "<>", 88, 78, 18, 12, D | Hidden},
        {1222, Kind::Button, "<<", 108, 78, 18, 12, D | Hidden},
        {1062, Kind::Static, "X", 8, 94, 44, 8, D | AlignCenter},
        {1063, Kind::Static, "Y", 56, 94, 44, 8, D | AlignCenter},
        {1064, Kind::Static, "Z", 104, 94, 44, 8, D | AlignCenter},
        {1065, Kind::Static, "Yaw", 152, 94, 44, 8, D | AlignCenter},
        {1066, Kind::Static, "Pitch", 200, 94, 40, 8, D | AlignCenter},
        {IdcSrcX, Kind::Custom, "", 8, 102, 44, 12, D},
        {IdcSrcY, Kind::Custom, "", 56, 102, 44, 12, D},
        {IdcSrcZ, Kind::Custom, "", 104, 102, 44, 12, D},
        {IdcSrcYaw, Kind::Custom, "", 152, 102, 44, 12, D},
        {IdcSrcPitch, Kind::Custom, "", 200, 102, 40, 12, D},
        {IdcSrcAdvanced, Kind::Button, "Src Advanced", 8, 118, 60, 14, D},
        {IdcSrcTracker, Kind::Combo, "", 72, 118, 90, 80, D},
        {IdcSrcTrackerLabel, Kind::Static, "Tracker", 166, 121, 30, 8, D},
        {IdcSrcSpatialize, Kind::CheckBox, "Velkor3D", 200, 120, 44, 10, D},
        {1067, Kind::Static, "Azimuth", 8, 136, 44, 8, D | AlignCenter},
        {1068, Kind::Static, "Elevation", 56, 136, 44, 8, D | AlignCenter},
        {1069, Kind::Static, "Range", 104, 136, 44, 8, D | AlignCenter},
        {1070, Kind::Static, "Speed", 152, 136, 44, 8, D | AlignCenter},
        {IdcOrbitAzimuth, Kind::Custom, "", 8, 144, 44, 12, D},
        {IdcOrbitElevation, Kind::Custom, "", 56, 144, 44, 12, D},
        {IdcOrbitRange, Kind::Custom, "", 104, 144, 44, 12, D},
        {IdcOrbitSpeed, Kind::Custom, "", 152, 144, 44, 12, D},
        {1071, Kind::Static, "Orbit X", 8, 160, 44, 8, D | AlignCenter},
        {1072, Kind::Static, "Orbit Y", 56, 160, 44, 8, D | AlignCenter},
        {1073, Kind::Static, "Orbit Z", 104, 160, 44, 8, D | AlignCenter},
        {IdcOrbitX, Kind::Custom, "", 8, 168, 44, 12, D},
        {IdcOrbitY, Kind::Custom, "", 56, 168, 44, 12, D},
        {IdcOrbitZ, Kind::Custom, "", 104, 168, 44, 12, D},
        {1074, Kind::Static, "Orbit", 152, 160, 44, 8, D | AlignCenter},
        {IdcOrbitLeft, Kind::Button, "<<", 8, 186, 28, 14, D},
        {IdcOrbitStop, Kind::Button, "Stop", 40, 186, 36, 14, D},
        {IdcOrbitRight, Kind::Button, ">>", 80, 186, 28, 14, D},
        {IdcMute, Kind::Custom, "Mute", 120, 186, 36, 14, D | Hidden},
        {1075, Kind::Static, "Gain", 200, 134, 40, 8, D | AlignCenter},
        {IdcSrcGain, Kind::Trackbar, "", 210, 143, 20, 66, D | Vertical},
        {IdcSrcGainLabel, Kind::Static, "+0.0 dB", 198, 212, 44, 8, D | AlignCenter},
        {IdcListenerTab, Kind::Tab, "", 4, 229, 240, 110, 0},
        {1080, Kind::Static, "X", 8, 246, 36, 8, D | AlignCenter},
        {1081, Kind::Static, "Y", 48, 246, 36, 8, D | AlignCenter},
        {1082, Kind::Static, "Z", 88, 246, 36, 8, D | AlignCenter},
        {1083, Kind::Static, "Yaw", 128, 246, 36, 8, D | AlignCenter},
        {1084, Kind::Static, "Pitch", 168, 246, 36, 8, D | AlignCenter},
        {1085, Kind::Static, "Roll", 208, 246, 32, 8, D | AlignCenter},
        {IdcLsnX, Kind::Custom, "", 8, 254, 36, 12, D},
        {IdcLsnY, Kind::Custom, "", 48, 254, 36, 12, D},
        {IdcLsnZ, Kind::Custom, "", 88, 254, 36, 12, D},
        {IdcLsnYaw, Kind::Custom, "", 128, 254, 36, 12, D},
        {IdcLsnPitch, Kind::Custom, "", 168, 254, 36, 12, D},
        {IdcLsnRoll, Kind::Custom, "", 208, 254, 32, 12, D},
        {IdcLsnAdvanced, Kind::Button, "Lsnr Advanced", 8, 272, 60, 14, D},
        {IdcLsnTracker, Kind::Combo, "", 72, 272, 90, 80, D},
        {IdcLsnTrackerLabel, Kind::Static, "Tracker", 166, 275, 30, 8, D},
        {IdcGlobalSpatialize, Kind::CheckBox, "Velkor3D", 200, 274, 44, 10, D | ThreeState},
        {1086, Kind::Static, "Gain", 166, 292, 44, 8, D | AlignRight},
        {IdcLsnGain, Kind::Trackbar, "", 214, 287, 20, 50, D | Vertical},
        {IdcLsnGainLabel, Kind::Static, "+0.0 dB", 166, 306, 44, 8, D | AlignRight},
        {IdcTrackerInit, Kind::Button, "Initialize", 4, 344, 48, 14, D},
        {IdcTrackerReset, Kind::Button, "Reset", 56, 344, 40, 14, D},
        {IdcTrackerInfo, Kind::Static, "Tracking Info", 100, 347, 144, 8, 0},
        {IdcEnvironment, Kind::Button, "Environment", 4, 362, 56, 14, D},
        {IdcWalls, Kind::Custom, "Walls", 64, 362, 40, 14, D},
        {IdcHold, Kind::CheckBox, "HOLD", 108, 364, 36, 10, D},
        {IdcSettings, Kind::Button, "Settings", 148, 362, 44, 14, 0},
        {IdcHelp, Kind::Button, "&Help", 196, 362, 48, 14, 0},
        {IdcBitmap, Kind::Static, "", 4, 380, 10, 10, Hidden},
    };
    return t;
}

// Lays out the About box with a version line, a read-only text field and the OK button. The first
// two are empty in the template, so their text has to be set on the dialog itself.
DialogTemplate MixlaneAboutTemplate() {
    DialogTemplate t;
    t.id = IddAbout;
    t.caption = "About Pemberlin";
    t.w = 220;
    t.h = 120;
    // The text field ends at 22 + 72 = 94, just above the button at 100. The button is centred,
    // with 85 on either side of its 50 in a width of 220.
    t.controls = {
        {IdcAboutVersion, Kind::Static, "", 10, 8, 200, 10, 0},
        {IdcAboutText, Kind::Edit, "", 10, 22, 200, 72, ReadOnly},
        {IdOk, Kind::Button, "OK", 85, 100, 50, 14, DefaultButton},
    };
    return t;
}

} // namespace editor
