// The standalone scene editor's start-up: the connection, the engine on it and the main
// window, run modal; the engine goes before the window and the connection.
#pragma once

class CMixlaneApp {
public:
    // Runs the program; false always: the program ends when the window ends.
    bool InitInstance(int argc, char** argv);
    // 0 after the editor ran, 2 for bad ui options or no display.
    int ExitCode() const { return exitCode_; }

private:
    int exitCode_ = 0;
};
