/*
 * Adds to the shared player dialog what this player has of its own: its icon, file filters, a
 * Reset command and the joystick controls. PollButtons turns button masks into presses and passes
 * them on to the sequencer, the list or Reorient. Calls made here directly on the engine's state
 * hold the sequencer's lock, while the tracking service is called without it.
 */
#include "MerrodinDlg.h"

#include "AttributeIds.h"
#include "CritSecLock.h"
#include "Geometry.h"
#include "ML2Seq.h"
#include "MerrodinTemplates.h"
#include "OffsetFilter.h"
#include "Pictures.h"
#include "SequenceCache.h"
#include "ZetServiceClient.h"

#include <cmath>

using namespace merrodin;
using vkui::Clicked;

namespace {

enum : int {
    kMaxMappings = 16,
};

// 180 divided by pi.
constexpr float kDegreesPerRadian = 57.29578f;

const PlayerDialog::Texts kTexts = {"Merrodin", kVersionText, "MLD File Load"};

} // namespace

CMerrodinDlg::CMerrodinDlg(ML2Seq* seq, bool loop, bool playlist, const std::string& file,
                           int joystickPort)
    : PlayerDialog(PlayerTemplate(), kPlayerIds, kTexts, seq, loop, playlist, file, joystickPort) {
    On(IdmReset, vkui::Clicked, [this] { OnReset(); });
}

CMerrodinDlg::~CMerrodinDlg() = default;

// A sequence without a name gets an empty entry, because a std::string must not be built from a
// null pointer.
std::string CMerrodinDlg::EntryText(const SequenceRef& ref) {
    const char* name = ref.GetName();
    return name ? name : "";
}

vkui::DialogTemplate CMerrodinDlg::AboutBoxTemplate() const {
    return AboutTemplate();
}

bool CMerrodinDlg::OnInitDialog() {
    // The program's icon: a play triangle on a strip of film.
    SetIcon(vkui::PictureFromRows(
        {"................", "kkkkkkkkkkkkkkkk", "kwkwkwkwkwkwkwkk", "kkkkkkkkkkkkkkkk",
         "k..............k", "k....g.........k", "k....ggg.......k", "k....ggggg.....k",
         "k....ggggg.....k", "k....ggg.......k", "k....g.........k", "k..............k",
         "kkkkkkkkkkkkkkkk", "kwkwkwkwkwkwkwkk", "kkkkkkkkkkkkkkkk", "................"},
        {{'k', {30, 30, 30}}, {'w', {230, 230, 230}}, {'g', {20, 160, 60}}}));
    return PlayerDialog::OnInitDialog();
}

vkui::FileDialogSpec CMerrodinDlg::OpenSpec() const {
    // The base class fills in the spec first, and only the name, extension and filter are
    // replaced. The filter alternates label and pattern.
    vkui::FileDialogSpec spec = PlayerDialog::OpenSpec();
    spec.fileName = "*.SEQ";
    spec.defaultExt = "SEQ";
    spec.filter = "Merrodin Sequence Files (*.seq)|*.seq|Sequence Playlist Files (*.spl)|*.spl|"
                  "MixLaner Data Files (*.mld)|*.mld|All Files (*.*)|*.*||";
    return spec;
}

// The player shows itself before it loads and plays the options' file.
void CMerrodinDlg::StartFiles() {
    // Without a start file the window is not shown from here, and the base class has nothing to
    // load.
    if (file_.empty()) return;
    ShowWindow(true);
    PlayerDialog::StartFiles();
}

void CMerrodinDlg::PollButtons(int buttons) {
    // Keeps the bits that were up at the last poll and are down now: after 0x10, a mask of 0x18
    // leaves 0x08. A held button therefore acts once.
    const int fresh = buttons & ~lastButtons_;
    // Stored before the button 6 branch returns, so a button pressed while 6 is held does not
    // count as a new press when 6 is released.
    lastButtons_ = buttons;
    // Button 6 held: button 1 turns the heads towards source 1, the others do nothing.
    if (buttons & 0x20) {
        if (fresh & 0x01) Reorient(1);
        return;
    }
    if (fresh & 0x01) seq_->Pause();
    if (fresh & 0x02) OnRestart();
    if (fresh & 0x04) OnToggle3D();
    if (fresh & 0x08) SelectPrevious();
    if (fresh & 0x10) SelectNext();
}

void CMerrodinDlg::OnReset() {
    // The sequences are closed before the lock is taken, and only then is the wave cache reset.
    OnCloseAll();
    CritSecLock lock(seq_->GetLock());
    seq_->Control(0, vkattr::CtrlResetWaveCache);
}

void CMerrodinDlg::SelectPrevious() {
    const int at = At(IdcList).Selection();
    // Covers both the first entry and a list with no selection, where the index is negative.
    if (at <= 0) return;
    At(IdcList).SetSelection(at - 1);
    SelectSequence(at - 1);
}

void CMerrodinDlg::SelectNext() {
    const int at = At(IdcList).Selection();
    // With three entries the last index is 2, so at = 2 stops here, as does a negative index.
    if (at < 0 || at >= At(IdcList).Count() - 1) return;
    At(IdcList).SetSelection(at + 1);
    SelectSequence(at + 1);
}

// Works out under the engine lock how far the listener must turn to face the source, then adds
// that turn to the yaw offset of each tracked mapping. Each failure has its own negative number,
// and mappings handled before a failure keep their new offset.
int CMerrodinDlg::Reorient(int source) {
    float turn = 0;
    {
        CritSecLock lock(seq_->GetLock());
        if (!seq_->IsStarted()) return -1;
        int sources = 0;
        if (!seq_->GetInt(0, vkattr::NumSources, &sources) || source < 0 || source >= sources)
            return -2;
        float lx, ly, lz, lyaw, lpitch, lroll;
        if (!seq_->GetPose(0, vkattr::ListenerLocationRad, &lx, &ly, &lz, &lyaw, &lpitch, &lroll))
            return -3;
        float sx, sy, sz, syaw, spitch, sroll;
        if (!seq_->GetPose(source, vkattr::SrcLocationRad, &sx, &sy, &sz, &syaw, &spitch, &sroll))
            return -5;
        // The azimuth of the line from listener to source, less the listener's yaw, in radians. An
        // azimuth of 1.571 and a yaw of 0.524 leave a turn of 1.047, about 60 degrees.
        turn = VectorToSpherical(vctr3{sx - lx, sy - ly, sz - lz}).x - lyaw;
    }
    // The tracking service is called without the engine lock: its calls may take seconds.
    ZetServiceClient client;
    if (client.Bind("localhost", 0) != 0) return -6;
    int count = 0;
    if (client.GetMappingSize(&count) != 0 || count <= 0) return -8;
    // The array below has 16 places, so mappings beyond the sixteenth are not turned.
    if (count > kMaxMappings) count = kMaxMappings;
    MappingId mappings[kMaxMappings] = {};
    if (client.GetMappingList(count, mappings) != 0) return -9;
    for (int m = 0; m < count; ++m) {
        const MappingId& mapping = mappings[m];
        // Stays -1 when the mapping has no offset filter. The turn then starts from zero, and
        // SetOffsetFilter is given the -1.
        int filter = -1;
        if (const int rc = player::FindOffsetFilter(client, mapping, &filter)) return rc;
        float yaw = turn;
        if (filter >= 0) {
            float euler[3] = {0, 0, 0};
            if (client.GetFilterAttributeFloatArray(mapping, filter, player::kFilterEulerOffset, 3,
                                                    euler) != 0)
                return -18;
            // The turn is relative to where the head points now, so the stored offset, in degrees,
            // must be added: 30 stored and a turn of 60 give 90. Without it a second call would
            // undo the first.
            yaw += euler[0] / kDegreesPerRadian;
        }
        const float position[3] = {0, 0, 0};
        const float angles[3] = {yaw * kDegreesPerRadian, 0, 0};
        if (const int rc = player::SetOffsetFilter(client, mapping, filter, position, angles))
            return rc;
    }
    client.Unbind();
    return 0;
}
