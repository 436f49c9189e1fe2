// The scene editor's main window: one source and one listener of the running attribute engine
// at a time, the engine's start and stop, the spin fields, gains, tracker sensors, orbits and
// spatialisation, kept in step with the engine by a 50 ms timer that does one of twelve phases
// a tick. It holds no copy of the scene: every value goes through the engine interface.
#pragma once

#include "CCustomButton.h"
#include "CPmblPropertySheet.h"
#include "CSpinnerCtrl.h"
#include "Dialog.h"
#include "ProgressMeter.h"
#include "SettingsDialog.h"
#include "SheetOwner.h"
#include "SliderBuddyCtrl.h"
#include "SourceSelectDialog.h"

#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <string>

class MixLaner;
class QsaVaneUni;
class WAVList;
class AHMList;
class CHLList;
class CUnitConversion;

namespace editor {

class CMixlaneDlg : public vkui::Dialog,
                    public ProgressMeter,
                    public SettingsOwner,
                    public sheets::SheetOwner {
public:
    static constexpr float kVersion = 0.94f;
    static constexpr int kRefreshTimer = 1;
    static constexpr int kRefreshPeriodMs = 50;
    static constexpr int kPhases = 12;

    // server: the connection whose lists the dialog shows; controller: the engine interface.
    // Neither is owned; both must outlive the dialog.
    CMixlaneDlg(QsaVaneUni* server, vkui::Dialog* parent, MixLaner* controller);
    ~CMixlaneDlg() override;

    // Creates the window hidden, for a host that shows it on a command; OnClose then hides it.
    bool CreateModeless();
    // Shows a modeless window again, with its refresh timer running.
    void ShowWindowAgain();
    // A setup file to load when the window initialises (empty: none).
    bool SetSetupFile(const char* path);

    // Setup files. Restore/Store: the default setup file; Load/Save As: a file the user picks.
    void OnRestore();
    void OnLoad();
    // A keyword file starts the engine with its scene; any other file goes to the engine's
    // loader. False when the file could not be used.
    bool LoadSetupFile(const char* path);
    // The default setup file under the configuration folder.
    static std::string StandardSetupPath();

    // The source's signal: the selector, its result, the wave commands and the label.
    void OnSignal();
    intptr_t OnSelectorResult(intptr_t result);
    // Destroys the source selector (the engine stopped or another server).
    void DropSelector();
    bool SetSignal(const char* path, const SignalOptions& options);
    int ChannelFromPath(const char* path) const;
    void OnWavefileCommand(int id);
    void ShowWaveButtons(bool show);
    void RefreshSignalLabel();
    int ServerSampleRate();
    bool WaveButtonsShown() const { return waveButtonsShown_; }
    // The source selector once made (null before the first "Signal").
    SourceSelectDialog* Selector() const { return selector_.get(); }
    // The image cell (from 1) a wave button shows, 0 when it has none.
    int WaveButtonImage(int id) const;

    // ProgressMeter: a loader's messages are collected as warnings.
    bool SetRange(int, int) override { return true; }
    bool SetPosition(int) override { return true; }
    bool SetTitle(const char*) override { return true; }
    bool SetCaption(const char*) override { return true; }
    bool ShowMessage(const char* text) override;

    // Start and stop.
    void OnInitialize();
    void SetEngineState(bool started);
    void ResetSourceTab();
    void RebuildTabs();
    void AdjustTabRows();
    int DriverFromCombo();
    int UnitsFromCombo();
    bool Started() const { return started_; }

    // Edit commands.
    bool OnCommand(intptr_t wparam, const CommandSource* sender);
    void ApplySourcePosition();
    void ApplyOrbitParams();
    void ApplyOrbitSpeed();
    void ApplyOrbitOrigin();
    void ApplyListenerPose();
    void SelectSource(int index);
    void OnVScroll(int slider);
    void OnSourceTabChange();
    void OnListenerTabChange();
    void EnableSourcePositionControls();
    void LoadListenerPose();
    void LoadSourcePose();
    void OnTrackerInitialize();
    void OnTrackerReset();
    void OnSourceTracker();
    void OnListenerTracker();
    void AddServerSideSensor(int code, int combo);
    void OnOrbit(int direction);
    void OnMute();
    void OnSourceSpatialize();
    void OnGlobalSpatialize();
    void OnHold();
    void RenameSource(int tab);

    // Refresh cycle.
    void OnTimerTick(int id);
    void RefreshSourcePanel();
    void RefreshListenerPanel();
    bool IsSourceMoving();
    bool IsListenerTracked();
    void RefreshSourceSheet();
    void RefreshListenerSheet();
    void RefreshEnvironmentSheet();
    void RefreshWallSheet();
    void SyncEngineSettings();
    void InitializeToEngine();
    bool SourceTabLabel(int index, char* buffer, int size);
    static void BaseName(char* text);
    // The process-wide phase of the refresh cycle.
    static int Phase();

    int CurrentSource() const override { return currentSource_; }
    int CurrentListener() const override { return currentListener_; }
    bool Busy() const { return busy_; }
    bool TrackerInitialised() const { return trackerInitialised_; }
    const std::string& Title() const { return title_; }
    const std::string& DefaultSetupPath() const { return defaultSetupPath_; }
    void SetDefaultSetupPath(const std::string& path) { defaultSetupPath_ = path; }
    const std::string& Warnings() const { return warnings_; }
    CSpinnerCtrl& Spinner(int id);
    SliderBuddyCtrl& SourceGain() { return srcGain_; }
    SliderBuddyCtrl& ListenerGain() { return lsnGain_; }
    // The source tabs wrap onto two rows at most; false: a single scrolling row.
    bool MultiLineTabs() const { return multiLineTabs_; }
    int ExtraHeadMapEntry() const { return extraHeadMap_; }
    bool ToolTipsActive() const { return toolTipsActive_; }
    // The tool tip registered for a control (empty: none).
    std::string ToolTipText(int control) const;
    bool ToolTipsShown() const override { return ToolTipsActive(); }
    std::string ToolTipFor(int id) const override { return ToolTipText(id); }
    // The mute button's picture: bitmap 3517 (not muted) or 3518 (muted).
    int MuteBitmap() const { return muteBitmap_; }

    // The process-wide unit conversion, made by the first main window and deleted with the
    // last; the pages get it through their sheet owner.
    CUnitConversion* UnitConversion() const override;

    // SettingsOwner
    vkui::Dialog* Window() override { return this; }
    void GetSpinnerSettings(double* angularStep, uint8_t* angularPrecision, double* linearStep,
                            uint8_t* linearPrecision) const override;
    bool ToolTipsEnabled() const override { return toolTipsEnabled_; }
    bool AutoStartWavefiles() const override { return autoStartWaves_; }
    bool UseTrackingSettings() const override { return useTrackingFromFiles_; }
    int Units() const override;
    void ActivateToolTips() override { toolTipsActive_ = toolTipsEnabled_; }
    // Runs the settings dialog and applies what it hands back on OK.
    void OnSettings();

    // The dialogs of the editor that other windows provide. The server-side tracker dialog:
    // true with the instrument and station (from 1) entered. The text entry dialog: true with
    // the text entered.
    // By default these run ServerSideTrackerDlg and CEditDialog.
    std::function<bool(int& instrument, int& station)> serverSideTracker;
    std::function<bool(const std::string& caption, std::string& text)> editText;

    // Feature sheets: the sheet command opens a sheet, or brings the open one to the front;
    // the pages each sheet is made with; the open sheet (null when closed) and its pages.
    void OpenSheet(sheets::SheetKind kind);
    sheets::SheetPageTable& SheetPages() { return sheetPageTable_; }
    sheets::CPmblPropertySheet* Sheet(sheets::SheetKind kind) const {
        return sheets_[int(kind)].get();
    }
    const std::vector<std::unique_ptr<sheets::CSheetPage>>&
    SheetPagesOf(sheets::SheetKind kind) const {
        return sheetPages_[int(kind)];
    }
    // The sheet with the closing code is deleted with its pages once its window has gone.
    int OnSheetClosed(int code) override;
    // Destroys the windows of every open sheet.
    void CloseSheets();

    // The count of spatialised sources that the source check box keeps (process-wide).
    static int SpatializedCount();

protected:
    bool OnInitDialog() override;
    void OnDestroy() override { CloseSheets(); }

private:
    void BindControls();
    void AddSheetPages();
    // The shown pages of an open sheet that the refresh cycle re-reads: the active one, every
    // one, or the active one and those that ask to be refreshed while hidden.
    enum class SheetRefresh { Active, All, ActiveAndAsking };
    void RefreshSheet(sheets::SheetKind kind, SheetRefresh which);
    void RefreshAllSourcePages();
    void OnClose();
    // A tracker combo box's entry accepted: its code goes into the object's sensor attribute.
    void OnTrackerChosen(int comboId, int object, int attr);
    void MapFileCommands();
    void MapSignalCommands();
    void BindSignalControls();
    void DetachSignalControls();
    void FetchLists();
    void ReleaseLists();
    bool DefaultSetupReadable() const;
    void EnableSpinners(std::initializer_list<int> ids, bool on);
    void SetSpinnerIfFar(int id, double value, double tolerance);
    void SelectTrackerCode(int combo, int code);
    void ShowUnits(int driver, int sources, int units, int listeners);
    // The slider's label shows its value.
    void ShowGain(SliderBuddyCtrl& slider);
    void SetLabel(SliderBuddyCtrl& slider, const std::string& text);
    int GainLabel(const SliderBuddyCtrl& slider) const;
    void SetMuteBitmap(int bitmap);

    QsaVaneUni* server_;
    float version_ = kVersion;
    int serverRate_ = 0;
    std::string serverName_;
    bool started_ = false;
    bool busy_ = false;
    bool autoStartWaves_ = false;
    bool toolTipsEnabled_ = true;
    bool useTrackingFromFiles_ = true;
    bool toolTipsActive_ = false;
    std::map<int, std::string> toolTips_;
    bool trackerInitialised_ = false;
    MixLaner* ml_;
    int currentSource_ = 0;
    int currentListener_ = 0;
    std::string setupFile_;
    std::map<int, std::unique_ptr<CSpinnerCtrl>> spinners_;
    SliderBuddyCtrl srcGain_, lsnGain_;
    CCustomIconButton muteButton_, wallsButton_;
    int muteBitmap_ = 3517;
    std::string title_;
    std::string defaultSetupPath_;
    std::map<int, std::string> tabLabels_;
    bool waveButtonsShown_ = false;
    CCustomIconButton waveButtons_[6];
    SelectorLists selectorLists_;
    std::unique_ptr<SourceSelectDialog> selector_;
    WAVList* waves_ = nullptr;
    AHMList* headMaps_ = nullptr;
    CHLList* channels_ = nullptr;
    int extraHeadMap_ = 0;
    std::string extraHeadMapFile_;
    double linearStep_ = 1.0;
    int linearPrecision_ = 2;
    double angularStep_ = 1.0;
    int angularPrecision_ = 2;
    std::string warnings_;
    bool modeless_ = false;
    bool multiLineTabs_ = true;
    sheets::SheetPageTable sheetPageTable_;
    std::unique_ptr<sheets::CPmblPropertySheet> sheets_[sheets::kSheetKinds];
    std::vector<std::unique_ptr<sheets::CSheetPage>> sheetPages_[sheets::kSheetKinds];
};

} // namespace editor
