// The scanner's main window: the port table, its timer, the menu and the clicks on rows.
#pragma once

#include "Dialog.h"
#include "PortListView.h"

namespace comsleuth {

class CMainFrame : public vkui::Dialog {
public:
    CMainFrame(ScanOptions options, std::string computerName,
               const vk::MonotonicClock& clock = vk::SystemMonotonicClock());
    CPortListView& View() { return view_; }

protected:
    bool OnInitDialog() override;
    void OnDestroy() override;

private:
    CPortListView view_;
    std::string warning_;
};

void ShowAbout(vkui::Dialog* owner);

} // namespace comsleuth
