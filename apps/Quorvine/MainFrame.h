// The main window: the Render menu and tool bar that drive the session, the master-gain
// slider, the 10 ms timer that moves tracked listeners, and the open documents. Each document
// has its view; the active one fills the window below the tool bar, as a maximised child
// window would, and the Window menu switches between them.
#pragma once

#include "Dialog.h"
#include "QuorvineDoc.h"
#include "QuorvineView.h"
#include "RecentFiles.h"

#include <memory>
#include <string>
#include <vector>

namespace quorvine {

class CQuorvineApp;

class CMainFrame : public vkui::Dialog {
public:
    explicit CMainFrame(CQuorvineApp& app);
    ~CMainFrame() override;

    static constexpr int kTimerId = 1;
    static constexpr int kTimerMs = 10;

    // Opens a ".spr" file as a new document; false (with a box) when it cannot be read.
    bool OpenDocument(const std::string& path);
    void NewDocument();
    // Closes the active document (asking to save a modified one); false when cancelled.
    bool CloseDocument();

    CQuorvineDoc* ActiveDocument();
    CQuorvineView* ActiveView();
    int DocumentCount() const { return int(docs_.size()); }
    void Activate(int index);

    // The active document's render commands.
    void Play();
    void StopPlaying();
    void Pause();
    void Rewind();
    void SetUnits(int units);
    // Brings the " *Playing*" marker of every document in step with the session.
    void RefreshPlayingMarkers();
    // Menu and tool bar states after what was done.
    void UpdateCommandStates();
    // Files to open once the window runs.
    void SetStartFiles(std::vector<std::string> paths) { startFiles_ = std::move(paths); }

protected:
    bool OnInitDialog() override;
    void OnDestroy() override;
    void OnCancel() override; // the close box: as Exit

private:
    struct Open {
        std::unique_ptr<CQuorvineDoc> doc;
        std::unique_ptr<CQuorvineView> view;
    };
    CQuorvineView* addDocument(std::unique_ptr<CQuorvineDoc> doc);
    bool save(CQuorvineDoc& doc, bool ask);
    void onTick();
    void showWindowMenu();
    void configureListeners();
    void updateCaption();
    void addRecent(const std::string& path);

    CQuorvineApp& app_;
    std::vector<Open> docs_;
    int active_ = -1;
    int untitled_ = 0;
    std::vector<std::string> startFiles_;
    RecentFiles recent_; // the ten most recent files
};

// "Quorvine Version 1.240" in the about box.
void ShowAbout(vkui::Dialog* owner);

} // namespace quorvine
