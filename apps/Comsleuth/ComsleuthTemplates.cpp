/*
 * Builds the layouts of three windows as data: the main window with its port table and menu, the
 * about box and the throughput dialog. Each function returns a fresh DialogTemplate by value and
 * keeps no state. The dialog classes use the ids given here to attach handlers and to set texts,
 * so an id changed on one side only breaks that link. Controls with the id -1 are fixed labels and
 * frames.
 */
#include "ComsleuthTemplates.h"

namespace comsleuth {

using namespace vkui;

const char* const kFrameTitle = "Com Sleuth 2";
const char* const kBoxCaption = "Com Sleuth 2 ports";

DialogTemplate FrameTemplate() {
    DialogTemplate t;
    t.id = IdFrame;
    t.caption = kFrameTitle;
    t.w = 648;
    t.h = 300;
    t.pixels = true;
    // 1111 must equal CPortListView::kTableId, by which the main window finds the table and
    // receives its clicks. The table covers the whole 648 by 300 window.
    t.controls = {{1111, Kind::ListView, "", 0, 0, 648, 300, Fill}};
    // The last number is 0 for a menu heading and 1 for the entries below it.
    t.menu = {{0, "&File", 0}, {IdmThroughput, "Thru-put test...", 1},
              {0, "", 1},      {IdmExit, "E&xit", 1},
              {0, "&Help", 0}, {IdmAbout, "&About Comsleuth...", 1}};
    return t;
}

DialogTemplate AboutTemplate() {
    DialogTemplate t;
    t.id = IdAboutDialog;
    t.caption = "About Comsleuth";
    t.w = 235;
    t.h = 90;
    // ShowAbout replaces the version text before the box is shown. The switches listed here are
    // read by ParseScanOptions, so a change to one needs a change to the other.
    t.controls = {
        {-1, Kind::Static, "(icon)", 11, 17, 20, 20, 0},
        {IdcAboutVersion, Kind::Static, "Com Sleuth Version", 40, 10, 180, 8, 0},
        {-1, Kind::Static, "/da - Diable all ports on init", 40, 24, 180, 8, 0},
        {-1, Kind::Static, "/d1 - Disable COM1 on init, analogous others", 40, 35, 190, 8, 0},
        {-1, Kind::Static,
         "/oOutput.txt - Run test loop and save testing results to Output.txt file", 40, 46, 190,
         16, 0},
        {IdOk, Kind::Button, "OK", 178, 70, 50, 14, DefaultButton | GroupStart},
    };
    return t;
}

DialogTemplate ThroughputTemplate() {
    DialogTemplate t;
    t.id = IdThroughputDialog;
    t.caption = "Through put test";
    t.w = 260;
    t.h = 200;
    // The three length radios must stay in this order, with GroupStart on the first: start() takes
    // choice 0 as ten seconds, 1 as custom time and 2 as custom packets. The labels 1 and 20
    // repeat the trackbar range set in OnInitDialog.
    t.controls = {
        {-1, Kind::Group, "Select port", 7, 5, 80, 30, 0},
        {IdcTpPort, Kind::Combo, "", 14, 16, 66, 100, 0},
        {-1, Kind::Group, "Test style", 92, 5, 161, 30, 0},
        {IdcTpSynchronous, Kind::CheckBox, "Synchronous", 98, 17, 60, 10, 0},
        {-1, Kind::Static, "Sleep:", 163, 18, 22, 8, 0},
        {IdcTpSleep, Kind::Combo, "", 187, 16, 60, 100, 0},
        {-1, Kind::Group, "Test length", 7, 38, 130, 50, 0},
        {IdcTpTenSeconds, Kind::Radio, "10 sec", 13, 48, 60, 10, GroupStart},
        {IdcTpCustomTime, Kind::Radio, "Custom time [sec]:", 13, 60, 75, 10, 0},
        {IdcTpCustomPackets, Kind::Radio, "Custom packets:", 13, 72, 75, 10, 0},
        {IdcTpSeconds, Kind::Edit, "", 90, 59, 40, 11, Digits},
        {IdcTpPackets, Kind::Edit, "", 90, 71, 40, 11, Digits},
        {-1, Kind::Group, "Flow control", 142, 38, 111, 22, 0},
        {IdcTpXonXoff, Kind::CheckBox, "Custom XON/XOFF", 148, 47, 90, 10, 0},
        {-1, Kind::Group, "Packet multiplier", 142, 62, 111, 40, 0},
        {IdcTpMultiplier, Kind::Trackbar, "", 148, 72, 100, 14, 0},
        {-1, Kind::Static, "1", 150, 87, 10, 8, 0},
        {-1, Kind::Static, "20", 236, 87, 10, 8, 0},
        {-1, Kind::Static, "Avg cmd interval  =", 13, 94, 70, 8, 0},
        {IdcTpInterval, Kind::Static, "", 85, 94, 50, 8, 0},
        {-1, Kind::Group, "Send progress", 7, 106, 246, 24, 0},
        {IdcTpSendProgress, Kind::Progress, "", 13, 116, 234, 9, 0},
        {-1, Kind::Group, "Statistics", 7, 133, 246, 42, 0},
        {-1, Kind::Static, "Packets sent:", 13, 143, 70, 8, 0},
        {IdcTpSent, Kind::Static, "0", 85, 143, 40, 8, 0},
        {-1, Kind::Static, "ACKs received:", 13, 153, 70, 8, 0},
        {IdcTpAcks, Kind::Static, "0", 85, 153, 40, 8, 0},
        {-1, Kind::Static, "Packets outstanding:", 13, 163, 70, 8, 0},
        {IdcTpOutstanding, Kind::Static, "0", 85, 163, 40, 8, 0},
        {IdcTpAckProgress, Kind::Progress, "", 130, 153, 117, 9, 0},
        {IdcTpStart, Kind::Button, "Start", 145, 180, 50, 14, DefaultButton},
        {IdcTpClose, Kind::Button, "Close", 203, 180, 50, 14, 0},
    };
    return t;
}

} // namespace comsleuth
