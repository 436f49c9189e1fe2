// The 3-D view the launcher opens: mirrors the attribute engine's listeners, sources and walls
// on a thread of its own, writes dragged poses back, and moves the eye with a tracker station.
// Every engine access of the view thread holds the engine lock.
#pragma once

#include "MemberThread.h"
#include "OglBase.h"
#include "QSAapp.h"

#include "platform/Event.h"
#include "platform/MonotonicClock.h"

#include <memory>
#include <mutex>
#include <string>
#include <vector>

class MixLaner;
class ASyncTrakSlave;

class OglApp : public QSAapp, public OglBase {
public:
    static constexpr int kStations = 10;
    static constexpr float kVersion = 0.582f;
    static constexpr const char* kNotice = "Velkor Tarrowind: 3-D view of the running scene";

    // config: a scene text, unused by the launcher (null); clock: the timers' clock (null: the
    // system's).
    OglApp(const char* config, MixLaner* engine, const vk::MonotonicClock* clock = nullptr);
    ~OglApp() override;

    // Starts the view thread and returns once its window runs; false when no window could be
    // made (the thread has then ended).
    bool Start(unsigned long parent);
    // The view thread exists and has not ended.
    bool IsRunning() { return thread_.IsRunning(); }
    // Asks the view to end, as ESC does, from any thread.
    void RequestStop() { thread_.Stop(false); }
    // Ends the view and waits for its thread; owners call it before deleting the view, so that
    // the thread never meets an object half destroyed.
    void Stop() { thread_.Stop(true); }

    // Scene part
    int AddHead(listener* head, int index) override;
    int AddSource(soundsrc* source, int index) override;
    int AddWall(barrier* wall, int index) override;
    bool Init() override { return true; }

    // Framework part
    bool Ignite(const char* title, unsigned long parent) override;
    void Exit() override;
    int Run() override;
    bool CreateMenus() override;
    void DrawInstances() override;
    void DrawOverlay() override;
    int Display() override;
    bool MenuSelect(int item) override;
    bool Keyboard(unsigned char key) override;
    bool Help(int level) override;
    void SetMousePosition(int x, int y) override;
    void Entry(int) override {}
    void Timer(int value) override;
    void MoveWindow(int x, int y) override;
    void Reshape(int width, int height) override;
    void ToggleTracking() override;
    void SetViewType(int type) override;
    bool DragSelected() override;

    // Engine synchronisation
    bool BuildEnvironment();
    bool SceneFromServer();
    bool SyncFromServer();
    bool SceneChanged();
    void ClearScene();
    void FitToScene();
    bool WriteDraggedPose();
    float ReadUnits();

    // Tracking, menus, keys and overlays
    void InitTracking();
    bool ScanTrackers(unsigned binMask);
    bool SetViewStation(int address);
    bool ViewTrackingOn() const;
    // The banner follows view tracking: "Velkor Tracking" while it is on, the notice otherwise.
    void ShowTrackingBanner();
    void PollTracker();
    void BuildTrackMenu(int menu);
    bool PrintKeymap(int level);
    void DrawSourceLabel(OglInst* instance);
    void DrawOrbit(const float pose[6], const float params[3]);
    void DestroyMenus();

    // Arms a timer that calls Timer(value) after ms on the view thread.
    void ArmTimer(int ms, int value);

    MixLaner* engine;
    float unitsFactor = 1.0f;
    float heightOffset = 0;
    float sceneUnitsPerMetre = 1.0f;
    float trackerScale = 1.0f;
    bool labelsOn = true, orbitOn = false, listenerVisible = true, redrawRequested = true;
    OglInst* listenerInst = nullptr;
    std::unique_ptr<ASyncTrakSlave> tracker;
    int viewStation = -1;
    int stations[kStations];
    // The descriptor text of each recorded station's bin, read when it was scanned.
    std::string stationDescriptors[kStations];
    int stationCount = 0;
    // The Track menu's station entries as last built.
    std::vector<std::string> trackEntries;
    float sensorOffset[3] = {0, 0, 0};
    double fittedExtent = 0;
    bool engineSeen = false;
    int trackMenu = 0;
    int offsetMenu = 0;
    int scaleCycle = 0;
    unsigned long parentWindow = 0;
    std::vector<int> menus;

protected:
    void ThreadMain();
    void RunTimers();
    void WaitForEvents(int ms);
    OglInst* SourceInstance(int i) const;
    // The name and group rules of a source's drawn shape.
    void ApplyNameAndGroup(int i, OglQSAInst* inst);

    const vk::MonotonicClock* clock_;
    struct PendingTimer {
        int64_t dueNs;
        int value;
    };
    std::vector<PendingTimer> timers_;
    vk::Event started_{true, true};
    bool ignited_ = false;
    bool windowFailed_ = false;
    MemberThread thread_; // last: stopped before the members the thread uses go
};
