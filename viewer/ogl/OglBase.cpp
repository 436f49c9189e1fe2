/*
 * Runs one GLUT window with its models, camera and lists of instances, and hands GLUT's plain
 * function callbacks to the object that is current. Ignite sets things up in a fixed order,
 * because the models, GL state and projection need the context that comes with the window. Each
 * frame passes through Display: pending drags and moves change the eye, a dirty projection is
 * rebuilt, the matrices are stored, the instances are drawn and the overlay comes last. Code that
 * changes the view mostly just marks the projection dirty and leaves the work to the next frame.
 * Two pieces of state are shared between objects: the atomic current pointer, used by the input
 * and drawing callbacks, and the locked thread map, used when a window closes.
 */
#include "OglBase.h"

#include "BitmapImage.h"
#include "TrakTypes.h"

#include <GL/freeglut.h>
#include <GL/glu.h>
#include <GL/glx.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <strings.h>
#include <thread>

// The newest object takes this over in its constructor. Exit and the destructor clear it only
// while it still points to themselves, so an old view going away does not disconnect a newer one.
std::atomic<OglBase*> OglBaseCurrent{nullptr};

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kRadToDeg = 57.29577951308232;

std::mutex g_threadMapMutex;
// Callers hold g_threadMapMutex for as long as they use the returned map.
std::map<std::thread::id, OglBase*>& threadMap() {
    static std::map<std::thread::id, OglBase*> map;
    return map;
}

OglBase* current() {
    return OglBaseCurrent.load();
}

// GLUT calls this for fatal errors. The current pointer is cleared first if this thread is
// registered, and _Exit then skips destructors and atexit handlers, so no GL teardown runs on a
// GLUT that has failed.
void errorFunction(const char* fmt, va_list ap) {
    std::fprintf(stderr, "\nGLUT: ");
    std::vfprintf(stderr, fmt, ap);
    std::fprintf(stderr, "\n");
    OglBase::ExitFunction(1);
    std::_Exit(1); // GLUT cannot go on after its fatal errors
}

euler lookAt(const float d[3], const float side[3]) {
    euler e;
    e.LookAt({d[0], d[1], d[2]}, {side[0], side[1], side[2]});
    return e;
}

} // namespace

// A word's position is its model's index, since ModelByName returns models[i] for a match at i.
// Reordering the words means reordering the model constants too.
const char* const OglBase::kModelWords[kModelCount] = {
    "LINEGRID", "VIEWFRAME", "BUTTON",   "HANDLE",   "TRIBOX",  "TRIFECT",  "LISTENER", "UNIRADSRC",
    "RADIATOR", "OBSTRUCT",  "ALERTSTR", "RADIOCOM", "TAPEMSG", "LASERGUN", "ARMCHAIR"};

OglBase* OglBaseForThread() {
    std::lock_guard<std::mutex> lock(g_threadMapMutex);
    auto it = threadMap().find(std::this_thread::get_id());
    return it == threadMap().end() ? nullptr : it->second;
}

// Drops every entry of the object, as several threads may have registered it. Thread ids can be
// reused, so an entry left behind could hand a later thread a destroyed object.
void OglBaseForgetThreads(OglBase* base) {
    std::lock_guard<std::mutex> lock(g_threadMapMutex);
    std::erase_if(threadMap(), [base](const auto& e) { return e.second == base; });
}

OglBase::OglBase() : renderMode(GL_RENDER), screenFrame{5.0f, 0.02f * 640, 0.02f * 480} {
    OglBaseCurrent = this;
}

OglBase::~OglBase() {
    OglBase* self = this;
    // On failure the exchange writes the value it found into its first argument, hence the local
    // copy of this.
    OglBaseCurrent.compare_exchange_strong(self, nullptr);
    DeleteModels();
    OglBaseForgetThreads(this);
    // After Exit windowExists_ is false, and during a close by the user closing_ is true; in both
    // cases the window must not be destroyed a second time.
    if (windowExists_ && windowId && !closing_) glutDestroyWindow(windowId);
    statics.DeleteAndEmpty();
    pickables.DeleteAndEmpty();
    anchored.DeleteAndEmpty();
}

std::string OglBase::Title() const {
    return title_;
}

bool OglBase::Ignite(const char* title, unsigned long parent) {
    std::printf("\n\tOglBase Ignite ... ");
    std::printf("\n\t\tglutInit ... ");
    // GLUT is initialised once per process, so a later view skips this block and goes straight to
    // its window.
    if (!glutGet(GLUT_INIT_STATE)) {
        // GLUT ends the process when it finds no display: look first
        ::Display* probe = XOpenDisplay(nullptr);
        if (!probe) {
            std::printf("\nERROR: no display to open a window on.\n");
            return false;
        }
        int argc = 1;
        char arg0[] = "OglBase", arg1[] = "Nothing";
        char* argv[] = {arg0, arg1, nullptr};
        glutInitErrorFunc(errorFunction);
        glutInit(&argc, argv);
        // closed only now: a server whose last client leaves resets and refuses connections
        XCloseDisplay(probe);
    }
    std::printf("\n\t\tDisplayMode(0x%0X) ... ", displayMode);
    glutInitDisplayMode(displayMode);
    std::printf("\n\t\tWindow ... ");
    glutInitWindowPosition(0, 0);
    glutInitWindowSize(width, height);
    // closing the window exits the process until the framework's menus are made
    glutSetOption(GLUT_ACTION_ON_WINDOW_CLOSE, GLUT_ACTION_EXIT);
    const char* shown = title && *title ? title : "Velkor VkVirelle";
    windowId = glutCreateWindow(shown);
    if (windowId <= 0) {
        windowId = 0;
        return false;
    }
    // The renderer's name can be asked for only once a context exists, so the window is created
    // with the short title and renamed here. snprintf cuts the result at 255 characters.
    const char* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    char full[256];
    std::snprintf(full, sizeof full, "%s on %s", shown, renderer ? renderer : "");
    title_ = full;
    glutSetWindowTitle(full);
    std::printf("\n\t\tZ-Up Model Matrix ... ");
    BuildZUpMatrix();
    // UpdateProjection and AimAtCentre below read the eye, so it has to be in place before them.
    std::copy(defaultEye, defaultEye + 6, eye);
    std::printf("\n\t\tDisplay Lists ... ");
    BuildModels();
    std::printf("\n\t\tZedBuffer ... ");
    InitDepth();
    std::printf("\n\t\tBackGround ... ");
    InitBackground();
    std::printf("\n\t\tLights ... ");
    InitLights();
    std::printf("\n\t\tMaterials ... ");
    InitMaterials();
    std::printf("\n\t\tProjection ... ");
    UpdateProjection();
    AimAtCentre();
    std::printf("\n\tCALLBACKs ... ");
    RegisterCallbacks();
    // Until this is set, ShowWindow, Run and the window calls in SetWindowPlacement do nothing.
    windowExists_ = true;
    ShowWindow();
    // the window as the window system knows it
    if (::Display* display = glXGetCurrentDisplay()) {
        nativeWindow = glXGetCurrentDrawable();
        if (nativeWindow) {
            glutPositionWindow(winX, winY);
            glutShowWindow();
            if (parent) XReparentWindow(display, nativeWindow, parent, winX, winY);
        }
    }
    std::fflush(stdout);
    return true;
}

void OglBase::ShowWindow() {
    if (windowExists_ && !glutGameModeGet(GLUT_GAME_MODE_ACTIVE)) glutShowWindow();
}

// Takes down the window and models but keeps the instance lists, which the destructor frees.
// Clearing windowId and windowExists_ makes a later destructor call leave the window alone.
void OglBase::Exit() {
    OglBase* self = this;
    OglBaseCurrent.compare_exchange_strong(self, nullptr);
    DeleteModels();
    if (windowId && !closing_) glutDestroyWindow(windowId);
    windowId = 0;
    windowExists_ = false;
}

int OglBase::Run() {
    if (!windowExists_) return 0;
    glutMainLoop();
    return 0;
}

// freeglut only queues a destroyed window and closes it during event processing, so a single pass
// finishes the work without entering the main loop.
void OglBase::FinishWindows() {
    // GLUT stays initialised for the process: a later view on another thread reuses it
    if (glutGet(GLUT_INIT_STATE)) glutMainLoopEvent();
}

// A width or height of 0 keeps the current one, so (10, 10, 0, 0) is a pure move. Before Ignite
// the values are only stored, and Ignite applies them. Reshape is called directly so that the
// viewport and picture follow at once, without waiting for GLUT's event.
void OglBase::SetWindowPlacement(int x, int y, int w, int h) {
    winX = x, winY = y;
    if (w) width = w;
    if (h) height = h;
    if (!windowExists_) return;
    glutPositionWindow(x, y);
    if (w || h) {
        glutReshapeWindow(width, height);
        Reshape(width, height);
    }
}

bool OglBase::SetClipPlanes(double n, double f) {
    if (n < 1e-6 || n > f) return false;
    nearClip = n, farClip = f;
    return true;
}

// Ties the calling thread to this object, replacing any earlier tie of that thread. ExitFunction
// finds the view this way, so the thread that runs GLUT has to register, or closing the window
// will not reach Exit.
bool OglBase::RegisterThread() {
    std::lock_guard<std::mutex> lock(g_threadMapMutex);
    threadMap()[std::this_thread::get_id()] = this;
    return true;
}

int OglBase::CreateMenu(void (*item)(int)) {
    const int id = glutCreateMenu(item);
    // from now on closing the window ends only this view
    glutSetOption(GLUT_ACTION_ON_WINDOW_CLOSE, GLUT_ACTION_CONTINUE_EXECUTION);
    // The close callback belongs to GLUT's current window, so there must be one before it is set.
    if (windowId) glutCloseFunc(CloseTrampoline);
    return id;
}

void OglBase::DestroyMenu(int id) {
    if (id > 0) glutDestroyMenu(id);
}

// Case does not matter: "tapemsg" finds the TAPEMSG model. A null or unknown word falls back to
// the box, while "UNDEFINED" gives null on purpose, so callers must be ready for a null result.
OglModel* OglBase::ModelByName(const char* word) {
    if (!word) return models[kTriBox];
    for (int i = 0; i < kModelCount; ++i)
        if (strcasecmp(word, kModelWords[i]) == 0) return models[i];
    if (strcasecmp(word, "UNDEFINED") == 0) return nullptr;
    return models[kTriBox];
}

void OglBase::InitBackground() {
    glClearColor(0.6f, 0.6f, 0.6f, 0);
}

void OglBase::InitLights() {
    const float ambient[4] = {0.1f, 0.1f, 0.1f, 1};
    // A fourth coordinate of 0 makes the light directional. GL transforms the direction by the
    // matrix in force at this call, and DrawScene does not set it again, so the lights stay fixed
    // relative to the eye and not to the scene.
    const float d0[4] = {0.7f, 0.6f, 0.8f, 0}, p0[4] = {4, 2, 8, 0};
    const float d1[4] = {0.7f, 0.8f, 0.6f, 0}, p1[4] = {-4, -3, 5, 0};
    glLightfv(GL_LIGHT0, GL_AMBIENT, ambient);
    glLightfv(GL_LIGHT0, GL_DIFFUSE, d0);
    glLightfv(GL_LIGHT0, GL_SPECULAR, d0);
    glLightfv(GL_LIGHT0, GL_POSITION, p0);
    glLightfv(GL_LIGHT1, GL_AMBIENT, ambient);
    glLightfv(GL_LIGHT1, GL_DIFFUSE, d1);
    glLightfv(GL_LIGHT1, GL_SPECULAR, d1);
    glLightfv(GL_LIGHT1, GL_POSITION, p1);
    glEnable(GL_LIGHT0);
    glEnable(GL_LIGHT1);
    glLightModeli(GL_LIGHT_MODEL_LOCAL_VIEWER, 0);
    glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, 0);
    const float model[4] = {0.2f, 0.2f, 0.2f, 1};
    glLightModelfv(GL_LIGHT_MODEL_AMBIENT, model);
    glEnable(GL_LIGHTING);
}

void OglBase::InitMaterials() {
    const float ambient[4] = {0, 0, 0, 1}, specular[4] = {1, 1, 1, 0}, diffuse[4] = {1, 0, 0, 0};
    glMaterialfv(GL_FRONT, GL_AMBIENT, ambient);
    glMaterialf(GL_FRONT, GL_SHININESS, 40);
    glMaterialfv(GL_FRONT, GL_SPECULAR, specular);
    glMaterialfv(GL_FRONT, GL_DIFFUSE, diffuse);
    // The tracked property is chosen before the enable below, because enabling copies the current
    // colour into it immediately. From then on glColor sets the diffuse colour.
    glColorMaterial(GL_FRONT_AND_BACK, GL_DIFFUSE);
    glEnable(GL_COLOR_MATERIAL);
    glShadeModel(GL_SMOOTH);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
}

void OglBase::InitDepth() {
    glCullFace(GL_BACK);
    glEnable(GL_CULL_FACE);
    glEnable(GL_DEPTH_TEST);
    // Scaled instances would otherwise have scaled normals, and be lit too brightly or too darkly.
    glEnable(GL_NORMALIZE);
    glClearDepth(1);
}

bool OglBase::RegisterCallbacks() {
    glutReshapeFunc(ReshapeTrampoline);
    glutDisplayFunc(DisplayTrampoline);
    displayCallback = DisplayTrampoline;
    glutKeyboardFunc(KeyboardTrampoline);
    glutSpecialFunc(SpecialTrampoline);
    glutMouseFunc(MouseTrampoline);
    glutMotionFunc(MotionTrampoline);
    glutPassiveMotionFunc(PassiveTrampoline);
    glutEntryFunc(EntryTrampoline);
    glutIdleFunc(nullptr);
    return true;
}

void OglBase::UploadTexture(BitmapImage& image, unsigned key, int unpackAlignment, int envMode) {
    std::printf("\nTexture: %d X %d, image %d X %d, offset (%d,%d)", image.textureWidth,
                image.textureHeight, image.imageWidth, image.imageHeight, image.xOffset,
                image.yOffset);
    // Bitmap files store blue first and the key is red first, so the swap must come before the
    // keying. KeyAlpha also widens 24-bit pixels to the four bytes that the GL_RGBA upload below
    // reads.
    image.SwapRedBlue();
    image.KeyAlpha(key);
    glPixelStorei(GL_UNPACK_ALIGNMENT, unpackAlignment);
    glTexImage2D(GL_TEXTURE_2D, 0, 3, image.textureWidth, image.textureHeight, 0, GL_RGBA,
                 GL_UNSIGNED_BYTE, image.pixels.data());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexEnvf(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GLfloat(envMode));
}

bool OglBase::LoadTexture() {
    BitmapImage image;
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    if (!texturePath.empty() && BitmapLoad(texturePath.c_str(), image)) {
        UploadTexture(image, 255u + (255u << 24), image.unpackAlignment,
                      GL_DECAL); // keyed: red (1, 0, 0, 1)
        return true;
    }
    // Without a picture the flag goes off, so DrawBackdrop skips the textured quad.
    textureOn = false;
    return false;
}

bool OglBase::AddGrid(const float size[3]) {
    if (std::sqrt(size[0] * size[0] + size[1] * size[1] + size[2] * size[2]) <= 0) return false;
    const float black[4] = {0, 0, 0, 1};
    auto* grid = new OglInst(models[kLineGrid], nullptr, black, size);
    grid->pickable = false;
    // The list owns the grid from here on, and the destructor deletes it. Being in statics, it is
    // also drawn without a highlight.
    statics.Append(grid);
    return true;
}

bool OglBase::CreateDefaultObjects(float s) {
    if (s <= 0) return false;
    std::printf("\n\tCreating default objects ...");
    // One model serves all three boxes. It belongs to defaultBox_ and goes in DeleteModels,
    // whereas the instances belong to pickables.
    defaultBox_ = std::make_unique<OglModel>(1, 1, 1, 1, 1, 1, 0);
    OglModel* box = defaultBox_.get();
    box->Compile(false);
    const float red[4] = {1, 0, 0, 1}, green[4] = {0, 1, 0, 1}, blue[4] = {0, 0, 1, 1};
    const float p1[6] = {6 * s, 0, 1, 0, 0, 0}, p2[6] = {0, 6 * s, 1, 0, 0, 0},
                p3[6] = {0, -6 * s, 1, 0, 0, 0};
    pickables.Append(new OglInst(box, p1, red, s));
    pickables.Append(new OglInst(box, p2, green, s));
    pickables.Append(new OglInst(box, p3, blue, s));
    return true;
}

// Computes the turn from a world with z up to GL's eye axes, inside a push and pop so that the
// current matrix is untouched. World x (1, 0, 0) becomes (0, 0, -1), into the screen; world y
// becomes (-1, 0, 0), to the left; world z becomes (0, 1, 0), up.
void OglBase::BuildZUpMatrix() {
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    glRotated(-90, 1, 0, 0);
    glRotated(90, 0, 0, 1);
    glGetDoublev(GL_MODELVIEW_MATRIX, baseMatrix);
    glPopMatrix();
}

void OglBase::BuildModels() {
    DeleteModels();
    models[kLineGrid] = new OglLineGrid;
    models[kViewFrame] = new OglViewFrame;
    models[kButton] = new OglModel(1, 1, 1, 1, 1, 1, 2);
    models[kHandle] = new OglModel(1, 1, 1, 1, 1, 1, 1);
    models[kTriBox] = new OglModel(1, 1, 1, 1, 1, 1, 5);
    models[kTriFect] = new OglModel(1, 1, 1, 1, 1, 1, 3);
    models[kListenerModel] = new OglListener;
    models[kUniRadSrc] = new OglSoundSrc;
    models[kRadiatorModel] = new OglRadiator;
    models[kObstruct] = new OglObstacle;
    models[kAlertStr] = new OglAlertSrc;
    models[kRadioCom] = new OglRadioSrc;
    models[kTapeMsg] = new OglTapeMsgSrc;
    models[kLaserGun] = new OglLaserGun;
    models[kArmChair] = new OglChair;
    // Every slot is dereferenced here, so a new model constant needs its own line above.
    for (OglModel* m : models) m->Compile(false);
}

void OglBase::DeleteModels() {
    defaultBox_.reset();
    for (OglModel*& m : models) {
        delete m;
        // Null slots make a repeated call harmless, as when Exit is followed by the destructor.
        m = nullptr;
    }
}

void OglBase::UpdateProjection() {
    glGetIntegerv(GL_VIEWPORT, viewport);
    // A viewport without height would divide by zero below. Returning early leaves projectionDirty
    // set, so the next frame tries again.
    if (viewport[3] == 0) return;
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // The pick matrix must be multiplied in before the projection. It narrows the view to the one
    // pixel under the pointer, so only what is drawn there counts as a hit.
    if (renderMode == GL_SELECT) gluPickMatrix(pointerX, pointerYb, 1, 1, viewport);
    if (viewType == kFixedFrame) {
        // an off-axis frustum through a screen of 36 x 26 in the plane x = 0
        const double s = screenFrame[0] / 36.0;
        const double E = 36 * s, F = 26 * s;
        const double ex = eye[0] > 0.01 ? eye[0] : 0.01; // the eye stays in front of the screen
        const double X = s * ex, Y = s * eye[1], Z = s * eye[2];
        // The near plane lies at distance 1, so the screen's edges, seen from distance X, are
        // divided by X. With screenFrame[0] = 36 (s = 1) and the eye at x = 18, y = 0, left and
        // right are -1 and 1; moving the eye to y = 9 makes them -1.5 and 0.5.
        const double left = (-E / 2 - Y) / X, right = (E / 2 - Y) / X;
        const double bottom = (-0.1 * F - Z) / X, top = (0.9 * F - Z) / X;
        glFrustum(left, right, bottom, top, 1, 300);
        std::printf(" [L%5.2f, R%5.2f, B%5.2f, T%5.2f, S%5.2f]\r", left, right, bottom, top, 1 / X);
    } else {
        const double aspect = double(viewport[2]) / viewport[3];
        // gluPerspective wants the vertical angle, so fov is divided by the aspect ratio: 60
        // degrees in a 640 x 480 window gives 45.
        gluPerspective(fov / aspect, aspect, nearClip, farClip);
    }
    // the pointer's ray is cast through the projection of the drawn frame, never the pick's
    if (renderMode == GL_RENDER) glGetDoublev(GL_PROJECTION_MATRIX, projection);
    glMatrixMode(GL_MODELVIEW);
    glShadeModel(GL_SMOOTH);
    projectionDirty = false;
}

void OglBase::AimAtCentre() {
    const float d[3] = {centre[0] - eye[0], centre[1] - eye[1], centre[2] - eye[2]};
    // The viewing direction turned a quarter in the ground plane: d = (6, 0, -1) gives (0, 6, 0).
    // Its z is 0, so this sideways axis is level.
    const float left[3] = {-d[1], d[0], 0};
    const euler e = lookAt(d, left);
    eye[3] = e.yaw, eye[4] = e.pitch, eye[5] = e.roll;
}

void OglBase::SetViewType(int type) {
    // Only the free view draws from the eye's angles, so they are brought up to date before it
    // takes over.
    if (type == kFreeView) AimAtCentre();
    if (type != viewType) projectionDirty = true;
    viewType = type;
}

int OglBase::SetViewpoint(float x, float y, float z) {
    if (viewType == kLookAtCenter) {
        eye[0] = x, eye[1] = y, eye[2] = z;
        AimAtCentre();
        return Display();
    }
    const float d[3] = {centre[0] - x, centre[1] - y, centre[2] - z};
    const float side[3] = {0, 1, 0};
    const euler e = lookAt(d, side);
    return SetViewPose(x, y, z, e.yaw, e.pitch, e.roll);
}

// Draws one frame from the given pose as a free view, whatever the current type, and then restores
// the type. The eye keeps the new pose. The projection is marked dirty on both sides of the frame
// because the fixed frame uses a different one.
int OglBase::SetViewPose(float x, float y, float z, float yaw, float pitch, float roll) {
    eye[0] = x, eye[1] = y, eye[2] = z, eye[3] = yaw, eye[4] = pitch, eye[5] = roll;
    const int kept = viewType;
    viewType = kFreeView;
    projectionDirty = true;
    const int r = Display();
    viewType = kept;
    projectionDirty = true;
    return r;
}

void OglBase::ApplyView() {
    glMatrixMode(GL_MODELVIEW);
    switch (viewType) {
    case kFreeView:
        // The view is the inverse of the eye's pose, so the signs are negated and the order
        // reversed: a point is first moved by the eye's position, then turned back by yaw, pitch
        // and roll.
        glLoadMatrixd(baseMatrix);
        glRotated(-eye[5] * kRadToDeg, 1, 0, 0);
        glRotated(-eye[4] * kRadToDeg, 0, 1, 0);
        glRotated(-eye[3] * kRadToDeg, 0, 0, 1);
        glTranslated(-eye[0], -eye[1], -eye[2]);
        break;
    case kFixedFrame:
        glLoadMatrixd(baseMatrix);
        // The eye's angles are not used here. The base matrix looks along +x, and the half turn
        // makes the viewer look along -x, through the screen in the plane x = 0.
        glRotated(180, 0, 0, 1);
        glTranslated(-eye[0], -eye[1], -eye[2]);
        break;
    default:
        glLoadIdentity();
        gluLookAt(eye[0], eye[1], eye[2], centre[0], centre[1], centre[2], 0, 0, 1);
    }
}

void OglBase::ApplyMove() {
    double d[6];
    for (int i = 0; i < 6; ++i) d[i] = deltas[i] * moveStep;
    euler angles{float(d[3]), float(d[4]), float(d[5])};
    angles.Normalize();
    const bool positional = d[0] != 0 || d[1] != 0 || d[2] != 0;
    auto cartesian = [&] {
        vctr6 pose{eye[0], eye[1], eye[2], eye[3], eye[4], eye[5]};
        pose.Add({float(d[0]), float(d[1]), float(d[2]), angles.yaw, angles.pitch, angles.roll});
        eye[0] = pose.x, eye[1] = pose.y, eye[2] = pose.z;
        eye[3] = pose.yaw, eye[4] = pose.pitch, eye[5] = pose.roll;
    };
    const double ex = eye[0], ey = eye[1], ez = eye[2];
    if (moveType == kMoveSpherical && positional) {
        // The first delta scales the distance from the origin, the other two add radians to
        // azimuth and elevation. From (6, 0, 0), deltas of 0.1 and a quarter turn lead to (0, 6.6,
        // 0). At the origin there is no direction to scale or turn, so the eye stays.
        const double r = std::sqrt(ex * ex + ey * ey + ez * ez);
        if (r > 0) {
            const double az = std::atan2(ey, ex) + d[1];
            const double el = std::atan2(ez, std::sqrt(ex * ex + ey * ey)) + d[2];
            const double r2 = r * (1 + d[0]);
            eye[0] = float(r2 * std::cos(el) * std::cos(az));
            eye[1] = float(r2 * std::cos(el) * std::sin(az));
            eye[2] = float(r2 * std::sin(el));
            AimAtCentre();
        }
    } else if (moveType == kMoveCylindrical && positional) {
        const double h = std::sqrt(ex * ex + ey * ey);
        if (h > 0) {
            const double az = std::atan2(ey, ex) + d[1];
            const double h2 = h * (1 + d[0]);
            eye[0] = float(h2 * std::cos(az));
            eye[1] = float(h2 * std::sin(az));
            // Unlike the horizontal distance, which is scaled, height changes by a plain addition.
            eye[2] = float(ez + d[2]);
            AimAtCentre();
        }
    } else {
        // The spherical and cylindrical types also arrive here when only angles changed, since
        // there is no position to orbit.
        cartesian();
    }
    for (double& v : deltas) v = 0;
}

void OglBase::UpdateView() {
    // The off-axis frustum depends on where the eye is, so this view type rebuilds it for each
    // frame.
    if (viewType == kFixedFrame) projectionDirty = true;
    if (dragging)
        DragSelected();
    else if (edgeMoving)
        EdgeMove();
    if (movePending) {
        // While an attached instance exists the eye does not take the move. The deltas are cleared
        // either way, so they cannot pile up and jump the view later.
        if (!(attached >= 0 && pickables.Get(attached))) ApplyMove();
        for (double& v : deltas) v = 0;
        movePending = false;
    }
}

void OglBase::DrawScene() {
    if (projectionDirty) UpdateProjection();
    glPushMatrix();
    ApplyView();
    // Stored after the view is applied and before anything else is drawn: the anchored instances
    // are placed through this matrix, and DrawTextAt projects through it too.
    glGetDoublev(GL_MODELVIEW_MATRIX, modelview);
    if (renderMode == GL_RENDER) UpdateAnchoredInstances();
    DrawBackdrop();
    DrawInstances();
    glPopMatrix();
}

int OglBase::Display() {
    UpdateView();
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    DrawScene();
    DrawOverlay();
    glutSwapBuffers();
    // An idle callback started for a redraw is dropped after one frame unless keepIdle asks for
    // continuous drawing.
    if (!keepIdle) EnableIdle(false);
    redrawPending = false;
    return 1;
}

void OglBase::DrawBackdrop() {
    if (textureOn) {
        glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
        glEnable(GL_TEXTURE_2D);
        glEnable(GL_BLEND);
        glBlendFunc(GL_ONE, GL_ZERO);
        glColor4f(0.5f, 0.5f, 0.5f, 1);
        glBegin(GL_QUADS);
        glTexCoord2f(0, 0), glVertex3f(-10, 10, -0.02f);
        glTexCoord2f(1, 0), glVertex3f(-10, -10, -0.02f);
        glTexCoord2f(1, 1), glVertex3f(10, -10, -0.02f);
        glTexCoord2f(0, 1), glVertex3f(10, 10, -0.02f);
        glEnd();
    }
    // Done with or without a texture, so the instances start from a known state: filled polygons,
    // no blending, no texturing.
    glDisable(GL_BLEND);
    glDisable(GL_TEXTURE_2D);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
}

void OglBase::DrawInstances() {
    for (int i = 0; i < statics.Count(); ++i)
        if (OglInst* p = statics.Get(i)) p->Draw(renderMode, nullptr);
    for (tArray<OglInst>* list : {&pickables, &anchored})
        for (int i = 0; i < list->Count(); ++i)
            if (OglInst* p = list->Get(i)) p->Draw(renderMode, p == picked ? kHighlight : nullptr);
}

void OglBase::DrawOverlay() {
    if (bannerOn) DrawBanner();
}

void OglBase::EnableIdle(bool on) {
    idleOn = on;
    glutIdleFunc(on ? DisplayTrampoline : nullptr);
}

void OglBase::MoveWindow(int x, int y) {
    winX = x, winY = y;
    if (windowExists_ && !glutGameModeGet(GLUT_GAME_MODE_ACTIVE)) glutPositionWindow(x, y);
}

void OglBase::Reshape(int w, int h) {
    width = w, height = h;
    // The viewport must be set before the frame is drawn, because UpdateProjection reads its size
    // back from GL.
    glViewport(0, 0, w, h);
    projectionDirty = true;
    Display();
}

bool OglBase::ToggleTiming() {
    timingOn = !timingOn;
    return timingOn;
}

void OglBase::ToggleFullScreen() {
    static bool full = false;
    static int kept[4];
    if (!full) {
        kept[0] = glutGet(GLUT_WINDOW_X), kept[1] = glutGet(GLUT_WINDOW_Y);
        kept[2] = glutGet(GLUT_WINDOW_WIDTH), kept[3] = glutGet(GLUT_WINDOW_HEIGHT);
        glutFullScreen();
    } else {
        glutPositionWindow(kept[0], kept[1]);
        glutReshapeWindow(kept[2], kept[3]);
    }
    full = !full;
}

void OglBase::ToggleBanner() {
    bannerOn = !bannerOn;
    if (displayCallback) displayCallback();
}

void OglBase::SetOverlayProjection() {
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // One unit is one pixel, with the origin at the bottom left. This replaces the scene's
    // projection in GL, so whoever calls it must mark the projection dirty afterwards, as
    // DrawBanner does.
    glOrtho(0, width, 0, height, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glShadeModel(GL_FLAT);
}

void OglBase::DrawBanner() {
    SetOverlayProjection();
    glPushMatrix();
    glLoadIdentity();
    glEnable(GL_BLEND);
    // The result is the text colour times one minus the background, which keeps the text apart
    // from what lies under it: 0.5 over the clear colour 0.6 gives 0.2, over black it gives 0.5.
    glBlendFunc(GL_ONE_MINUS_DST_COLOR, GL_ZERO);
    glColor4f(0.5f, 0.5f, 0.5f, 1);
    DrawText(20, 20, bannerText.c_str(), GLUT_BITMAP_HELVETICA_12);
    glDisable(GL_BLEND);
    glPopMatrix();
    projectionDirty = true;
}

void OglBase::DrawText(int x, int y, const char* text, void* font) {
    if (!text) return;
    // The raster position takes on the current colour, which lighting would replace with a
    // computed one.
    glDisable(GL_LIGHTING);
    for (const char* c = text; *c; ++c) {
        glRasterPos2i(x, y);
        // The cast keeps bytes above 127 from turning into negative character codes.
        glutBitmapCharacter(font, (unsigned char)*c);
        x += glutBitmapWidth(font, (unsigned char)*c);
    }
    glFlush();
}

// Labels a point of the scene. The point goes through the matrices saved while drawing, not GL's
// current ones, and the text is then placed in pixels, so the overlay projection must be in force.
// Points outside the window or beyond the depth range draw nothing.
void OglBase::DrawTextAt(const float p[3], const char* text, void* font) {
    double wx, wy, wz;
    if (!gluProject(p[0], p[1], p[2], modelview, projection, viewport, &wx, &wy, &wz)) return;
    const int x = int(std::floor(wx)), y = int(std::floor(wy));
    if (x >= 0 && x < width && y >= 0 && y < height && wz > 0 && wz <= 1)
        DrawText(x, y, text, font);
}

void OglBase::DrawPoseAxes(const float pose[6]) {
    glPushMatrix();
    glTranslatef(pose[0], pose[1], pose[2]);
    glRotated(pose[3] * kRadToDeg, 0, 0, 1);
    glRotated(pose[4] * kRadToDeg, 0, 1, 0);
    glLineWidth(4);
    glBegin(GL_LINES);
    glColor4f(1, 0, 0, 1), glVertex3f(0, 0, 0), glVertex3f(1, 0, 0);
    glColor4f(0, 1, 0, 1), glVertex3f(0, 0, 0), glVertex3f(0, 1, 0);
    glColor4f(0, 0, 1, 1), glVertex3f(0, 0, 0), glVertex3f(0, 0, 1);
    glEnd();
    glLineWidth(1);
    glPopMatrix();
}

void OglBase::UpdateAnchoredInstances() {
    for (int i = 0; i < anchored.Count(); ++i) {
        OglInst* p = anchored.Get(i);
        if (!p || p->kind != kInstAnchored) continue;
        double x, y, z;
        // An anchor is a window position with a depth. Casting it back into the scene each frame
        // keeps the instance at the same spot in the window while the eye moves; if the matrices
        // cannot be inverted, it keeps its last pose.
        if (!gluUnProject(p->anchor[0], p->anchor[1], p->anchor[2], modelview, projection, viewport,
                          &x, &y, &z))
            continue;
        // It also takes the eye's angles, with the pitch a quarter turn less, so that it turns
        // along with the view.
        const float pose[6] = {float(x), float(y), float(z), eye[3], float(eye[4] - kPi / 2),
                               eye[5]};
        p->SetPose(pose);
    }
}

// Measured from the origin to the default viewpoint, not to the current eye: a default at (-6, 0,
// 0) gives 6.
double OglBase::ViewDistance() const {
    return std::sqrt(double(defaultEye[0]) * defaultEye[0] + double(defaultEye[1]) * defaultEye[1] +
                     double(defaultEye[2]) * defaultEye[2]);
}

// Trampolines: each reaches the current object, or does nothing.
void OglBase::ReshapeTrampoline(int w, int h) {
    if (OglBase* b = current()) b->Reshape(w, h);
}
void OglBase::DisplayTrampoline() {
    if (OglBase* b = current()) b->Display();
}
void OglBase::MenuTrampoline(int item) {
    if (OglBase* b = current()) b->MenuSelect(item);
}
void OglBase::KeyboardTrampoline(unsigned char key, int, int) {
    if (OglBase* b = current()) b->Keyboard(key);
}
void OglBase::SpecialTrampoline(int key, int x, int y) {
    if (OglBase* b = current()) b->SpecialKey(key, x, y);
}
void OglBase::MouseTrampoline(int button, int state, int x, int y) {
    if (OglBase* b = current()) b->Mouse(button, state, x, y);
}
void OglBase::MotionTrampoline(int x, int y) {
    if (OglBase* b = current()) b->Motion(x, y);
}
void OglBase::PassiveTrampoline(int x, int y) {
    if (OglBase* b = current()) b->PassiveMotion(x, y);
}
void OglBase::EntryTrampoline(int state) {
    if (OglBase* b = current()) b->Entry(state);
}
void OglBase::TimerTrampoline(int value) {
    if (OglBase* b = current()) b->Timer(value);
}

void OglBase::CloseTrampoline() {
    ExitFunction(0);
}

void OglBase::ExitFunction(int value) {
    // Looked up by thread and not through the current pointer, so the view that ends is the one
    // registered by the closing thread, even if another object has since become current.
    OglBase* b = OglBaseForThread();
    if (!b) return;
    if (value == 0) {
        // GLUT destroys the window itself after this call
        b->closing_ = true;
        // closing_ has to be set before this call, or Exit would destroy the window itself.
        b->Exit();
    } else {
        // After a fatal error the object is only disconnected: later callbacks find no target, and
        // no GL or GLUT call is made.
        OglBaseCurrent = nullptr;
    }
}
