// What the two sequence players' windows share as data: the ids their player logic drives, the
// button and list texts, and the File, Sequence and Help menus.
#pragma once

#include "Template.h"

#include <vector>

namespace player {

// The controls and menu items of a player's dialog.
struct PlayerIds {
    int list, progress, restart, playPause, length, title, caption, tracker, threeD;
    int aboutText;
    int open, close, closeAll, exit, loop, playlist, about;
    int recentFirst, recentLast;
};

extern const char* const kPlayText;
extern const char* const kPauseText;
// The play-list box's items as the window starts.
extern const char* const kInitialListItems[2];
// The File item that holds the recent-file list's place while the list is empty.
extern const char* const kRecentPlaceholder;

// A menu row (see vkui::MenuSpec).
vkui::MenuSpec MenuRow(int id, const char* text, int depth, unsigned style = 0);
// The File drop-down: Open, Close, Close All, the extra items, the recent files and Exit.
std::vector<vkui::MenuSpec> FileMenu(const PlayerIds& ids,
                                     const std::vector<vkui::MenuSpec>& afterClose = {});
// The Sequence drop-down (Loop, Playlist, with a style such as Checked) and the Help drop-down.
std::vector<vkui::MenuSpec> SequenceAndHelpMenus(const PlayerIds& ids, unsigned modeStyle,
                                                 const char* aboutItem);
// The About box: its text control and OK.
vkui::DialogTemplate PlayerAboutTemplate(int id, const char* caption, vkui::ControlSpec text);

} // namespace player
