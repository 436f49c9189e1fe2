// Comsleuth: lists the serial ports, answers and probes the peers on their far ends.
#include "ComsleuthTemplates.h"
#include "MainFrame.h"
#include "Program.h"

#include <cstdio>

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    vkui::UiOptions ui;
    std::string error;
    // A rejected interface option ends the program with code 2 before a window or port list
    // exists.
    if (!vkui::ParseUiOptions(args, ui, error)) {
        std::fprintf(stderr, "Comsleuth: %s\n", error.c_str());
        return 2;
    }
    const comsleuth::ScanOptions options = comsleuth::ParseScanOptions(args);
    // The lambda borrows options by reference, which is sound because main keeps them until RunUi
    // has returned its exit code.
    return vkui::RunUi(ui, "Comsleuth", [&] {
        if (options.about) {
            comsleuth::ShowAbout(nullptr);
            return 0;
        }
        comsleuth::CMainFrame frame(options, comsleuth::LocalComputerName());
        frame.DoModal();
        return 0;
    });
}
