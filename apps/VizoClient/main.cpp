// VizoClient [configuration file] [options]: tracked objects on a ground grid.
#include "ConsoleWindow.h"
#include "VizoApp.h"

#include <memory>

int main(int argc, char** argv) {
    ConsoleWindow console("VkVirelle Console");
    console.SetBufferSize(80, 40);
    console.SetWindowSize(80, 40);
    VizoSettings settings;
    if (!ParseCommandLine(argc, argv, settings)) return -1;
    auto app = std::make_unique<VizoApp>(settings);
    if (!app->Ignite("ZET Vizo", 0)) return 1;
    app->ShowWindow();
    app->Run();
    return 0;
}
