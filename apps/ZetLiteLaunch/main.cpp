// ZetLiteLaunch: starts the tracking server with the chosen options, and the tracking monitor.
//   --server PATH    the tracking server program (default VkZET_LT on the search path)
//   --monitor PATH   the tracking monitor program (default ZETMonitor on the search path)
#include "Program.h"
#include "X11Windows.h"
#include "ZetLiteLaunchDlg.h"

#include <csignal>
#include <cstdio>

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    vkui::UiOptions options;
    std::string error;
    if (!vkui::ParseUiOptions(args, options, error)) {
        std::fprintf(stderr, "ZetLiteLaunch: %s\n", error.c_str());
        return 2;
    }
    zetlitelaunch::LaunchSettings settings;
    for (size_t i = 0; i < args.size(); ++i) {
        if ((args[i] == "--server" || args[i] == "--monitor") && i + 1 < args.size()) {
            (args[i] == "--server" ? settings.serverPath : settings.monitorPath) = args[i + 1];
            ++i;
        } else {
            std::fprintf(stderr, "usage: ZetLiteLaunch [--server PATH] [--monitor PATH] "
                                 "[--ui-script FILE] [--ui-dump]\n");
            return 2;
        }
    }
    // The processes it starts are not waited for; the system reaps them.
    std::signal(SIGCHLD, SIG_IGN);
    return vkui::RunUi(options, "ZetLiteLaunch", [&] {
        zetlitelaunch::CZetLiteLaunchDlg dialog(settings);
        dialog.placeMonitor = [&dialog](int x, int y) {
            const unsigned long monitor = vkui::FindTopWindow("VkZetMonitor");
            if (!monitor) return false;
            return vkui::PlaceTopWindow(monitor, x, y, vkui::FindTopWindow(dialog.Caption()));
        };
        dialog.DoModal();
        return 0;
    });
}
