// The environment sheet's pages in a real window over the engine of VANECOM, started with two
// sources: what the user does there reaches the engine, whose values are printed at the end.
#include "AttributeIds.h"
#include "CMixlaneDlg.h"
#include "CritSecLock.h"
#include "EnvironmentPages.h"
#include "MLEngine.h"
#include "Program.h"
#include "PropertySheet.h"
#include "ReverbMainProp.h"

#include <QsaVaneSelectInterface.h>

#include <cstdio>

using namespace pages;

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    vkui::UiOptions options;
    std::string error;
    if (!vkui::ParseUiOptions(args, options, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 2;
    }
    // The engine is built from this object's pointer, so it is declared first and destroyed after
    // the engine.
    QsaVaneSelectInterface select;
    MLEngine engine(select.Ptr());
    {
        // The lock ends with this block, before the window runs, so it is not held while the user
        // works in the pages.
        CritSecLock lock(engine.GetLock());
        engine.SetInt(0, vkattr::NumListeners, 1);
        engine.SetInt(0, vkattr::NumSources, 2);
        engine.SetInt(0, vkattr::Units, 3);
        // The counts and units are set before this call. A start counts as good if the call
        // succeeds and the engine also reports itself started.
        if (!engine.Control(0, 136) || !engine.IsStarted()) {
            std::fprintf(stderr, "the engine did not start\n");
            return 1;
        }
        // With reverberation off the reverb page leaves just its switch usable, and a click on a
        // location box would not reach the engine.
        engine.SetInt(0, vkattr::ReverbEnable, 1);
    }
    const int rc = vkui::RunUi(options, "pages_sample", [&] {
        editor::CMixlaneDlg owner(select.Ptr(), nullptr, &engine);
        CEnvFeatPropagationModel propagation(&owner, &engine);
        CEnvFeatConditions conditions(&owner, &engine);
        CEnvFeatMediumDef medium(&owner, &engine);
        ReverbMainProp reverb(&engine);
        // The order of the list is the tab order, so reverb is tab 3 counting from 0. The sheet is
        // declared last and so goes before the pages it points to, and they before their owner.
        vkui::PropertySheet sheet("Advanced Environment Features",
                                  {&propagation, &conditions, &medium, &reverb});
        std::printf("result %d\n", sheet.DoModal());
        return 0;
    });
    CritSecLock lock(engine.GetLock());
    float rollOff = 0, distance = 0;
    int mask = 0, ground = 0;
    engine.GetFloat(0, vkattr::SpreadingRollOff, &rollOff);
    engine.GetFloat(0, vkattr::AbsorptionDistance, &distance);
    engine.GetInt(0, vkattr::ReverbInputLocMask, &mask);
    engine.GetInt(0, vkattr::GroundReflectionEnable, &ground);
    // The windowed test searches for these exact names and decimals, such as "SpreadingRollOff
    // 1.20", so the two change together.
    std::printf("SpreadingRollOff %.2f\nAbsorptionDistance %.1f\nReverbInputLocMask %d\n"
                "GroundReflectionEnable %d\n",
                double(rollOff), double(distance), mask, ground);
    engine.Control(0, 135);
    return rc;
}
