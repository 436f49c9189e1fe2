// The 16-pixel pictures of the main frame's tool bar.
#pragma once

#include "Control.h"

#include <vector>

namespace quorvine {

enum ToolIcon : int {
    IconNew,
    IconOpen,
    IconSave,
    IconRewind,
    IconPlay,
    IconPause,
    IconStop,
    IconListeners,
    IconPropagation,
    IconDelay,
    IconDisk,
    IconLoop,
};

// One picture per ToolIcon, in that order.
std::vector<vkui::Picture> ToolIcons();

} // namespace quorvine
