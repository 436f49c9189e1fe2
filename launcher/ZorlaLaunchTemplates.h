// The launcher's windows as data: the one-row player dialog with its menu, and the About box.
#pragma once

#include "PlayerTemplates.h"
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

// The ids the player dialog drives.
extern const player::PlayerIds kPlayerIds;
using player::kInitialListItems;
using player::kPauseText;
using player::kPlayText;
using player::kRecentPlaceholder;
extern const char* const kOpenFilter;

vkui::DialogTemplate LaunchTemplate();
vkui::DialogTemplate AboutTemplate();

} // namespace zorlalaunch
