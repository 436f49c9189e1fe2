// A test tool: the wall sheet's two pages on the engine of the connection VANECOM names, with
// one listener and one source started in metres, in the windows of the dialog layer.
// --walls N starts it with N walls.
#include "AttributeIds.h"
#include "CritSecLock.h"
#include "MLEngine.h"
#include "Program.h"
#include "PropertySheet.h"
#include "WallCubeProp.h"
#include "WallMainProps.h"

#include <QsaVaneSelectInterface.h>

#include <cstdio>
#include <cstdlib>

namespace {

// The sheet with the main window's refresh of it: the active list page, and the cube page
// whenever it exists, every 600 ms.
class DemoSheet : public vkui::PropertySheet {
public:
    DemoSheet(walls::WallMainProps& list, walls::WallCubeProp& cube)
        : PropertySheet("Wall Properties", {&list, &cube}) {
        OnTimer([this, &list, &cube](int) {
            if (ActiveIndex() == 0) list.RefreshFromEngine();
            cube.RefreshFromEngine();
        });
    }

protected:
    bool OnInitDialog() override {
        const bool ok = PropertySheet::OnInitDialog();
        SetTimer(1, 600);
        return ok;
    }
};

} // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    vkui::UiOptions options;
    std::string error;
    if (!vkui::ParseUiOptions(args, options, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 2;
    }
    int walls = 0;
    if (args.size() == 2 && args[0] == "--walls") {
        walls = std::atoi(args[1].c_str());
    } else if (!args.empty()) {
        std::fprintf(stderr, "usage: wall_sheet_demo [ui options] [--walls N]\n");
        return 2;
    }
    QsaVaneSelectInterface select;
    MLEngine engine(select.Ptr());
    {
        CritSecLock lock(engine.GetLock());
        engine.SetInt(0, vkattr::NumListeners, 1);
        engine.SetInt(0, vkattr::NumSources, 1);
        engine.SetInt(0, vkattr::Units, 4);
        if (!engine.Control(0, 136)) {
            std::fprintf(stderr, "the engine did not start\n");
            return 1;
        }
        engine.SetInt(0, vkattr::NumWalls, walls);
    }
    return vkui::RunUi(options, "wall_sheet_demo", [&engine] {
        walls::WallMainProps list(&engine);
        walls::WallCubeProp cube(&engine);
        DemoSheet sheet(list, cube);
        const int r = sheet.DoModal();
        std::printf("result %d\n", r);
        return 0;
    });
}
