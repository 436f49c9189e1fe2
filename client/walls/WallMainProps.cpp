/*
 * Edits one wall or several linked ones. A change is written to the engine for the wall of the
 * current tab and for those with highlighted tabs, and RefreshFromEngine then fills the controls
 * from what the engine holds. The page keeps no copy of the wall data; which walls an edit reaches
 * is held in the tab control, as its selection and highlights. Engine access runs under the
 * engine's lock, which the refresh at the end of an edit enters a second time.
 */
#include "WallMainProps.h"

#include "AttributeIds.h"
#include "CritSecLock.h"
#include "MixLaner.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace walls {

using editor::CSpinnerCtrl;

namespace {

// Spinner id to the pose component it edits.
int poseComponent(int id) {
    // Works because the six ids are consecutive and in the order of GetPose's values: x, y, z,
    // yaw, pitch, roll. IdcWallYaw gives 3.
    return id - IdcWallX;
}

// IdcNumWalls is left out so that walls can still be added when there are none. The gain slider is
// switched separately through gain_.
const int kEnabledWithWalls[] = {
    IdcWallX,        IdcWallY,          IdcWallZ,   IdcWallYaw,      IdcWallPitch,
    IdcWallRoll,     IdcWallEnable,     IdcWallTab, IdcWallMaterial, IdcFilterType,
    IdcMaterialDesc, IdcFilterTypeDesc, IdcLinkAll, IdcFilterEnable};

} // namespace

WallMainProps::WallMainProps(MixLaner* engine)
    : CSheetPage(WallMainTemplate(), nullptr, engine), ml_(engine) {
    OnMessage(editor::kWmCommand, [this](intptr_t wparam, intptr_t lparam) -> intptr_t {
        return OnCommand(wparam, reinterpret_cast<const editor::CommandSource*>(lparam));
    });
    OnTimer([this](int id) { CSpinnerCtrl::RouteTimer(*this, id); });
    On(IdcWallGain, vkui::Scroll, [this] { OnGain(); });
    // The second argument is the value assumed when the attribute cannot be read: a wall counts as
    // not muted and its filter as on.
    On(IdcWallEnable, vkui::Clicked, [this] { OnToggle(vkattr::WallMute, 0); });
    On(IdcFilterEnable, vkui::Clicked, [this] { OnToggle(vkattr::WallFilterEnable, 1); });
    On(IdcLinkAll, vkui::Clicked, [this] { OnLinkAll(); });
    On(IdcWallTab, vkui::TabSelChange, [this] { RefreshFromEngine(); });
    On(IdcWallTab, vkui::NmRClick, [this] { OnTabRightClick(CurrentNotify().item); });
}

WallMainProps::~WallMainProps() {
    // The spinners go before the window's controls.
    if (IsOpen()) DestroyWindow();
    spinners_.clear();
}

bool WallMainProps::OnInitDialog() {
    ready_ = true;
    // The count spinner is bound by hand because kWallMainSpinners has no entry for it, and
    // RefreshFromEngine needs to find it in the map.
    auto count = std::make_unique<CSpinnerCtrl>();
    count->SubclassDlgItem(IdcNumWalls, this);
    spinners_[IdcNumWalls] = std::move(count);
    BindSpinners(*this, kWallMainSpinners, spinners_);
    gain_.Bind(this, IdcWallGain, IdcWallGainLabel);
    gain_.SetLinearRange(30, -70, 100, 10, 0, 1);
    CheckButton(IdcLinkAll, 0);
    RefreshFromEngine();
    return true;
}

bool WallMainProps::OnCommand(intptr_t wparam, const editor::CommandSource* sender) {
    const int id = int(wparam & 0xFFFF);
    if (!sender || std::strcmp(sender->ClassName(), CSpinnerCtrl::kClassName) != 0)
        return Route(id, int((wparam >> 16) & 0xFFFF));
    if (!ml_ || !ready_) return true;
    CritSecLock lock(ml_->GetLock());
    if (id == IdcNumWalls) {
        const int n = int(Spinner(IdcNumWalls).Value());
        if (n >= 0) ml_->SetInt(0, vkattr::NumWalls, n);
        RefreshFromEngine();
    } else if (id >= IdcWallX && id <= IdcWallRoll) {
        OnPoseSpinner(id);
    } else if (id == IdcWallMaterial) {
        OnIntSpinner(id, vkattr::WallBkgMaterialID);
    } else if (id == IdcFilterType) {
        OnIntSpinner(id, vkattr::WallBkgFilterType);
    }
    return true;
}

bool WallMainProps::IsHighlighted(int tab) const {
    const vkui::Control* t = Item(IdcWallTab);
    return t && t->ItemHighlighted(tab);
}

void WallMainProps::SetHighlight(int tab, bool on) {
    if (vkui::Control* t = Item(IdcWallTab)) t->SetItemHighlight(tab, on);
}

// The current tab counts whether or not it is highlighted, and appears once even if it is. With
// tab 0 selected and tab 2 highlighted, a bound of 4 gives 0 and 2, while a bound of 2 gives just
// 0.
std::vector<int> WallMainProps::AffectedWalls(int bound) const {
    std::vector<int> walls;
    const vkui::Control* t = Item(IdcWallTab);
    if (!t) return walls;
    for (int j = 0; j < bound; ++j)
        if (j == t->Selection() || IsHighlighted(j)) walls.push_back(j);
    return walls;
}

int WallMainProps::ShownWallCount() const {
    return int(spinners_.at(IdcNumWalls)->Value());
}

int WallMainProps::EngineWallCount() {
    int n = 0;
    ml_->GetInt(0, vkattr::NumWalls, &n);
    return n;
}

void WallMainProps::OnPoseSpinner(int id) {
    const float value = float(Spinner(id).Value());
    // One component is replaced in each wall's own pose, so linked walls take the same x, for
    // example, but keep their different y and angles.
    for (int j : AffectedWalls(ShownWallCount())) {
        float p[6] = {0, 0, 0, 0, 0, 0};
        ml_->GetPose(j, vkattr::WallLocationDeg, &p[0], &p[1], &p[2], &p[3], &p[4], &p[5]);
        p[poseComponent(id)] = value;
        ml_->SetPose(j, vkattr::WallLocationDeg, p[0], p[1], p[2], p[3], p[4], p[5]);
    }
    RefreshFromEngine();
}

void WallMainProps::OnIntSpinner(int id, int attr) {
    const int value = int(Spinner(id).Value());
    for (int j : AffectedWalls(ShownWallCount())) ml_->SetInt(j, attr, value);
    RefreshFromEngine();
}

void WallMainProps::OnGain() {
    if (!ml_ || !ready_) return;
    CritSecLock lock(ml_->GetLock());
    const float value = gain_.GetValue();
    for (int j : AffectedWalls(ShownWallCount())) ml_->SetFloat(j, vkattr::WallAmplitude, value);
    RefreshFromEngine();
}

void WallMainProps::OnToggle(int attr, int preset) {
    if (!ml_ || !ready_) return;
    CritSecLock lock(ml_->GetLock());
    // Each wall turns over on its own, so linked walls that differed still differ.
    for (int j : AffectedWalls(EngineWallCount())) {
        int v = preset;
        ml_->GetInt(j, attr, &v);
        ml_->SetInt(j, attr, v == 0 ? 1 : 0);
    }
    RefreshFromEngine();
}

void WallMainProps::OnLinkAll() {
    if (!ml_ || !ready_) return;
    CritSecLock lock(ml_->GetLock());
    // In the usual three-state order of unchecked, checked, indeterminate, a click on a fully
    // linked list leaves 2 and so unlinks. From none linked it leaves 1 and from some linked 0,
    // and both link every wall. The refresh then sets the box again from the highlights.
    const bool link = IsChecked(IdcLinkAll) != 2;
    const int n = EngineWallCount();
    for (int j = 0; j < n && j < At(IdcWallTab).Count(); ++j) SetHighlight(j, link);
    RefreshFromEngine();
}

// The tab also becomes the current one, so a wall that was just unlinked is still the one being
// edited.
void WallMainProps::OnTabRightClick(int tab) {
    vkui::Control& t = At(IdcWallTab);
    if (tab < 0 || tab >= t.Count()) return;
    SetHighlight(tab, !IsHighlighted(tab));
    t.SetSelection(tab);
}

void WallMainProps::EnableControls(bool on) {
    for (int id : kEnabledWithWalls) {
        // Ids with a spinner object are switched through it and the rest as plain dialog items, so
        // one list serves both.
        if (auto s = spinners_.find(id); s != spinners_.end())
            s->second->EnableWindow(on);
        else
            EnableItem(id, on);
    }
    gain_.Enable(on);
}

void WallMainProps::RefreshFromEngine() {
    if (!ready_ || !ml_) return;
    CritSecLock lock(ml_->GetLock());
    if (!ml_->IsStarted()) {
        EnableControls(false);
        return;
    }
    const int n = EngineWallCount();
    Spinner(IdcNumWalls).SetValue(n);
    EnableControls(n > 0);

    vkui::Control& tabs = At(IdcWallTab);
    // Rebuilding the tabs selects the first one again, so it is done only when the count has
    // changed; otherwise the refresh after an edit would lose the user's selection.
    if (tabs.Count() != n) {
        tabs.Clear();
        for (int i = 1; i <= n; ++i) {
            char label[32];
            std::snprintf(label, sizeof label, "Wall %d", i);
            tabs.AddItem(label, 0);
        }
        if (n > 0) tabs.SetSelection(0);
        tabs.Invalidate();
    }

    int highlighted = 0;
    for (int j = 0; j < n; ++j) highlighted += IsHighlighted(j) ? 1 : 0;
    // With three walls, no highlight gives 0, three give 1, and one or two give the in-between
    // state 2.
    CheckButton(IdcLinkAll, n < 1 || highlighted == 0 ? 0 : highlighted == n ? 1 : 2);

    const int c = tabs.Selection();
    // With no walls there is no tab to read, and the fields keep their last values while disabled.
    if (c < 0 || c >= n) return;
    int mute = 0;
    ml_->GetInt(c, vkattr::WallMute, &mute);
    CheckButton(IdcWallEnable, mute == 0 ? 1 : 0);
    float p[6] = {0, 0, 0, 0, 0, 0};
    // Zeroed again on failure, so that a partly filled array is not shown as a pose.
    if (!ml_->GetPose(c, vkattr::WallLocationDeg, &p[0], &p[1], &p[2], &p[3], &p[4], &p[5]))
        for (float& v : p) v = 0;
    for (int k = 0; k < 6; ++k) Spinner(IdcWallX + k).SetValue(p[k]);
    float gain = 0;
    ml_->GetFloat(c, vkattr::WallAmplitude, &gain);
    gain_.SetValue(gain);
    int material = 0, type = 0;
    ml_->GetInt(c, vkattr::WallBkgMaterialID, &material);
    ml_->GetInt(c, vkattr::WallBkgFilterType, &type);
    Spinner(IdcWallMaterial).SetValue(material);
    Spinner(IdcFilterType).SetValue(type);
    char text[1024];
    text[0] = '\0';
    if (!ml_->GetString(c, vkattr::WallBkgMaterialDesc, text, sizeof text)) text[0] = '\0';
    SetItemText(IdcMaterialDesc, text);
    text[0] = '\0';
    if (!ml_->GetString(c, vkattr::WallBkgFilterTypeDesc, text, sizeof text)) text[0] = '\0';
    SetItemText(IdcFilterTypeDesc, text);
    int filter = 1;
    ml_->GetInt(c, vkattr::WallFilterEnable, &filter);
    CheckButton(IdcFilterEnable, filter != 0 ? 1 : 0);
}

} // namespace walls
