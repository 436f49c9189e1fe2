/*
 * Edits two numbers, instrument and station, that the caller can set before the dialog runs and
 * read after OK. DoDataExchange moves them between the fields and the members and checks their
 * ranges.
 */
#include "ServerSideTrackerDlg.h"

#include "DataExchange.h"

namespace {

vkui::DialogTemplate trackerTemplate() {
    using vkui::Kind;
    using D = ServerSideTrackerDlg;
    vkui::DialogTemplate t;
    t.id = D::IDD;
    t.caption = "Server side tracker";
    t.w = 150;
    t.h = 62;
    t.controls = {
        {3670, Kind::Static, "Instrument:", 7, 9, 40, 8, 0},
        {D::IdcInstrument, Kind::Edit, "", 50, 7, 35, 12, vkui::Digits},
        {3671, Kind::Static, "Station:", 7, 26, 40, 8, 0},
        {D::IdcStation, Kind::Edit, "", 50, 24, 35, 12, vkui::Digits},
        {vkui::IdOk, Kind::Button, "OK", 93, 7, 50, 14, vkui::DefaultButton},
        {vkui::IdCancel, Kind::Button, "Cancel", 93, 24, 50, 14, 0},
    };
    return t;
}

} // namespace

ServerSideTrackerDlg::ServerSideTrackerDlg(vkui::Dialog* parent)
    : vkui::Dialog(trackerTemplate(), parent) {}

void ServerSideTrackerDlg::DoDataExchange(vkui::DataExchange& dx) {
    dx.Text(IdcInstrument, instrument);
    // Each range check follows the transfer of its own field, so it tests the value just read; 16
    // passes and 17 does not.
    dx.MinMax(instrument, 1, 16);
    dx.Text(IdcStation, station);
    dx.MinMax(station, 1, 32);
}

void ServerSideTrackerDlg::OnOK() {
    // A failed exchange returns before EndDialog, which leaves the dialog open.
    if (!UpdateData(true)) return;
    EndDialog(vkui::IdOk);
}
