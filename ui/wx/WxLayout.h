// Faults of a window's layout as the toolkit has placed it: a label, check box, radio button,
// push button or group whose text needs more room than it was given, two shown controls that
// cover each other, and a control that reaches past its window's edge.
#pragma once

#include "WxWindow.h"

#include <string>
#include <vector>

namespace vkui {

// The room the toolkit wants for the text (and mark) of a control of a kind that shows its own
// text; false for other kinds.
bool TextNeeds(const Control& control, wxWindow* widget, wxSize& need);

// One line per fault among the shown controls of the window:
//   clipped WIN ID KIND "TEXT" at W H needs W H
//   overlap WIN ID KIND "TEXT" ID KIND "TEXT" by W H
//   outside WIN ID KIND "TEXT" by W H
// WIN is the window's template id; of a pair, the control first in the template comes first.
// The pages shown in the window take part as "page "CAPTION"" (after every control): a tab
// control holds them, and no other control may lie under them.
std::string LayoutFaults(const WxBackend::Window& window,
                         const std::vector<const WxBackend::Window*>& pages);

} // namespace vkui
