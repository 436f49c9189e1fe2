/*
 * Turns a track bar position and two radio groups into an on or off state for each source. The
 * buttons and the bar's notifications all end in Apply, which reads the controls afresh, so no
 * pattern is remembered between calls.
 */
#include "CDialogSourceSelect.h"

#include "Control.h"
#include "QuorvineApp.h"
#include "QuorvineTemplates.h"
#include "QuorvineView.h"

namespace quorvine {

using namespace vkui;

namespace {
const int kCodes[] = {999, 4, 3, 2, -3, -4};
} // namespace

int PatternCode(int radioIndex) {
    return radioIndex >= 0 && radioIndex < 6 ? kCodes[radioIndex] : 1;
}

bool PatternEnables(int id, int code, int offset, int count) {
    if (id >= count) return false;
    // k counts from 1 and the offset shifts it. Code 4 with offset 0 drops ids 3, 7 and 11; with
    // offset 1 it drops 2, 6 and 10. Code -3 with offset 0 keeps 2, 5 and 8. Code 1 divides every
    // k, so with no effect checked nothing is enabled.
    const int k = id + offset + 1;
    return code > 0 ? k % code != 0 : k % -code == 0;
}

CDialogSourceSelect::CDialogSourceSelect(CQuorvineView& view, Dialog* parent)
    : Dialog(SourceEnableTemplate(), parent), view_(view) {
    OnRange(IdcEffectAll, IdcEffectLast, Clicked, [this](int) { Apply(); });
    OnRange(IdcOffset0, IdcOffsetLast, Clicked, [this](int) { Apply(); });
    On(IdcEnableFull, Clicked, [this] { setPosition(count_); });
    On(IdcEnableHalf, Clicked, [this] { setPosition(count_ / 2); });
    On(IdcEnableNone, Clicked, [this] { setPosition(0); });
    On(IdcTrackbar, NmReleasedCapture, [this] { Apply(); });
    On(IdcTrackbar, NmCustomDraw, [this] { Apply(); });
}

bool CDialogSourceSelect::OnInitDialog() {
    count_ = int(view_.Document().Sources().size());
    Control& bar = At(IdcTrackbar);
    bar.SetRange(0, count_);
    bar.SetPos(count_);
    SetItemText(IdcTrackbarEnd, std::to_string(count_));
    CheckRadio(IdcEffectAll, IdcEffectLast, IdcEffectAll);
    CheckRadio(IdcOffset0, IdcOffsetLast, IdcOffset0);
    return true;
}

void CDialogSourceSelect::setPosition(int pos) {
    // Apply reads the position from the bar, so the bar has to move first.
    At(IdcTrackbar).SetPos(pos);
    Apply();
}

void CDialogSourceSelect::Apply() {
    int effect = -1, offset = 4;
    for (int id = IdcEffectAll; id <= IdcEffectLast; ++id)
        if (IsChecked(id)) effect = id - IdcEffectAll;
    for (int id = IdcOffset0; id <= IdcOffsetLast; ++id)
        if (IsChecked(id)) offset = id - IdcOffset0;
    const int code = PatternCode(effect);
    const int count = At(IdcTrackbar).Pos();
    RenderSession& session = view_.App().Session();
    const auto sources = view_.Document().Sources(); // the rows change the document
    for (const SourceRecord& r : sources) {
        const bool on = PatternEnables(r.id, code, offset, count);
        view_.SetRowCheck(r.id, on);
        if (session.IsPlaying()) session.SetSourceEnabled(r.id, !on);
    }
}

} // namespace quorvine
