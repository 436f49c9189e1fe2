/*
 * Runs a program's body over one of two backends, a model without a display or real wxWidgets
 * windows, and turns the outcome into an exit code. The script is read and parsed before a backend
 * exists, so a bad one returns 2 without opening a window. The chosen backend and a UiLoop are
 * then tied to each other, the script runner is hung on the loop, and the body runs.
 */
#include "Program.h"

#include "ModelBackend.h"
#include "Script.h"
#include "UiLoop.h"
#include "WxBackend.h"

#include <fstream>
#include <iostream>
#include <sstream>

namespace vkui {

int RunUi(const UiOptions& o, const std::string& programName, const std::function<int()>& body) {
    std::vector<ScriptAction> actions;
    if (!o.script.empty()) {
        std::ifstream in(o.script);
        if (!in) {
            std::cerr << programName << ": cannot read " << o.script << std::endl;
            return 2;
        }
        std::stringstream text;
        text << in.rdbuf();
        std::string error;
        if (!ParseScript(text.str(), actions, error)) {
            std::cerr << programName << ": " << o.script << ": " << error << std::endl;
            return 2;
        }
    }
    // Appended after the script's own actions, so the dump shows the state they left behind.
    if (o.dump) {
        actions.push_back({"dump", {}, 0});
        actions.push_back({"close", {}, 0});
    }
    ScriptRunner runner(actions, std::cout, std::cerr);
    int rc = 0;
    if (o.model) {
        ModelBackend backend(true);
        UiLoop loop(backend, SteadyUiClock());
        backend.SetLoop(&loop);
        loop.SetScript(&runner);
        rc = body();
    } else {
        WxBackend backend;
        if (!backend.Start(programName)) {
            std::cerr << programName << ": cannot open the display" << std::endl;
            return 2;
        }
        UiLoop loop(backend, SteadyUiClock());
        backend.SetLoop(&loop);
        if (o.hasPos) backend.SetFirstPosition(o.x, o.y);
        loop.SetScript(&runner);
        rc = body();
        loop.SetScript(nullptr);
    }
    // A failed or unfinished script outranks the body's own result.
    if (runner.Failed()) return 3;
    if (!runner.Done()) {
        std::cerr << programName << ": the window closed before the script ended" << std::endl;
        return 3;
    }
    return rc;
}

} // namespace vkui
