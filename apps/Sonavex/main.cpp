// Sonavex: shows an acoustic scene with obscuring and reflecting surfaces and its sound paths.
#include "SonavexApp.h"

int main(int argc, char** argv) {
    SonavexOptions options;
    if (!ParseSonavexOptions(argc, argv, options)) {
        PrintSonavexUsage(argv[0], options);
        return -1;
    }
    options.audio = 0; // this program drives no audio
    auto* app = new SonavexApp(options.scenePath, options);
    app->Ignite("Velkor Obscuration", 0);
    app->ShowWindow();
    const int r = app->Run();
    delete app;
    return r;
}
