// The scanner's windows as templates.
#pragma once

#include "Template.h"

namespace comsleuth {

// Control ids need to be unique only within one window: 1000 is both the version text of the about
// box and the ten-second radio of the throughput dialog, which belong to different templates.
enum : int {
    IdFrame = 100,
    IdAboutDialog = 102,
    IdThroughputDialog = 131,
    IdmThroughput = 32771,
    IdmExit = 57665,
    IdmAbout = 57664,
    // Command raised by the Escape key; the main window ties the two together and closes on it.
    IdEscape = 8,
    IdcAboutVersion = 1000,
    // Throughput dialog
    IdcTpPort = 1005,
    IdcTpSynchronous = 1013,
    IdcTpSleep = 1015,
    IdcTpTenSeconds = 1000,
    IdcTpCustomTime = 1002,
    IdcTpCustomPackets = 1009,
    IdcTpSeconds = 1003,
    IdcTpPackets = 1010,
    IdcTpXonXoff = 1020,
    IdcTpMultiplier = 1018,
    IdcTpInterval = 1019,
    IdcTpSendProgress = 1011,
    IdcTpSent = 1008,
    IdcTpAcks = 1016,
    IdcTpOutstanding = 1017,
    IdcTpAckProgress = 1004,
    IdcTpStart = 1006,
    IdcTpClose = 1007,
};

extern const char* const kFrameTitle; // "Com Sleuth 2"
extern const char* const kBoxCaption; // "Com Sleuth 2 ports"

vkui::DialogTemplate FrameTemplate();
vkui::DialogTemplate AboutTemplate();
vkui::DialogTemplate ThroughputTemplate();

} // namespace comsleuth
