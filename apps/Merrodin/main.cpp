// Merrodin [/F file.<seq|spl>] [/L-] [/P] [/J #] plays sequences and play lists on the
// rendering server; takes the ui options as well.
#include "MerrodinApp.h"

int main(int argc, char** argv) {
    CMerrodinApp app;
    app.InitInstance(argc, argv);
    return app.ExitCode();
}
