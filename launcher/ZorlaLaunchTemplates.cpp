#include "ZorlaLaunchTemplates.h"

namespace zorlalaunch {

using namespace vkui;

const char* const kPlayText = "&Play >";
const char* const kPauseText = "&Pause ||";
const char* const kOpenFilter =
    "ZorlaLaunch Files (*.seq;*.spl;*.mld)|*.seq;*.spl;*.mld|Sequence Files (*.seq)|*.seq|"
    "Sequence Playlist Files (*.spl)|*.spl|MixLaner Data Files (*.mld)|*.mld|All Files "
    "(*.*)|*.*||";

const char* const kInitialListItems[2] = {"No sequence loaded", "No playlist loaded"};
const char* const kRecentPlaceholder = "Recent File";

DialogTemplate LaunchTemplate() {
    DialogTemplate t;
    t.id = IddLaunch;
    t.caption = "Velkor ZorlaLaunch";
    t.w = 420;
    t.h = 20;
    t.controls = {
        {Idc3D, Kind::CheckBox, "&Velkor 3D", 4, 5, 46, 10, 0},
        {IdcList, Kind::Combo, "", 52, 4, 100, 80, 0},
        {IdcPlayPause, Kind::Button, "&Play  >", 156, 3, 44, 14, DefaultButton},
        {IdcRestart, Kind::Button, "&Restart  | >", 202, 3, 44, 14, 0},
        {IdcProgress, Kind::Progress, "", 250, 3, 60, 6, 0},
        {IdcLength, Kind::Static, "Length", 250, 10, 60, 8, AlignCenter},
        {IdcTitle, Kind::Static, "Progress Title", 312, 3, 64, 8, AlignCenter},
        {IdcCaption, Kind::Static, "Progress Caption", 312, 11, 64, 8, AlignCenter | Hidden},
        {IdcTracker, Kind::Radio, "Head Tracker Active", 378, 5, 40, 10, 0},
    };
    t.menu = {
        {0, "&File", 0},
        {IdmOpen, "&Open...", 1},
        {IdmClose, "&Close", 1},
        {IdmCloseAll, "Close &All", 1},
        {0, "", 1},
        {IdmRecentFirst, kRecentPlaceholder, 1, Disabled},
        {0, "", 1},
        {IdmExit, "E&xit", 1},
        {IdmClient, "&Pemberlin", 0},
        {IdmViewer, "&Tarrowind", 0},
        {0, "&Sequence", 0},
        {IdmLoop, "&Loop", 1, CheckItem},
        {IdmPlaylist, "&Playlist", 1, CheckItem},
        {0, "&Help", 0},
        {IdmAbout, "&About ...", 1},
    };
    return t;
}

DialogTemplate AboutTemplate() {
    DialogTemplate t;
    t.id = IddAbout;
    t.caption = "About Velkor ZorlaLaunch";
    t.w = 180;
    t.h = 50;
    t.controls = {
        {IdcAboutText, Kind::Static, "", 10, 10, 160, 10, 0},
        {IdOk, Kind::Button, "OK", 65, 28, 50, 14, DefaultButton},
    };
    return t;
}

} // namespace zorlalaunch
