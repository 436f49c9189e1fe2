// ZorlaLaunch [/F file.<seq|spl>] [/L-] [/P] [/J #] [/W file.zetws] [/R file.wav] [/D] [/E]
// plays sequences and play lists on the rendering server; takes the ui options as well.
#include "CritSecLock.h"
#include "LaunchOptions.h"
#include "ML2Seq.h"
#include "MLEngine.h"
#include "Program.h"
#include "Prompter.h"
#include "RecentFiles.h"
#include "SequencerRpcTarget.h"
#include "SharedStateLedDisplay.h"
#include "SwitchParser.h"
#include "ZorlaLaunchDlg.h"
#include "platform/MessageBox.h"

#include <QsaVaneSelectInterface.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

// Returns 2 for bad ui options, 1 for a refused command line or a recording that was not saved,
// and otherwise the code from RunUi.
int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    vkui::UiOptions ui;
    std::string error;
    if (!vkui::ParseUiOptions(args, ui, error)) {
        std::fprintf(stderr, "ZorlaLaunch: %s\n", error.c_str());
        return 2;
    }
    // These pointers refer to the strings in args, so args must stay unchanged while the parser
    // uses them. The closing null mirrors argv and is not counted: a program name and one switch
    // give three words but a count of 2.
    std::vector<char*> words{argv[0]};
    for (auto& a : args) words.push_back(a.data());
    words.push_back(nullptr);
    SwitchParser parser(static_cast<int>(words.size()) - 1, words.data());
    SwitchResult result = ProcessSwitches(parser, JoinCommandLine(argc, argv));
    if (!result.ok) {
        VkMessageBox(result.usageText.c_str(), kUsageCaption);
        const char* display = std::getenv("DISPLAY");
        // A window is tried only with a non-empty DISPLAY and without the model backend; the usage
        // text has already gone to VkMessageBox.
        if (!ui.model && display && *display)
            vkui::RunUi(ui, "ZorlaLaunch", [&] {
                vkui::MessageBox(nullptr, result.usageText, kUsageCaption);
                return 0;
            });
        return 1;
    }
    const LaunchOptions& options = result.options;

    RecentFiles recent(RecentFiles::DefaultPath("ZorlaLaunch"));
    recent.Load();
    // Set before the server interface and the engine are constructed, so that it is in the
    // environment while they start; the final 1 replaces an existing value.
    if (options.exitAfterPlay && !options.recordFile.empty()) setenv("Input Device Mode", "6", 1);

    auto select = std::make_unique<QsaVaneSelectInterface>();
    auto engine = std::make_unique<MLEngine>(select->Ptr());
    std::unique_ptr<ML2Seq> seq;
    {
        // The engine lock covers only the sequencer's construction and is released at the closing
        // brace, before the remote procedure server starts.
        CritSecLock lock(engine->GetLock());
        seq = std::make_unique<ML2Seq>(engine.get());
    }
    auto rpcTarget = std::make_unique<SequencerRpcTarget>(seq.get());
    // A failed start is reported but does not stop the launcher.
    if (int status = rpcTarget->StartServer(); status != 0)
        std::fprintf(stderr, "ZorlaLaunch: the remote procedure server did not start (%d)\n",
                     status);
    int code = vkui::RunUi(ui, "ZorlaLaunch", [&] {
        // The dialog lives inside the lambda, so it is gone before the sequencer it points to is
        // freed below.
        CZorlaLaunchDlg dialog(seq->GetServer(), seq.get(), options,
                               std::make_unique<SharedStateLedDisplay>(LedPort::FromEnvironment()));
        dialog.SetRecentFiles(&recent);
        dialog.DoModal();
        std::string why;
        if (dialog.FinishRecording(&why)) return 0;
        std::fprintf(stderr, "ZorlaLaunch: the server recording to %s was not saved: %s\n",
                     options.recordFile.c_str(), why.c_str());
        return 1;
    });
    // Freed in reverse order of creation, as each object was given a pointer to the one released
    // after it.
    rpcTarget.reset();
    seq.reset();
    engine.reset();
    select.reset();
    return code;
}
