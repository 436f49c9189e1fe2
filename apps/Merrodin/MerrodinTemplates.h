// The sequence player's windows as data: the player dialog with its menu, and the About box.
#pragma once

#include "Template.h"

namespace merrodin {

enum : int {
    IddAbout = 100,
    IddPlayer = 102,
    IdcList = 1000,
    IdcProgress = 1001,
    IdcRestart = 1002,
    IdcPlayPause = 1003,
    IdcLength = 1004,
    IdcTitle = 1006,
    IdcCaption = 1007,
    IdcTracker = 1008,
    Idc3D = 1009,
    IdcAboutText = 1010,
    IdmClose = 1011,
    IdmOpen = 1012,
    IdmCloseAll = 1013,
    IdmPlaylist = 1014,
    IdmExit = 1015,
    IdmLoop = 1016,
    IdmAbout = 32772,
    IdmReset = 32774,
    IdmRecentFirst = 57616,
    IdmRecentLast = 57623,
};

extern const char* const kPlayText;
extern const char* const kPauseText;
extern const char* const kInitialListItems[2];
extern const char* const kRecentPlaceholder;
extern const char* const kVersionText;

vkui::DialogTemplate PlayerTemplate();
vkui::DialogTemplate AboutTemplate();

} // namespace merrodin
