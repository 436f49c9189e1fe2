// The options every windowed program takes, and the running of its windows on a backend:
//   --ui-script FILE   drive the windows with a script (see Script.h)
//   --ui-dump          print the main window's control state at the end (after the script)
//                      and close it
//   --ui-model         run without a display, on the model backend (real clock)
//   --ui-pos X,Y       place the main window at X,Y (pixels)
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace vkui {

struct UiOptions {
    std::string script;
    bool dump = false;
    bool model = false;
    bool hasPos = false;
    int x = 0, y = 0;
};

// Takes the ui options out of args (the arguments after the program name); false with error
// set for a ui option without its value or with a bad one.
bool ParseUiOptions(std::vector<std::string>& args, UiOptions& options, std::string& error);

// Makes the backend and the loop, then runs body (which runs the main window). Returns what
// body returned; 3 when the script failed or did not finish, 2 when the script cannot be read
// or no display can be opened.
int RunUi(const UiOptions& options, const std::string& programName,
          const std::function<int()>& body);

} // namespace vkui
