/*
 * Builds the menus and the About box of a player window as plain data, without touching a live
 * dialog. The ids come from the caller's PlayerIds, and PlayerDialog attaches its handlers to the
 * same ids. Depth 0 rows head a drop-down and the depth 1 rows after them belong to it, so row
 * order is part of the result.
 */
#include "PlayerTemplates.h"

namespace player {

using namespace vkui;

const char* const kPlayText = "&Play >";
const char* const kPauseText = "&Pause ||";
const char* const kInitialListItems[2] = {"No sequence loaded", "No playlist loaded"};
const char* const kRecentPlaceholder = "Recent File";

MenuSpec MenuRow(int id, const char* text, int depth, unsigned style) {
    MenuSpec row;
    row.id = id;
    row.text = text;
    row.depth = depth;
    row.style = style;
    return row;
}

// The caller's extra rows land between Close All and the recent files, and need depth 1 to stay in
// this drop-down.
std::vector<MenuSpec> FileMenu(const PlayerIds& ids, const std::vector<MenuSpec>& afterClose) {
    std::vector<MenuSpec> menu = {
        MenuRow(0, "&File", 0),
        MenuRow(ids.open, "&Open...", 1),
        MenuRow(ids.close, "&Close", 1),
        MenuRow(ids.closeAll, "Close &All", 1),
    };
    menu.insert(menu.end(), afterClose.begin(), afterClose.end());
    // One disabled row holds the place of the whole recent range; ShowRecentFilesInMenu later
    // replaces the ids from recentFirst to recentLast.
    menu.insert(menu.end(), {
                                MenuRow(0, "", 1),
                                MenuRow(ids.recentFirst, kRecentPlaceholder, 1, Disabled),
                                MenuRow(0, "", 1),
                                MenuRow(ids.exit, "E&xit", 1),
                            });
    return menu;
}

// modeStyle goes to both Loop and Playlist, so it cannot start them differently. PlayerDialog sets
// each check from the play mode when the menu updates.
std::vector<MenuSpec> SequenceAndHelpMenus(const PlayerIds& ids, unsigned modeStyle,
                                           const char* aboutItem) {
    return {
        MenuRow(0, "&Sequence", 0),
        MenuRow(ids.loop, "&Loop", 1, CheckItem | modeStyle),
        MenuRow(ids.playlist, "&Playlist", 1, CheckItem | modeStyle),
        MenuRow(0, "&Help", 0),
        MenuRow(ids.about, aboutItem, 1),
    };
}

DialogTemplate PlayerAboutTemplate(int id, const char* caption, ControlSpec text) {
    DialogTemplate t;
    t.id = id;
    t.caption = caption;
    t.w = 180;
    t.h = 50;
    t.controls = {
        std::move(text),
        {IdOk, Kind::Button, "OK", 65, 28, 50, 14, DefaultButton},
    };
    return t;
}

} // namespace player
