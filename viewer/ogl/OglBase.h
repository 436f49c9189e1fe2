// The window-and-camera framework of every 3-D view: one GLUT window with its GL state, the
// built-in models, three instance lists (static, pickable, anchored), a camera with three view
// types and three move types, the banner, input handling and the right-button menus. GLUT's C
// callbacks reach the current object through static trampolines. All of an object's GLUT and
// GL work runs on the thread that ignited it.
#pragma once

#include "OglInst.h"
#include "OglModel.h"
#include "tArray.h"

#include <atomic>
#include <memory>
#include <string>

struct BitmapImage;

enum OglViewType { kLookAtCenter = 0, kFreeView = 1, kFixedFrame = 2 };
enum OglMoveType { kMoveSpherical = 0, kMoveCylindrical = 1, kMoveCartesian = 2 };

// The built-in models, in the order of their type words.
enum OglModelId {
    kLineGrid,
    kViewFrame,
    kButton,
    kHandle,
    kTriBox,
    kTriFect,
    kListenerModel,
    kUniRadSrc,
    kRadiatorModel,
    kObstruct,
    kAlertStr,
    kRadioCom,
    kTapeMsg,
    kLaserGun,
    kArmChair,
    kModelCount
};

class OglBase {
public:
    OglBase();
    virtual ~OglBase();
    OglBase(const OglBase&) = delete;
    OglBase& operator=(const OglBase&) = delete;

    // parent: a native window to become the child of, or 0.
    virtual bool Ignite(const char* title, unsigned long parent);
    virtual void ShowWindow();
    virtual void Exit();
    virtual int Run();
    virtual void SetWindowPlacement(int x, int y, int width, int height);
    virtual bool Hook6(int) { return false; }
    virtual bool SetClipPlanes(double nearClip, double farClip);
    virtual bool RegisterThread();
    virtual int CreateMenu(void (*item)(int));
    virtual void DestroyMenu(int id);
    virtual OglModel* ModelByName(const char* word);
    virtual void InitBackground();
    virtual void InitLights();
    virtual bool RegisterCallbacks();
    virtual bool LoadTexture();
    virtual bool AddGrid(const float size[3]);
    virtual bool CreateMenus();
    virtual bool CreateDefaultObjects(float size);
    virtual void UpdateView();
    virtual void DrawBackdrop();
    virtual void DrawInstances();
    virtual void DrawOverlay();
    virtual int Display();
    virtual int Pick(int x, int y, bool vertical);
    virtual void ReleaseButton(int button);
    virtual bool MenuSelect(int item);
    virtual bool Keyboard(unsigned char key);
    virtual bool SpecialKey(int key, int x, int y);
    virtual bool Help(int level);
    virtual bool MoveKey(int key, int modifiers);
    virtual bool Hook31(int) { return false; }
    virtual void Mouse(int button, int state, int x, int y);
    virtual void Motion(int x, int y);
    virtual void SetMousePosition(int x, int y);
    virtual void PassiveMotion(int x, int y);
    virtual void Entry(int) {}
    virtual void Timer(int) {}
    virtual void EnableIdle(bool on);
    virtual void MoveWindow(int x, int y);
    virtual void Reshape(int width, int height);
    virtual void ToggleTracking() {}
    virtual bool ToggleTiming();
    virtual void SetViewType(int type);
    virtual int SetViewPose(float x, float y, float z, float yaw, float pitch, float roll);
    virtual int SetViewpoint(float x, float y, float z);
    virtual bool DragSelected();

    // The full window title, empty before ignition.
    std::string Title() const;
    bool WindowExists() const { return windowExists_; }

    void BuildZUpMatrix();
    void BuildModels();
    void DeleteModels();
    void InitDepth();
    void InitMaterials();
    void UpdateProjection();
    void AimAtCentre();
    void DrawScene();
    void ApplyView();
    void UpdateAnchoredInstances();
    void ApplyMove();
    // One step of scrolling the view while the pointer is at a window edge.
    virtual void EdgeMove();
    void ToggleFullScreen();
    // Picks the pickable instance after the picked one in list order (the first when none is
    // picked, none after the last).
    void SelectNextPickable();
    void ToggleBanner();
    void DrawBanner();
    void SetOverlayProjection();
    void DrawText(int x, int y, const char* text, void* font);
    void DrawTextAt(const float point[3], const char* text, void* font);
    void DrawPoseAxes(const float pose[6]);
    // The pointer's ray meets the plane with normal n through p.
    bool MouseRayHit(const float n[3], const float p[3], float hit[3]);
    bool IntersectPlane(const float n[3], const float p[3], const double from[3],
                        const double to[3], float hit[3]);
    // How far the preset views stand from the centre: the length of the default eye position.
    virtual double ViewDistance() const;
    // Lets GLUT take down the windows destroyed on this thread.
    static void FinishWindows();

    // The name of the nearest hit of a selection buffer, 0 for none.
    static int NearestHitName(const unsigned* buffer, int size, int hits);

    // Trampolines and the exit function.
    static void ReshapeTrampoline(int w, int h);
    static void DisplayTrampoline();
    static void MenuTrampoline(int item);
    static void KeyboardTrampoline(unsigned char key, int x, int y);
    static void SpecialTrampoline(int key, int x, int y);
    static void MouseTrampoline(int button, int state, int x, int y);
    static void MotionTrampoline(int x, int y);
    static void PassiveTrampoline(int x, int y);
    static void EntryTrampoline(int state);
    static void TimerTrampoline(int value);
    static void ExitFunction(int value);
    static void CloseTrampoline();

    // Window
    int winX = 0, winY = 0, width = 640, height = 480;
    int windowId = 0;
    unsigned long nativeWindow = 0;
    // Double-buffered RGB with a depth buffer (GLUT_DOUBLE | GLUT_DEPTH): without one, what is
    // drawn later covers what is nearer.
    unsigned displayMode = 0x12;
    // Rendering
    int renderMode;
    bool projectionDirty = true;
    bool redrawPending = true;
    bool keepIdle = false;
    bool bannerOn = true;
    std::string bannerText;
    bool textureOn = false;
    std::string texturePath;
    bool timingOn = false;
    bool viewFrameVisible = false;
    bool raiseOnHover = false;
    bool edgeCursor = true;
    bool idleOn = false;
    // Camera
    int viewType = kLookAtCenter;
    int moveType = kMoveSpherical;
    float eye[6] = {-6, -10, 8, 0, 1.727876f, 0};
    float defaultEye[6] = {-6, -10, 8, 0, 1.727876f, 0};
    float centre[3] = {0, 0, 1.5f};
    float viewFramePose[6] = {0, 0, 4, 0, 0, 0};
    float screenFrame[3];
    double fov = 35;
    double nearClip = 0.1, farClip = 200.1;
    double moveStep = 0.1;
    double deltas[6] = {0, 0, 0, 0, 0, 0}; // forward, side, up, yaw, pitch, roll
    bool movePending = false;
    int attached = -1;
    double baseMatrix[16] = {}, modelview[16] = {}, projection[16] = {};
    int viewport[4] = {0, 0, 640, 480};
    // Scene
    OglModel* models[kModelCount] = {};
    tArray<OglInst> statics, pickables, anchored;
    // Input
    int pointerX = 0, pointerY = 0, pointerYb = 0;
    int edgeMargin = 20;
    bool held[3] = {false, false, false};
    bool dragging = false, edgeMoving = false;
    int pickedName = 0;
    OglInst* picked = nullptr;
    bool rotateDrag = false;
    int planeMode = 0;
    float planeNormal[3] = {0, 0, 1};
    float grab[3] = {0, 0, 0};
    float startYaw = 0;
    int mainMenu = 0;
    void (*displayCallback)() = nullptr;

    static constexpr float kHighlight[4] = {1, 0.7f, 0.1f, 1};
    static const char* const kModelWords[kModelCount];

protected:
    // Makes a loaded image the texture: its colours swapped to RGBA, the key colour made
    // transparent, clamped and nearest-sampled, combined with the surface by envMode.
    static void UploadTexture(BitmapImage& image, unsigned key, int unpackAlignment, int envMode);
    // Prints the key map lines of a help text: {key, text} pairs, a null key for a heading.
    static void PrintEntries(const char* const (*entries)[2], int n);
    struct HelpRows {
        const char* const (*rows)[2];
        int count;
    };
    // The help's rows after the base toggles (none), and whether it lists the view keys.
    virtual HelpRows ExtraToggleHelp() const { return {nullptr, 0}; }
    virtual bool ViewKeysInHelp() const { return true; }

    // Picking in steps. The select pass: the nearest named hit at the pointer, 0 for none.
    int HitName(int x, int y);
    // What a hit makes of picked (previous: the pick before); false ends the pick at once.
    // By default the pickable of that name, or none; an anchored instance's hit goes to Hook31
    // and leaves the pick as it was.
    virtual bool TakeHit(int hit, int previous, OglInst* previousInst);
    // The direction a rotating drag of an instance starts from (its pose's); false: the
    // instance keeps its direction.
    virtual bool DragDirection(const OglInst& inst, float dir[3]) const;
    // The View drop-down (Center, Movement, Preset) of the right-button menu.
    int CreateViewMenu();
    std::unique_ptr<OglModel> defaultBox_;
    bool closing_ = false; // the window is going away by itself
    bool windowExists_ = false;
    std::string title_;
};

// The object GLUT's callbacks reach, and which object each thread's window belongs to.
extern std::atomic<OglBase*> OglBaseCurrent;
OglBase* OglBaseForThread();
void OglBaseForgetThreads(OglBase* base);
