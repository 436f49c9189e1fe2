/*
 * Describes the launcher's two windows as plain data: the one-row player dialog with its menu bar,
 * and the About box. The ids in kPlayerIds go into the shared player helpers, so the menus they
 * build send the same commands that this program's dialog handles.
 */
#include "ZorlaLaunchTemplates.h"

namespace zorlalaunch {

using namespace vkui;

const player::PlayerIds kPlayerIds = {
    IdcList,    IdcProgress, IdcRestart,   IdcPlayPause,   IdcLength,     IdcTitle,    IdcCaption,
    IdcTracker, Idc3D,       IdcAboutText, IdmOpen,        IdmClose,      IdmCloseAll, IdmExit,
    IdmLoop,    IdmPlaylist, IdmAbout,     IdmRecentFirst, IdmRecentLast,
};
const char* const kOpenFilter =
    "ZorlaLaunch Files (*.seq;*.spl;*.mld)|*.seq;*.spl;*.mld|Sequence Files (*.seq)|*.seq|"
    "Sequence Playlist Files (*.spl)|*.spl|MixLaner Data Files (*.mld)|*.mld|All Files "
    "(*.*)|*.*||";

DialogTemplate LaunchTemplate() {
    DialogTemplate t;
    t.id = IddLaunch;
    t.caption = "Velkor ZorlaLaunch";
    t.w = 420;
    t.h = 20;
    // After the text come x, y, width and height: the last control starts at 378 and is 40 wide,
    // so it ends at 418, inside the window's 420.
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
    t.menu = player::FileMenu(kPlayerIds);
    // The bar follows the order of insertion, so these two commands stand between File and the
    // Sequence and Help menus appended below.
    t.menu.push_back(player::MenuRow(IdmClient, "&Pemberlin", 0));
    t.menu.push_back(player::MenuRow(IdmViewer, "&Tarrowind", 0));
    const auto rest = player::SequenceAndHelpMenus(kPlayerIds, 0, "&About ...");
    t.menu.insert(t.menu.end(), rest.begin(), rest.end());
    return t;
}

DialogTemplate AboutTemplate() {
    return player::PlayerAboutTemplate(IddAbout, "About Velkor ZorlaLaunch",
                                       {IdcAboutText, Kind::Static, "", 10, 10, 160, 10, 0});
}

} // namespace zorlalaunch
