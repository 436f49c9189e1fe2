/*
 * Describes the player window and its About box as plain data. The ids tie it together: the same
 * numbers stand in the controls, in the menus and in kPlayerIds, through which the shared player
 * code finds them. An id changed in one place only would cut a control off from its code.
 */
#include "MerrodinTemplates.h"

namespace merrodin {

using namespace vkui;

// Values are matched to members by position, so this order must follow the declaration of
// PlayerIds.
const player::PlayerIds kPlayerIds = {
    IdcList,    IdcProgress, IdcRestart,   IdcPlayPause,   IdcLength,     IdcTitle,    IdcCaption,
    IdcTracker, Idc3D,       IdcAboutText, IdmOpen,        IdmClose,      IdmCloseAll, IdmExit,
    IdmLoop,    IdmPlaylist, IdmAbout,     IdmRecentFirst, IdmRecentLast,
};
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
    // The file menu has to be in place before the others are appended, as the dialog test opens
    // popup 1 to find the Loop and Playlist items.
    t.menu = player::FileMenu(kPlayerIds, {player::MenuRow(IdmReset, "&Reset", 1)});
    const auto rest = player::SequenceAndHelpMenus(kPlayerIds, Checked, "&About Merrodin ...");
    t.menu.insert(t.menu.end(), rest.begin(), rest.end());
    return t;
}

DialogTemplate AboutTemplate() {
    return player::PlayerAboutTemplate(
        IddAbout, "About Merrodin",
        {IdcAboutText, Kind::Static, "Merrodin Version 1.0", 40, 10, 130, 10, 0});
}

} // namespace merrodin
