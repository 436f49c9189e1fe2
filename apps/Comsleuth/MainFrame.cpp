/*
 * Connects the main window to the port table: menu commands, row clicks and timer ticks are passed
 * on to view_, which does the scanning. The table is started when the window is initialised and
 * stopped when it is destroyed. A tick that returns false closes the window, which is how a run
 * with a report file ends by itself.
 */
#include "MainFrame.h"

#include "ComsleuthTemplates.h"
#include "Prompter.h"
#include "ThroughputDlg.h"

#include <cstdio>

namespace comsleuth {

using namespace vkui;

namespace {
constexpr int kTimerId = 1;
constexpr unsigned kWarningMessage = 0x400;
constexpr float kVersion = 2.21f;
} // namespace

void ShowAbout(Dialog* owner) {
    Dialog about(AboutTemplate(), owner);
    char text[64];
    // The width of 6 pads on the left: 2.21 is printed as " 2.210".
    std::snprintf(text, sizeof text, "Com Sleuth Version %6.3f", kVersion);
    about.SetItemText(IdcAboutVersion, text);
    about.DoModal();
}

CMainFrame::CMainFrame(ScanOptions options, std::string computerName,
                       const vk::MonotonicClock& clock)
    : Dialog(FrameTemplate()), view_(std::move(options), std::move(computerName), clock) {
    SetAccelerator(KeyEscape, IdEscape);
    On(IdEscape, Clicked, [this] { EndDialog(IdCancel); });
    On(IdmExit, Clicked, [this] { EndDialog(IdCancel); });
    On(IdmAbout, Clicked, [this] { ShowAbout(this); });
    On(IdmThroughput, Clicked, [this] {
        CThroughputDlg dialog(this);
        dialog.DoModal();
    });
    On(CPortListView::kTableId, NmClick, [this] { view_.ClickRow(CurrentNotify().item); });
    On(CPortListView::kTableId, NmRClick, [this] { view_.RightClickRow(CurrentNotify().item); });
    // The warning is shown after the tick that found it, not inside it.
    view_.onWarning = [this](const std::string& text) {
        // The text is kept in a member because the message is handled after this callback has
        // returned.
        warning_ = text;
        PostMessage(kWarningMessage);
    };
    OnMessage(kWarningMessage, [this](intptr_t, intptr_t) {
        MessageBox(this, warning_, kBoxCaption);
        return 0;
    });
    OnTimer([this](int) {
        if (!view_.Tick()) EndDialog(IdOk);
    });
}

bool CMainFrame::OnInitDialog() {
    view_.Start(At(CPortListView::kTableId));
    // The timer starts after view_.Start, since Tick needs the table that Start hands over.
    SetTimer(kTimerId, CPortListView::kTimerMs);
    SetCaption(std::string(kFrameTitle) + " - [" + view_.ComputerName() + "]");
    return true;
}

void CMainFrame::OnDestroy() {
    // The timer goes first, so no tick starts new readers while Stop joins them.
    KillTimer(kTimerId);
    view_.Stop();
}

} // namespace comsleuth
