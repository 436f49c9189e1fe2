/*
 * Runs the main window: it owns the open documents, each with its view and window in docs_, and
 * drives the one render session they share. Menu, tool bar and key commands act on the document
 * whose child window is active, found through activeIndex, so code that targets another document
 * activates it first. Command handlers finish with UpdateCommandStates, and a timer repeats that
 * along with the trackers, the gain slider and the titles. The playing marker is stored in the
 * document's title itself, so code that sets or shows titles has to reckon with it.
 */
#include "MainFrame.h"

#include "CDialogListeners.h"
#include "Control.h"
#include "Pictures.h"
#include "Prompter.h"
#include "QuorvineApp.h"
#include "QuorvineTemplates.h"
#include "ToolIcons.h"

#include <cmath>
#include <cstdio>
#include <filesystem>

namespace quorvine {

using namespace vkui;

namespace {

// RefreshPlayingMarkers adds and removes this text, and CloseDocument cuts it from its question.
const char* const kPlayingMarker = " *Playing*";
// Posted by OnInitDialog, so the start files open after it has returned.
constexpr unsigned kOpenStartFiles = 0x400 + 1;
constexpr unsigned kCloseWindow = 0x400 + 2; // wparam: the document's window
constexpr int kNoCommand = 0x7FFF;           // a key that does nothing

// Accelerators: Ctrl+letter as the letter's control code, and the named keys.
const struct {
    // 'D' is 68, so 'D' - 64 gives 4, the control code of Ctrl+D.
    int key;
    int command;
} kAccelerators[] = {
    {'D' - 64, IdStreaming},  {'U' - 64, IdConfigureListeners},
    {'L' - 64, IdLooping},    {'P' - 64, IdPlay},
    {'A' - 64, IdPause},      {'R' - 64, IdRewind},
    {'T' - 64, IdStop},       {'B' - 64, IdAbsoluteDelay},
    {'E' - 64, IdEditSource}, {'N' - 64, IdFileNew},
    {'O' - 64, IdFileOpen},   {'S' - 64, IdFileSave},
    {0x2D, IdNewSource},      {0x2E, IdDeleteSource}, // Insert, Delete
};

// Tool bar 128: command, tip, picture, check tool or not, status help; id 0 a separator. The gain
// slider and its "dB" label stand where buttons 32809 to 32813 would.
const ToolSpec kTools[] = {
    {IdFileNew, "New", IconNew, 0, "Create a new document"},
    {IdFileOpen, "Open", IconOpen, 0, "Open an existing document"},
    {IdFileSave, "Save", IconSave, 0, "Save the active document"},
    {0, ""},
    {IdRewind, "Rewind", IconRewind, 0, "Rewind the sources to their start"},
    {IdPlay, "Play", IconPlay, 0, "Play the document's sources"},
    {IdPause, "Pause", IconPause, CheckItem, "Pause or resume the playback"},
    {IdStop, "Stop", IconStop, 0, "Stop the playback"},
    {0, ""},
    {IdConfigureListeners, "Listeners", IconListeners, 0, "Configure the listeners"},
    {0, "", -1, 0, "", IdGainSlider},
    {0, "", -1, 0, "", IdGainLabel},
    {0, ""},
    {IdPropagation, "Propagation", IconPropagation, CheckItem, "Switch the propagation model"},
    {IdAbsoluteDelay, "Delay", IconDelay, CheckItem, "Switch the absolute delay mode"},
    {IdStreaming, "Disk", IconDisk, CheckItem, "Switch the disk streaming mode"},
    {IdLooping, "Loop", IconLoop, CheckItem, "Switch the looping mode"},
};

// Status bar panes: messages, "UNITS", "DISK", "LOOP", "DELAY", "FILTER" (nothing fills these
// five), then caps, num and scroll lock.
const int kPanes[] = {-1, 60, 60, 60, 60, 60, 40, 40, 40};
// Panes count from 0, so the last three of the nine are 6, 7 and 8.
constexpr int kFirstLockPane = 6;

} // namespace

void ShowAbout(Dialog* owner) {
    Dialog about(AboutTemplate(), owner);
    about.SetItemText(IdcAboutVersion, std::string("Quorvine Version ") + kVersionText);
    about.DoModal();
}

CMainFrame::CMainFrame(CQuorvineApp& app)
    : MdiFrame(FrameTemplate()), app_(app), recent_(RecentFiles::DefaultPath(kProgramTitle), 10) {
    recent_.Load();
    SetWindowMenu(IdFirstChildWindow, IdLastChildWindow, "(no document)");
    for (const auto& a : kAccelerators) SetAccelerator(a.key, a.command);
    SetToolBar({std::begin(kTools), std::end(kTools)}, ToolIcons());
    SetStatusPanes({std::begin(kPanes), std::end(kPanes)});
    SetStatusIndicator(kFirstLockPane, LockKey::Caps);
    SetStatusIndicator(kFirstLockPane + 1, LockKey::Num);
    SetStatusIndicator(kFirstLockPane + 2, LockKey::Scroll);
    SetStatusText(0, "Ready");
    SetAccelerator(KeyEscape, kNoCommand); // Escape does not close the main window
    OnMessage(kOpenStartFiles, [this](intptr_t, intptr_t) {
        // Moving the list out empties startFiles_, so a repeated message would not open the files
        // again.
        const std::vector<std::string> files = std::move(startFiles_);
        for (const std::string& path : files) OpenDocument(path);
        UpdateCommandStates();
        return 0;
    });
    OnMessage(kCloseWindow, [this](intptr_t window, intptr_t) {
        // The posted pointer is compared but not followed: a window that was closed in the
        // meantime matches nothing and the message has no effect.
        for (size_t i = 0; i < docs_.size(); ++i)
            if (intptr_t(docs_[i].window.get()) == window) {
                // CloseDocument works on the active document, hence the activation. The loop must
                // end after it because docs_ may have shifted.
                Activate(int(i));
                CloseDocument();
                UpdateCommandStates();
                break;
            }
        return 0;
    });
    // Gives the session's questions this window as their owner. The handler captures this, which
    // is why the destructor removes it.
    app_.Session().SetPrompt(
        [this](const std::string& text, const std::string& caption, unsigned type) {
            return MessageBox(this, text, caption, type);
        });

    // Wraps an action so that menus, tools and check marks reflect its result at once instead of
    // at the next tick.
    auto command = [this](int id, std::function<void()> action) {
        On(id, Clicked, [this, action] {
            action();
            UpdateCommandStates();
        });
    };
    command(IdFileNew, [this] { NewDocument(); });
    command(IdFileOpen, [this] {
        FileDialogSpec spec;
        spec.title = "Open";
        spec.mustExist = true;
        if (FileDialog(this, spec)) OpenDocument(spec.fileName);
    });
    command(IdFileClose, [this] { CloseDocument(); });
    command(IdFileSave, [this] {
        if (ActiveDocument()) save(*ActiveDocument(), false);
    });
    command(IdFileSaveAs, [this] {
        if (ActiveDocument()) save(*ActiveDocument(), true);
    });
    // Exit goes through OnCancel, so the user is asked about modified documents first.
    command(IdAppExit, [this] { OnCancel(); });
    command(IdAppAbout, [this] { ShowAbout(this); });

    command(IdPlay, [this] { Play(); });
    command(IdStop, [this] { StopPlaying(); });
    command(IdPause, [this] { Pause(); });
    command(IdRewind, [this] { Rewind(); });
    // The unit menu ids run in the order of the unit values, which lets IdUnitsInches + units name
    // the item.
    for (int units = UnitInches; units <= UnitMeters; ++units)
        command(IdUnitsInches + units, [this, units] { SetUnits(units); });
    // The handlers keep a reference to the app's session, so it has to outlive them.
    RenderSession& s = app_.Session();
    command(IdStreaming, [&s] { s.SetStreaming(!s.Streaming()); });
    command(IdLooping, [&s] { s.SetLooping(!s.Looping()); });
    command(IdAbsoluteDelay, [&s] { s.SetAbsoluteDelay(!s.AbsoluteDelay()); });
    // Any value but 0 counts as on, here and in UpdateCommandStates; this command switches between
    // 0 and -1.
    command(IdPropagation, [&s] { s.SetPropagation(s.Propagation() ? 0 : -1); });
    command(IdConfigureListeners, [this] { configureListeners(); });
    command(IdAudioProperties, [this] {
        Dialog dialog(AudioPropertiesTemplate(), this);
        dialog.DoModal();
    });
    command(IdAttributeStatus, [this] {
        Dialog dialog(AttributeStatusTemplate(), this);
        dialog.DoModal();
    });

    // Without an active view the action is skipped. The reference to command is used only while
    // the constructor runs; the stored handler holds its own copy of action.
    auto viewCommand = [this, &command](int id, std::function<void(CQuorvineView&)> action) {
        command(id, [this, action] {
            if (CQuorvineView* v = ActiveView()) action(*v);
        });
    };
    // The column switches are members of the view, so each document window has its own set.
    // RebuildColumns follows each change so that the list matches the switches.
    viewCommand(IdViewRectangular, [](CQuorvineView& v) {
        v.rectangular = !v.rectangular;
        v.RebuildColumns();
    });
    viewCommand(IdViewSpherical, [](CQuorvineView& v) {
        v.spherical = !v.spherical;
        v.RebuildColumns();
    });
    viewCommand(IdShowLabels, [](CQuorvineView& v) {
        v.labels = !v.labels;
        v.RebuildColumns();
    });
    viewCommand(IdShowIds, [](CQuorvineView& v) {
        v.ids = !v.ids;
        v.RebuildColumns();
    });
    viewCommand(IdNewSource, [](CQuorvineView& v) { v.OnNewSource(); });
    viewCommand(IdEditSource, [](CQuorvineView& v) { v.OnEditSource(); });
    viewCommand(IdDeleteSource, [](CQuorvineView& v) { v.OnDeleteSource(); });
    viewCommand(IdSourceSelector, [](CQuorvineView& v) { v.OnSourceSelector(); });
    OnRange(IdFirstRecentFile, IdLastRecentFile, Clicked, [this](int id) {
        const size_t i = size_t(id - IdFirstRecentFile);
        // Passes a copy, because OpenDocument adds the path to recent_ again, which could change
        // the list under a reference into it. The size test skips a menu item that has no entry.
        if (i < recent_.Entries().size()) OpenDocument(std::string(recent_.Entries()[i]));
        UpdateCommandStates();
    });
    OnTimer([this](int id) {
        if (id == kTimerId) onTick();
    });
}

CMainFrame::~CMainFrame() {
    // OnChildActivated tests this flag, so destroying the windows below does not set off menu and
    // state updates in a frame that is going away.
    destroying_ = true;
    for (Open& o : docs_) {
        // The selector holds a reference to the view, so it closes while the view and its window
        // still exist.
        o.view->CloseSelector();
        o.window->DestroyWindow();
    }
    app_.Session().SetPrompt(nullptr);
}

bool CMainFrame::OnInitDialog() {
    // The program's icon: a sphere with its equator and a meridian.
    SetIcon(vkui::PictureFromRows(
        {"................", ".....bbbbbb.....", "...bb..ww..bb...", "..b....ww....b..",
         ".b.....ww.....b.", ".b.....ww.....b.", "b......ww......b", "wwwwwwwwwwwwwwww",
         "b......ww......b", "b......ww......b", ".b.....ww.....b.", ".b.....ww.....b.",
         "..b....ww....b..", "...bb..ww..bb...", ".....bbbbbb.....", "................"},
        {{'b', {30, 80, 200}}, {'w', {240, 240, 240}}}));
    Control& slider = At(IdGainSlider);
    // onTick uses the position directly as the master gain, so this is also the range the user can
    // set.
    slider.SetRange(-40, 20);
    slider.SetPos(0);
    SetTimer(kTimerId, kTimerMs);
    if (!startFiles_.empty()) PostMessage(kOpenStartFiles);
    ShowRecentFilesInMenu(*this, &recent_, IdFirstRecentFile, IdLastRecentFile, "Recent File");
    UpdateCommandStates();
    return true;
}

void CMainFrame::OnDestroy() {
    destroying_ = true;
    // Stops the ticks before the windows go, since onTick reaches into the documents and controls.
    KillTimer(kTimerId);
    for (Open& o : docs_) o.view->CloseSelector();
    MdiFrame::OnDestroy();
}

void CMainFrame::OnChildActivated(Dialog*) {
    if (destroying_) return;
    // The bar may show the other menu now: its recent files again, and the states.
    ShowRecentFilesInMenu(*this, &recent_, IdFirstRecentFile, IdLastRecentFile, "Recent File");
    UpdateCommandStates();
}

int CMainFrame::activeIndex() const {
    // Matches the active child with the windows in docs_. Without a match, as when no document is
    // open, the result is -1, and ActiveDocument and ActiveView return null.
    for (size_t i = 0; i < docs_.size(); ++i)
        if (docs_[i].window.get() == ActiveChild()) return int(i);
    return -1;
}

void CMainFrame::OnCancel() {
    // Closes from the last document to the first. Each pass must remove one entry for the loop to
    // end. Cancel or a failed save leaves the frame open, but documents closed by then stay
    // closed.
    while (!docs_.empty()) {
        Activate(int(docs_.size()) - 1);
        if (!CloseDocument()) return;
    }
    EndDialog(IdCancel);
}

CQuorvineDoc* CMainFrame::ActiveDocument() {
    const int i = activeIndex();
    return i >= 0 ? docs_[size_t(i)].doc.get() : nullptr;
}

CQuorvineView* CMainFrame::ActiveView() {
    const int i = activeIndex();
    return i >= 0 ? docs_[size_t(i)].view.get() : nullptr;
}

// Builds a view and a window around the document and returns null if the child window does not
// open. The handlers capture the addresses of these objects, which stay valid when docs_ grows or
// shifts because its entries hold them through pointers.
CQuorvineView* CMainFrame::addDocument(std::unique_ptr<CQuorvineDoc> doc) {
    Open o;
    o.view = std::make_unique<CQuorvineView>(*doc, app_, *this);
    o.window = std::make_unique<Dialog>(DocumentTemplate());
    o.window->SetCaption(doc->Title());
    Dialog& w = *o.window;
    CQuorvineView& v = *o.view;
    w.On(IdSourceList, NmDblClick, [this, &v] {
        v.OnEditSource();
        UpdateCommandStates();
    });
    w.On(IdSourceList, NmClick, [this] { UpdateCommandStates(); });
    w.On(IdSourceList, ItemChanged, [&v, &w] { v.OnItemChanged(w.CurrentNotify().item); });
    // Its window closed by the user: as Close on it, once its handler has returned.
    w.On(IdCancel, Clicked, [this, &w] { PostMessage(kCloseWindow, intptr_t(&w)); });
    // Taken before doc is moved away below. The play command finds the document by this address,
    // since its index shifts when others close, and activates it because Play works on the active
    // document.
    CQuorvineDoc* d = doc.get();
    o.view->SetPlayCommand([this, d] {
        for (size_t i = 0; i < docs_.size(); ++i)
            if (docs_[i].doc.get() == d) {
                Activate(int(i));
                Play();
            }
    });
    o.doc = std::move(doc);
    // The entry goes into docs_ before OpenChild, so an activation during the opening can find the
    // document through activeIndex. If the opening fails, it is taken off again.
    docs_.push_back(std::move(o));
    v.Attach(&w.At(IdSourceList));
    if (!OpenChild(w)) {
        docs_.pop_back();
        return nullptr;
    }
    return &v;
}

void CMainFrame::NewDocument() {
    auto doc = std::make_unique<CQuorvineDoc>();
    // The counter does not go down when a document closes, so this frame gives no number twice.
    doc->SetTitle(std::string(kProgramTitle) + std::to_string(++untitled_));
    if (CQuorvineView* view = addDocument(std::move(doc))) view->OnInitialUpdate();
}

bool CMainFrame::OpenDocument(const std::string& path) {
    auto doc = std::make_unique<CQuorvineDoc>();
    std::string error;
    // Loading comes before any window is made, so a file that fails to load leaves nothing behind
    // but the message.
    if (!doc->Load(path, error)) {
        MessageBox(this, error, kProgramTitle);
        return false;
    }
    doc->SetPathName(path);
    doc->SetTitle(std::filesystem::path(path).filename().string());
    addRecent(path);
    CQuorvineView* view = addDocument(std::move(doc));
    if (!view) return false;
    view->OnInitialUpdate();
    UpdateCommandStates();
    return true;
}

// Returns true only once the file is written. A cancelled dialog or an error gives false, which
// CloseDocument takes as the reason to keep the document open.
bool CMainFrame::save(CQuorvineDoc& doc, bool ask) {
    std::string path = doc.PathName();
    if (ask || path.empty()) {
        FileDialogSpec spec;
        spec.title = "Save As";
        spec.save = true;
        spec.fileName = path.empty() ? doc.Title() + ".spr" : path;
        if (!FileDialog(this, spec)) return false;
        path = spec.fileName;
        // "mix" becomes "mix.spr", while "mix.v2" already has an extension and stays as it is.
        if (std::filesystem::path(path).extension().empty()) path += ".spr";
    }
    std::string error;
    if (!doc.Save(path, error)) {
        MessageBox(this, error, kProgramTitle);
        return false;
    }
    doc.SetPathName(path);
    doc.SetTitle(std::filesystem::path(path).filename().string());
    addRecent(path);
    // The title just set from the file name lacks the marker of a playing document; this puts it
    // back.
    RefreshPlayingMarkers();
    // The new name on its window, its Window menu item and the caption, playing or not.
    for (Open& o : docs_)
        if (o.doc.get() == &doc) showTitle(o);
    return true;
}

void CMainFrame::addRecent(const std::string& path) {
    recent_.Add(path);
    ShowRecentFilesInMenu(*this, &recent_, IdFirstRecentFile, IdLastRecentFile, "Recent File");
}

// Returns false when the document stays open, after Cancel or a save that did not succeed, and
// true when it was closed or none was active. The answer No closes it without writing.
bool CMainFrame::CloseDocument() {
    CQuorvineDoc* doc = ActiveDocument();
    if (!doc) return true;
    if (doc->IsModified()) {
        std::string title = doc->Title();
        if (const size_t at = title.find(kPlayingMarker); at != std::string::npos) title.erase(at);
        const int answer =
            MessageBox(this, "Save changes to " + title + "?", kProgramTitle, BoxYesNoCancel);
        if (answer == IdCancel) return false;
        if (answer == IdYes && !save(*doc, false)) return false;
    }
    // The session was started with this document's address and is asked about it by that address,
    // so it stops before the document is freed.
    if (app_.Session().IsPlaying(doc)) app_.Session().Stop();
    closeDocument(size_t(activeIndex()));
    return true;
}

void CMainFrame::closeDocument(size_t i) {
    // Taken out of docs_ first, so an activation caused by DestroyWindow cannot find the closing
    // document. The local o keeps the document, view and window alive until the function ends.
    Open o = std::move(docs_[i]);
    docs_.erase(docs_.begin() + std::ptrdiff_t(i));
    o.view->CloseSelector();
    o.window->DestroyWindow(); // the document active before it is active again
}

void CMainFrame::Activate(int index) {
    if (index >= 0 && index < int(docs_.size())) ActivateChild(*docs_[size_t(index)].window);
}

void CMainFrame::showTitle(Open& o) {
    o.window->SetCaption(o.doc->Title());
}

void CMainFrame::Play() {
    CQuorvineDoc* doc = ActiveDocument();
    if (!doc || doc->Sources().empty()) return;
    RenderSession& s = app_.Session();
    // The document's address is what later IsPlaying calls ask for. The gain of 3 lasts only while
    // the slider agrees: onTick puts in the slider's position when it differs, so a slider at 0
    // brings the gain to 0 at the next tick.
    if (s.Start(doc, doc->Units(), doc->Sources())) s.SetMasterGain(3.0f);
    RefreshPlayingMarkers();
}

void CMainFrame::StopPlaying() {
    CQuorvineDoc* doc = ActiveDocument();
    RenderSession& s = app_.Session();
    // Playback that belongs to another document goes on; Pause and Rewind apply the same test.
    if (doc && s.IsPlaying(doc)) s.Stop();
    RefreshPlayingMarkers();
}

void CMainFrame::Pause() {
    CQuorvineDoc* doc = ActiveDocument();
    RenderSession& s = app_.Session();
    if (doc && s.IsPlaying(doc)) s.SetPause(!s.IsPaused(doc));
}

void CMainFrame::Rewind() {
    CQuorvineDoc* doc = ActiveDocument();
    RenderSession& s = app_.Session();
    if (doc && s.IsPlaying(doc)) s.Rewind();
    RefreshPlayingMarkers();
}

void CMainFrame::SetUnits(int units) {
    CQuorvineDoc* doc = ActiveDocument();
    if (!doc || doc->Units() == units) return;
    doc->SetUnits(units);
    RenderSession& s = app_.Session();
    if (s.IsPlaying(doc)) {
        // The session receives the units through Start, so a playing document is restarted to take
        // the new ones. The document already has them by now.
        s.Stop();
        s.Start(doc, units, doc->Sources());
    }
    doc->SetModifiedFlag();
    if (ActiveView()) ActiveView()->RedrawRows();
    RefreshPlayingMarkers();
}

// Brings the titles in line with the session. Documents whose marker already fits are passed over,
// so the calls from onTick set no captions while nothing changes.
void CMainFrame::RefreshPlayingMarkers() {
    RenderSession& s = app_.Session();
    for (Open& o : docs_) {
        CQuorvineDoc& doc = *o.doc;
        std::string title = doc.Title();
        const bool marked = title.find(kPlayingMarker) != std::string::npos;
        if (s.IsPlaying(&doc)) {
            if (marked) continue;
            if (doc.PathName().empty()) doc.SetPathName(title);
            doc.SetTitle(title + kPlayingMarker);
        } else {
            if (!marked) continue;
            // "Mix *Playing*" loses the marker's 10 characters and becomes "Mix"; the loop also
            // removes a marker that occurs more than once.
            for (size_t at; (at = title.find(kPlayingMarker)) != std::string::npos;)
                title.erase(at, std::string(kPlayingMarker).size());
            doc.SetTitle(title);
        }
        showTitle(o);
    }
}

void CMainFrame::configureListeners() {
    CDialogListeners dialog(this);
    // The dialog works on copies of the list and the rate; unless it ends with OK, neither is
    // written back.
    dialog.listeners = app_.Listeners();
    dialog.trackers = &app_.Trackers();
    dialog.rate = app_.Session().UpdateRate();
    if (dialog.DoModal() != IdOk) return;
    app_.Listeners() = dialog.listeners;
    app_.Session().SetListeners(app_.Listeners(), dialog.rate);
    RefreshPlayingMarkers();
}

void CMainFrame::onTick() {
    RenderSession& s = app_.Session();
    s.TrackerUpdate(app_.Trackers());
    // The slider is polled here instead of sending a notification. The gain is cut to a whole
    // number for the comparison, so 3.0 matches position 3, and the label is rewritten only after
    // a difference.
    const int pos = At(IdGainSlider).Pos();
    if (pos != int(s.GetMasterGain())) {
        s.SetMasterGain(float(pos));
        char text[16];
        std::snprintf(text, sizeof text, "%3d", pos);
        SetItemText(IdGainLabel, text);
    }
    // Also catches playback that ended without a command, so the marker and the buttons follow at
    // the next tick.
    RefreshPlayingMarkers();
    UpdateCommandStates();
}

void CMainFrame::UpdateCommandStates() {
    CQuorvineDoc* doc = ActiveDocument();
    CQuorvineView* view = ActiveView();
    RenderSession& s = app_.Session();
    // The tests below put hasDoc or view first, so a null document or view is not followed.
    const bool hasDoc = doc != nullptr;
    const bool playing = hasDoc && s.IsPlaying(doc);
    const bool paused = hasDoc && s.IsPaused(doc);
    // One id can stand for a menu item, a tool and a control, and all are set alike. A checked
    // value of -1 means the check mark is left alone. The control is touched only where it
    // differs, since this runs on every tick.
    auto state = [this](int id, bool enabled, int checked = -1) {
        EnableMenuItem(id, enabled);
        EnableTool(id, enabled);
        if (checked >= 0) CheckMenuItem(id, checked > 0);
        if (checked >= 0) CheckTool(id, checked > 0);
        if (Control* c = Item(id)) {
            if (c->Enabled() != enabled) c->Enable(enabled);
            if (checked >= 0 && c->GetKind() == Kind::CheckBox && c->Check() != checked)
                c->SetCheck(checked);
        }
    };
    state(IdFileClose, hasDoc);
    state(IdFileSave, hasDoc);
    state(IdFileSaveAs, hasDoc);
    state(IdPlay, hasDoc && !doc->Sources().empty());
    state(IdStop, playing);
    state(IdPause, playing, paused);
    state(IdRewind, playing);
    state(IdStreaming, true, s.Streaming());
    state(IdLooping, true, s.Looping());
    state(IdAbsoluteDelay, true, s.AbsoluteDelay());
    state(IdPropagation, true, s.Propagation() != 0);
    // Asks the session without naming a document, unlike Stop, Pause and Rewind, which need the
    // active document to be the one playing.
    state(IdAttributeStatus, s.IsPlaying());
    // The document has one unit, so at most one of these items is checked, and none without a
    // document.
    for (int units = UnitInches; units <= UnitMeters; ++units)
        state(IdUnitsInches + units, hasDoc, hasDoc && doc->Units() == units);
    state(IdNewSource, hasDoc);
    state(IdEditSource, view && view->HasSelection());
    state(IdDeleteSource, view && view->HasSelection());
    // The selector sets the check marks of rows, so it needs a list with at least one.
    state(IdSourceSelector, view && view->List() && view->List()->Count() > 0);
    state(IdViewRectangular, hasDoc, view && view->rectangular);
    state(IdViewSpherical, hasDoc, view && view->spherical);
    state(IdShowLabels, hasDoc, view && view->labels);
    state(IdShowIds, hasDoc, view && view->ids);
}

} // namespace quorvine
