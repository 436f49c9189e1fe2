/*
 * Keeps two ways of entering a position in step while the user edits, and turns the text of the
 * name edit into either a wave file or a live input. The name edit is the hub for the signal: a
 * pick in the tree writes into it, its change handler looks up the format in the lists taken from
 * the server, and OnOK decides from its text whether the record is live. Edits in the active
 * coordinate mode recompute the inactive three, and positionEdited tells OnOK whether to read them
 * back. The server's lists are held from construction to destruction.
 */
#include "CDialogSource.h"

#include "DataExchange.h"
#include "Geometry.h"
#include "Prompter.h"
#include "QsaVaneSelectInterface.h"
#include "QuorvineTemplates.h"
#include "ZSDBList.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <strings.h>

namespace quorvine {

using namespace vkui;

namespace {

constexpr int kFillTimer = 2;
constexpr double kToRadians = 0.017453292;

std::string Format(const char* format, double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, format, v);
    return buf;
}

// Three edits read as numbers ("%f"); false when one does not read.
bool ReadThree(const Dialog& d, int first, float out[3]) {
    // The ids of the three edits must be consecutive from first. Text that merely starts with a
    // number passes, so "12abc" reads as 12, while an empty edit fails; out may then be partly
    // filled and must not be used.
    for (int i = 0; i < 3; ++i) {
        const std::string text = d.ItemText(first + i);
        char* end = nullptr;
        out[i] = std::strtof(text.c_str(), &end);
        if (end == text.c_str()) return false;
    }
    return true;
}

} // namespace

std::string ServerWaveName(const std::string& name) {
    std::string file = name;
    const size_t part = file.find_last_of("\\/");
    // A dot counts as an extension only after the last slash: "v1.2/kick" has its dot at 2 and its
    // slash at 4, so it becomes "v1.2\kick.wav".
    const size_t dot = file.rfind('.');
    if (dot == std::string::npos || (part != std::string::npos && dot < part)) file += ".wav";
    std::replace(file.begin(), file.end(), '/', '\\');
    if (file.size() > 259) file.resize(259);
    return file;
}

CDialogSource::CDialogSource(int units, Dialog* parent, QsaVaneSelectInterface& server)
    : Dialog(SourceDialogTemplate(), parent), server_(server) {
    // Scales the range a new record starts with; a caller that assigns record afterwards replaces
    // this result.
    record.sph[2] = float(record.sph[2] * MetersInUnits(units));
    channels_ = server_->GetCHLList();
    waves_ = server_->GetWAVList();
    On(IdcRectangular, Clicked, [this] {
        positionEdited = true;
        mode = 0;
        enableMode();
    });
    On(IdcSpherical, Clicked, [this] {
        positionEdited = true;
        mode = 1;
        enableMode();
    });
    for (int id : {IdcX, IdcY, IdcZ}) On(id, EditChange, [this] { onRectangularChanged(); });
    for (int id : {IdcAzimuth, IdcElevation, IdcRange})
        On(id, EditChange, [this] { onSphericalChanged(); });
    On(IdcTree, TreeSelChanged, [this] { onTreeSelection(); });
    On(IdcName, EditChange, [this] { onNameChanged(); });
    OnTimer([this](int id) {
        if (id != kFillTimer) return;
        // Stopping the timer first makes the fill a one-off.
        KillTimer(kFillTimer);
        fillTree();
    });
}

CDialogSource::~CDialogSource() {
    // The lists go back to the server they came from, so the server must outlive the dialog.
    if (channels_) server_->ReleaseCHLList(channels_);
    if (waves_) server_->ReleaseWAVList(waves_);
}

void CDialogSource::DoDataExchange(DataExchange& dx) {
    // The gain passes through a double and reaches the record only if nothing has failed so far,
    // so unreadable text leaves the old gain in place.
    double gain = record.gain;
    dx.Text(IdcGain, gain);
    if (dx.Saving() && !dx.Failed()) record.gain = float(gain);
    dx.Text(IdcChannel, record.fileChannel);
    dx.Radio(IdcRectangular, mode);
    const int statics[] = {IdcSampleRate, IdcBitDepth, IdcChannelCount, IdcLength};
    for (int i = 0; i < 4; ++i) dx.Text(statics[i], info_[i]);
}

bool CDialogSource::OnInitDialog() {
    tree_.Attach(Item(IdcTree));
    mode = record.spherical ? 1 : 0;
    UpdateData(false); // the mode first: filling the edits notifies their handlers
    float s[3], v[3];
    record.GetSpherical(s);
    record.GetRectangular(v);
    SetItemText(IdcAzimuth, Format("%.01f", s[0] * kDegreesPerRadian));
    SetItemText(IdcElevation, Format("%.01f", s[1] * kDegreesPerRadian));
    SetItemText(IdcRange, Format("%.03f", s[2]));
    SetItemText(IdcX, Format("%.03f", v[0]));
    SetItemText(IdcY, Format("%.03f", v[1]));
    SetItemText(IdcZ, Format("%.03f", v[2]));
    enableMode();
    SetItemText(IdcName, record.name); // refreshes the signal information
    // Filling the edits above ran the change handlers, which set this flag. Clearing it afterwards
    // lets OnOK keep an untouched position at full precision: 12.34 degrees shows as 12.3 but
    // stays 12.34 in the record.
    positionEdited = false;
    // The tree is filled from the timer, after this function has returned.
    SetTimer(kFillTimer, 100);
    return true;
}

void CDialogSource::enableMode() {
    for (int id : {IdcX, IdcY, IdcZ}) EnableItem(id, mode == 0);
    for (int id : {IdcAzimuth, IdcElevation, IdcRange}) EnableItem(id, mode == 1);
}

void CDialogSource::fillTree() {
    tree_.FillFromServer(server_.Ptr(), vkapps::ZSDBWave | vkapps::ZSDBLive);
    // Live inputs are found by number. Waves need the server's form of the name, since OnOK stores
    // the name as it was typed.
    if (record.live)
        tree_.SelectItemByNumber(vkapps::ZSDBLive, record.channelNumber);
    else
        tree_.SelectItemByName(vkapps::ZSDBWave, ServerWaveName(record.name));
}

void CDialogSource::onRectangularChanged() {
    // UpdateData brings mode in step with the radio buttons. The mode test also ends the mutual
    // updates: the writes below notify onSphericalChanged, which returns while mode is 0.
    if (!UpdateData(true) || mode != 0) return;
    float v[3];
    if (!ReadThree(*this, IdcX, v)) return;
    positionEdited = true;
    const vctr3 s = VectorToSpherical(vctr3{v[0], v[1], v[2]});
    SetItemText(IdcAzimuth, Format("%.01f", s.x * kDegreesPerRadian));
    SetItemText(IdcElevation, Format("%.01f", s.y * kDegreesPerRadian));
    SetItemText(IdcRange, Format("%.03f", s.z));
}

void CDialogSource::onSphericalChanged() {
    if (mode != 1) return;
    float s[3];
    // Until all three edits read as numbers, the rectangular ones keep their last values.
    if (!ReadThree(*this, IdcAzimuth, s)) return;
    positionEdited = true;
    // A scratch record does the conversion, so the working record keeps its position until OK. 90
    // degrees goes in as 90 * 0.017453292, about 1.5708 radians.
    SourceRecord r;
    r.SetSpherical(float(s[0] * kToRadians), float(s[1] * kToRadians), s[2]);
    float v[3];
    r.GetRectangular(v);
    SetItemText(IdcX, Format("%.03f", v[0]));
    SetItemText(IdcY, Format("%.03f", v[1]));
    SetItemText(IdcZ, Format("%.03f", v[2]));
}

void CDialogSource::onTreeSelection() {
    const Control* tree = Item(IdcTree);
    if (tree) tree_.SelectRow(tree->Selection());
    bool folder = true;
    int kind = 0, number = 0;
    std::string name;
    if (!tree_.GetSelectedItem(folder, kind, number, name) || folder) return;
    // Writing the edit runs onNameChanged. An input goes in as its number, the form that
    // IsChannelNumber looks for there and in OnOK.
    if (kind == vkapps::ZSDBWave)
        SetItemText(IdcName, name);
    else if (kind == vkapps::ZSDBLive)
        SetItemText(IdcName, std::to_string(number));
    else
        return;
}

void CDialogSource::onNameChanged() {
    const std::string name = ItemText(IdcName);
    // Whatever the lookup below does not find stays "Unknown".
    for (auto& text : info_) text = "Unknown";
    int number = 0;
    const bool channel = IsChannelNumber(name, &number);
    EnableItem(IdcChannel, !channel);
    if (channel) {
        info_[2] = info_[3] = "N/A";
        if (channels_)
            for (unsigned i = 0; i < unsigned(channels_->Count()); ++i)
                if (channels_->ChannelId(i) == number) {
                    info_[0] = std::to_string(int(channels_->SampleRate(i)));
                    info_[1] = std::to_string(channels_->BitDepth(i));
                    break;
                }
    } else if (waves_) {
        const std::string file = ServerWaveName(name);
        for (unsigned i = 0; i < unsigned(waves_->Count()); ++i) {
            const char* entry = waves_->Name(i);
            // The name has at most 259 characters, so comparing 260 takes in its terminating null:
            // whole names must match, ignoring case, and a mere prefix does not.
            if (!entry || strncasecmp(entry, file.c_str(), 260) != 0) continue;
            const double rate = waves_->SampleRate(i);
            info_[0] = std::to_string(int(rate));
            info_[1] = std::to_string(waves_->BitDepth(i));
            info_[2] = std::to_string(waves_->ChannelCount(i));
            // 96000 samples at a rate of 48000 give "2.00"; the test keeps a zero rate out of the
            // division.
            if (rate > 0) info_[3] = Format("%.2f", waves_->SampleCount(i) / rate);
            break;
        }
    }
    const int statics[] = {IdcSampleRate, IdcBitDepth, IdcChannelCount, IdcLength};
    for (int i = 0; i < 4; ++i) SetItemText(statics[i], info_[i]);
}

void CDialogSource::OnOK() {
    if (!UpdateData(true)) return;
    if (positionEdited) {
        float p[3];
        // Reads the three edits that belong to the chosen mode. Text that does not read keeps the
        // dialog open, with the gain and file channel already stored in the record.
        if (!ReadThree(*this, mode == 1 ? IdcAzimuth : IdcX, p)) {
            MessageBox(this, "Invalid position", "Error");
            return;
        }
        if (mode == 1)
            record.SetSpherical(float(p[0] * kToRadians), float(p[1] * kToRadians), p[2]);
        else
            record.SetRectangular(p[0], p[1], p[2]);
    }
    const std::string name = ItemText(IdcName);
    int number = 0;
    // The text alone decides between input and wave, whether it was typed or came from the tree.
    if (IsChannelNumber(name, &number)) {
        record.live = true;
        record.channelNumber = number;
    } else {
        record.live = false;
        record.channelNumber = -1;
    }
    record.name = name;
    EndDialog(IdOk);
}

} // namespace quorvine
