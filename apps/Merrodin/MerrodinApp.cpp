/*
 * Carries one run of the player from command line to exit status. The ui options are read first
 * and the player's switches second, and a refusal by either ends the run before an engine exists.
 * After that come the select interface, the engine on top of it and the sequencer on top of the
 * engine, and the dialog runs modally over them.
 */
#include "MerrodinApp.h"

#include "CritSecLock.h"
#include "ML2Seq.h"
#include "MLEngine.h"
#include "MerrodinDlg.h"
#include "MerrodinOptions.h"
#include "PlayerOptions.h"
#include "Program.h"
#include "Prompter.h"
#include "RecentFiles.h"
#include "SwitchParser.h"
#include "platform/MessageBox.h"

#include <QsaVaneSelectInterface.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

bool CMerrodinApp::InitInstance(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    vkui::UiOptions ui;
    std::string error;
    if (!vkui::ParseUiOptions(args, ui, error)) {
        std::fprintf(stderr, "Merrodin: %s\n", error.c_str());
        exitCode_ = 2;
        return false;
    }
    // The parser gets an argv-style array whose pointers lead into the strings of args, so args
    // must stay alive and unchanged while the parser is used. The closing null is not counted.
    std::vector<char*> words{argv[0]};
    for (auto& a : args) words.push_back(a.data());
    words.push_back(nullptr);
    SwitchParser parser(static_cast<int>(words.size()) - 1, words.data());
    const MerrodinSwitches result = ProcessMerrodinSwitches(parser, JoinCommandLine(argc, argv));
    if (!result.ok) {
        VkMessageBox(result.usageText.c_str(), kMerrodinUsageCaption);
        const char* display = std::getenv("DISPLAY");
        // The window version needs a display that is set and not empty, and is left out for the
        // model backend.
        if (!ui.model && display && *display)
            vkui::RunUi(ui, "Merrodin", [&] {
                vkui::MessageBox(nullptr, result.usageText, kMerrodinUsageCaption);
                return 0;
            });
        exitCode_ = 1;
        return false;
    }
    const MerrodinOptions& o = result.options;

    RecentFiles recent(RecentFiles::DefaultPath("Merrodin"));
    recent.Load();
    auto select = std::make_unique<QsaVaneSelectInterface>();
    auto engine = std::make_unique<MLEngine>(select->Ptr());
    std::unique_ptr<ML2Seq> seq;
    {
        CritSecLock lock(engine->GetLock());
        seq = std::make_unique<ML2Seq>(engine.get());
    }
    exitCode_ = vkui::RunUi(ui, "Merrodin", [&] {
        CMerrodinDlg dialog(seq.get(), o.loop, o.playlist, o.file, o.joystickPort);
        dialog.SetRecentFiles(&recent);
        dialog.DoModal();
        return 0;
    });
    // Users go before what they use: the sequencer was built on the engine, and the engine on the
    // select interface.
    seq.reset();
    engine.reset();
    select.reset();
    return false;
}
