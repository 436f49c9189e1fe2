// Store, restore, load and save: the engine's own data files (".mld", ".seq") and the scene
// editor's keyword files, which are turned into a running engine.
#include "CMixlaneDlg.h"

#include "CSpinnerCtrl.h"
#include "CUnitConversion.h"
#include "CritSecLock.h"
#include "MixLaner.h"
#include "MixlaneAttributes.h"
#include "MixlaneTemplates.h"
#include "Prompter.h"
#include "SourceConfig.h"
#include "SourceConfigFile.h"
#include "platform/ConfigFolder.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace editor {

namespace fs = std::filesystem;

namespace {

constexpr int kCtrlResetToDefaults = 139;

// The Velkor folder of the user's configuration folder holds the program's files.
fs::path configFolder() {
    const std::string root = vkplatform::UserConfigRoot();
    // A root "cfg" gives "cfg/Velkor"; without a root the files go to the current folder itself.
    return root.empty() ? fs::path(".") : fs::path(root) / "Velkor";
}

// The folder of a file to be written exists.
void makeFolderOf(const std::string& path) {
    // The error code keeps a failure from throwing. It is not reported here, because the save that
    // follows fails too and its caller tells the user.
    std::error_code ec;
    const fs::path parent = fs::path(path).parent_path();
    if (!parent.empty()) fs::create_directories(parent, ec);
}

} // namespace

std::string CMixlaneDlg::StandardSetupPath() {
    return (configFolder() / "PMBLdata.mld").string();
}

void CMixlaneDlg::MapFileCommands() {
    On(IdcRestore, vkui::Clicked, [this] { OnRestore(); });
    On(IdcLoad, vkui::Clicked, [this] { OnLoad(); });
}

// Collects instead of showing, one line per message, until LoadSetupFile puts the text into a
// single box and clears it.
bool CMixlaneDlg::ShowMessage(const char* text) {
    if (!warnings_.empty()) warnings_ += "\n";
    if (text) warnings_ += text;
    return true;
}

// One button with two roles: it stores to the default file while the engine runs and restores from
// it while the engine is stopped. OnLoad splits saving and loading the same way.
void CMixlaneDlg::OnRestore() {
    if (ml_ && ml_->IsStarted()) {
        makeFolderOf(defaultSetupPath_);
        if (!ml_->SaveData(defaultSetupPath_.c_str()))
            vkui::MessageBox(this, "Unable to save to default file", kProgramName);
        return;
    }
    if (!DefaultSetupReadable()) {
        vkui::MessageBox(this,
                         "File PMBLdata.mld not found in application folder! \nFirst initialize "
                         "and store.",
                         kProgramName);
        return;
    }
    if (!LoadSetupFile(defaultSetupPath_.c_str())) {
        EnableItem(IdcRestore, false);
        vkui::MessageBox(this, "Default file not found", kProgramName);
    }
}

void CMixlaneDlg::OnLoad() {
    vkui::FileDialogSpec spec;
    spec.filter = "Pemberlin Files (*.mld;*.seq)|*.mld;*.seq|MixLaner Data Files (*.mld)|*.mld|"
                  "Sequence Files (*.seq)|*.seq|All Files (*.*)|*.*||";
    if (ml_ && ml_->IsStarted()) {
        spec.save = true;
        spec.defaultExt = "mld";
        if (!vkui::FileDialog(this, spec)) return;
        const std::string path = spec.fileName;
        makeFolderOf(path);
        if (!ml_->SaveData(path.c_str()))
            vkui::MessageBox(this, "Unable to save to file", kProgramName);
        return;
    }
    spec.defaultExt = "*.mld;*.seq";
    spec.mustExist = true;
    if (!vkui::FileDialog(this, spec)) return;
    if (!LoadSetupFile(spec.fileName.c_str())) {
        EnableItem(IdcLoad, false);
        vkui::MessageBox(this, "File not found", kProgramName);
    }
}

// Returns true once the outcome has been dealt with, including failures already shown to the user.
// False is left for the caller to report as a file not found.
bool CMixlaneDlg::LoadSetupFile(const char* path) {
    if (!ml_ || !path || !*path) return false;
    // Engine-wide defaults that a keyword file may change.
    SourceConfig config;
    // Set before the file is read, so a setting the file does not mention keeps the value given
    // here.
    config.globalSpatialize = 1;
    config.spreadingRollOff = 0.8f;
    config.groundReflection = 0;
    config.groundReflectionGain = 1.0f;
    config.absorptionFilter = 0;
    config.dopplerFactor = 1.0f;
    config.zeroTimeDelayDistance = 1.0f;
    config.absorptionDistance = 0;
    config.speedOfSound = 0;
    config.manualSpeedOfSound = 0;
    config.humidity = 0;
    config.pressure = 0;
    config.temperature = 0;
    config.useTrackingSettings = useTrackingFromFiles_;

    std::string refused;
    // Three outcomes: text in refused means a keyword file with an error, true a usable keyword
    // file, and false with no text a file for the engine's own loader.
    const bool keywords = SourceConfigFile::Read(config, path, &refused);
    if (!refused.empty()) {
        // A keyword file that cannot be taken: said here, so it is not handed to the engine.
        vkui::MessageBox(this, std::string("Load Failed on file: ") + path + "\n" + refused,
                         "Load Failed");
        return true;
    }
    if (keywords) {
        vkui::Control& heads = At(IdcHeadMap);
        if (config.headMapId >= 0 && config.headMapId < heads.Count())
            heads.SetSelection(config.headMapId);
        if (config.units >= 0 && config.units < At(IdcUnits).Count())
            At(IdcUnits).SetSelection(config.units);
        Spinner(IdcNumSources).SetValue(config.numSources);
        vkui::Control& rate = At(IdcRate);
        // The rate is found by its item data, since the driver number is not a position in the
        // list.
        for (int i = 0; i < rate.Count(); ++i)
            if (int(rate.ItemData(i)) == config.driver) {
                rate.SetSelection(i);
                break;
            }
        if (CUnitConversion* units = UnitConversion()) units->SetUnits(config.units);

        OnInitialize();

        CritSecLock lock(ml_->GetLock());
        // A start that failed was reported by OnInitialize; the dialog stays stopped.
        if (!ml_->IsStarted()) return true;
        ml_->Control(0, kCtrlResetToDefaults);
        // The first read served to start the engine. Here config is refilled from the running
        // engine, so the file has to be read a second time; settings it does not mention then keep
        // the engine's values.
        ml_->GetConfig(config);
        // The file's values win over the running engine's.
        if (!SourceConfigFile::Read(config, path)) return false;
        // Goes before ApplyConfig because it resets the trackers; in the other order the reset
        // would come after the file's settings.
        if (config.HasTracking()) OnTrackerInitialize();
        ml_->ApplyConfig(config);
        ml_->SetInt(0, HoldAudio, 0);
        OnSourceTabChange();
        SetEngineState(true);
        return true;
    }

    const bool loaded = ml_->LoadData(path, this);
    if (loaded && !warnings_.empty()) {
        vkui::MessageBox(this, std::string("Warning: ") + path + "\n" + warnings_, "Load Warnings");
    } else if (!loaded) {
        vkui::MessageBox(this, std::string("Load Failed on file: ") + path + "\n" + warnings_,
                         "Load Failed");
        ml_->Control(0, CtrlStop);
    }
    // Cleared on success and failure alike, or the next load would show these lines again.
    warnings_.clear();
    SetEngineState(true);
    return true;
}

} // namespace editor
