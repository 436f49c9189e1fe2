// The tracking launcher's dialog: builds the tracking server's command line from the choices
// and starts it; brings a running tracking monitor next to itself or starts one.
#pragma once

#include "Dialog.h"

#include <functional>
#include <string>
#include <vector>

namespace zetlitelaunch {

struct GameController {
    int id = 0;
    int buttons = 0;
    int manufacturer = 0;
    int product = 0;
};

// Joysticks js0..js15 in VK_JOYSTICK_DIR (default /dev/input) that answer their queries.
std::vector<GameController> JoystickControllers();

// Starts argv[0] (searched on PATH) with the arguments, no shell; 0 or the errno.
int SpawnProgram(const std::vector<std::string>& argv);

struct LaunchSettings {
    std::string serverPath;                 // empty: "VkZET_LT" through the search path
    std::string monitorPath = "ZETMonitor"; // the monitor program
};

class CZetLiteLaunchDlg : public vkui::Dialog {
public:
    explicit CZetLiteLaunchDlg(LaunchSettings settings);

    // Replaceable for tests: the game controllers, the process start and the search for a
    // running monitor's window (true when one was found and moved to x, y).
    std::function<std::vector<GameController>()> listControllers = JoystickControllers;
    std::function<int(const std::vector<std::string>&)> spawn = SpawnProgram;
    std::function<bool(int x, int y)> placeMonitor;

    // The server's command line as the choices make it.
    std::vector<std::string> CommandLine();
    const std::string& ServerPath() const { return settings_.serverPath; }

    static const char* const kDefaultServer;

protected:
    bool OnInitDialog() override;
    void OnOK() override;

private:
    void status(const std::string& text);
    void fillPorts();
    void fillShMem();
    void fillControllers();
    void portRule();
    void gameRule();
    void componentRule(unsigned mask);
    void cartOffsetRule();
    void stationRule(unsigned checks, unsigned enable);
    unsigned stationMask() const;
    unsigned componentMask() const;
    void deviceRule();
    void launch();
    void monitor();
    void about();

    LaunchSettings settings_;
    int deviceIndex_ = 0;
    int portIndex_ = 0;
    bool offerUsb_ = true;
    bool offerEthernet_ = true;
};

} // namespace zetlitelaunch
