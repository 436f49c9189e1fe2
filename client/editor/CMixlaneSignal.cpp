// What the current source plays: the source selector beside the window, the choice it reports,
// the label that shows the source's signal and the six transport buttons of a wave file.
#include "AttributeIds.h"
#include "CMixlaneDlg.h"

#include "CritSecLock.h"
#include "MixLaner.h"
#include "MixlaneAttributes.h"
#include "MixlaneTemplates.h"
#include "Prompter.h"
#include "WavefileSignalDesc.h"

#include <QsaVaneUni.h>
#include <ZSDBList.h>

#include <strings.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace editor {

namespace {

// The wave buttons: the image cell (from 1) of the strip, the command for the source's wave
// file and the tool tip.
struct WaveButton {
    // image counts from 1 like the cells of transportStrip, and command is the number written to
    // ControlWavefile.
    int id, image, command, stringId;
    const char* tip;
};
// The position in this table is also the index into waveButtons_, so the two have to keep the same
// length and order.
constexpr WaveButton kWaveButtons[] = {
    {1221, 6, 0, 7403, "Play the selected wave file from the current position"},
    {1223, 7, 1, 7404, "Play the selected wave file in loop mode from the current position"},
    {1225, 5, 2, 7405, "Pause the selected wave file"},
    {1226, 8, 3, 7406, "Play the selected wave file from the beginning of the file"},
    {1224, 2, 4, 7407, "Rewind the selected wave file to the beginning"},
    {1222, 4, 5, 7408, "Turn off the loop mode for the wave file"},
};

// Finds the row for a control id, or null for an id that is not in the table.
const WaveButton* waveButton(int id) {
    for (const WaveButton& b : kWaveButtons)
        if (b.id == id) return &b;
    return nullptr;
}

// The strip of transport pictures, cells of 18 x 15 pixels: 1 stop, 2 rewind, 3 forward,
// 4 loop off, 5 pause, 6 play, 7 loop, 8 play from the start.
constexpr int kCellWidth = 18, kCellHeight = 15;

// Draws the pictures as rows of text, one character per pixel, and turns them into a bitmap. Each
// row is 8 * 18 = 144 characters wide, and a '.' stays where nothing is drawn.
Bitmap transportStrip() {
    constexpr int cells = 8;
    std::vector<std::string> rows(kCellHeight, std::string(size_t(kCellWidth * cells), '.'));
    // Coordinates are relative to the cell, and cells count from 1: x 5 in cell 2 is column 18 + 5
    // = 23. Points outside the cell are dropped, so a shape cannot run into its neighbour.
    auto dot = [&](int cell, int x, int y, char c = 'k') {
        if (x >= 0 && x < kCellWidth && y >= 0 && y < kCellHeight)
            rows[size_t(y)][size_t((cell - 1) * kCellWidth + x)] = c;
    };
    auto bar = [&](int cell, int x0, int x1) {
        for (int y = 3; y <= 11; ++y)
            for (int x = x0; x <= x1; ++x) dot(cell, x, y);
    };
    // A triangle pointing right (dir 1) or left (-1) with its flat side at x0.
    auto triangle = [&](int cell, int x0, int dir) {
        // Each column is two pixels shorter than the last: rows 3 to 11 at the flat side, then 4
        // to 10, down to row 7 alone at the tip.
        for (int i = 0; i <= 4; ++i)
            for (int y = 3 + i; y <= 11 - i; ++y) dot(cell, x0 + dir * i, y);
    };
    auto loop = [&](int cell, char c) {
        for (int x = 4; x <= 13; ++x) dot(cell, x, 3, c), dot(cell, x, 11, c);
        for (int y = 3; y <= 11; ++y) dot(cell, 3, y, c), dot(cell, 14, y, c);
        dot(cell, 12, 2, c), dot(cell, 12, 4, c), dot(cell, 5, 10, c), dot(cell, 5, 12, c);
    };
    bar(1, 5, 12);
    triangle(2, 8, -1), triangle(2, 13, -1);
    triangle(3, 4, 1), triangle(3, 9, 1);
    loop(4, 'k');
    // The red stroke runs from (3, 2) to (13, 12). It comes after the loop so that it covers the
    // black pixels it crosses.
    for (int i = 0; i < 11; ++i) dot(4, 3 + i, 2 + i, 'r');
    bar(5, 5, 7), bar(5, 10, 12);
    triangle(6, 7, 1);
    loop(7, 'k');
    triangle(7, 8, 1);
    bar(8, 4, 5), triangle(8, 8, 1);
    return Bitmap::FromRows(rows, {{'k', {0, 0, 0}}, {'r', {200, 0, 0}}});
}

// Tells a plain channel number from a path: "12" passes, while "-1", "1a", an empty text and null
// do not.
bool digitsOnly(const char* text) {
    if (!text || !*text) return false;
    // The cast matters because isdigit is undefined for negative values, which a plain char can
    // have for non-ASCII text.
    for (const char* p = text; *p; ++p)
        if (!std::isdigit(static_cast<unsigned char>(*p))) return false;
    return true;
}

std::vector<ToolTip> waveToolTips() {
    std::vector<ToolTip> tips;
    for (const WaveButton& b : kWaveButtons) tips.push_back({b.id, b.stringId, b.tip});
    return tips;
}

} // namespace

// Built from kWaveButtons, so a button's tip is changed in that table and not here.
const std::vector<ToolTip> kWaveToolTips = waveToolTips();

void CMixlaneDlg::MapSignalCommands() {
    On(IdcSignal, vkui::Clicked, [this] { OnSignal(); });
    OnRange(IdcWaveFirst, IdcWaveLast, vkui::Clicked, [this](int id) { OnWavefileCommand(id); });
    OnMessage(SourceSelectDialog::kSelectedMessage,
              [this](intptr_t, intptr_t result) { return OnSelectorResult(result); });
}

// Attaches the buttons first, since ShowWaveButtons then gives each one its picture and hides it.
void CMixlaneDlg::BindSignalControls() {
    for (size_t i = 0; i < std::size(kWaveButtons); ++i)
        waveButtons_[i].Attach(*this, kWaveButtons[i].id);
    ShowWaveButtons(false);
}

void CMixlaneDlg::DetachSignalControls() {
    for (CCustomIconButton& b : waveButtons_) b.Detach();
}

// Gives the button's cell in the strip, or 0 for an unknown id or a button that does not hold
// exactly one image. Cells start at 1, so 0 cannot be mistaken for a picture.
int CMixlaneDlg::WaveButtonImage(int id) const {
    for (size_t i = 0; i < std::size(kWaveButtons); ++i)
        if (kWaveButtons[i].id == id && waveButtons_[i].ImageCount() == 1)
            return kWaveButtons[i].image;
    return 0;
}

// Shows the source selector. While the server's name stays the same, the hidden selector is shown
// again; a new name brings a fresh wave list and a new selector. If the name can't be read, it
// counts as empty.
void CMixlaneDlg::OnSignal() {
    if (!server_) return;
    char name[128] = "";
    if (!server_->GetServerText(0, name, sizeof name)) name[0] = '\0';
    name[sizeof name - 1] = '\0';
    if (name != serverName_) {
        // Another server: its own wave list, and a selector that shows only it.
        serverName_ = name;
        if (waves_) server_->ReleaseWAVList(waves_);
        waves_ = server_->GetWAVList();
        DropSelector();
    } else if (selector_) {
        selector_->SetToolTipsActive(toolTipsActive_);
        selector_->EnableWindow(true);
        selector_->ShowAgain();
        return;
    }
    // No selector exists at this point, so the lists it points to can be refilled. They have to
    // stay in place for as long as the selector lives.
    selectorLists_ = SelectorLists();
    selectorLists_.Read(waves_, channels_, headMaps_);
    selector_ = std::make_unique<SourceSelectDialog>(&selectorLists_, this);
    selector_->SetToolTipsActive(toolTipsActive_);
    serverRate_ = ServerSampleRate();
    // After a failed creation the pointer is cleared, so the next "Signal" builds a selector again
    // instead of showing one without a window.
    if (!selector_->Create()) selector_.reset();
}

void CMixlaneDlg::DropSelector() {
    if (selector_ && selector_->IsOpen()) selector_->DestroyWindow();
    selector_.reset();
}

// Turns the engine's driver number into a rate: 12 gives 44100 and 13 gives 48000. Any other
// driver, a failed read or a missing engine gives 0.
int CMixlaneDlg::ServerSampleRate() {
    if (!ml_) return 0;
    CritSecLock lock(ml_->GetLock());
    int driver = 0;
    if (!ml_->GetInt(0, Driver, &driver)) return 0;
    return driver == 12 ? 44100 : driver == 13 ? 48000 : 0;
}

// Applies the selector's choice to the current source. Result 1 carries a name, taken as a channel
// number, then as a channel's path, and otherwise as a wave file. Result 2 leaves the source as it
// was. Anything else, or the name "NONE", clears it.
intptr_t CMixlaneDlg::OnSelectorResult(intptr_t result) {
    if (!ml_ || !selector_) return 1;
    busy_ = true;
    {
        CritSecLock lock(ml_->GetLock());
        SelectSource(currentSource_);
        vkui::Control& tab = At(IdcSourceTab);
        const int selected = tab.Selection();
        const std::string path = selector_->ResultName();
        std::string tabText;
        bool changed = false;
        if (result == 1 && strcasecmp(path.c_str(), "NONE") != 0) {
            int channel = 0;
            if (digitsOnly(path.c_str())) channel = std::atoi(path.c_str());
            // Reached with 0 both for a name that is not a number and for "0" itself. A channel
            // below 1 after this means a wave file.
            if (channel == 0) channel = ChannelFromPath(path.c_str());
            char label[261] = "";
            if (channel < 1) {
                // A source plays either a channel or a file. The channel is cleared first because
                // RefreshSignalLabel lets a channel other than 0 win over a wave description.
                ml_->SetInt(currentSource_, InputChannel, 0);
                if (SetSignal(path.substr(0, 259).c_str(), selector_->signalOptions)) {
                    SourceTabLabel(selected, label, 261);
                    tabText = label;
                    changed = true;
                    ShowWaveButtons(true);
                } else {
                    vkui::MessageBox(this, "Source load error, please try again!", kProgramName);
                    ShowWaveButtons(false);
                }
            } else if (ml_->SetInt(currentSource_, InputChannel, channel)) {
                // The other way round: once the channel is accepted, the old wave description is
                // removed.
                ml_->SetString(currentSource_, vkattr::WavefileSignalDesc, "", 0);
                SourceTabLabel(selected, label, 100);
                tabText = label;
                changed = true;
            } else {
                vkui::MessageBox(this, "Can't set Input Channel, please try again", kProgramName);
                SetItemText(IdcWavePath, kNoSourceContent);
            }
        } else if (result != 2) {
            SetItemText(IdcWavePath, kNoSourceContent);
            // Tabs count from 0 and labels from 1, so the first tab goes back to "Source 1".
            tabText = "Source " + std::to_string(selected + 1);
            ml_->SetInt(currentSource_, InputChannel, 0);
            ml_->SetString(currentSource_, vkattr::WavefileSignalDesc, "", 0);
            ShowWaveButtons(false);
            changed = true;
        }
        // A refused choice leaves changed false, and the tab keeps its old label. tabLabels_ is
        // kept equal to the text on the tab.
        if (changed && !tabText.empty() && selected >= 0) {
            AdjustTabRows();
            tab.SetItemText(selected, 0, tabText);
            AdjustTabRows();
            tabLabels_[selected] = tabText;
        }
    }
    busy_ = false;
    // Put away until the next "Signal"; the user goes on with the source's gain.
    selector_->EnableWindow(false);
    selector_->ShowWindow(false);
    GotoDlgCtrl(IdcSrcGain);
    return 1;
}

// Writes the file and its options to the current source as one formatted description. True means
// that every write made was accepted.
bool CMixlaneDlg::SetSignal(const char* path, const SignalOptions& options) {
    if (!ml_ || !path || !*path) return false;
    // OnSelectorResult already holds this lock when it calls here, so the lock has to allow a
    // second entry by the same thread.
    CritSecLock lock(ml_->GetLock());
    WavefileSignalDesc signal;
    signal.name = path;
    signal.desc = options;
    const char* text = signal.Format();
    bool ok = ml_->SetString(currentSource_, vkattr::WavefileSignalDesc, text, signal.TextLength());
    // Command 1 is the loop command of kWaveButtons. It is sent even if the description was
    // refused, but the result then stays false.
    if (autoStartWaves_) ok = ml_->SetInt(currentSource_, vkattr::ControlWavefile, 1) && ok;
    return ok;
}

int CMixlaneDlg::ChannelFromPath(const char* path) const {
    if (!channels_ || !path) return 0;
    for (unsigned i = 0; i < channels_->Count(); ++i) {
        const char* device = channels_->Device(i);
        const char* name = channels_->ChannelName(i);
        const std::string entry =
            std::string(device ? device : "") + "\\" + std::string(name ? name : "");
        if (entry == path) return channels_->ChannelId(i);
    }
    return 0;
}

void CMixlaneDlg::OnWavefileCommand(int id) {
    const WaveButton* b = waveButton(id);
    // The handler is mapped to a range of ids, so an id without a row is ignored here.
    if (!ml_ || !b) return;
    CritSecLock lock(ml_->GetLock());
    ml_->SetInt(currentSource_, vkattr::ControlWavefile, b->command);
}

// Shows and enables the buttons together, or hides and disables them, and records the state that
// RefreshSignalLabel compares with.
void CMixlaneDlg::ShowWaveButtons(bool show) {
    // Drawn once, on the first call, and then shared by all the buttons.
    static const Bitmap strip = transportStrip();
    for (size_t i = 0; i < std::size(kWaveButtons); ++i) {
        const int id = kWaveButtons[i].id;
        waveButtons_[i].SetBitmap(strip, kWaveButtons[i].image, kCellWidth, kCellHeight);
        EnableItem(id, show);
        At(id).Show(show);
    }
    waveButtonsShown_ = show;
}

// Brings the label and the wave buttons in line with the engine. A channel comes first, then a
// wave file, then the text for no content. With channel 3 the label reads "Audio Channel 3
// selected" and the buttons are hidden.
void CMixlaneDlg::RefreshSignalLabel() {
    if (!ml_) return;
    CritSecLock lock(ml_->GetLock());
    int channel = 0;
    char desc[520] = "";
    if (!ml_->GetInt(currentSource_, InputChannel, &channel)) channel = 0;
    if (!ml_->GetString(currentSource_, vkattr::WavefileSignalDesc, desc, sizeof desc))
        desc[0] = '\0';
    // The engine composes a description without a file name as well: that is no signal.
    char wave[260] = "";
    if (!ml_->GetString(currentSource_, WavefileName, wave, sizeof wave) || !wave[0])
        desc[0] = '\0';
    std::string text;
    if (channel != 0) {
        char line[64];
        std::snprintf(line, sizeof line, "Audio Channel %d selected", channel);
        text = line;
    } else if (desc[0]) {
        text = desc;
        if (!waveButtonsShown_) ShowWaveButtons(true);
    } else {
        text = "Source content not selected";
        // Marks a source without content, so that the test on channel below hides the buttons.
        // From there on, 0 means a wave file.
        channel = -1;
    }
    if (strcasecmp(ItemText(IdcWavePath).c_str(), text.c_str()) != 0)
        SetItemText(IdcWavePath, text);
    if (!waveButtonsShown_ && channel == 0)
        ShowWaveButtons(true);
    else if (waveButtonsShown_ && channel != 0)
        ShowWaveButtons(false);
}

} // namespace editor
