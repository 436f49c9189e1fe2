// The main window: the Render menu and tool bar that drive the session, the master-gain
// slider, the 10 ms timer that moves tracked listeners, and the open documents. Each document
// is a window of the multi-document frame with its view's list; the active one fills the frame
// below the tool bar, its menu is the frame's, and the Window menu switches between them.
#pragma once

#include "MdiFrame.h"
#include "QuorvineDoc.h"
#include "QuorvineView.h"
#include "RecentFiles.h"

#include <memory>
#include <string>
#include <vector>

namespace quorvine {

class CQuorvineApp;

class CMainFrame : public vkui::MdiFrame {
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
    // The active document's window (its list of sources); null when none is open.
    vkui::Dialog* ActiveWindow() { return ActiveChild(); }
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
    void OnChildActivated(vkui::Dialog* child) override;

private:
    struct Open {
        std::unique_ptr<CQuorvineDoc> doc;
        std::unique_ptr<CQuorvineView> view;
        std::unique_ptr<vkui::Dialog> window;
    };
    CQuorvineView* addDocument(std::unique_ptr<CQuorvineDoc> doc);
    int activeIndex() const;
    // Closes document i without asking.
    void closeDocument(size_t i);
    bool save(CQuorvineDoc& doc, bool ask);
    void onTick();
    void configureListeners();
    // The document's title on its window (its tab, the Window menu and the frame's caption).
    void showTitle(Open& o);
    void addRecent(const std::string& path);

    CQuorvineApp& app_;
    std::vector<Open> docs_;
    bool destroying_ = false;
    int untitled_ = 0;
    std::vector<std::string> startFiles_;
    RecentFiles recent_; // the ten most recent files
};

// "Quorvine Version 1.240" in the about box.
void ShowAbout(vkui::Dialog* owner);

} // namespace quorvine
