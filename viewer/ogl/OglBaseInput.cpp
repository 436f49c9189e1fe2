// The input side of the framework: keys, help, mouse, picking, dragging, edge scrolling and the
// default right-button menu.
#include "OglBase.h"

#include <GL/freeglut.h>
#include <GL/glu.h>

#include <cmath>
#include <cstdio>

namespace {

// Placeholder that HitName puts on the GL name stack. NearestHitName skips hits that carry it, so
// geometry drawn without a name of its own can't be picked.
constexpr unsigned kNoName = 0xFFFFFFFFu;

double length3(const float v[3]) {
    return std::sqrt(double(v[0]) * v[0] + double(v[1]) * v[1] + double(v[2]) * v[2]);
}

// The base help in parts: the general keys and toggles; the help keys; the view keys; the end.
const char* const kHelpHead[][2] = {
    {nullptr, "\n\t-BaseHelp----------------------------------------------"},
    {nullptr, "\n\tGeneral:"},
    {"<ESC>", "End Program"},
    {nullptr, "\n\tView Types:"},
    {"<A>", "LookAt Center."},
    {"<V>", "Free View (use with tracking only)."},
    {"<F>", "Fixed Frame (use with tracking only)."},
    {nullptr, "\n\tMove Types:"},
    {"<S>", "Spherical."},
    {"<X>", "Cartesian."},
    {"<C>", "Cylindrical."},
    {nullptr, "\n\tToggles:"},
    {"<SPACE>", "Toggle Tracking."},
    {"<B>", "Toggle Banner."},
    {"<W>", "Toggle Window size."},
};
const char* const kHelpKeys[][2] = {
    {nullptr, "\n\tHelp:"},
    {"<H>", "Print this keymapping to console window."},
    {"<F1>", "Print DETAILED help to console window."},
};
// An empty key, unlike a null one, keeps the row in the two-column layout, so such rows read as
// continuations of the row before.
const char* const kViewKeys[][2] = {
    {"<F2>", "Plan (Z-Axis) view."},    {"<F3>", "X-Axis view."},
    {"<F4>", "Y-axis view."},           {"<HOME>", "Default view."},
    {"[View]", "<Up>/<Down>=in/out"},   {"", "<PgUp>/<PgDn>=up/down"},
    {"", "<Left>/<Right>=left/right."},
};
const char* const kHelpFoot[][2] = {
    {nullptr, "\n\t-------------------------------------------------------"},
    {nullptr, "\n"},
};

} // namespace

void OglBase::PrintEntries(const char* const (*entries)[2], int n) {
    for (int i = 0; i < n; ++i) {
        // Headings are printed as they stand and bring their own newlines; key rows get a leading
        // newline and a key right-aligned to ten columns.
        if (entries[i][0])
            std::printf("\n\t%10s\t%s", entries[i][0], entries[i][1]);
        else
            std::printf("%s", entries[i][1]);
    }
    // Rows start with a newline rather than end with one, so a line-buffered console could hold
    // back the last row without this flush.
    std::fflush(stdout);
}

// Returns false for a key it has no case for, so a caller or an override can tell that the key is
// still free.
bool OglBase::Keyboard(unsigned char key) {
    switch (key) {
    // Control characters arrive as their ASCII codes: 20 is Ctrl+T, 27 is Escape.
    case 20:
        ToggleTiming();
        return true;
    case 27:
        Exit();
        return true;
    case ' ':
        ToggleTracking();
        return true;
    case '-':
        // The steps are factors, so moveStep stays positive, but '=' doesn't exactly undo '-': 0.1
        // becomes 0.09, then 0.099.
        moveStep *= 0.9;
        return true;
    case '=':
        moveStep *= 1.1;
        return true;
    case 'A':
    case 'a':
        SetViewType(kLookAtCenter);
        return true;
    case 'B':
    case 'b':
        ToggleBanner();
        return true;
    case 'C':
    case 'c':
        moveType = kMoveCylindrical;
        return true;
    case 'F':
    case 'f':
        SetViewType(kFixedFrame);
        return true;
    case 'H':
    case 'h':
        Help(0);
        return true;
    case 'S':
    case 's':
        moveType = kMoveSpherical;
        return true;
    case 'T':
    case 't':
        textureOn = !textureOn;
        Display();
        return true;
    case 'V':
    case 'v':
        SetViewType(kFreeView);
        return true;
    case 'W':
    case 'w':
        ToggleFullScreen();
        return true;
    case 'X':
    case 'x':
        moveType = kMoveCartesian;
        return true;
    case 'Z':
        // Case matters here, unlike for the letters above: 'Z' moves up and 'z' down. The zero
        // modifiers keep it a shift, never a turn.
        return MoveKey(GLUT_KEY_PAGE_UP, 0);
    case 'z':
        return MoveKey(GLUT_KEY_PAGE_DOWN, 0);
    case '[':
        fov *= 0.95;
        return true;
    case ']':
        fov *= 1.05;
        return true;
    default:
        return false;
    }
}

// The preset views stand at ViewDistance from the origin along one axis; F3 and F4 take their
// height from the centre, so they look level.
bool OglBase::SpecialKey(int key, int, int) {
    const float d = float(ViewDistance());
    switch (key) {
    case GLUT_KEY_F1:
        return Help(0);
    case GLUT_KEY_F2:
        // The eye stands slightly off the z axis, because from straight above a centre on that
        // axis the heading towards it would be undefined.
        SetViewpoint(-0.1f, 0, d);
        return true;
    case GLUT_KEY_F3:
        SetViewpoint(-d, 0, centre[2]);
        return true;
    case GLUT_KEY_F4:
        SetViewpoint(0, -d, centre[2]);
        return true;
    case GLUT_KEY_LEFT:
    case GLUT_KEY_UP:
    case GLUT_KEY_RIGHT:
    case GLUT_KEY_DOWN:
    case GLUT_KEY_PAGE_UP:
    case GLUT_KEY_PAGE_DOWN:
        // GLUT allows glutGetModifiers only inside an input callback, which is why MoveKey takes
        // the modifiers as an argument and EdgeMove can call it with 0.
        return MoveKey(key, glutGetModifiers());
    case GLUT_KEY_HOME:
        SetViewpoint(defaultEye[0], defaultEye[1], defaultEye[2]);
        return true;
    default:
        return false;
    }
}

// Records a move without applying it: each call adds one unit to a delta, so repeated keys add up
// until the deltas are consumed. Ctrl turns a shift into a rotation. An unknown key returns false
// and leaves deltas, movePending and idling untouched.
bool OglBase::MoveKey(int key, int modifiers) {
    const bool ctrl = modifiers & GLUT_ACTIVE_CTRL;
    // The order must match the layout of deltas, since these values index it.
    enum { Forward, Side, Up, Yaw, Pitch, Roll };
    switch (key) {
    case GLUT_KEY_LEFT:
        deltas[ctrl ? Yaw : Side] -= 1;
        break;
    case GLUT_KEY_RIGHT:
        deltas[ctrl ? Yaw : Side] += 1;
        break;
    case GLUT_KEY_UP:
        // Negative forward is inwards: the help lists Up as "in".
        deltas[ctrl ? Roll : Forward] -= 1;
        break;
    case GLUT_KEY_DOWN:
        deltas[ctrl ? Roll : Forward] += 1;
        break;
    case GLUT_KEY_PAGE_UP:
        deltas[ctrl ? Pitch : Up] += 1;
        break;
    case GLUT_KEY_PAGE_DOWN:
        deltas[ctrl ? Pitch : Up] -= 1;
        break;
    default:
        return false;
    }
    movePending = true;
    EnableIdle(true);
    return true;
}

// Level 0 is the one level handled here; another level prints nothing and returns false, which
// leaves it to an override. Derived views add rows through ExtraToggleHelp and drop the view keys
// through ViewKeysInHelp.
bool OglBase::Help(int level) {
    if (level != 0) return false;
    PrintEntries(kHelpHead, int(std::size(kHelpHead)));
    const HelpRows extra = ExtraToggleHelp();
    if (extra.rows) PrintEntries(extra.rows, extra.count);
    PrintEntries(kHelpKeys, int(std::size(kHelpKeys)));
    if (ViewKeysInHelp()) PrintEntries(kViewKeys, int(std::size(kViewKeys)));
    PrintEntries(kHelpFoot, int(std::size(kHelpFoot)));
    return true;
}

void OglBase::Mouse(int button, int state, int x, int y) {
    if (state == GLUT_UP) {
        ReleaseButton(button);
        return;
    }
    // The bounds check matters because freeglut can report the wheel as buttons 3 and 4, which
    // have no slot in held.
    if (button >= 0 && button < 3) held[button] = true;
    const bool vertical = button == GLUT_MIDDLE_BUTTON || (glutGetModifiers() & GLUT_ACTIVE_CTRL);
    Pick(x, y, vertical);
}

void OglBase::Motion(int x, int y) {
    dragging = true;
    SetMousePosition(x, y);
    EnableIdle(true);
}

void OglBase::SetMousePosition(int x, int y) {
    pointerX = x, pointerY = y;
    // GLUT counts y from the top, while GL window coordinates, which gluUnProject and EdgeMove
    // work in, count from the bottom.
    pointerYb = height - y;
}

void OglBase::PassiveMotion(int x, int y) {
    if (raiseOnHover && nativeWindow) glutPopWindow();
    if (!edgeCursor) return;
    int cursor = GLUT_CURSOR_LEFT_ARROW;
    // The same margins as in EdgeMove, but with y still counted from the top; left and right win
    // in the corners. With width 640 and margin 20, the right cursor starts at x = 621.
    if (x < edgeMargin)
        cursor = GLUT_CURSOR_LEFT_SIDE;
    else if (x > width - edgeMargin)
        cursor = GLUT_CURSOR_RIGHT_SIDE;
    else if (y < edgeMargin || y > height - edgeMargin)
        cursor = GLUT_CURSOR_BOTTOM_SIDE;
    glutSetCursor(cursor);
}

void OglBase::ReleaseButton(int button) {
    dragging = false;
    edgeMoving = false;
    if (button >= 0 && button < 3) held[button] = false;
    // A pick with a nonzero name outlives the release, so it can still be the start for
    // SelectNextPickable.
    if (pickedName == 0) picked = nullptr;
    // Pick sets keepIdle for as long as the button is down, so it's cleared before idling is
    // switched off.
    keepIdle = false;
    EnableIdle(false);
}

// Walks GL's hit records, each a name count n, the minimum and maximum depth, then n names, the
// last being the innermost. For {1,500,600,7, 1,300,400,9} the first record gives name 7 at depth
// 500, the second starts at index 4 and wins with 300, so the result is 9. Equal depths keep the
// earlier record.
int OglBase::NearestHitName(const unsigned* buffer, int size, int hits) {
    unsigned best = 0xFFFFFFFFu;
    unsigned name = 0;
    bool found = false;
    int at = 0;
    for (int h = 0; h < hits && at + 3 <= size; ++h) {
        const unsigned n = buffer[at];
        // A record that would run past the buffer ends the walk; hits found before it still count.
        if (at + 3 + int(n) > size) break;
        const unsigned minDepth = buffer[at + 1];
        const unsigned last = n ? buffer[at + 2 + n] : kNoName;
        if (last != kNoName && (!found || minDepth < best)) {
            best = minDepth;
            name = last;
            found = true;
        }
        at += 3 + int(n);
    }
    return found && int(name) > 0 ? int(name) : 0;
}

// Draws the scene once in GL's select mode, which records hits instead of pixels. The buffer has
// to be set before the mode is entered, and the hit count is only known on leaving it.
int OglBase::HitName(int x, int y) {
    SetMousePosition(x, y);
    GLuint buffer[512];
    glSelectBuffer(512, buffer);
    glRenderMode(GL_SELECT);
    renderMode = GL_SELECT;
    glInitNames();
    // glLoadName is an error on an empty name stack, so one entry must be there before the scene
    // is drawn.
    glPushName(kNoName);
    // The projection is marked stale on both sides of the pass, so neither mode goes on using a
    // matrix set up for the other.
    projectionDirty = true;
    DrawScene();
    glFlush();
    const int hits = glRenderMode(GL_RENDER);
    renderMode = GL_RENDER;
    projectionDirty = true;
    // glRenderMode returns a negative count when the buffer overflowed; that is treated as no hit.
    return NearestHitName(buffer, 512, hits < 0 ? 0 : hits);
}

bool OglBase::TakeHit(int hit, int previous, OglInst* previousInst) {
    picked = nullptr;
    if (hit <= 0) return true;
    for (int i = 0; i < pickables.Count(); ++i)
        if (OglInst* p = pickables.Get(i); p && p->name == hit) picked = p;
    if (picked) return true;
    // an anchored instance acts on its own and leaves the pick as it was
    for (int i = 0; i < anchored.Count(); ++i)
        if (OglInst* p = anchored.Get(i); p && p->name == hit) {
            Hook31(p->user);
            break;
        }
    // Pick has already overwritten pickedName with the hit, so both the name and the pointer have
    // to be put back.
    pickedName = previous;
    picked = previousInst;
    return false;
}

// Turns the pose's yaw and pitch into a unit vector. Positive pitch points down: yaw 0 and pitch 0
// give (1, 0, 0), pitch pi/2 gives (0, 0, -1). The pose must not be null; Pick checks that first.
bool OglBase::DragDirection(const OglInst& inst, float dir[3]) const {
    const float yaw = inst.pose[3], pitch = inst.pose[4];
    dir[0] = std::cos(pitch) * std::cos(yaw);
    dir[1] = std::cos(pitch) * std::sin(yaw);
    dir[2] = -std::sin(pitch);
    return true;
}

// Handles a button press: finds the hit, lets TakeHit turn it into a pick, then chooses the drag
// plane and stores in grab, planeNormal, rotateDrag and startYaw what DragSelected needs for each
// later pointer step.
int OglBase::Pick(int x, int y, bool vertical) {
    const int previous = pickedName;
    OglInst* const previousInst = picked;
    const int hit = HitName(x, y);
    pickedName = hit;
    if (!TakeHit(hit, previous, previousInst)) return pickedName;
    // A press on nothing near a window edge starts scrolling the view; elsewhere EdgeMove returns
    // without effect.
    if (hit == 0) EdgeMove();
    rotateDrag = false;
    if (picked) {
        if (vertical) {
            // A vertical drag uses the plane facing the x axis through the instance, and
            // DragSelected takes only the height from it.
            planeMode = 2;
            planeNormal[0] = 1, planeNormal[1] = 0, planeNormal[2] = 0;
        } else {
            planeMode = 0;
            planeNormal[0] = 0, planeNormal[1] = 0, planeNormal[2] = 1;
        }
        if (picked->pose) {
            float hitPoint[3];
            if (!MouseRayHit(planeNormal, picked->pose, hitPoint)) {
                // A view ray parallel to the plane gives no grab point, so there is nothing to
                // drag.
                picked = nullptr;
            } else {
                // Keeping the offset from the pose to the grabbed point stops the instance from
                // jumping to the pointer when the drag starts.
                for (int i = 0; i < 3; ++i) grab[i] = hitPoint[i] - picked->pose[i];
                const double e = length3(grab);
                // Grabbing far from the middle rotates instead of moving, if one of the freedom
                // bits 0x38 is set. Far means more than half the length of the scale vector: for
                // scale (1, 1, 1), beyond about 0.87. Since e is above 0, the division below is
                // defined.
                if ((picked->freedom & 0x38) && e > 0 && length3(picked->scale) < 2 * e) {
                    rotateDrag = true;
                    startYaw = picked->pose[3];
                    for (float& g : grab) g = float(g / e);
                    float dir[3], out[3];
                    if (DragDirection(*picked, dir)) picked->SetDirection(out, dir);
                    pickedName = picked->name;
                    std::printf("<--");
                }
            }
        }
    }
    keepIdle = true;
    projectionDirty = true;
    EnableIdle(true);
    std::fflush(stdout);
    return pickedName;
}

// Solves n·(from + t·d) = n·p for t, which is 0 at from and 1 at to. It isn't clamped, so the hit
// may lie outside that segment. When false is returned, hit is left unwritten.
bool OglBase::IntersectPlane(const float n[3], const float p[3], const double from[3],
                             const double to[3], float hit[3]) {
    const double d[3] = {to[0] - from[0], to[1] - from[1], to[2] - from[2]};
    const double nd = n[0] * d[0] + n[1] * d[1] + n[2] * d[2];
    if (std::fabs(nd) < 1e-8) return false;
    const double c = double(n[0]) * p[0] + double(n[1]) * p[1] + double(n[2]) * p[2];
    const double t = (c - (n[0] * from[0] + n[1] * from[1] + n[2] * from[2])) / nd;
    for (int i = 0; i < 3; ++i) hit[i] = float(from[i] + t * d[i]);
    return true;
}

// The ray runs from the eye through the pointer's point on the far plane (window depth 1), using
// the stored matrices and viewport, which must therefore belong to the current view.
bool OglBase::MouseRayHit(const float n[3], const float p[3], float hit[3]) {
    double far[3];
    if (!gluUnProject(pointerX, pointerYb, 1, modelview, projection, viewport, &far[0], &far[1],
                      &far[2]))
        return false;
    const double from[3] = {eye[0], eye[1], eye[2]};
    return IntersectPlane(n, p, from, far, hit);
}

// One drag step. The new pose is built in a copy and handed over through SetPose, and the plane
// passes through the instance's present position each time.
bool OglBase::DragSelected() {
    if (!picked) return false;
    // SelectNextPickable sets picked without a name; filling it in here keeps ReleaseButton from
    // dropping the pick.
    if (pickedName == 0) pickedName = picked->name;
    if (!picked->pose) return false;
    float hit[3];
    if (!MouseRayHit(planeNormal, picked->pose, hit)) return false;
    float pose[6];
    for (int i = 0; i < 6; ++i) pose[i] = picked->pose[i];
    if (rotateDrag) {
        float v[3] = {hit[0] - pose[0], hit[1] - pose[1], hit[2] - pose[2]};
        const double len = length3(v);
        if (len > 1e-8) {
            for (float& c : v) c = float(c / len);
            // Both vectors have unit length, so this is the cosine of the angle turned since the
            // grab. Rounding can push it just past 1, where acos gives NaN; the yaw then stays as
            // it is.
            const double c = grab[0] * v[0] + grab[1] * v[1] + grab[2] * v[2];
            if (c >= -1 && c <= 1) {
                double a = std::acos(c);
                // acos has no sign, so the z part of grab × v supplies it. From grab (1, 0, 0) to
                // v (0, 1, 0) it is 1, and the yaw becomes startYaw + pi/2.
                if (v[0] * -grab[1] + v[1] * grab[0] < 0) a = -a;
                pose[3] = float(startYaw + a);
            }
        }
    } else if (planeMode == 2) {
        pose[2] = hit[2] - grab[2];
    } else {
        // On the horizontal plane the hit has the instance's own height, so z stays put up to
        // rounding. With grab x 0.3, a hit at x 5.3 places the instance at 5.0.
        for (int i = 0; i < 3; ++i) pose[i] = hit[i] - grab[i];
    }
    picked->SetPose(pose);
    return true;
}

void OglBase::EdgeMove() {
    const int x = pointerX, y = pointerYb;
    double c;
    if (x < edgeMargin) {
        MoveKey(GLUT_KEY_LEFT, 0);
        c = x;
    } else if (x > width - edgeMargin) {
        MoveKey(GLUT_KEY_RIGHT, 0);
        c = width - x;
    } else if (y < edgeMargin) {
        MoveKey(GLUT_KEY_DOWN, 0);
        c = y;
    } else if (y > height - edgeMargin) {
        MoveKey(GLUT_KEY_UP, 0);
        c = height - y;
    } else {
        return;
    }
    edgeMoving = true;
    // Scrolling is fastest at the very edge and fades to nothing at the margin: with margin 20 and
    // x = 5, the side step of -1 becomes -0.75. All three shift deltas are scaled, including
    // amounts still waiting from earlier calls.
    for (int i = 0; i < 3; ++i) deltas[i] *= 1 - c / edgeMargin;
}

// GLUT adds entries to the current menu, so each group must directly follow the CreateMenu it
// belongs to, and submenus must exist before the menu that holds them. The entry numbers are the
// cases of MenuSelect.
int OglBase::CreateViewMenu() {
    const int movement = CreateMenu(MenuTrampoline);
    glutAddMenuEntry("Spherical", 6);
    glutAddMenuEntry("Cylindrical", 5);
    glutAddMenuEntry("XYZ", 4);
    const int preset = CreateMenu(MenuTrampoline);
    glutAddMenuEntry("ViewPoint Default", 0);
    glutAddMenuEntry("ViewPoint Plan", 1);
    glutAddMenuEntry("ViewPoint YZ (Back)", 3);
    glutAddMenuEntry("ViewPoint XZ (Side)", 2);
    const int view = CreateMenu(MenuTrampoline);
    glutAddMenuEntry("Center", 7);
    glutAddSubMenu("Movement", movement);
    glutAddSubMenu("Preset", preset);
    return view;
}

bool OglBase::CreateMenus() {
    const int view = CreateViewMenu();
    const int environment = CreateMenu(MenuTrampoline);
    glutAddMenuEntry("Toggle Banner", 8);
    glutAddMenuEntry("Toggle Texture", 9);
    mainMenu = CreateMenu(MenuTrampoline);
    glutAddSubMenu("View", view);
    glutAddSubMenu("Environment", environment);
    // glutAttachMenu acts on the current menu, so the main menu is selected first. Once it's
    // attached, GLUT no longer reports right-button presses to the mouse callback.
    glutSetMenu(mainMenu);
    glutAttachMenu(GLUT_RIGHT_BUTTON);
    return true;
}

bool OglBase::MenuSelect(int item) {
    const float d = float(ViewDistance());
    switch (item) {
    case 0:
        SetViewpoint(defaultEye[0], defaultEye[1], defaultEye[2]);
        return true;
    case 1:
        SetViewpoint(-0.1f, 0, d);
        return true;
    case 2:
        SetViewpoint(0, -d, centre[2]);
        return true;
    case 3:
        SetViewpoint(-d, 0, centre[2]);
        return true;
    case 4:
        moveType = kMoveCartesian;
        return true;
    case 5:
        moveType = kMoveCylindrical;
        return true;
    case 6:
        moveType = kMoveSpherical;
        return true;
    case 7:
        SetViewType(kLookAtCenter);
        return true;
    case 8:
        ToggleBanner();
        return true;
    case 9:
        // Goes through the virtual Keyboard, so an override of the 'T' key also governs this
        // entry.
        return Keyboard('T');
    default:
        return false;
    }
}

void OglBase::SelectNextPickable() {
    if (!picked) {
        picked = pickables.Get(0);
        return;
    }
    int at = -1;
    for (int i = 0; i < pickables.Count() && at < 0; ++i)
        if (pickables.Get(i) == picked) at = i;
    // A pick that is no longer in the list becomes none, as after the last one; the next call then
    // starts again from the first.
    picked = at < 0 ? nullptr : pickables.Get(at + 1);
}
