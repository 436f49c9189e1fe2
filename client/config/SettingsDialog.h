// The scene editor's settings: spinner steps and precisions, tool tips, the automatic start of
// wave files, whether setup files may assign trackers, and the engine's heart-beat rate. The
// main dialog gives its current settings through SettingsOwner, runs the dialog, and on OK
// applies what Settings() holds.
#pragma once

#include "Dialog.h"

#include <cstdint>
#include <string>
#include <vector>

class MixLaner;

// What the settings dialog reads of the main dialog.
class SettingsOwner {
public:
    virtual ~SettingsOwner() = default;
    virtual vkui::Dialog* Window() = 0;
    virtual void GetSpinnerSettings(double* angularStep, uint8_t* angularPrecision,
                                    double* linearStep, uint8_t* linearPrecision) const = 0;
    virtual bool ToolTipsEnabled() const = 0;
    virtual bool AutoStartWavefiles() const = 0;
    virtual bool UseTrackingSettings() const = 0;
    // The engine's length units (CUnitConversion's code).
    virtual int Units() const = 0;
    // Shows or hides the main dialog's tool tips as its flag says.
    virtual void ActivateToolTips() = 0;
};

// The values the dialog hands back.
struct EditorSettings {
    bool toolTips = false;
    bool autoStartWavefiles = false;
    bool useTrackingSettings = true;
    int heartBeat = 0;
    bool heartBeatAtBlock = false;
    double angularStep = 1.0;
    int angularPrecisionIndex = -1;
    double linearStep = 1.0;
    int linearPrecisionIndex = -1;

    // Decimals of the spinners from the chosen precision entries.
    int AngularPrecision() const;
    int LinearPrecision() const;
    // HeartBeatRate as the engine takes it: negative counts audio blocks.
    int HeartBeatRate() const { return heartBeatAtBlock ? -heartBeat : heartBeat; }
};

// The spinners of the main dialog that the angular and linear settings apply to.
extern const int kAngularSpinners[7];
extern const int kLinearSpinners[11];

// The engine's heart-beat rate as a value and whether it counts audio blocks; true when it may
// be changed (the engine is not started and the rate is not 0).
bool HeartBeatSetting(MixLaner& engine, int* value, bool* atBlock);
// Writes the heart-beat rate of the settings into the engine.
bool WriteHeartBeat(MixLaner& engine, const EditorSettings& settings);

class SettingsDialog : public vkui::Dialog {
public:
    enum {
        IDD = 3602,
        IdcToolTips = 3510,
        IdcAutoStart = 3521,
        IdcUseTracking = 1388,
        IdcAngularPrecision = 1296,
        IdcAngularIncrement = 1301,
        IdcLinearPrecision = 1302,
        IdcLinearIncrement = 1303,
        IdcAtAudioBlock = 1468,
        IdcAtGivenPeriod = 1469,
        IdcHeartBeatRate = 1470,
        IdcHeartBeatGroup = 1471,
        IdcLocalizationMode = 1182,
        IdcLocalizationLabel = 1183,
        IdmToolTips = 32771,
    };

    SettingsDialog(SettingsOwner* owner, MixLaner* engine);

    const EditorSettings& Settings() const { return settings_; }

    struct Tool {
        int id;
        int stringId;
        std::string text;
    };
    // The dialog's tool tips, and whether they show.
    const std::vector<Tool>& ToolTips() const { return tools_; }
    bool ToolTipsActive() const { return toolTipsActive_; }
    int ToolTipWidth() const { return 300; }
    bool ToolTipsShown() const override { return toolTipsActive_; }
    std::string ToolTipFor(int id) const override;

protected:
    bool OnInitDialog() override;

private:
    void fillAngular(double step, int precision);
    void fillLinear(double step, int precision);
    void fillHeartBeat(bool atBlock);
    void initHeartBeat();
    void onLocalizationMode();
    static double leadingNumber(const std::string& text);

    SettingsOwner* owner_;
    MixLaner* engine_;
    EditorSettings settings_;
    std::vector<Tool> tools_;
    bool toolTipsActive_ = false;
};
