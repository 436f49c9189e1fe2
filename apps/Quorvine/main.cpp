// Quorvine: plays lists of sound sources placed around the listeners on a rendering server.
#include "MainFrame.h"
#include "Program.h"
#include "QsaVaneSelectInterface.h"
#include "QuorvineApp.h"

#include <cstdio>

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    vkui::UiOptions ui;
    std::string error;
    if (!vkui::ParseUiOptions(args, ui, error)) {
        std::fprintf(stderr, "Quorvine: %s\n", error.c_str());
        return 2;
    }
    return vkui::RunUi(ui, "Quorvine", [&] {
        quorvine::CQuorvineApp app(globalQsaVaneSelectInterface);
        quorvine::CMainFrame frame(app);
        // A plain start opens no document; each file named on the command line is opened.
        frame.SetStartFiles(args);
        frame.DoModal();
        return 0;
    });
}
