/*
 * Shows the source and sink levels of the audio engine as text rows with a bar beside each row. A
 * timer polls the engine, stores the levels in decibels, writes the texts and hands the scaled
 * values to the bar control, whose own decay lets them fall between polls. Levels and bar values
 * share one order: the source at 0, an unused row at 1 and the sinks from 2 on. The number of
 * sinks is fixed at construction, and the room on the screen can reduce the rows shown.
 */
#include "CPeluMeters.h"

#include "Backend.h"
#include "MetersPlacement.h"
#include "UiLoop.h"
#include "qsa_api.h"

#include <cmath>
#include <cstdio>
#include <limits>
#include <optional>

namespace pelucent {

using namespace vkui;

namespace {

constexpr int kPitch = 12; // dialog units between rows
constexpr int kFirstRow = 7;

// A failed or empty query counts as no sinks, and more than 64 are cut to 64. The result sizes the
// level buffers and the template.
int sinkCount() {
    const int n = qsa_query_head(0, 22, 0, nullptr);
    return n > 0 ? std::min(n, 64) : 0;
}

constexpr int kWidth = 200;
// Four rows are fixed: the source, the unused one and two sinks. Without extra rows that makes 7 +
// 4 * 12 + 8 = 63 dialog units.
int templateHeight(int extra) {
    return kFirstRow + (4 + extra) * kPitch + 8;
}

// The meters window beside the owner on the screen; without a screen (or an owner not shown)
// no place, and every sink row.
std::optional<MetersPlacement> placeBeside(Dialog* owner, int sinks) {
    if (!owner || !owner->IsOpen() || !owner->Loop()) return std::nullopt;
    Backend& b = owner->Loop()->GetBackend();
    ScreenBox main, screen;
    double bx = 0, by = 0;
    if (!b.ScreenRect(*owner, main.x, main.y, main.w, main.h) ||
        !b.WorkArea(screen.x, screen.y, screen.w, screen.h) || !b.UnitSize(*owner, bx, by))
        return std::nullopt;
    // The frame around the client area, as the owner has it.
    const int frameW = std::max(0, main.w - int(owner->Template().w * bx + 0.5));
    const int frameH = std::max(0, main.h - int(owner->Template().h * by + 0.5));
    // The size without extra rows, frame included, in pixels rounded to the nearest. The height of
    // one row goes along with it, so that the placement can work out how many more fit.
    ScreenBox base;
    base.w = int(kWidth * bx + 0.5) + frameW;
    base.h = int(templateHeight(0) * by + 0.5) + frameH;
    return PlaceMeters(main, screen, sinks, std::max(1, int(kPitch * by + 0.5)), base);
}

} // namespace

std::string LevelText(float db) {
    if (std::isinf(db) && db < 0) return "-oo";
    char b[32];
    std::snprintf(b, sizeof b, "%.1f", db);
    return b;
}

// Maps -90 to 0 dB linearly onto 0 to 100, cutting off the fraction: -45 gives 50.
int BarValue(float db) {
    if (!(db > -90)) return 0; // minus infinity and NaN too
    if (db >= 0) return 100;
    return int((db + 90) * 100 / 90);
}

// The constructors pass the sink count and then the placement down the chain, so each is
// determined once. The base dialog needs its template, which depends on both, before any member
// exists.
CPeluMeters::CPeluMeters(Dialog* owner, bool threaded)
    : CPeluMeters(owner, threaded, sinkCount()) {}

CPeluMeters::CPeluMeters(Dialog* owner, bool threaded, int sinks)
    : CPeluMeters(owner, threaded, sinks, placeBeside(owner, sinks)) {}

CPeluMeters::CPeluMeters(Dialog* owner, bool threaded, int sinks,
                         const std::optional<MetersPlacement>& place)
    : Dialog(makeTemplate(sinks, place ? place->extraRows : std::max(0, sinks - 2)), owner),
      sinks_(sinks), extra_(place ? place->extraRows : std::max(0, sinks - 2)),
      levels_(size_t(std::max(0, sinks) + 2), -90.0f), mainPlace_(place) {
    if (place) MoveWindow(place->meters.x, place->meters.y);
    if (sinks_ > 0) {
        bars_ = std::make_unique<CPeakMeterCtrl>(threaded);
        values_.assign(size_t(extra_ + 4), 0);
    }
    OnTimer([this](int id) {
        if (id == kPollTimer) Poll();
    });
    // The decay thread only posts this message; the control is touched here, where the dialog
    // handles its messages.
    OnMessage(kMsgRepaint, [this](intptr_t, intptr_t) {
        if (Control* c = Item(IdcBars)) c->Invalidate();
        return intptr_t(0);
    });
}

// The bars' callback refers to this dialog, so the decay thread has to end before the members are
// destroyed.
CPeluMeters::~CPeluMeters() {
    if (bars_) bars_->StopDecay();
}

DialogTemplate CPeluMeters::makeTemplate(int sinks, int extra) {
    DialogTemplate t;
    t.id = IdDialog;
    t.caption = "Pelucent Meters";
    t.w = kWidth;
    t.h = templateHeight(extra);
    auto row = [&](int r, const std::string& label, int level, const std::string& unit) {
        const int y = kFirstRow + r * kPitch;
        t.controls.push_back({-1, Kind::Static, label, 5, y, 30, 8, AlignRight});
        t.controls.push_back({level, Kind::Static, "", 38, y - 1, 30, 10, AlignRight | Sunken});
        t.controls.push_back({-1, Kind::Static, unit, 71, y, 12, 8, 0});
    };
    row(0, "Source", IdcSourceLevel, "dB");
    row(1, "-", 1027, "-");
    row(2, "Sink 1", IdcSinkLevel, "dB");
    row(3, "Sink 2", IdcSinkLevel + 1, "dB");
    for (int i = 0; i < extra; ++i) {
        char label[16];
        std::snprintf(label, sizeof label, "Sink %d", i + 3);
        row(4 + i, label, IdcSinkLevel + 2 + i, "dB");
    }
    // The bar area is there under the same condition as bars_. It has one row pitch for each of
    // the 4 + extra rows, so the bars line up with the texts.
    if (sinks > 0)
        t.controls.push_back(
            {IdcBars, Kind::Custom, "", 88, kFirstRow - 2, 105, (4 + extra) * kPitch, 0});
    return t;
}

bool CPeluMeters::OnInitDialog() {
    if (mainPlace_ && Parent()) {
        const ScreenBox& m = mainPlace_->mainBox;
        Parent()->MoveWindow(m.x, m.y);
        if (mainPlace_->narrowed) Parent()->SizeWindow(m.w, m.h);
    }
    if (bars_) {
        At(IdcBars).SetCustom(bars_.get());
        // The callback is set before StartDecay because the decay thread reads it without a lock.
        // SetValues follows SetLayout, which clears the bars.
        bars_->SetInvalidate([this] { PostMessage(kMsgRepaint); });
        bars_->SetLayout(25, extra_ + 4);
        bars_->SetGridShown(true);
        bars_->SetPeakShown(true);
        bars_->SetScale(80, 100);
        bars_->SetValues(values_.data(), 0, int(values_.size()));
        bars_->StartDecay(kDecayMs);
    }
    Poll();
    SetTimer(kPollTimer, kPollMs);
    return true;
}

bool CPeluMeters::Poll() {
    if (sinks_ == 0) return false;
    float source = 0;
    bool ok = qsa_pmeter_source(0, &source) != 0;
    std::vector<float> sinks(size_t(sinks_), 0.0f);
    // The query stands left of the && so that it runs even when the source has failed. One failure
    // of either sets all levels to minus infinity and the bars to zero.
    ok = qsa_query_head(0, 23, sinks_, sinks.data()) != 0 && ok;
    const float silent = -std::numeric_limits<float>::infinity();
    if (ok) {
        levels_[0] = source;
        for (int i = 0; i < sinks_; ++i) levels_[size_t(2 + i)] = sinks[size_t(i)];
    } else {
        for (auto& l : levels_) l = silent;
    }
    SetItemText(IdcSourceLevel, LevelText(levels_[0]));
    // Sinks without a row are still read and stored, but get no text and no bar.
    const int shown = std::min(sinks_, 2 + extra_);
    for (int i = 0; i < shown; ++i) {
        const float l = levels_[size_t(2 + i)];
        // A sink level of exactly -120 is displayed like minus infinity, though the stored level
        // stays -120.
        SetItemText(IdcSinkLevel + i, l == -120.0f ? "-oo" : LevelText(l));
    }
    // With one sink there are four values but only three are written here; the last stays 0 for
    // the empty second sink row.
    const int bars = std::min(int(values_.size()), 2 + shown);
    for (int b = 0; b < bars; ++b) values_[size_t(b)] = ok ? BarValue(levels_[size_t(b)]) : 0;
    push();
    return ok;
}

void CPeluMeters::push() {
    if (!bars_) return;
    bars_->SetValues(values_.data(), 0, int(values_.size()));
    if (Control* c = Item(IdcBars)) c->Invalidate();
}

void CPeluMeters::OnCancel() {
    DestroyWindow();
}

void CPeluMeters::OnDestroy() {
    KillTimer(kPollTimer);
    if (bars_) {
        // The decay is stopped before the bars are cleared, and the closing callback runs last,
        // when polling and decay have both ended.
        bars_->StopDecay();
        bars_->ResetBars();
    }
    if (onClosed_) onClosed_();
}

} // namespace pelucent
