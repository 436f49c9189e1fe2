/*
 * Edits a source's directivity as gains at evenly spaced angles, keeping the engine's profile and
 * the figure on screen in step. Values come in through RefreshFromEngine, which rebuilds the
 * points when their count changes and moves the ones whose gain differs. Mouse drags change a
 * point and the local profile at once, and the button's release writes the profile to the engine.
 * Points run from straight down (index 0) to straight up, while the profile array holds the same
 * gains in reverse. Engine access happens under the engine's lock, and a refresh is skipped during
 * a drag.
 */
#include "AdvSrcFeatPageSrcModel.h"

#include "AttributeIds.h"
#include "CritSecLock.h"
#include "MixLaner.h"
#include "SourcePages.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace sheets {

using vkui::Kind;

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr unsigned D = vkui::Disabled;
// Pixels per dialog unit, as the toolkit lays dialogs out.
constexpr double kPixelsX = 1.5, kPixelsY = 1.625;

// Positions and sizes are in dialog units; the constructor converts those of the drawing area to
// pixels.
vkui::DialogTemplate srcModelTemplate() {
    vkui::DialogTemplate t;
    t.id = 3608;
    t.caption = "Source Model";
    t.w = 250;
    t.h = 150;
    t.controls = {
        {IdcDirectional, Kind::CheckBox, "Directional Rad", 8, 6, 80, 12, 0},
        {IdcDirectivityArea, Kind::Custom, "", 8, 22, 130, 120, vkui::Hidden | D},
        {0, Kind::Group, "Def Point", 146, 4, 96, 46, 0},
        {IdcDefPoints, Kind::Custom, "", 152, 16, 40, 12, D},
        {IdcPointIndex, Kind::Static, "0", 152, 34, 20, 10, D},
        {IdcPointGain, Kind::Static, "0 dB", 176, 34, 60, 10, D},
        {0, Kind::Group, "Presets", 146, 52, 96, 28, 0},
        {IdcPresets, Kind::Combo, "", 152, 62, 84, 80, D},
        {0, Kind::Group, "Band Selection", 146, 82, 96, 28, 0},
        {IdcBand, Kind::Combo, "", 152, 92, 50, 60, D},
        {IdcBandNumber, Kind::Custom, "", 206, 92, 30, 12, D},
        {0, Kind::Static, "AFM", 146, 118, 20, 10, 0},
        {IdcAfmName, Kind::Edit, "", 168, 116, 74, 12, 0},
    };
    return t;
}

std::string dbText(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f dB", v);
    return text;
}

const vkui::Rgb kBlack{0, 0, 0}, kWhite{255, 255, 255}, kRed{255, 0, 0}, kRing{0, 0, 192},
    kHandle{0, 192, 0}, kYellow{255, 255, 0};

// Rounds the radius up to whole pixels and passes the corner and size of the enclosing square.
void circle(vkui::Painter& p, int cx, int cy, double r, vkui::Rgb c) {
    const int ri = int(std::ceil(r));
    p.Ellipse(cx - ri, cy - ri, 2 * ri, 2 * ri, c, false);
}

} // namespace

// The drawing area: paints the page's figure and hands the mouse to it.
class AdvSrcFeatPageSrcModel::Area : public vkui::CustomControl {
public:
    explicit Area(AdvSrcFeatPageSrcModel& page) : page_(page) {}
    void Paint(vkui::Painter& painter, int, int) override { page_.Paint(painter); }
    bool Mouse(int x, int y, int button, bool down) override {
        // Other buttons are left unhandled, so a drag starts and ends with button 1 alone.
        if (button != 1) return false;
        if (down)
            page_.OnLButtonDown(x, y);
        else
            page_.OnLButtonUp();
        return true;
    }
    bool MouseMove(int x, int y) override {
        page_.OnMouseMove(x, y);
        return page_.Dragging();
    }

private:
    // Not owned. The page owns this object through area_, so the reference holds for as long as
    // the area exists.
    AdvSrcFeatPageSrcModel& page_;
};

AdvSrcFeatPageSrcModel::AdvSrcFeatPageSrcModel(SheetOwner* owner, MixLaner* engine)
    : SourcePage(srcModelTemplate(), owner, engine), area_(std::make_unique<Area>(*this)) {
    // The pixel size is taken from the template, so the geometry is known before a window exists:
    // 130 x 120 units become 195 x 195 pixels, with the centre at 97, 97.
    for (const vkui::ControlSpec& c : Template().controls)
        if (c.id == IdcDirectivityArea) {
            w_ = int(c.w * kPixelsX);
            h_ = int(c.h * kPixelsY);
        }
    On(IdcDirectional, vkui::Clicked, [this] { onDirectional(); });
    // Marks the name as being typed, which keeps RefreshFromEngine from replacing it until the
    // edit loses the focus.
    On(IdcAfmName, vkui::EditChange, [this] { afmEditing_ = true; });
    On(IdcAfmName, kEnKillFocus, [this] { onAfmDone(); });
    On(IdcPresets, vkui::SelEndOk, [this] { At(IdcDirectivityArea).Invalidate(); });
    // The low 16 bits of wparam are the control id and lparam points to the sender. Its class name
    // is checked so that only spinners act here; a new point count resets the profile to 0 dB.
    OnMessage(editor::kWmCommand, [this](intptr_t wparam, intptr_t lparam) -> intptr_t {
        const auto* sender = reinterpret_cast<const editor::CommandSource*>(lparam);
        const int id = int(wparam & 0xFFFF);
        if (sender && std::strcmp(sender->ClassName(), editor::CSpinnerCtrl::kClassName) == 0) {
            if (id == IdcDefPoints) rebuildPoints(true);
            if (id == IdcBandNumber) At(IdcDirectivityArea).Invalidate();
        }
        return 0;
    });
    OnTimer([this](int id) { editor::CSpinnerCtrl::RouteTimer(*this, id); });
}

AdvSrcFeatPageSrcModel::~AdvSrcFeatPageSrcModel() {
    // The control holds a plain pointer to area_, so it is detached before the member is
    // destroyed. The control may be absent, hence Item with a null check.
    if (vkui::Control* c = Item(IdcDirectivityArea)) c->SetCustom(nullptr);
}

void AdvSrcFeatPageSrcModel::BindControls() {
    At(IdcDirectivityArea).SetCustom(area_.get());
    defPoints_.SubclassDlgItem(IdcDefPoints, this);
    // The limit kMaxPoints is the one rebuildPoints clamps to.
    defPoints_.Setup(0, 0, 0, 0, 0, kMaxPoints, 1, false, "", 12, false);
    band_.SubclassDlgItem(IdcBandNumber, this);
    band_.Setup(0, 0, 1, 1, 1, 1, 1, false, "", 12, false);
    band_.EnableWindow(false);
    vkui::Control& presets = At(IdcPresets);
    // Emptied first, so that binding again does not double the entries.
    presets.Clear();
    for (const char* name :
         {"Uniform", "HumanVox", "Cardiod", "SuperCardiod", "BoxSpeaker", "HornSpeaker"})
        presets.AddItem(name);
    presets.SetSelection(0);
    vkui::Control& band = At(IdcBand);
    band.Clear();
    band.AddItem("Full Band");
    band.SetSelection(0);
    // The editor starts hidden; a refresh that finds points in the engine brings it up.
    showEditor(false);
}

void AdvSrcFeatPageSrcModel::AddToolTips(PageToolTips& tips) {
    tips.texts = {
        {IdcDirectional,
         "Source radiates sound directionally with user defined directivity pattern"},
        {IdcDirectivityArea, "Drag and drop green circles to modify radiation profile for the "
                             "selected sound source"},
        {IdcDefPoints,
         "Set the number of definiton points to be used to define the directivity pattern"},
    };
}

// The spinner is switched through its own object, the other controls by id. The drawing area is
// hidden as well as disabled.
void AdvSrcFeatPageSrcModel::showEditor(bool on) {
    for (int id : {IdcDirectivityArea, IdcPointIndex, IdcPointGain}) EnableItem(id, on);
    defPoints_.EnableWindow(on);
    At(IdcDirectivityArea).Show(on);
}

// Puts a point on its spoke at a distance linear in gain: -80 dB is the centre and 0 dB the
// reference radius. With a radius of 65, -40 dB gives 32.5. Index 0 has theta = pi/2, which is
// straight down because y grows downward; a single point uses that angle too and avoids dividing
// by n - 1 = 0.
void AdvSrcFeatPageSrcModel::placePoint(CCircle& p, int index, double gain) const {
    const int n = Count();
    const double d = (gain + 80) * refRadius_ / 80;
    const double theta = n <= 1 ? kPi / 2 : kPi / 2 - index * kPi / (n - 1);
    p.x = CentreX() + int(std::trunc(std::cos(theta) * d));
    p.y = CentreY() + int(std::trunc(std::sin(theta) * d));
}

// Lays out as many points as the spinner shows, each at 0 dB on the reference circle. With reset
// the zeros also go into the profile and the engine, as for a count the user picked; without it
// the engine's data stays untouched and the caller fills in the gains.
void AdvSrcFeatPageSrcModel::rebuildPoints(bool reset) {
    const int n = std::clamp(int(defPoints_.Value()), 0, kMaxPoints);
    // No points means an omnidirectional source: the editor is hidden, the box unchecked, and only
    // a reset tells the engine.
    if (n == 0) {
        points_.clear();
        showEditor(false);
        SetCheckIfDiffers(IdcDirectional, 0);
        if (reset && Engine()) {
            CritSecLock lock(Engine()->GetLock());
            Engine()->SetInt(Source(), vkattr::RadiationProfilePts, 0);
        }
        At(IdcDirectivityArea).Invalidate();
        return;
    }
    showEditor(true);
    SetCheckIfDiffers(IdcDirectional, 1);
    points_.assign(size_t(n), CCircle{});
    // For a width of 195 the reference radius is 65 pixels and the handle radius, from 3.05
    // rounded up, is 4.
    refRadius_ = std::ceil(w_ / 3.0);
    const int cx = CentreX(), cy = CentreY();
    const double handle = std::ceil(float(w_) * 0.015625f);
    for (int i = 0; i < n; ++i) {
        CCircle& p = points_[size_t(i)];
        // The points divide the half circle evenly: five of them stand at 0, 45, 90, 135 and 180
        // degrees.
        p.angle = n == 1 ? 0 : i * 180.0 / (n - 1);
        const double a = p.angle * kPi / 180;
        if (i == 0) {
            p.x = cx;
            p.y = cy + int(std::trunc(refRadius_));
        } else {
            p.x = cx + int(std::trunc(std::sin(a) * refRadius_ + 0.5));
            p.y = cy + int(std::trunc(std::cos(a) * refRadius_ + 0.5));
        }
        p.cx = cx;
        p.cy = cy;
        p.handleRadius = handle;
        p.gain = 0;
        p.referenceRadius = refRadius_;
        p.distance = refRadius_;
        // The profile runs the other way round: of five points, point 0 is profile_[4] and point 4
        // is profile_[0]. Every reader and writer of profile_ keeps this mapping.
        if (reset) profile_[n - 1 - i] = 0;
    }
    if (reset) writeProfile();
    At(IdcDirectivityArea).Invalidate();
}

void AdvSrcFeatPageSrcModel::writeProfile() {
    if (!Engine()) return;
    CritSecLock lock(Engine()->GetLock());
    Engine()->SetInt(Source(), vkattr::RadiationProfilePts, Count());
    Engine()->SetArray(Source(), vkattr::RadiationProfile, profile_, Count());
}

void AdvSrcFeatPageSrcModel::onDirectional() {
    if (!Engine()) return;
    // RefreshFromEngine takes the same lock again below, so it must be one that its owning thread
    // can enter twice.
    CritSecLock lock(Engine()->GetLock());
    // Checking the box starts with a single 0 dB point, unchecking sets the count to 0. The
    // controls are not touched here; the refresh rebuilds them from what the engine now reports.
    if (IsChecked(IdcDirectional)) {
        profile_[0] = 0;
        Engine()->SetArray(Source(), vkattr::RadiationProfile, profile_, 1);
        Engine()->SetInt(Source(), vkattr::RadiationProfilePts, 1);
    } else {
        Engine()->SetInt(Source(), vkattr::RadiationProfilePts, 0);
    }
    RefreshFromEngine();
}

void AdvSrcFeatPageSrcModel::onAfmDone() {
    // Cleared before the engine test, so refreshes may update the field again even without an
    // engine.
    afmEditing_ = false;
    if (!Engine()) return;
    CritSecLock lock(Engine()->GetLock());
    const std::string name = ItemText(IdcAfmName);
    int sources = 0;
    Engine()->GetInt(0, vkattr::NumSources, &sources);
    // The name goes to every source, not just the current one. The length passed includes the
    // terminating zero.
    for (int i = 0; i < sources; ++i)
        Engine()->SetString(i, vkattr::SourceAFMName, name.c_str(), int(name.size()) + 1);
}

void AdvSrcFeatPageSrcModel::RefreshFromEngine() {
    // During a drag the engine still holds the old profile, so a refresh would pull the point back
    // from under the mouse.
    if (!Ready() || !IsOpen() || dragging_ || !Engine()) return;
    CritSecLock lock(Engine()->GetLock());
    const int src = Source();
    // One byte more than the size passed, and zeroed, so the text stays terminated even if all 256
    // are filled.
    char name[257] = {};
    if (Engine()->GetString(src, vkattr::SourceAFMName, name, 256) && !afmEditing_ &&
        ItemText(IdcAfmName) != name)
        SetItemText(IdcAfmName, name);
    int n = 0;
    if (!Engine()->GetInt(src, vkattr::RadiationProfilePts, &n)) n = 0;
    // The engine may hold more points than the page can show.
    n = std::clamp(n, 0, kMaxPoints);
    // Rebuilt without reset, because a reset would overwrite the engine's profile with zeros
    // before it is read below.
    if (n != Count()) {
        defPoints_.SetValue(n);
        rebuildPoints(false);
    }
    if (n == 0) return;
    float read[kProfileSize];
    int count = n;
    if (!Engine()->GetArray(src, vkattr::RadiationProfile, read, &count)) return;
    // The engine hands back a count of its own. It is held to 0..n so that the copy stays within
    // read and profile_.
    count = std::clamp(count, 0, n);
    std::copy(read, read + count, profile_);
    for (int i = 0; i < n; ++i) {
        // Skips points for which no value was read; they keep their place.
        if (n - 1 - i >= count) continue;
        const double v = profile_[n - 1 - i];
        CCircle& p = points_[size_t(i)];
        // Unchanged points cost no repaint. A dragged point's gain is a double while the profile
        // holds a float, so it may differ slightly once; it is then placed anew, and the gain
        // stored from the float matches at the next refresh.
        if (v == p.gain) continue;
        placePoint(p, i, v);
        p.gain = v;
        p.distance = (v + 80) * refRadius_ / 80;
        SetItemText(IdcPointGain, dbText(v));
        At(IdcDirectivityArea).Invalidate();
    }
}

bool AdvSrcFeatPageSrcModel::inside(int x, int y) const {
    return x >= 0 && y >= 0 && x < w_ && y < h_;
}

// A press just starts the drag. Which point it holds is settled by the first move that lies on a
// handle.
void AdvSrcFeatPageSrcModel::OnLButtonDown(int x, int y) {
    if (!inside(x, y)) return;
    dragging_ = true;
    lastX_ = x;
    lastY_ = y;
}

void AdvSrcFeatPageSrcModel::OnMouseMove(int mx, int my) {
    if (!dragging_) return;
    const int cx = CentreX(), cy = CentreY();
    // The points live on the right half, so moves left of the centre or outside the area are
    // ignored and the point stays where it was.
    if (mx < cx || !inside(mx, my)) return;
    if (points_.empty()) {
        lastX_ = mx, lastY_ = my;
        return;
    }
    // Once caught, a point stays held until the release, even if the mouse leaves its handle.
    // Where handles overlap, the loop runs on and the highest index wins.
    if (held_ < 0) {
        for (int i = 0; i < Count(); ++i) {
            const CCircle& p = points_[size_t(i)];
            if (std::hypot(double(mx - p.x), double(my - p.y)) <= p.handleRadius) held_ = i;
        }
        if (held_ < 0) return;
    }
    CCircle& p = points_[size_t(held_)];
    // The number shown is the profile index plus one: of five points, the lowest reads 5 and the
    // top one 1.
    SetItemText(IdcPointIndex, std::to_string(Count() - held_));
    SetItemText(IdcPointGain, dbText(p.gain));
    const double r = p.handleRadius;
    const int top = 0, bottom = h_, right = w_;
    int x = p.x, y = p.y;
    const int dx = mx - lastX_;
    // Exact comparison works here because the end angles and the middle one come out of the
    // division without rounding. These vertical spokes follow only the mouse's y, between the
    // centre and a margin of the handle radius plus 3: with a height of 195, y stays within
    // 7..188.
    if (p.angle == 0 || p.angle == 180) {
        y = p.y + (my - lastY_);
        if (p.angle == 0)
            y = std::clamp(y, cy, int(bottom - r - 3));
        else
            y = std::clamp(y, int(top + r + 3), cy);
    } else if (p.angle == 90) {
        x = std::clamp(p.x + dx, cx, int(right - r - 3));
    } else {
        // A slanted spoke follows the horizontal movement, and y is derived from x so that the
        // point stays on the line. At 135 degrees k is 1, so 10 pixels right of the centre is 10
        // up; at 45 degrees k is -1 and the point goes down.
        const double k = std::tan((p.angle - 90) * kPi / 180);
        auto yAt = [&](int xx) { return int(std::trunc(cy - (xx - cx) * k + 0.5)); };
        x = p.x + dx;
        y = yAt(x);
        const bool upper = p.angle > 90;
        if (dx > 0) {
            // At an edge y is fixed first and x solved from the slope. At 135 degrees, with the
            // centre at 97, y stops at 7 and x at 97 + 90 = 187. For lower spokes k is negative,
            // so subtracting the quotient still moves right.
            if (upper && y <= top + r + 3) {
                y = top + int(std::trunc(r)) + 3;
                x = int(std::trunc(std::abs(cy - y) / k + cx + 0.5));
            } else if (!upper && y >= bottom - r - 3) {
                y = bottom - int(std::trunc(r)) - 3;
                x = int(std::trunc(cx - std::abs(cy - y) / k + 0.5));
            } else if (x >= right - r - 3) {
                x = right - int(std::trunc(r)) - 3;
                y = yAt(x);
            }
        } else if ((upper && y >= cy) || (!upper && y <= cy) || x <= cx) {
            x = cx;
            y = cy;
        }
    }
    p.x = x;
    p.y = y;
    p.distance = std::hypot(double(x - cx), double(y - cy));
    // Each ring of ceil(w / 12) pixels is worth 20 dB, counted from -80 at the centre. With a
    // width of 195 a ring is 17 pixels, so a distance of 34 gives (2 - 4) * 20 = -40 dB.
    p.gain = (std::floor(p.distance) / std::ceil(w_ / 12.0) - 4) * 20;
    // Only the local copy changes during the drag; OnLButtonUp sends it to the engine.
    profile_[Count() - 1 - held_] = float(p.gain);
    SetItemText(IdcPointGain, dbText(p.gain));
    lastX_ = mx;
    lastY_ = my;
    At(IdcDirectivityArea).Invalidate();
}

void AdvSrcFeatPageSrcModel::OnLButtonUp() {
    if (!dragging_) return;
    // Ends the drag, so refreshes from the engine resume.
    dragging_ = false;
    held_ = -1;
    SetItemText(IdcPointIndex, "-1");
    At(IdcDirectivityArea).Invalidate();
    writeProfile();
}

// Distance of the outline at angle t, in radians from straight down, linear between neighbouring
// points. With n = 5 the spacing is 45 degrees, so t = 60 falls in segment 1, a third of the way
// from point 1 to point 2. Points that do not exist count as distance 0.
double AdvSrcFeatPageSrcModel::InterpolateRadius(double t, int n) const {
    n = std::max(n, 1);
    const double s = n <= 2 ? kPi : kPi / (n - 1);
    const int k = int(std::trunc(t / s));
    auto dist = [&](int i) { return i >= 0 && i < Count() ? points_[size_t(i)].distance : 0.0; };
    if (k >= n - 1) return Count() < n ? 0.0 : dist(n - 1);
    // Just short of pi, rounding can leave k one segment low; the next point's distance is taken
    // directly.
    if (t + 0.0001 > kPi) return dist(k + 1);
    return dist(k) + std::fmod(t, s) / s * (dist(k + 1) - dist(k));
}

// Samples the right half at whole degrees and mirrors each sample to 360 - k, so 90 on the right
// pairs with 270 on the left. 0 and 180 lie on the axis and are stored once. The map's order by
// angle then makes the entries one closed ring. Fewer than two points leave it empty.
void AdvSrcFeatPageSrcModel::buildOutline() {
    outline_.clear();
    const int n = Count();
    if (n < 2) return;
    const int cx = CentreX(), cy = CentreY();
    for (int k = 0; k <= 180; ++k) {
        const double t = k * kPi / 180;
        const double d = InterpolateRadius(t, n);
        const int x = int(std::trunc(std::sin(t) * d)), y = cy + int(std::trunc(std::cos(t) * d));
        outline_[float(k)] = {cx + x, y};
        if (k > 0 && k < 180) outline_[float(360 - k)] = {cx - x, y};
    }
}

void AdvSrcFeatPageSrcModel::Paint(vkui::Painter& painter) {
    // Built at each paint, so the curve follows the points during a drag.
    buildOutline();
    const vkui::Control* presets = Item(IdcPresets);
    const bool shown = IsChecked(IdcDirectional) && presets && presets->Selection() >= 0 &&
                       presets->Selection() < presets->Count() && Count() > 0;
    if (!shown) return;
    // The grid with its background, on the area shrunk by a pixel.
    const int l = 1, t = 1, w = w_ - 2, h = h_ - 2;
    const int cx = CentreX(), cy = CentreY();
    painter.FillRect(l, t, w, h, kWhite);
    painter.Line(l, t, l + w - 1, t, kBlack);
    painter.Line(l + w - 1, t, l + w - 1, t + h - 1, kBlack);
    painter.Line(l + w - 1, t + h - 1, l, t + h - 1, kBlack);
    painter.Line(l, t + h - 1, l, t, kBlack);
    for (double ring : {std::ceil(w * 5 / 12.0) + 2, std::ceil(w / 4.0) + 2, std::ceil(w / 6.0) + 2,
                        std::ceil(w / 12.0) + 1, refRadius_ + 1})
        circle(painter, cx, cy, ring, kBlack);
    // Half the diagonal, long enough to reach the border from the centre; the clamping below ends
    // each spoke within the frame.
    const double len = std::hypot(w / 2 + 0.5, h / 2 + 0.5);
    for (const CCircle& p : points_) {
        const double a = p.angle * kPi / 180;
        const int ex = std::clamp(cx + int(std::trunc(std::sin(a) * len)), l, l + w - 1);
        const int ey = std::clamp(cy + int(std::trunc(std::cos(a) * len)), t, t + h - 1);
        painter.Line(cx, cy, ex, ey, kBlack);
    }
    const int arrow[4][2] = {{cx, cy + 10}, {cx + 20, cy - 10}, {cx, cy - 5}, {cx - 20, cy - 10}};
    for (int i = 0; i < 4; ++i) {
        const auto& a = arrow[i];
        const auto& b = arrow[(i + 1) % 4];
        painter.Line(a[0], a[1], b[0], b[1], kYellow);
    }
    // Drawn over the black ring of the same radius above, so it has to come later.
    circle(painter, cx, cy, refRadius_ + 1, kRing);
    // The outline and the handles.
    if (Count() == 1) {
        // A single point sits on the vertical spoke, so its height above or below the centre is
        // the radius of the circle.
        circle(painter, cx, cy, std::abs(points_[0].y - cy), kRed);
    } else if (!outline_.empty()) {
        // Starting at the last entry closes the curve with the first line drawn.
        auto prev = std::prev(outline_.end())->second;
        for (const auto& [angle, pt] : outline_) {
            painter.Line(prev.first, prev.second, pt.first, pt.second, kRed);
            prev = pt;
        }
    }
    for (const CCircle& p : points_) circle(painter, p.x, p.y, p.handleRadius, kHandle);
}

} // namespace sheets
