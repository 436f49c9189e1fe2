// The configuration dialogs on the toolkit, for the window tests: "signal" runs the signal
// options dialog and prints the options it gave back, "settings" the settings dialog over a
// main window in millimetres and prints what it hands back, "selector" a window whose "Select..."
// opens the source selector beside it.
#include "CSignalOptionsDialog.h"
#include "Program.h"
#include "SettingsDialog.h"
#include "SourceSelectDialog.h"

#include <cinttypes>
#include <cstdio>

namespace {

class Owner : public SettingsOwner {
public:
    vkui::Dialog window{vkui::DialogTemplate{}};
    vkui::Dialog* Window() override { return &window; }
    void GetSpinnerSettings(double* as, uint8_t* ap, double* ls, uint8_t* lp) const override {
        *as = 10, *ap = 1, *ls = 100, *lp = 2;
    }
    bool ToolTipsEnabled() const override { return true; }
    bool AutoStartWavefiles() const override { return false; }
    bool UseTrackingSettings() const override { return true; }
    int Units() const override { return 2; }
    void ActivateToolTips() override {}
};

int signalOptions() {
    CSignalOptionsDialog d;
    d.channelLimit = 2;
    SignalOptions o = d.options;
    o.memory_sample_rate = 22050;
    d.options = o;
    const int r = d.DoModal();
    o = d.options;
    std::printf("result %d channel %d rate %.1f quality %d type %d count %" PRId64 "\n", r,
                int(o.channel), double(o.memory_sample_rate), int(o.interpolator_quality),
                int(o.memory_sample_type), int64_t(o.memory_loop_count));
    return 0;
}

int settings() {
    Owner owner;
    SettingsDialog d(&owner, nullptr);
    const int r = d.DoModal();
    const EditorSettings& s = d.Settings();
    std::printf("result %d angular %g/%d linear %g/%d heartbeat %d tooltips %d\n", r, s.angularStep,
                s.AngularPrecision(), s.linearStep, s.LinearPrecision(), s.HeartBeatRate(),
                int(s.toolTips));
    return 0;
}

// A main window whose "Select..." opens the source selector beside it.
int selector() {
    SelectorLists lists;
    SelectorEntry wave;
    wave.name = "Heads\\a.wav";
    wave.sampleRate = 44100;
    lists.waves = {wave};
    vkui::Dialog owner({0,
                        "Selector owner",
                        200,
                        120,
                        "MS Sans Serif",
                        8,
                        {{1000, vkui::Kind::Button, "Select...", 140, 100, 50, 14, 0}},
                        false,
                        {}});
    SourceSelectDialog d(&lists, &owner);
    owner.OnMessage(SourceSelectDialog::kSelectedMessage, [&](intptr_t, intptr_t) {
        std::printf("selected %s\n", d.ResultName().c_str());
        return 0;
    });
    owner.On(1000, vkui::Clicked, [&] {
        if (!d.IsOpen()) d.Create();
    });
    std::printf("result %d\n", owner.DoModal());
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    vkui::UiOptions options;
    std::string error;
    if (!vkui::ParseUiOptions(args, options, error) || args.size() != 1) {
        std::fprintf(stderr, "usage: config_sample [ui options] signal|settings|selector\n");
        return 2;
    }
    const std::string which = args[0];
    return vkui::RunUi(options, "config_sample", [&] {
        return which == "signal" ? signalOptions() : which == "selector" ? selector() : settings();
    });
}
