/*
 * Builds the two dialogs as plain data: a size, a caption and a list of controls with id, kind,
 * text, position, extent and style. Neither function creates a window or keeps state, and each
 * call returns a fresh template. The monitor's list is put together in three parts, because the
 * sixteen digital lamps between the upper and lower controls come from a loop. The ids come from
 * the header, and the texts in the value fields are placeholders until live values are written
 * over them.
 */
#include "ZetMonitorTemplates.h"

namespace zetmonitor {

using namespace vkui;

DialogTemplate MonitorTemplate() {
    DialogTemplate t;
    t.id = IdMonitorDialog;
    t.caption = "VkZETMonitor";
    t.w = 282;
    t.h = 210;
    // Controls with id -1 are fixed labels that are not looked up. Vertical space in the right
    // column is tight: the bin list ends at 11 + 21 = 32, the period list runs from 36 to 57, and
    // the client rate starts at 57, so a taller list would cover its neighbour. The quaternion's
    // X, Y and Z stand in the columns of the position fields, so W, though first by id, sits at
    // the far right.
    t.controls = {
        {-1, Kind::Static, "Instrument", 7, 10, 40, 8, 0},
        {IdcInstrument, Kind::Trackbar, "InstrumentSelector", 49, 5, 151, 20, 0},
        {-1, Kind::Static, "Sensor", 7, 35, 40, 8, 0},
        {IdcStation, Kind::Trackbar, "StationSelector", 49, 30, 151, 20, 0},
        // One row and a scroll bar each: GTK's thinnest bar needs 21 units.
        {IdcBinList, Kind::ListBox, "", 205, 11, 40, 21, Notify},
        {-1, Kind::Static, "Bin", 249, 17, 25, 8, 0},
        {IdcPeriodList, Kind::ListBox, "", 205, 36, 40, 21, Notify},
        {-1, Kind::Static, "Period", 249, 42, 25, 8, 0},
        {IdcClientRate, Kind::Static, "Client Rate", 206, 57, 40, 8, AlignRight},
        {-1, Kind::Static, "Update", 249, 57, 28, 8, 0},
        {-1, Kind::Static, "Position", 7, 59, 45, 8, 0},
        {IdcX, Kind::Static, "X", 55, 59, 45, 8, AlignRight},
        {IdcX + 1, Kind::Static, "Y", 105, 59, 45, 8, AlignRight},
        {IdcX + 2, Kind::Static, "Z", 155, 59, 45, 8, AlignRight},
        {-1, Kind::Static, "Euler", 7, 79, 45, 8, 0},
        {IdcX + 3, Kind::Static, "Yaw", 55, 79, 45, 8, AlignRight},
        {IdcX + 4, Kind::Static, "Pitch", 105, 79, 45, 8, AlignRight},
        {IdcX + 5, Kind::Static, "Roll", 155, 79, 45, 8, AlignRight},
        {IdcDegrees, Kind::Radio, "Degs", 209, 80, 32, 10, GroupStart},
        {IdcRadians, Kind::Radio, "Rads", 243, 80, 32, 10, 0},
        {-1, Kind::Static, "Quaternion", 7, 99, 45, 8, 0},
        {IdcQuatW, Kind::Static, "QtnW", 205, 99, 45, 8, AlignRight},
        {IdcQuatW + 1, Kind::Static, "QtnX", 55, 99, 45, 8, AlignRight},
        {IdcQuatW + 2, Kind::Static, "QtnY", 105, 99, 45, 8, AlignRight},
        {IdcQuatW + 3, Kind::Static, "QtnZ", 155, 99, 45, 8, AlignRight},
        {IdcDigitalLabel, Kind::Static, "Digital", 7, 120, 45, 8, AlignRight | Disabled},
    };
    // GroupStart on every lamp makes each radio button a group of its own. In one shared group,
    // lighting bit 2 would put out bit 0. Lamp n sits at 55 + 10 * n, so the last one, at 205,
    // ends at 215, short of HiRes at 225.
    for (int n = 0; n < 16; ++n)
        t.controls.push_back({IdcDigitalFirst + n, Kind::Radio, "", 55 + 10 * n, 120, 10, 10,
                              Disabled | GroupStart});
    // Kept apart so that the lamps land between the two literal lists and the controls stay in
    // order from top to bottom.
    const std::vector<ControlSpec> rest = {
        {IdcHiRes, Kind::CheckBox, "HiRes", 225, 120, 40, 10, 0},
        {-1, Kind::Static, "Instr:", 7, 135, 20, 8, 0},
        {IdcInstrumentNo, Kind::Static, "I#", 28, 135, 14, 8, 0},
        {-1, Kind::Static, "Bin:", 43, 135, 15, 8, 0},
        {IdcBinNo, Kind::Static, "B#", 59, 135, 14, 8, 0},
        {-1, Kind::Static, "Stn:", 74, 135, 15, 8, 0},
        {IdcStationNo, Kind::Static, "S#", 89, 135, 8, 8, 0},
        {IdcDevice, Kind::Static, "Device", 97, 135, 90, 10, AlignCenter},
        {IdcUnits, Kind::Static, "Units", 190, 135, 44, 10, AlignCenter},
        {IdcFrameButton, Kind::Button, "DFC", 236, 133, 39, 12, 0},
        {1050, Kind::Group, "Logging", 7, 147, 268, 41, 0},
        {IdcAuto, Kind::CheckBox, "Auto", 12, 157, 30, 12, PushLike},
        {IdcFile, Kind::Button, "File", 45, 157, 30, 12, 0},
        {IdcLogPath, Kind::Static, "Log path/file", 80, 159, 190, 8, 0},
        {IdcLogTime, Kind::CheckBox, "TS", 12, 173, 30, 10, 0},
        {IdcLogFrame, Kind::CheckBox, "DFC", 45, 173, 32, 10, 0},
        {IdcLogCart, Kind::CheckBox, "CART", 80, 173, 35, 10, 0},
        {IdcLogEuler, Kind::CheckBox, "EULR", 118, 173, 35, 10, 0},
        {IdcLogQuat, Kind::CheckBox, "QUAT", 156, 173, 35, 10, 0},
        {IdcLog, Kind::CheckBox, "Log", 215, 171, 55, 14, PushLike},
        {IdcStatus, Kind::Static, "Message center", 7, 193, 268, 10, Sunken},
    };
    t.controls.insert(t.controls.end(), rest.begin(), rest.end());
    return t;
}

// The version text is a placeholder too: the running dialog shows it with the number added.
DialogTemplate AboutTemplate() {
    DialogTemplate t;
    t.id = IdAboutDialog;
    t.caption = "About VkZET Monitor";
    t.w = 200;
    t.h = 66;
    t.controls = {
        {-1, Kind::Static, "(icon)", 11, 17, 20, 20, 0},
        {IdcAboutVersion, Kind::Static, "ZETclient Version", 40, 10, 150, 8, 0},
        {IdcAboutProtocol, Kind::Static, "VkZET Protocol Version", 40, 22, 150, 8, 0},
        {-1, Kind::Static, "Shows what the tracking server publishes.", 40, 34, 150, 8, 0},
        {IdOk, Kind::Button, "OK", 143, 46, 50, 14, DefaultButton | GroupStart},
    };
    return t;
}

} // namespace zetmonitor
