// Pemberlin [/S SETUPFILENAME] edits the scene of an attribute engine of its own on the
// rendering server that VANECOM names; takes the ui options as well.
#include "PemberlinApp.h"

int main(int argc, char** argv) {
    CMixlaneApp app;
    app.InitInstance(argc, argv);
    return app.ExitCode();
}
