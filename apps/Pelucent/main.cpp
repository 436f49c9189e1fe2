// Pelucent: listens to the rendering server's head maps with a source placed on a map.
#include "PelucentApp.h"
#include "Program.h"

#include <cstdio>

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    vkui::UiOptions options;
    std::string error;
    if (!vkui::ParseUiOptions(args, options, error)) {
        std::fprintf(stderr, "Pelucent: %s\n", error.c_str());
        return 2;
    }
    return vkui::RunUi(options, "Pelucent", [&] { return pelucent::RunPelucent(args); });
}
