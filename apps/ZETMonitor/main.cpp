// ZETMonitor: shows and logs what the tracking server publishes for one station.
#include "Program.h"
#include "ZetMonitorDlg.h"

#include <cstdio>

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    vkui::UiOptions options;
    std::string error;
    if (!vkui::ParseUiOptions(args, options, error)) {
        std::fprintf(stderr, "ZETMonitor: %s\n", error.c_str());
        return 2;
    }
    return vkui::RunUi(options, "ZETMonitor", [] {
        zetmonitor::CZETclientDlg dialog;
        dialog.DoModal();
        return 0;
    });
}
