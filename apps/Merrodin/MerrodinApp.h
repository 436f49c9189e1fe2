// The player's start-up: the command line, the usage box of a refused one, then the engine,
// the sequencer and the dialog, run modal and torn down in order.
#pragma once

class CMerrodinApp {
public:
    // Runs the program; false always: the program ends when the dialog (or the usage box) ends.
    bool InitInstance(int argc, char** argv);
    // 0 after the player ran, 1 after the usage box, 2 for bad ui options.
    int ExitCode() const { return exitCode_; }

private:
    int exitCode_ = 0;
};
