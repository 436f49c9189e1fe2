/*
 * Connects the reverberation controls to the engine's attributes, with gains shown in decibels and
 * stored as linear factors. OnInitDialog binds the sliders and creates the spinners, then sets
 * ready_, before which RefreshFromEngine does nothing. The switch, mask and gain handlers take the
 * engine lock, write, and call RefreshFromEngine, so the controls show what the engine holds and
 * not what was clicked. That call locks again on the same thread, so the lock must be re-entrant.
 */
#include "ReverbMainProp.h"

#include "AttributeIds.h"
#include "CritSecLock.h"
#include "MixLaner.h"
#include "PageTemplates.h"

#include <cmath>
#include <vector>

namespace pages {

namespace {

// One kind of object. The same column index selects the attribute, the slider and the label;
// columns 0 and 1 are arrays per object, column 2 a single float per object.
struct Row {
    int countAttr;
    int attrs[3]; // input gains, output gains, wet/dry
    int sliders[3];
    int labels[3];
};
constexpr Row kRows[3] = {
    {vkattr::NumSources,
     {vkattr::SrcReverbInputGains, vkattr::SrcReverbOutputGains, vkattr::SrcReverbOutputWetDry},
     {1452, 1350, 1453},
     {1454, 1455, 1456}},
    {vkattr::NumPaths,
     {vkattr::PathReverbInputGains, vkattr::PathReverbOutputGains, vkattr::PathReverbOutputWetDry},
     {1457, 1351, 1459},
     {1458, 1460, 1461}},
    {vkattr::NumListeners,
     {vkattr::ListenerReverbInputGains, vkattr::ListenerReverbOutputGains,
      vkattr::ListenerReverbOutputWetDry},
     {1462, 1352, 1464},
     {1463, 1465, 1466}},
};
constexpr int kInputBox = 1438;  // bit b: 1437 + b
constexpr int kOutputBox = 1445; // bit b: 1444 + b
// Paired by index with kSpinnerAttrs, so both lists must keep the same order.
constexpr int kSpinners[3] = {1434, 1435, 1436};
constexpr int kSpinnerAttrs[3] = {vkattr::ReverbT60High, vkattr::ReverbT60Low,
                                  vkattr::ReverbTransFreq};

// Reads an integer of object 0 and gives 0 when the read fails. It also serves for the switch and
// the masks, where a failed read then means off or no bits set.
int count(MixLaner* ml, int attr) {
    int n = 0;
    return ml->GetInt(0, attr, &n) ? n : 0;
}

// A gain of 1 gives 0 dB and 0.5 about -6 dB. Zero and negative gains never reach log10 and give
// the floor; tiny ones are clamped, so 1e-8 shows -144 and not -160.
float decibels(float gain) {
    const float db = gain > 0 ? 20.0f * std::log10(gain) : ReverbMainProp::kFloorDb;
    return db < ReverbMainProp::kFloorDb ? ReverbMainProp::kFloorDb : db;
}

// The largest magnitude over the arrays of objects 0..n-1 (unread arrays count as empty).
float largest(MixLaner* ml, int n, int attr) {
    std::vector<float> values(ReverbMainProp::kArrayRoom);
    float m = 0;
    for (int j = 0; j < n; ++j) {
        // Goes in as the room in the buffer and comes back as the element count, so it has to be
        // set afresh for each object.
        int got = ReverbMainProp::kArrayRoom;
        if (!ml->GetArray(j, attr, values.data(), &got)) continue;
        for (int i = 0; i < got && i < ReverbMainProp::kArrayRoom; ++i)
            m = std::max(m, std::fabs(values[i]));
    }
    return m;
}

} // namespace

ReverbMainProp::ReverbMainProp(MixLaner* engine) : FeaturePage(ReverbTemplate(), nullptr, engine) {
    On(1437, vkui::Clicked, [this] { onEnable(); });
    // Bits run from 1 to 7 and bit 0 has no box. The lambdas copy b, since the loop variable is
    // gone when a click arrives.
    for (int b = 1; b <= 7; ++b) {
        On(1437 + b, vkui::Clicked, [this, b] { onMask(vkattr::ReverbInputLocMask, b); });
        On(1444 + b, vkui::Clicked, [this, b] { onMask(vkattr::ReverbOutputLocMask, b); });
    }
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            On(kRows[r].sliders[c], vkui::Scroll, [this, r, c] { onGain(r, c); });
}

bool ReverbMainProp::OnInitDialog() {
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) {
            sliders_[r][c].Bind(this, kRows[r].sliders[c], kRows[r].labels[c]);
            sliders_[r][c].SetLinearRange(-70, 10, 80, 10, 0, 1);
        }
    AddSpinner(1434).Setup(2, 2, 1, 0, 0, 100, 0.1, true, " s", 16, false);
    AddSpinner(1435).Setup(2, 2, 2, 0, 0, 100, 0.1, true, " s", 16, false);
    AddSpinner(1436).Setup(2, 0, 4000, 0, 0, 48000, 100, true, " Hz", 16, false);
    // Must come before the refresh, which returns at once while ready_ is false.
    ready_ = true;
    RefreshFromEngine();
    return true;
}

// Leaves the switch 1437 out, so that it can still be clicked to turn the reverberator on again.
void ReverbMainProp::enableAll(bool on) {
    for (int id : kSpinners) Spinner(id).EnableWindow(on);
    for (int b = 1; b <= 7; ++b) {
        EnableItem(1437 + b, on);
        EnableItem(1444 + b, on);
    }
    for (auto& row : sliders_)
        for (SliderBuddyCtrl& s : row) s.Enable(on);
}

void ReverbMainProp::RefreshFromEngine() {
    if (!ready_ || !ml_) return;
    CritSecLock lock(ml_->GetLock());
    if (!ml_->IsStarted()) {
        enableAll(false);
        return;
    }
    const int enabled = count(ml_, vkattr::ReverbEnable);
    CheckButton(1437, enabled ? 1 : 0);
    enableAll(enabled != 0);
    // With the reverberator off, the disabled controls keep the values they showed last.
    if (!enabled) return;
    for (int i = 0; i < 3; ++i) {
        float v = 0;
        if (!ml_->GetFloat(0, kSpinnerAttrs[i], &v)) v = 0;
        Spinner(kSpinners[i]).SetValue(v);
    }
    const int in = count(ml_, vkattr::ReverbInputLocMask),
              out = count(ml_, vkattr::ReverbOutputLocMask);
    // A mask of 6 (binary 110) ticks 1438 and 1439, the boxes of bits 1 and 2.
    for (int b = 1; b <= 7; ++b) {
        CheckButton(1437 + b, (in >> b) & 1);
        CheckButton(1444 + b, (out >> b) & 1);
    }
    for (int r = 0; r < 3; ++r) {
        const int n = count(ml_, kRows[r].countAttr);
        // One slider stands for all objects of its kind, so it shows the largest magnitude among
        // them. For the dry mix, object 0 is enough because onGain writes the same value to each.
        sliders_[r][0].SetValue(decibels(largest(ml_, n, kRows[r].attrs[0])));
        sliders_[r][1].SetValue(decibels(largest(ml_, n, kRows[r].attrs[1])));
        float wet = 0;
        if (n <= 0 || !ml_->GetFloat(0, kRows[r].attrs[2], &wet)) wet = 0;
        sliders_[r][2].SetValue(decibels(wet));
    }
}

void ReverbMainProp::ScaleGainArrays(MixLaner* ml, int countAttr, int arrayAttr, float target) {
    CritSecLock lock(ml->GetLock());
    const int n = count(ml, countAttr);
    if (n <= 0) return;
    // Measured over all objects before the first write, so one factor applies throughout and the
    // ratios between objects survive. With arrays {0.5, 0.25} and {0.1} and target 1, the factor
    // is 2 and they become {1, 0.5} and {0.2}.
    const float m = largest(ml, n, arrayAttr);
    // All zeros: no ratio to keep, nothing to scale.
    if (!(m > 0)) return;
    std::vector<float> values(kArrayRoom);
    for (int j = 0; j < n; ++j) {
        int got = kArrayRoom;
        if (!ml->GetArray(j, arrayAttr, values.data(), &got) || got <= 0) continue;
        for (int i = 0; i < got; ++i) values[i] *= target / m;
        ml->SetArray(j, arrayAttr, values.data(), got);
    }
}

void ReverbMainProp::onEnable() {
    if (!ml_) return;
    CritSecLock lock(ml_->GetLock());
    ml_->SetInt(0, vkattr::ReverbEnable, count(ml_, vkattr::ReverbEnable) ? 0 : 1);
    RefreshFromEngine();
}

void ReverbMainProp::onMask(int attr, int bit) {
    if (!ml_) return;
    CritSecLock lock(ml_->GetLock());
    // Flips one bit and keeps the rest: mask 6 with bit 2 becomes 6 ^ 4 = 2. The lock covers both
    // the read and the write.
    ml_->SetInt(0, attr, count(ml_, attr) ^ (1 << bit));
    RefreshFromEngine();
}

void ReverbMainProp::onGain(int row, int column) {
    if (!ml_) return;
    CritSecLock lock(ml_->GetLock());
    const float target = DecibelsToGain(sliders_[row][column].GetValue());
    const Row& r = kRows[row];
    // Arrays are scaled to keep their balance, while the dry mix is overwritten. If the arrays are
    // all zero nothing changes, and the refresh below sets the slider from the floor value again.
    if (column < 2) {
        ScaleGainArrays(ml_, r.countAttr, r.attrs[column], target);
    } else {
        const int n = count(ml_, r.countAttr);
        for (int j = 0; j < n; ++j) ml_->SetFloat(j, r.attrs[2], target);
    }
    RefreshFromEngine();
}

// Writes without a refresh, and ignores a number that is not in kSpinners.
void ReverbMainProp::OnSpinner(int id) {
    if (!ml_) return;
    CritSecLock lock(ml_->GetLock());
    for (int i = 0; i < 3; ++i)
        if (id == kSpinners[i]) ml_->SetFloat(0, kSpinnerAttrs[i], float(Spinner(id).Value()));
}

} // namespace pages
