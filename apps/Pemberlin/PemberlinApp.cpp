#include "PemberlinApp.h"

#include "CMixlaneDlg.h"
#include "MLEngine.h"
#include "PemberlinCommandLine.h"
#include "Program.h"
#include "Prompter.h"

#include <QsaVaneSelectInterface.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

bool CMixlaneApp::InitInstance(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    vkui::UiOptions ui;
    std::string error;
    if (!vkui::ParseUiOptions(args, ui, error)) {
        std::fprintf(stderr, "Pemberlin: %s\n", error.c_str());
        exitCode_ = 2;
        return false;
    }
    const PemberlinCommandLine line =
        ParsePemberlinCommandLine(args, editor::CMixlaneDlg::kVersion);

    auto select = std::make_unique<QsaVaneSelectInterface>();
    auto engine = std::make_unique<MLEngine>(select->Ptr());
    auto dialog = std::make_unique<editor::CMixlaneDlg>(select->Ptr(), nullptr, engine.get());
    if (!line.setupFile.empty()) dialog->SetSetupFile(line.setupFile.c_str());
    exitCode_ = vkui::RunUi(ui, "Pemberlin", [&] {
        // A usage box does not end the program: the editor opens after it.
        for (const std::string& text : line.usageTexts) {
            std::fprintf(stderr, "%s\n", text.c_str());
            vkui::MessageBox(nullptr, text, kPemberlinUsageCaption);
        }
        dialog->DoModal();
        // Its windows (the source selector among them) go while the loop that shows them runs.
        dialog.reset();
        return 0;
    });
    dialog.reset();
    engine.reset();
    select.reset();
    return false;
}
