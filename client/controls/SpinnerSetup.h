// Spinner set-ups as data, the usual ones of a position, a turn and a tilt, and the binding of
// a dialog's spinners from a table of them.
#pragma once

#include "CSpinnerCtrl.h"

#include <map>
#include <memory>
#include <vector>

namespace vkui {
class Dialog;
}

namespace editor {

// One spinner with its set-up (mode, precision, value, default, minimum, maximum, step, show
// suffix, suffix, button width, wrap).
struct SpinnerSetup {
    int id;
    int mode, precision;
    double value, def, minimum, maximum, step;
    bool showSuffix;
    const char* suffix;
    int buttonWidth;
    bool wrap;
};
// The set-ups of a position in centimetres, a turn (wrapping) and a tilt in degrees.
SpinnerSetup PositionSpinner(int id);
SpinnerSetup TurnSpinner(int id);
SpinnerSetup TiltSpinner(int id);

// The spinners of a dialog, bound to its custom controls and set up; their repeat timers run
// through the dialog's timer handler.
using SpinnerMap = std::map<int, std::unique_ptr<CSpinnerCtrl>>;
void BindSpinners(vkui::Dialog& dialog, const std::vector<SpinnerSetup>& setups,
                  SpinnerMap& spinners);

} // namespace editor
