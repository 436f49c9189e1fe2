/*
 * Supplies ready-made spinner descriptions and turns a table of them into live controls, each
 * attached to its dialog control before its values are set.
 */
#include "SpinnerSetup.h"

namespace editor {

namespace {
constexpr const char* kDeg = "\xC2\xB0";
} // namespace

SpinnerSetup PositionSpinner(int id) {
    return {id, 2, 2, 0, 0, -5000, 5000, 1, false, "", 16, false};
}
SpinnerSetup TurnSpinner(int id) {
    return {id, 2, 2, 0, 0, -180, 180, 1, true, kDeg, 16, true};
}
SpinnerSetup TiltSpinner(int id) {
    return {id, 2, 2, 0, 0, -90, 90, 1, true, kDeg, 16, false};
}

void BindSpinners(vkui::Dialog& dialog, const std::vector<SpinnerSetup>& setups,
                  SpinnerMap& spinners) {
    for (const SpinnerSetup& s : setups) {
        auto spinner = std::make_unique<CSpinnerCtrl>();
        spinner->SubclassDlgItem(s.id, &dialog);
        spinner->Setup(s.mode, s.precision, s.value, s.def, s.minimum, s.maximum, s.step,
                       s.showSuffix, s.suffix, s.buttonWidth, s.wrap);
        // The map owns the spinner; a repeated id destroys the earlier one, so the last entry
        // wins.
        spinners[s.id] = std::move(spinner);
    }
}

} // namespace editor
