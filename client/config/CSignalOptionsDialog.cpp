/*
 * Edits a copy-in, copy-out set of playback options held in the public member options.
 * OnInitDialog spreads it over the controls and the private members, and OnOK gathers it back
 * field by field before the dialog closes. The check box, the channel and the loop texts travel
 * through DoDataExchange, while the combo boxes are filled and read directly. The disk streaming
 * box decides whether the memory controls are enabled, through diskStreaming_, which is the
 * inverse of options.memory.
 */
#include "CSignalOptionsDialog.h"

#include "DataExchange.h"
#include "Prompter.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <strings.h>

using vkui::Kind;
using D = CSignalOptionsDialog;

namespace {

constexpr const char* kTitle = "Pemberlin";

vkui::DialogTemplate optionsTemplate() {
    const unsigned num = vkui::Digits;
    vkui::DialogTemplate t;
    t.id = D::IDD;
    t.caption = "Signal options";
    t.w = 210;
    t.h = 200;
    // The sample rate is the one combo marked Editable, so OnOK reads its text where it reads the
    // selection of the others.
    t.controls = {
        {1380, Kind::Static, "Channel", 7, 9, 60, 8, 0},
        {D::IdcChannel, Kind::Edit, "", 80, 7, 30, 12, num},
        {D::IdcChannelSpin, Kind::UpDown, "", 111, 2, 10, 20, vkui::Buddy},
        {1381, Kind::Static, "Interpolator quality", 7, 25, 70, 8, 0},
        {D::IdcInterpolator, Kind::Combo, "", 80, 23, 70, 60, 0},
        {D::IdcDiskStreaming, Kind::CheckBox, "Disk streaming", 7, 42, 80, 10, 0},
        {D::IdcMemoryGroup, Kind::Group, "Memory preload options", 7, 56, 196, 70, 0},
        {1373, Kind::Static, "Sample type", 13, 72, 60, 8, 0},
        {D::IdcSampleType, Kind::Combo, "", 80, 70, 90, 80, 0},
        {1374, Kind::Static, "Interpolator quality", 13, 90, 65, 8, 0},
        {D::IdcMemoryInterpolator, Kind::Combo, "", 80, 88, 90, 60, 0},
        {1375, Kind::Static, "Sample rate", 13, 108, 60, 8, 0},
        {D::IdcSampleRate, Kind::Combo, "", 80, 106, 90, 80, vkui::Editable},
        {1376, Kind::Group, "Loop specification", 7, 130, 196, 44, 0},
        {1377, Kind::Static, "Count", 13, 142, 60, 8, 0},
        {D::IdcLoopCount, Kind::Edit, "", 13, 153, 50, 12, num},
        {1378, Kind::Static, "Start (usec)", 73, 142, 60, 8, 0},
        {D::IdcLoopStart, Kind::Edit, "", 73, 153, 60, 12, num},
        {1379, Kind::Static, "End (usec)", 139, 142, 60, 8, 0},
        {D::IdcLoopEnd, Kind::Edit, "", 139, 153, 60, 12, num},
        {vkui::IdOk, Kind::Button, "OK", 99, 180, 50, 14, vkui::DefaultButton},
        {vkui::IdCancel, Kind::Button, "Cancel", 153, 180, 50, 14, 0},
    };
    return t;
}

// The order is shared with qualityEntry and with byEntry in OnOK; a change here must be made in
// both.
const char* const kQualities[] = {"Worst", "Medium", "Best"};

// Maps a stored quality to its place in kQualities: 0 gives Worst, -1 gives Best and any other
// value gives Medium. A stored 4 therefore shows as Medium and comes back from OnOK as 1.
int qualityEntry(int quality) {
    return quality == 0 ? 0 : quality == -1 ? 2 : 1;
}

// Reads a leading integer in decimal, hexadecimal (0x) or octal notation.
bool readInt64(const std::string& text, int64_t& out) {
    char* end = nullptr;
    // Base 0 picks the notation from the prefix, so "010" reads as 8 and "12abc" as 12. A number
    // too large for the type is clamped to its limit and still accepted.
    const long long v = std::strtoll(text.c_str(), &end, 0);
    // No digits were consumed, as with an empty field; out keeps its old value.
    if (end == text.c_str()) return false;
    out = v;
    return true;
}

std::string trimmed(const std::string& s) {
    const size_t a = s.find_first_not_of(" \t");
    if (a == std::string::npos) return "";
    // For "  48000 " the first kept place is 2 and the last is 6, which gives a length of 5.
    return s.substr(a, s.find_last_not_of(" \t") - a + 1);
}

} // namespace

CSignalOptionsDialog::CSignalOptionsDialog(vkui::Dialog* parent)
    : vkui::Dialog(optionsTemplate(), parent), options(DefaultSignalOptions()) {
    On(IdcDiskStreaming, vkui::Clicked, [this] { onDiskStreaming(); });
}

// The loop values are exchanged as text, so OnOK can parse them as 64-bit numbers and report each
// one with its own message.
void CSignalOptionsDialog::DoDataExchange(vkui::DataExchange& dx) {
    dx.Check(IdcDiskStreaming, diskStreaming_);
    dx.Text(IdcChannel, channel_);
    dx.Text(IdcLoopCount, count_);
    dx.Text(IdcLoopStart, start_);
    dx.Text(IdcLoopEnd, end_);
}

bool CSignalOptionsDialog::OnInitDialog() {
    const SignalOptions o = options;
    // The channel counts from 0, so a limit of 1024 gives 0 to 1023. The max keeps the range at 0
    // to 0 when the limit is 0 or less.
    At(IdcChannelSpin).SetRange(0, std::max(0, channelLimit - 1));
    At(IdcChannelSpin).SetPos(o.channel);
    channel_ = o.channel;
    diskStreaming_ = !o.memory;
    count_ = std::to_string(int64_t(o.memory_loop_count));
    start_ = std::to_string(int64_t(o.memory_loop_start_us));
    end_ = std::to_string(int64_t(o.memory_loop_end_us));

    for (int id : {int(IdcInterpolator), int(IdcMemoryInterpolator)})
        for (const char* q : kQualities) At(id).AddItem(q);
    At(IdcInterpolator).SetSelection(qualityEntry(o.interpolator_quality));
    At(IdcMemoryInterpolator).SetSelection(qualityEntry(o.memory_interpolator_quality));

    vkui::Control& rate = At(IdcSampleRate);
    for (const char* r :
         {"Automatic", "8000", "11025", "22050", "44100", "48000", "96000", "192000", "Native"})
        rate.AddItem(r);
    const float sampleRate = o.memory_sample_rate;
    // A rate of 0 stands for the first entry and -1 for the last. Taking Count() - 1 lets rates be
    // added between them without a change here.
    if (sampleRate == 0) {
        rate.SetSelection(0);
    } else if (sampleRate == -1) {
        rate.SetSelection(rate.Count() - 1);
    } else {
        char text[64];
        // Any other rate is shown as text, in the list or not: 44100 becomes "44100.0", which OnOK
        // parses back to 44100.
        std::snprintf(text, sizeof text, "%.1f", double(sampleRate));
        rate.SetText(text);
    }

    vkui::Control& type = At(IdcSampleType);
    for (const char* t : {"Automatic", "8 bit unsigned", "16 bit integer", "32 bit integer",
                          "32 bit float", "64 bit float", "Native"})
        type.AddItem(t);
    // The stored sample type is the list place itself, so reordering the entries would change the
    // meaning of stored options.
    type.SetSelection(o.memory_sample_type);

    // The members must be filled before this call, which copies them to the controls.
    UpdateData(false);
    enableMemoryControls();
    return true;
}

void CSignalOptionsDialog::onDiskStreaming() {
    // Brings the new state of the box into diskStreaming_, which enableMemoryControls reads
    // instead of the control.
    UpdateData(true);
    enableMemoryControls();
}

void CSignalOptionsDialog::enableMemoryControls() {
    const bool memory = !diskStreaming_;
    for (int id : {int(IdcSampleRate), int(IdcMemoryInterpolator), int(IdcSampleType),
                   int(IdcLoopCount), int(IdcLoopStart), int(IdcLoopEnd)})
        EnableItem(id, memory);
    // Covers the memory group (1372), the loop group (1376) and the labels between and after them.
    // The labels 1380 and 1381 lie outside the run because channel and playback quality apply to
    // disk streaming too.
    for (int id = 1372; id <= 1379; ++id) EnableItem(id, memory);
}

// Shows the message and moves the focus to the control at fault. OnOK returns straight after it,
// so EndDialog is not reached and the dialog stays open.
bool CSignalOptionsDialog::refuse(const char* message, int id) {
    vkui::MessageBox(this, message, kTitle);
    GotoDlgCtrl(id);
    return false;
}

void CSignalOptionsDialog::OnOK() {
    if (!UpdateData(true)) return;
    options.channel = channel_;
    options.memory = diskStreaming_ ? 0 : 1;
    int64_t v;
    if (!readInt64(count_, v)) return (void)refuse("Count value not recognized", IdcLoopCount);
    options.memory_loop_count = v;
    if (!readInt64(start_, v)) return (void)refuse("Begin value not recognized", IdcLoopStart);
    options.memory_loop_start_us = v;
    if (!readInt64(end_, v)) return (void)refuse("End value not recognized", IdcLoopEnd);
    options.memory_loop_end_us = v;

    // The inverse of qualityEntry, indexed by the selected place.
    const int byEntry[] = {0, 1, -1}; // Worst, Medium, Best
    int sel = At(IdcInterpolator).Selection();
    // A negative selection means no entry is chosen and must be caught before it is used as an
    // index.
    if (sel < 0) return (void)refuse("Interpolation selection not recognized", IdcInterpolator);
    options.interpolator_quality = byEntry[sel];
    sel = At(IdcMemoryInterpolator).Selection();
    if (sel < 0)
        return (void)refuse("Interpolation selection not recognized", IdcMemoryInterpolator);
    options.memory_interpolator_quality = byEntry[sel];

    const std::string rate = trimmed(At(IdcSampleRate).Text());
    if (!strcasecmp(rate.c_str(), "Automatic")) {
        options.memory_sample_rate = 0;
    } else if (!strcasecmp(rate.c_str(), "Native")) {
        options.memory_sample_rate = -1.0f;
    } else {
        char* end = nullptr;
        // Reads the leading number, so "48000 Hz" gives 48000, and text without one is refused. A
        // typed 0 or -1 has the same effect as Automatic or Native.
        const float r = std::strtof(rate.c_str(), &end);
        if (end == rate.c_str())
            return (void)refuse("Sample rate value not recognized", IdcSampleRate);
        options.memory_sample_rate = r;
    }

    sel = At(IdcSampleType).Selection();
    if (sel < 0) return (void)refuse("Sample type selection not recognized", IdcSampleType);
    options.memory_sample_type = sel;
    EndDialog(vkui::IdOk);
}
