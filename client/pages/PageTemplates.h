// The dialog templates of the listener, environment and reverberation pages.
#pragma once

#include "Template.h"

namespace pages {

enum : int {
    IddHeadMetrics = 3609,
    IddListenerModel = 3610,
    IddListenerDoppler = 3612,
    IddFilterManagement = 138,
    IddPropagationModel = 3613,
    IddMediumDefinition = 3614,
    IddConditions = 3615,
    IddReverb = 106,
    // The head-map selector's template.
    IddHeadMapSelector = 135,
    IdStatic = 0xFFFF,
};

vkui::DialogTemplate HeadMetricsTemplate();
vkui::DialogTemplate ListenerModelTemplate();
vkui::DialogTemplate ListenerDopplerTemplate();
vkui::DialogTemplate FilterManagementTemplate();
vkui::DialogTemplate PropagationModelTemplate();
vkui::DialogTemplate ConditionsTemplate();
vkui::DialogTemplate MediumDefinitionTemplate();
vkui::DialogTemplate ReverbTemplate();

} // namespace pages
