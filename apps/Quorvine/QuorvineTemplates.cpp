/*
 * Describes the main frame, the document window and the dialogs as plain data. Each function
 * returns its DialogTemplate by value, so nothing is shared and a caller may change its own copy.
 * Controls that need no id of their own carry -1. In a menu list the third member is the depth: 0
 * opens a heading that the following entries belong to, and an entry with id 0 and no text
 * separates groups.
 */
#include "QuorvineTemplates.h"

namespace quorvine {

using namespace vkui;

const char* const kProgramTitle = "Quorvine";
const char* const kVersionText = "1.240";

// The shorter of the two menu bars, without the Save, Edit, View and Window entries that need a
// document. The shared entries repeat the ids of DocumentTemplate, so a changed text or shortcut
// has to be changed in both. Looping starts checked in both lists; with the mark in only one, the
// bars would disagree at the start.
DialogTemplate FrameTemplate() {
    DialogTemplate t;
    t.id = 128;
    t.caption = kProgramTitle;
    t.w = 720;
    t.h = 360;
    t.pixels = true;
    // The tool bar and the status bar are the frame's own (the main frame sets them); the gain
    // slider and its label stand on the tool bar where buttons 32809 to 32813 would.
    t.controls.push_back({IdGainSlider, Kind::Trackbar, "", 0, 0, 4 * 30, 30, 0});
    // This label's id, 32813, is the last number of that button range, so no tool bar button may
    // use it as well.
    t.controls.push_back({IdGainLabel, Kind::Static, "dB", 0, 0, 26, 18, 0});
    // Menu 128, while no document is open.
    t.menu = {
        {0, "&File", 0},
        {IdFileNew, "&New\tCtrl+N"},
        {IdFileOpen, "&Open...\tCtrl+O"},
        {0, ""},
        {IdFirstRecentFile, "Recent File", 1, Disabled},
        {0, ""},
        {IdFileClose, "&Close"},
        {IdAppExit, "E&xit"},
        {0, "&Render", 0},
        {IdPlay, "&Play\tCtrl+P"},
        {IdPause, "P&ause\tCtrl+A", 1, CheckItem},
        {IdRewind, "&Rewind\tCtrl+R"},
        {IdStop, "S&top\tCtrl+T"},
        {0, ""},
        {IdConfigureListeners, "&Configure listeners...\tCtrl+U"},
        {IdStreaming, "&Disk streaming mode\tCtrl+D", 1, CheckItem},
        {IdLooping, "&Looping mode\tCtrl+L", 1, CheckItem | Checked},
        {IdAbsoluteDelay, "A&bsolute delay mode\tCtrl+B", 1, CheckItem},
        {0, "&Help", 0},
        {IdAppAbout, "&About Quorvine..."},
    };
    return t;
}

// No caption is set, since the title differs by document and is put on at run time. The units
// items need five consecutive ids: IdUnitsInches + 1 is 32791 for feet, + 3 is 32793 for
// centimeters, and the next, 32794, is IdUnitsMeters. The disabled recent file and window entries
// hold the first id of their ranges, 57616 to 57625 and 0xFF00 to 0xFF3F.
DialogTemplate DocumentTemplate() {
    DialogTemplate t;
    t.id = 129;
    t.w = 720;
    t.h = 360;
    t.pixels = true;
    // The list starts at the size of the window, 720 by 360, and Fill lets it follow when the
    // window is resized.
    t.controls.push_back({IdSourceList, Kind::ListView, "", 0, 0, 720, 360, Fill});
    // Menu 129: the frame's bar while a document is active.
    t.menu = {
        {0, "&File", 0},
        {IdFileNew, "&New\tCtrl+N"},
        {IdFileOpen, "&Open...\tCtrl+O"},
        {IdFileClose, "&Close"},
        {IdFileSave, "&Save\tCtrl+S"},
        {IdFileSaveAs, "Save &As..."},
        {0, ""},
        {IdFirstRecentFile, "Recent File", 1, Disabled},
        {0, ""},
        {IdAppExit, "E&xit"},
        {0, "&Edit", 0},
        {IdNewSource, "&New Source...\tInsert"},
        {IdEditSource, "&Edit Source...\tCtrl+E"},
        {IdSourceSelector, "Source &Selector ..."},
        {IdDeleteSource, "&Delete\tDelete"},
        {0, ""},
        {IdUnitsInches, "Units Interpretation: &Inches", 1, CheckItem},
        {IdUnitsInches + 1, "Units Interpretation: &Feet", 1, CheckItem},
        {IdUnitsInches + 2, "Units Interpretation: &Millimeters", 1, CheckItem},
        {IdUnitsInches + 3, "Units Interpretation: &Centimeters", 1, CheckItem},
        {IdUnitsMeters, "Units Interpretation: M&eters", 1, CheckItem},
        {0, "&View", 0},
        {IdViewRectangular, "&Rectangular", 1, CheckItem},
        {IdViewSpherical, "&Spherical", 1, CheckItem | Checked},
        {IdShowLabels, "Show &Labels", 1, CheckItem},
        {IdShowIds, "Show &IDs", 1, CheckItem},
        {0, "&Render", 0},
        {IdPlay, "&Play\tCtrl+P"},
        {IdPause, "P&ause\tCtrl+A", 1, CheckItem},
        {IdRewind, "&Rewind\tCtrl+R"},
        {IdStop, "S&top\tCtrl+T"},
        {0, ""},
        {IdConfigureListeners, "&Configure listeners...\tCtrl+U"},
        {IdStreaming, "&Disk streaming mode\tCtrl+D", 1, CheckItem},
        {IdLooping, "&Looping mode\tCtrl+L", 1, CheckItem | Checked},
        {IdAbsoluteDelay, "A&bsolute delay mode\tCtrl+B", 1, CheckItem},
        {IdPropagation, "Propagation &Model", 1, CheckItem},
        {0, ""},
        {IdAudioProperties, "Audio &Properties..."},
        {IdAttributeStatus, "Attribute &Status ..."},
        {0, "&Window", 0},
        {IdFirstChildWindow, "(no document)", 1, Disabled},
        {0, "&Help", 0},
        {IdAppAbout, "&About Quorvine..."},
    };
    return t;
}

DialogTemplate AboutTemplate() {
    DialogTemplate t;
    t.id = IdAboutDialog;
    t.caption = "About Quorvine";
    t.w = 217;
    t.h = 55;
    t.controls = {
        {-1, Kind::Static, "(icon)", 11, 17, 20, 20, 0},
        {IdcAboutVersion, Kind::Static, "Quorvine Version 1.0", 40, 10, 119, 8, 0},
        {-1, Kind::Static, "Copyright (C)", 40, 25, 119, 8, 0},
        {IdOk, Kind::Button, "OK", 178, 7, 32, 14, DefaultButton | GroupStart},
    };
    return t;
}

DialogTemplate AudioPropertiesTemplate() {
    DialogTemplate t;
    t.id = IdAudioDialog;
    t.caption = "Dialog";
    t.w = 186;
    t.h = 95;
    // Both buttons end at 129 + 50 = 179, which leaves a margin of 7 in the width of 186.
    t.controls = {{IdOk, Kind::Button, "OK", 129, 7, 50, 14, DefaultButton},
                  {IdCancel, Kind::Button, "Cancel", 129, 24, 50, 14, 0}};
    return t;
}

DialogTemplate AttributeStatusTemplate() {
    DialogTemplate t;
    t.id = IdAttributeDialog;
    t.caption = "Dialog";
    t.w = 250;
    t.h = 160;
    // The list ends at 7 + 126 = 133 and the button starts at 139, so a taller list needs the
    // button and the dialog height moved too.
    t.controls = {{IdcAttributeList, Kind::ListView, "", 7, 7, 236, 126, 0},
                  {IdOk, Kind::Button, "OK", 193, 139, 50, 14, DefaultButton}};
    return t;
}

DialogTemplate SourceDialogTemplate() {
    DialogTemplate t;
    t.id = IdSourceDialog;
    t.caption = "Source Parameters";
    t.w = 330;
    t.h = 200;
    // GroupStart on Rectangular opens the radio group that Spherical belongs to, so the two must
    // stay adjacent. The row is tight: Rectangular covers 215 to 270, and Spherical runs from 271
    // to 322, one unit inside the Position frame, which ends at 209 + 114 = 323.
    t.controls = {
        {-1, Kind::Group, "Name", 7, 4, 196, 26, 0},
        {IdcName, Kind::Edit, "", 13, 14, 184, 12, 0},
        {IdcTree, Kind::Tree, "", 7, 34, 196, 159, 0},
        {-1, Kind::Group, "Position", 209, 4, 114, 104, 0},
        // GTK's radio marks and its font need more room than the template gave: "Rectangular"
        // and "Range" take a few units from their neighbours.
        {IdcRectangular, Kind::Radio, "Rectangular", 215, 14, 55, 10, GroupStart},
        {IdcSpherical, Kind::Radio, "Spherical", 271, 14, 51, 10, 0},
        {-1, Kind::Static, "X", 215, 30, 10, 8, 0},
        {IdcX, Kind::Edit, "", 225, 28, 34, 12, 0},
        {-1, Kind::Static, "Y", 215, 46, 10, 8, 0},
        {IdcY, Kind::Edit, "", 225, 44, 34, 12, 0},
        {-1, Kind::Static, "Z", 215, 62, 10, 8, 0},
        {IdcZ, Kind::Edit, "", 225, 60, 34, 12, 0},
        {-1, Kind::Static, "Azim", 261, 30, 23, 8, 0},
        {IdcAzimuth, Kind::Edit, "", 285, 28, 33, 12, 0},
        {-1, Kind::Static, "Elev", 261, 46, 23, 8, 0},
        {IdcElevation, Kind::Edit, "", 285, 44, 33, 12, 0},
        {IdcRangeLabel, Kind::Static, "Range", 261, 62, 23, 8, 0},
        {IdcRange, Kind::Edit, "", 285, 60, 33, 12, 0},
        {-1, Kind::Static, "Gain (dB)", 215, 80, 40, 8, 0},
        {IdcGain, Kind::Edit, "", 215, 90, 40, 12, 0},
        {-1, Kind::Static, "Channel", 266, 80, 40, 8, 0},
        {IdcChannel, Kind::Edit, "", 266, 90, 40, 12, 0},
        {-1, Kind::Static, "Sample rate:", 209, 114, 50, 8, 0},
        {IdcSampleRate, Kind::Static, "", 262, 114, 60, 8, 0},
        {-1, Kind::Static, "Bit depth:", 209, 124, 50, 8, 0},
        {IdcBitDepth, Kind::Static, "", 262, 124, 60, 8, 0},
        {-1, Kind::Static, "Channel count:", 209, 134, 50, 8, 0},
        {IdcChannelCount, Kind::Static, "", 262, 134, 60, 8, 0},
        {-1, Kind::Static, "Length (sec):", 209, 144, 50, 8, 0},
        {IdcLength, Kind::Static, "", 262, 144, 60, 8, 0},
        {IdOk, Kind::Button, "OK", 215, 179, 50, 14, DefaultButton},
        {IdCancel, Kind::Button, "Cancel", 273, 179, 50, 14, 0},
    };
    return t;
}

DialogTemplate SourceEnableTemplate() {
    DialogTemplate t;
    t.id = IdEnableDialog;
    t.caption = "Source Enable";
    t.w = 250;
    t.h = 120;
    // GroupStart on 1034 and on 1051 keeps the two radio groups apart; without the second mark the
    // offsets would join the effects, and choosing one would clear the other. The effect ids run
    // down the left column and then the right, so the id minus IdcEffectAll gives the choice, 3
    // for Every 2nd. The offsets work the same way from IdcOffset0: 1053 stands for 2. The end
    // label stops at 213 + 30 = 243, level with the slider's end at 7 + 236.
    t.controls = {
        {IdcTrackbar, Kind::Trackbar, "", 7, 7, 236, 18, 0},
        {-1, Kind::Static, "0", 12, 26, 20, 8, 0},
        {IdcTrackbarEnd, Kind::Static, "", 213, 26, 30, 8, AlignRight},
        {IdcEnableFull, Kind::Button, "Enable Full", 7, 98, 60, 14, 0},
        {IdcEnableHalf, Kind::Button, "Enable Half", 72, 98, 60, 14, 0},
        {IdcEnableNone, Kind::Button, "Enable None", 137, 98, 60, 14, 0},
        {-1, Kind::Group, "Trackbar Effect", 7, 38, 160, 56, 0},
        {1034, Kind::Radio, "All", 13, 50, 70, 10, GroupStart},
        {1035, Kind::Radio, "Every 4th Out", 13, 62, 70, 10, 0},
        {1036, Kind::Radio, "Every 3rd Out", 13, 74, 70, 10, 0},
        {1037, Kind::Radio, "Every 2nd", 90, 50, 70, 10, 0},
        {1038, Kind::Radio, "Every 3rd In", 90, 62, 70, 10, 0},
        {1039, Kind::Radio, "Every 4th In", 90, 74, 70, 10, 0},
        {-1, Kind::Group, "Offset", 173, 38, 70, 56, 0},
        {1051, Kind::Radio, "0", 179, 50, 25, 10, GroupStart},
        {1052, Kind::Radio, "1", 179, 62, 25, 10, 0},
        {1053, Kind::Radio, "2", 210, 50, 25, 10, 0},
        {1054, Kind::Radio, "3", 210, 62, 25, 10, 0},
    };
    return t;
}

DialogTemplate ListenersTemplate() {
    DialogTemplate t;
    t.id = IdListenersDialog;
    t.caption = "Listeners Configuration";
    t.w = 230;
    t.h = 150;
    // The spin control comes directly after the rate field because Buddy ties it to that edit, so
    // no control should be put between them. Digits keeps signs and decimal points out, but the
    // field can still be empty or zero.
    t.controls = {
        {IdcListenerList, Kind::ListView, "", 7, 7, 160, 112, 0},
        {IdcAddListener, Kind::Button, "&Add...", 173, 7, 50, 14, 0},
        {IdcEditListener, Kind::Button, "&Edit...", 173, 24, 50, 14, 0},
        {IdcRemoveListener, Kind::Button, "&Remove", 173, 41, 50, 14, 0},
        {-1, Kind::Static, "Position update rate (Hz):", 7, 128, 86, 8, 0},
        {IdcRate, Kind::Edit, "", 93, 126, 26, 12, Digits},
        {IdcRateSpin, Kind::UpDown, "", 121, 126, 40, 12, Buddy},
        {IdOk, Kind::Button, "OK", 173, 112, 50, 14, DefaultButton},
        {IdCancel, Kind::Button, "Cancel", 173, 129, 50, 14, 0},
    };
    return t;
}

DialogTemplate ListenerPropertiesTemplate() {
    DialogTemplate t;
    t.id = IdPropertiesDialog;
    t.caption = "Listener Properties";
    t.w = 186;
    t.h = 70;
    // The combo height of 100 exceeds the dialog's own 70, so it allows for the opened list and is
    // not the height of the closed box.
    t.controls = {
        {-1, Kind::Static, "Head ID", 7, 9, 40, 8, 0},
        {IdcHeadList, Kind::Combo, "", 50, 7, 70, 100, 0},
        {-1, Kind::Static, "Sensor", 7, 29, 40, 8, 0},
        {IdcSensorList, Kind::Combo, "", 50, 27, 129, 100, 0},
        {IdOk, Kind::Button, "OK", 71, 49, 50, 14, DefaultButton},
        {IdCancel, Kind::Button, "Cancel", 129, 49, 50, 14, 0},
    };
    return t;
}

} // namespace quorvine
