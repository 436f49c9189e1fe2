// Asks for the instrument and station of a tracker on the server side.
#pragma once

#include "Dialog.h"

class ServerSideTrackerDlg : public vkui::Dialog {
public:
    enum { IDD = 3669, IdcInstrument = 1352, IdcStation = 1353 };

    explicit ServerSideTrackerDlg(vkui::Dialog* parent = nullptr);

    int instrument = 1; // 1 to 16
    int station = 1;    // 1 to 32

protected:
    void DoDataExchange(vkui::DataExchange& dx) override;
    void OnOK() override;
};
