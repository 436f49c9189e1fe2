// The analysis tool's main dialog: one listener and one source on the server, a head map (and
// an equaliser) on the listener, a test signal, server wave or live input on the source, placed
// every 20 ms where the map's cursor points.
#pragma once

#include "CGraph.h"
#include "CPeluMeters.h"
#include "Dialog.h"
#include "PelucentSelectors.h"
#include "VkAHMF.h"

#include <memory>
#include <string>

struct QsaWaveHandle;

namespace pelucent {

constexpr float kVersion = 1.24f;

enum : int {
    IdMainDialog = 102,
    IdAboutDialog = 100,
    IdcGraph = 1000,
    IdcStart = 1002,
    IdcLoad = 1003,
    IdcSignal = 1004,
    IdcLevel = 1005,
    IdcSnapOff = 1006,
    IdcSnapPoints = 1007,
    IdcSnapLines = 1008,
    IdcTrace = 1009,
    IdcTrajectory = 1010,
    IdcSpeed = 1013,
    IdcLevelLabel = 1014,
    IdcToggle = 1016,
    IdcEqualization = 1017,
    IdcAboutVersion = 1020,
    IdmAbout = 16,
    IdmMetering = 32,
    kRenderTimer = 2,
    kGraphTimer = 1,
};

struct TestSignal {
    const char* display;
    const char* wave;
};
extern const TestSignal kTestSignals[17];

int RateCodeForRate(double rate);
// The Toggle button's text for a head-map name (empty for an empty name).
std::string ToggleText(const std::string& name);

class CPelucentDlg : public vkui::Dialog {
public:
    enum RunState { Idle = 0, Running = 1, Closing = 2 };
    enum Request { Stop = 0, Start = 1, Close = 2, Load = 3 };

    // meterThreads: the meters' bars decay on their own timer thread.
    explicit CPelucentDlg(std::string headMap = "", bool meterThreads = true);
    ~CPelucentDlg() override;

    void ChangeRunState(int request);
    int State() const { return state_; }
    const std::string& HeadMap() const { return headMap_; }
    const std::string& PreviousHeadMap() const { return previous_; }
    const std::string& Equalizer() const { return eqPath_; }
    const std::string& WaveName() const { return waveName_; }
    int RateCode() const { return rateCode_; }
    int LiveChannel() const { return live_; }
    bool MeteringEnabled() const { return meteringEnabled_; }
    CGraph& Graph() { return graph_; }
    CPeluMeters* Meters() { return meters_.get(); }
    CFilterDialog& FilterSelector() { return filter_; }
    CSourceDialog& SourceSelector() { return source_; }
    std::string Title() const;

protected:
    bool OnInitDialog() override;
    void OnOK() override {}
    void OnCancel() override { ChangeRunState(Close); }
    void OnDestroy() override;
    void DoDataExchange(vkui::DataExchange& dx) override;

private:
    bool loadAndStart();
    bool lookupHeadMap(VkAHMF& record);
    bool initEngine(int rateCode);
    bool loadHeadMap(const VkAHMF& record, bool found);
    void tick();
    void applyEqualizer();
    void refreshEqualizerText();
    void signalSelected();
    bool openSignal(const std::string& name, int live);
    void closeWave();
    void toggle();
    void setToggleText(const std::string& name);
    void setSnap(int mode);
    void openMeters();
    void closeMeters();
    void updateMeteringItem();
    void setCaption(const std::string& name);

    CGraph graph_;
    std::unique_ptr<CPeluMeters> meters_;
    bool meterThreads_;
    CFilterDialog filter_;
    CSourceDialog source_;
    int state_ = Idle;
    QsaWaveHandle* wave_ = nullptr;
    float lastLevel_ = -99, lastEl_ = -99, lastAz_ = -99;
    int rateCode_ = 12;
    int live_ = 0;
    std::string headMap_, previous_, lastGood_ = "???", waveName_, eqPath_;
    int snap_ = 0;
    bool trace_ = false, trajectory_ = false;
    int level_ = 0;
    bool meteringEnabled_ = false;
};

vkui::DialogTemplate MainTemplate();
vkui::DialogTemplate AboutTemplate();

} // namespace pelucent
