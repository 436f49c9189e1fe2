// The source model page: omnidirectional or directional radiation of the current source, the
// directivity drawn as definition points on spokes over a half circle that the user drags
// (distance from the centre is gain in dB), and the acoustic filter model name of all sources.
#pragma once

#include "CSpinnerCtrl.h"
#include "Painter.h"
#include "SourcePage.h"

#include <map>
#include <utility>
#include <vector>

namespace sheets {

enum SrcModelId : int {
    IdcDirectional = 1167,
    IdcDirectivityArea = 1218,
    IdcDefPoints = 1293,
    IdcPointIndex = 1215,
    IdcPointGain = 1216,
    IdcPresets = 3503,
    IdcBand = 3504,
    IdcBandNumber = 1294,
    IdcAfmName = 1433,
};

// The edit lost the keyboard focus (the edit's notification).
constexpr int kEnKillFocus = 0x200;

// One definition point.
struct CCircle {
    virtual ~CCircle() = default;
    int x = 0, y = 0; // handle centre, drawing-area pixels
    double handleRadius = 0;
    double angle = 0; // degrees from straight down toward the right
    double gain = 0;  // dB
    double referenceRadius = 0;
    double distance = 0; // from the drawing centre, pixels
    int64_t reserved = 0;
    int cx = 0, cy = 0; // the drawing centre
};

class AdvSrcFeatPageSrcModel : public SourcePage {
public:
    static constexpr int kMaxPoints = 17;
    static constexpr int kProfileSize = 31;

    AdvSrcFeatPageSrcModel(SheetOwner* owner, MixLaner* engine);
    ~AdvSrcFeatPageSrcModel() override;
    void RefreshFromEngine() override;

    // The drawing area in pixels and its centre.
    int AreaWidth() const { return w_; }
    int AreaHeight() const { return h_; }
    int CentreX() const { return w_ / 2; }
    int CentreY() const { return h_ / 2; }
    double ReferenceRadius() const { return refRadius_; }
    int Count() const { return int(points_.size()); }
    const std::vector<CCircle>& Points() const { return points_; }
    const float* Profile() const { return profile_; }
    bool Dragging() const { return dragging_; }
    // The outline through the points (angle in whole degrees to pixel), built anew.
    const std::map<float, std::pair<int, int>>& Outline() {
        buildOutline();
        return outline_;
    }
    double InterpolateRadius(double t, int n) const;

    // The mouse on the drawing area (its own pixels).
    void OnLButtonDown(int x, int y);
    void OnMouseMove(int x, int y);
    void OnLButtonUp();
    void Paint(vkui::Painter& painter);

protected:
    void BindControls() override;
    void AddToolTips(PageToolTips& tips) override;

private:
    class Area;
    void rebuildPoints(bool reset);
    void showEditor(bool on);
    void placePoint(CCircle& p, int index, double gain) const;
    void writeProfile();
    void buildOutline();
    bool inside(int x, int y) const;
    void onDirectional();
    void onAfmDone();

    std::unique_ptr<Area> area_;
    editor::CSpinnerCtrl defPoints_, band_;
    int w_ = 0, h_ = 0;
    double refRadius_ = 0;
    std::vector<CCircle> points_;
    float profile_[kProfileSize] = {};
    std::map<float, std::pair<int, int>> outline_;
    bool dragging_ = false;
    int lastX_ = 0, lastY_ = 0;
    int held_ = -1;
    bool afmEditing_ = false;
};

} // namespace sheets
