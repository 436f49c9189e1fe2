#include "MerrodinTemplates.h"

namespace merrodin {

using namespace vkui;

const char* const kPlayText = "&Play >";
const char* const kPauseText = "&Pause ||";
const char* const kInitialListItems[2] = {"No sequence loaded", "No playlist loaded"};
const char* const kRecentPlaceholder = "Recent File";
const char* const kVersionText = "Merrodin 1.140";

DialogTemplate PlayerTemplate() {
    DialogTemplate t;
    t.id = IddPlayer;
    t.caption = "Merrodin";
    t.w = 286;
    t.h = 114;
    t.font = "Tahoma";
    t.pointSize = 11;
    t.controls = {
        {IdcList, Kind::Combo, "", 7, 7, 200, 80, 0},
        {Idc3D, Kind::CheckBox, "&Velkor 3D", 214, 8, 64, 10, 0},
        {IdcRestart, Kind::Button, "&Restart |>", 7, 26, 60, 14, 0},
        {IdcPlayPause, Kind::Button, "&Play  >", 73, 26, 60, 14, DefaultButton},
        {IdcTracker, Kind::Radio, "Head Tracker Active", 144, 28, 90, 10, 0},
        {IdcProgress, Kind::Progress, "", 7, 48, 272, 10, 0},
        {IdcLength, Kind::Static, "Length", 7, 62, 272, 9, AlignCenter},
        {IdcTitle, Kind::Static, "Progress Title", 7, 76, 272, 9, AlignCenter},
        {IdcCaption, Kind::Static, "Progress Caption", 7, 90, 272, 9, AlignCenter | Hidden},
    };
    t.menu = {
        {0, "&File", 0},
        {IdmOpen, "&Open...", 1},
        {IdmClose, "&Close", 1},
        {IdmCloseAll, "Close &All", 1},
        {IdmReset, "&Reset", 1},
        {0, "", 1},
        {IdmRecentFirst, kRecentPlaceholder, 1, Disabled},
        {0, "", 1},
        {IdmExit, "E&xit", 1},
        {0, "&Sequence", 0},
        {IdmLoop, "&Loop", 1, CheckItem | Checked},
        {IdmPlaylist, "&Playlist", 1, CheckItem | Checked},
        {0, "&Help", 0},
        {IdmAbout, "&About Merrodin ...", 1},
    };
    return t;
}

DialogTemplate AboutTemplate() {
    DialogTemplate t;
    t.id = IddAbout;
    t.caption = "About Merrodin";
    t.w = 180;
    t.h = 50;
    t.controls = {
        {IdcAboutText, Kind::Static, "Merrodin Version 1.0", 40, 10, 130, 10, 0},
        {IdOk, Kind::Button, "OK", 65, 28, 50, 14, DefaultButton},
    };
    return t;
}

} // namespace merrodin
