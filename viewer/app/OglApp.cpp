// Life cycle of the view: the thread, ignition, the event loop stepped one pass at a time, the
// timers, and the end.
#include "OglApp.h"

#include "ASyncTrakSlave.h"
#include "CritSecLock.h"
#include "MixLaner.h"

#include <GL/freeglut.h>
#include <GL/glx.h>

#include <algorithm>
#include <cstdio>
#include <poll.h>

OglApp::OglApp(const char*, MixLaner* e, const vk::MonotonicClock* clock)
    : QSAapp(1, 1), engine(e), clock_(clock ? clock : &vk::SystemMonotonicClock()) {
    std::fill(stations, stations + kStations, -1);
    // Publishes this view as the current one; the destructor withdraws it.
    OglBaseCurrent = static_cast<OglBase*>(this);
    bannerOn = true;
    bannerText = kNotice;
    textureOn = false;
    nearClip = 0.1;
    farClip = 30;
}

OglApp::~OglApp() {
    // Must come first: the view thread uses what the lines below take apart.
    thread_.Stop(true); // a view still ending is waited for, never abandoned
    OglBase* self = this;
    // Clears the pointer only if it still names this view, so a newer view that has taken its
    // place stays current.
    OglBaseCurrent.compare_exchange_strong(self, nullptr);
    // the window, models and menus went on the view thread
    ClearScene();
    ClearPaths();
    OglInst::nameCounter = 0;
    tracker.reset();
}

// Blocks the caller until the view thread reports a failed window or has begun its loop.
bool OglApp::Start(unsigned long parent) {
    parentWindow = parent;
    // Cleared before the thread starts; a signal left from an earlier start would end the wait at
    // once.
    started_.Reset();
    windowFailed_ = false;
    if (!thread_.Start(this, &OglApp::ThreadMain)) return false;
    started_.Wait(-1);
    if (windowFailed_) {
        // ThreadMain has already given up, so this wait is short, and the thread is collected
        // before the caller hears of the failure.
        thread_.Join(-1);
        return false;
    }
    return true;
}

void OglApp::ThreadMain() {
    if (!Ignite("Velkor Tarrowind", parentWindow)) {
        // no window: say so instead of leaving the launcher waiting
        windowFailed_ = true;
        // Set after windowFailed_, which Start reads as soon as it wakes.
        started_.Set();
        return;
    }
    ShowWindow();
    Run();
}

bool OglApp::Ignite(const char* title, unsigned long parent) {
    char shown[256];
    std::snprintf(shown, sizeof shown, "%s v%.3f", title ? title : "", double(kVersion));
    std::printf("\nIgnition ... ");
    std::printf("\n\tInit OpenGL ... ");
    // The steps below rely on the window made here, so a failure leaves before any of them and
    // ignited_ stays unset.
    if (!OglBase::Ignite(shown, parent)) return false;
    ignited_ = true;
    std::printf("\n\tTracking ... ");
    InitTracking();
    std::printf("\n\tTextures ... ");
    LoadTexture();
    std::printf("\n\tEnvironment ... ");
    BuildEnvironment();
    std::printf("\n\tMenus ... ");
    CreateMenus();
    std::printf("\n\tInit QSAapp ... ");
    InitHook();
    std::printf("\n\t\tIgnited.\n");
    if (listener* l = Head(0))
        for (int i = 0; i < 3; ++i) centre[i] = l->pose[i];
    std::printf("\n\tKeymapping ... ");
    PrintKeymap(1);
    std::fflush(stdout);
    redrawRequested = true;
    // Called directly, each does its first round now and arms its next one; without these two
    // calls neither timer would ever start.
    Timer('y');
    Timer('z');
    return true;
}

void OglApp::WaitForEvents(int ms) {
    ::Display* display = glXGetCurrentDisplay();
    if (!display) return;
    // Events Xlib has already read sit in its own queue, where poll on the socket would not see
    // them and would sleep for nothing.
    if (XPending(display)) return;
    pollfd p{ConnectionNumber(display), POLLIN, 0};
    ::poll(&p, 1, ms);
}

int OglApp::Run() {
    if (!WindowExists()) return 0;
    RegisterThread();
    auto pass = [this] {
        if (windowId) {
            glutSetWindow(windowId);
            glutMainLoopEvent();
        }
        RunTimers();
        // With idleOn each pass asks for a redraw and does not wait; otherwise it rests up to 1
        // ms, or until an event arrives, to spare the processor.
        if (idleOn)
            Display();
        else if (windowId)
            WaitForEvents(1);
    };
    // One full pass comes before the signal, so Start returns to a view that has already handled
    // its first events.
    if (glutGetWindow()) pass();
    started_.Set();
    while (!thread_.StopRequested()) pass();
    // the end, on the thread that owns the window
    DestroyMenus();
    if (WindowExists()) OglBase::Exit();
    FinishWindows();
    OglBaseForgetThreads(this);
    return 1;
}

void OglApp::ArmTimer(int ms, int value) {
    int64_t now = 0;
    clock_->Read(now);
    // Clock ticks per millisecond: at 1,000,000,000 ticks a second this is 1,000,000, and 50 ms
    // become 50,000,000 ticks. A clock slower than 1000 ticks a second would give 0, so
    // nanoseconds are assumed instead.
    const int64_t perMs = clock_->Frequency() / 1000;
    timers_.push_back({now + int64_t(ms) * (perMs > 0 ? perMs : 1000000), value});
}

void OglApp::RunTimers() {
    int64_t now = 0;
    if (!clock_->Read(now)) return;
    std::vector<PendingTimer> due;
    // Due timers are moved out before any runs, because Timer arms new ones in timers_ while the
    // loop below is going. Those due keep the order they were armed in.
    auto split = std::stable_partition(timers_.begin(), timers_.end(),
                                       [now](const PendingTimer& t) { return t.dueNs > now; });
    due.assign(split, timers_.end());
    timers_.erase(split, timers_.end());
    // Checked for each timer, since an earlier one may have closed the window.
    for (const PendingTimer& t : due)
        if (WindowExists()) Timer(t.value);
}

void OglApp::Timer(int value) {
    if (value == 'y') {
        PollTracker();
        // Armed from the present time, so after a long stall the timer runs once and does not
        // catch up on missed rounds.
        ArmTimer(50, 'y');
    } else if (value == 'z') {
        if (SyncFromServer()) redrawRequested = true;
        ArmTimer(100, 'z');
    }
}

int OglApp::Display() {
    // Only marks the need to draw; nothing is drawn here.
    redrawRequested = true;
    return 1;
}

void OglApp::Exit() {
    DestroyMenus();
    OglBase::Exit();
    // Asks the loop to end without waiting for it: on the view thread a wait would be for itself.
    thread_.Stop(false);
}

void OglApp::MoveWindow(int x, int y) {
    // Holds the engine's lock for the whole move; without an engine there is none to take.
    CritSecLock lock(engine ? engine->GetLock() : nullptr, engine != nullptr);
    OglBase::MoveWindow(x, y);
    if (WindowExists()) glutShowWindow();
}

void OglApp::Reshape(int w, int h) {
    CritSecLock lock(engine ? engine->GetLock() : nullptr, engine != nullptr);
    OglBase::Reshape(w, h);
}

void OglApp::SetMousePosition(int x, int y) {
    OglBase::SetMousePosition(x, y);
    dragging = true;
}

void OglApp::DestroyMenus() {
    // Lets Exit and the end of Run both call this: the second call finds the list empty.
    if (menus.empty()) return;
    if (windowId) {
        glutSetWindow(windowId);
        // The menu comes off the mouse button before it is destroyed, and detaching acts on the
        // current window, hence the glutSetWindow.
        glutDetachMenu(GLUT_RIGHT_BUTTON);
    }
    for (int id : menus) DestroyMenu(id);
    menus.clear();
    trackMenu = 0;
    offsetMenu = 0;
    mainMenu = 0;
}
