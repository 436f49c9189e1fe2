// The sequence player's windows as data: the player dialog with its menu, and the About box.
#pragma once

#include "PlayerTemplates.h"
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

// The ids the player dialog drives.
extern const player::PlayerIds kPlayerIds;
using player::kInitialListItems;
using player::kPauseText;
using player::kPlayText;
using player::kRecentPlaceholder;
extern const char* const kVersionText;

vkui::DialogTemplate PlayerTemplate();
vkui::DialogTemplate AboutTemplate();

} // namespace merrodin
