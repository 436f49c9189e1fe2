// The program's windows as data: the main frame with its menu and tool bar, and the dialogs.
#pragma once

#include "Template.h"

namespace quorvine {

enum : int {
    // File, Window and Help commands.
    IdFileNew = 57600,
    IdFileOpen = 57601,
    IdFileClose = 57602,
    IdFileSave = 57603,
    IdFileSaveAs = 57604,
    IdFirstRecentFile = 57616, // File menu: the recent files
    IdLastRecentFile = 57625,
    IdAppAbout = 57664,
    IdAppExit = 57665,
    IdFirstChildWindow = 0xFF00, // Window menu: one item per open document
    IdLastChildWindow = 0xFF3F,
    // Render.
    IdPlay = 32771,
    IdStop = 32772,
    IdPause = 32773,
    IdRewind = 32774,
    IdConfigureListeners = 32776,
    IdStreaming = 32777,
    IdLooping = 32778,
    IdAbsoluteDelay = 32814,
    IdPropagation = 32839,
    IdAudioProperties = 32841,
    IdAttributeStatus = 32842,
    // Edit and View.
    IdNewSource = 32786,
    IdEditSource = 32800,
    IdDeleteSource = 32801,
    IdSourceSelector = 32836,
    IdUnitsInches = 32790,
    IdUnitsMeters = 32794,
    IdViewRectangular = 32798,
    IdViewSpherical = 32799,
    IdShowLabels = 32837,
    IdShowIds = 32838,
    // The frame's controls.
    IdGainSlider = 1030,
    IdGainLabel = 32813,
    IdSourceList = 59648, // the document view's list
    IdStatusText = 59393,
    IdPaneUnits = 32817,
    IdPaneFilter = 32821,
    // About box.
    IdAboutDialog = 100,
    IdcAboutVersion = 1021,
    // Attribute status and audio properties.
    IdAttributeDialog = 104,
    IdcAttributeList = 1056,
    IdAudioDialog = 135,
    // Source parameters.
    IdSourceDialog = 131,
    IdcName = 1008,
    IdcTree = 1009,
    IdcX = 1010,
    IdcY = 1011,
    IdcZ = 1012,
    IdcAzimuth = 1013,
    IdcElevation = 1014,
    IdcRange = 1015,
    IdcGain = 1016,
    IdcChannel = 1017,
    IdcRectangular = 1022,
    IdcSpherical = 1023,
    IdcSampleRate = 1024,
    IdcBitDepth = 1025,
    IdcChannelCount = 1026,
    IdcLength = 1027,
    IdcRangeLabel = 1031,
    // Source enable.
    IdEnableDialog = 134,
    IdcEnableFull = 1041,
    IdcEnableHalf = 1042,
    IdcEnableNone = 1043,
    IdcEffectAll = 1034, // to 1039
    IdcEffectLast = 1039,
    IdcTrackbar = 1050,
    IdcOffset0 = 1051, // to 1054
    IdcOffsetLast = 1054,
    IdcTrackbarEnd = 1055,
    // Listeners.
    IdListenersDialog = 130,
    IdcListenerList = 1005,
    IdcAddListener = 1006,
    IdcRemoveListener = 1007,
    IdcEditListener = 1020,
    IdcRate = 1028,
    IdcRateSpin = 1029,
    IdPropertiesDialog = 132,
    IdcHeadList = 1018,
    IdcSensorList = 1019,
};

extern const char* const kProgramTitle; // "Quorvine"
extern const char* const kVersionText;  // "1.240"

vkui::DialogTemplate FrameTemplate();
// A document's window inside the frame: its list of sources, and the menu the frame shows
// while it is active.
vkui::DialogTemplate DocumentTemplate();
vkui::DialogTemplate AboutTemplate();
vkui::DialogTemplate AudioPropertiesTemplate();
vkui::DialogTemplate AttributeStatusTemplate();
vkui::DialogTemplate SourceDialogTemplate();
vkui::DialogTemplate SourceEnableTemplate();
vkui::DialogTemplate ListenersTemplate();
vkui::DialogTemplate ListenerPropertiesTemplate();

} // namespace quorvine
