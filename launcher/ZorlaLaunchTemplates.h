// The launcher's windows as data: the one-row player dialog with its menu, and the About box.
#pragma once

#include "Template.h"

namespace zorlalaunch {

enum : int {
    IddLaunch = 302,
    IddAbout = 300,
    IdcPlayPause = 1003,
    IdcRestart = 1002,
    IdcList = 3000,
    IdcProgress = 3001,
    IdcLength = 3004,
    IdcTitle = 3006,
    IdcCaption = 3007,
    IdcTracker = 3008,
    Idc3D = 3009,
    IdcAboutText = 3010,
    IdmOpen = 57601,
    IdmClose = 57602,
    IdmCloseAll = 340,
    IdmExit = 343,
    IdmLoop = 345,
    IdmPlaylist = 346,
    IdmAbout = 344,
    IdmClient = 337, // shows the scene editor
    IdmViewer = 336, // the 3-D view of the scene
    IdmRecentFirst = 57616,
    IdmRecentLast = 57623,
};

extern const char* const kPlayText;
extern const char* const kPauseText;
extern const char* const kOpenFilter;
// The play-list box's items as the window starts.
extern const char* const kInitialListItems[2];
// The File item that holds the recent-file list's place while the list is empty.
extern const char* const kRecentPlaceholder;

vkui::DialogTemplate LaunchTemplate();
vkui::DialogTemplate AboutTemplate();

} // namespace zorlalaunch
