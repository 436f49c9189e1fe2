// What the Sonavex window does while it runs: timers and the update step, drawing, picking and
// dragging, edge scrolling, keys and the right-button menu.
#include "SonavexApp.h"

#include <GL/freeglut.h>

#include <cmath>
#include <cstdio>

namespace {

constexpr unsigned kNoName = 0xFFFFFFFFu;

double length3(const float v[3]) {
    return std::sqrt(double(v[0]) * v[0] + double(v[1]) * v[1] + double(v[2]) * v[2]);
}

const char* const kHelp[][2] = {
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
    {"<T>", "Toggle Timing."},
    {nullptr, "\n\tHelp:"},
    {"<H>", "Print this keymapping to console window."},
    {"<F1>", "Print DETAILED help to console window."},
    {nullptr, "\n\t-------------------------------------------------------"},
    {nullptr, "\n"},
};

} // namespace

int SonavexApp::Display() {
    redrawPending = true;
    return 1;
}

void SonavexApp::Timer(int value) {
    if (value == 'y') {
        UpdateStep();
        glutTimerFunc(50, TimerTrampoline, 'y');
    } else if (value == 'z') {
        redrawPending = true;
        glutTimerFunc(100, TimerTrampoline, 'z');
    }
}

void SonavexApp::UpdateStep() {
    if (!redrawPending || !WindowExists()) return;
    if (edgeMoving) {
        EdgeStep();
    } else if (dragging && picked) {
        if (DragSelected() && picked->kind == 3)
            if (auto* inst = dynamic_cast<OglQSAInst*>(picked); inst && inst->object)
                inst->object->changeMark = 1;
    }
    UpdateScene();
    if (pathDisplay)
        for (auto& line : lines) line->UpdateOpacity();
    DrawFrame();
    redrawPending = false;
    if (!keepIdle) EnableIdle(false);
}

void SonavexApp::DrawFrame() {
    if (movePending) {
        ApplyMove();
        movePending = false;
    }
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    DrawScene();
    DrawOverlay();
    glutSwapBuffers();
}

void SonavexApp::DrawInstances() {
    for (int i = 0; i < statics.Count(); ++i)
        if (OglInst* p = statics.Get(i)) p->Draw(renderMode, nullptr);
    for (int i = 0; i < pickables.Count(); ++i)
        if (OglInst* p = pickables.Get(i))
            p->Draw(renderMode, pickedName != 0 && p->name == pickedName ? kHighlight : nullptr);
    if (pathDisplay && renderMode == GL_RENDER)
        for (const auto& line : lines) line->Draw();
}

void SonavexApp::DrawOverlay() {
    if (sourceLabels && statics.Count() > 0) {
        SetOverlayProjection();
        glEnable(GL_BLEND);
        glBlendFunc(GL_ONE_MINUS_DST_COLOR, GL_ZERO);
        for (int i = 0; i < pickables.Count(); ++i) {
            auto* inst = dynamic_cast<OglQSAInst*>(pickables.Get(i));
            if (!inst || inst->kind != 3 || !inst->object || inst->object->kind != kQSASource)
                continue;
            if (inst == picked)
                glColor4f(0.5f, 0, 0, 1);
            else
                glColor4f(1, 1, 1, 1);
            DrawTextAt(inst->object->pose, inst->object->name.c_str(), GLUT_BITMAP_HELVETICA_12);
        }
        struct Axis {
            float at[3];
            const char* text;
        };
        static const Axis axes[] = {{{5.5f, 0, 0}, "+X-Axis"},
                                    {{-5.5f, 0, 0}, "-X-Axis"},
                                    {{0, 5.5f, 0}, "+Y-Axis"},
                                    {{0, -5.5f, 0}, "-Y-Axis"}};
        for (const Axis& a : axes) DrawTextAt(a.at, a.text, GLUT_BITMAP_HELVETICA_12);
        glDisable(GL_BLEND);
        projectionDirty = true;
    }
    if (bannerOn) DrawBanner();
}

int SonavexApp::Pick(int x, int y, bool vertical) {
    SetMousePosition(x, y);
    GLuint buffer[512];
    glSelectBuffer(512, buffer);
    glRenderMode(GL_SELECT);
    renderMode = GL_SELECT;
    glInitNames();
    glPushName(kNoName);
    projectionDirty = true;
    DrawScene();
    glFlush();
    const int hits = glRenderMode(GL_RENDER);
    renderMode = GL_RENDER;
    projectionDirty = true;
    pickedName = NearestHitName(buffer, 512, hits < 0 ? 0 : hits);
    const bool hitSomething = pickedName != 0;
    if (hitSomething) {
        OglInst* found = nullptr;
        for (int i = 0; i < pickables.Count() && !found; ++i)
            if (OglInst* p = pickables.Get(i); p && p->name == pickedName) found = p;
        if (found && found != picked) {
            picked = found;
        } else {
            std::printf(" DESELECTED");
            pickedName = 0;
        }
    }
    rotateDrag = false;
    if (picked) {
        char entry[64];
        std::snprintf(entry, sizeof entry, "Current Source is %d", picked->name - 1);
        if (mainMenu > 0) {
            glutSetMenu(mainMenu);
            glutChangeToMenuEntry(4, entry, 0);
        }
        float normal[3] = {1, 0, 0};
        if (picked->pose) {
            const float yaw = picked->pose[3], pitch = picked->pose[4];
            normal[0] = std::cos(pitch) * std::cos(yaw);
            normal[1] = std::cos(pitch) * std::sin(yaw);
            normal[2] = -std::sin(pitch);
        }
        std::printf("\nNormal = <%.2f,%.2f,%.2f>", normal[0], normal[1], normal[2]);
        planeMode = vertical ? 2 : 0;
        planeNormal[0] = vertical ? 1.0f : 0.0f, planeNormal[1] = 0;
        planeNormal[2] = vertical ? 0.0f : 1.0f;
        float hit[3];
        if (!picked->pose || !MouseRayHit(planeNormal, picked->pose, hit)) {
            picked = nullptr;
        } else {
            for (int i = 0; i < 3; ++i) grab[i] = hit[i] - picked->pose[i];
            const double e = length3(grab);
            if ((picked->freedom & 0x38) && e > length3(picked->scale) / 2) {
                rotateDrag = true;
                startYaw = picked->pose[3];
                for (float& g : grab) g = float(g / e);
                float out[3];
                if (auto* inst = dynamic_cast<OglQSAInst*>(picked); inst && inst->object)
                    picked->SetDirection(out, inst->object->direction);
                pickedName = picked->name;
                std::printf("<--");
            }
        }
    }
    if (!hitSomething) EdgeStep();
    keepIdle = true;
    EnableIdle(true);
    std::fflush(stdout);
    return pickedName;
}

void SonavexApp::EdgeStep() {
    const int m = 50, x = pointerX, y = pointerYb;
    if (x < m)
        MoveKey(GLUT_KEY_LEFT, 0);
    else if (x > width - m)
        MoveKey(GLUT_KEY_RIGHT, 0);
    else if (y < m)
        MoveKey(GLUT_KEY_DOWN, 0);
    else if (y > height - m)
        MoveKey(GLUT_KEY_UP, 0);
    edgeMoving = true;
}

void SonavexApp::ReleaseButton(int button) {
    dragging = false;
    edgeMoving = false;
    if (button >= 0 && button < 3) held[button] = false;
    if (button == GLUT_MIDDLE_BUTTON && pickedName == 0) picked = nullptr;
    keepIdle = false; // no tracking station keeps the view busy
}

void SonavexApp::SetViewType(int type) {
    if (stationCount > 0) OglBase::SetViewType(type);
}

void SonavexApp::MoveWindow(int x, int y) {
    OglBase::MoveWindow(x, y);
    ShowWindow();
}

bool SonavexApp::Help(int) {
    PrintEntries(kHelp, int(std::size(kHelp)));
    return true;
}

bool SonavexApp::Keyboard(unsigned char key) {
    switch (key) {
    case 27:
        Exit();
        return true;
    case 'P':
    case 'p':
        pathDisplay = !pathDisplay;
        Display();
        return true;
    case '0':
    case '1':
    case '2':
    case '3':
        return true; // no tracking station to map
    case 20:
        return false; // the timing flag has no key here
    default:
        return OglBase::Keyboard(key);
    }
}

bool SonavexApp::SpecialKey(int key, int, int) {
    switch (key) {
    case GLUT_KEY_F1:
        return Help(0);
    case GLUT_KEY_F2:
        SetViewpoint(-0.1f, 0, 20);
        return true;
    case GLUT_KEY_F3:
        SetViewpoint(-20, 0, centre[2]);
        return true;
    case GLUT_KEY_F4:
        SetViewpoint(0, -20, centre[2]);
        return true;
    case GLUT_KEY_HOME:
        SetViewpoint(-6, -10, 8);
        return true;
    case GLUT_KEY_LEFT:
    case GLUT_KEY_UP:
    case GLUT_KEY_RIGHT:
    case GLUT_KEY_DOWN:
    case GLUT_KEY_PAGE_UP:
    case GLUT_KEY_PAGE_DOWN:
        return MoveKey(key, glutGetModifiers());
    default:
        return false;
    }
}

bool SonavexApp::CreateMenus() {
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
    const int environment = CreateMenu(MenuTrampoline);
    glutAddMenuEntry("Toggle Banner", 8);
    const int heads = CreateMenu(MenuTrampoline);
    glutAddMenuEntry("This menu will support listener features in future releases.", 12);
    const int srcs = CreateMenu(MenuTrampoline);
    glutAddMenuEntry("This menu will support source features in future releases.", 12);
    mainMenu = CreateMenu(MenuTrampoline);
    glutAddSubMenu("View", view);
    glutAddSubMenu("Environment", environment);
    glutAddSubMenu("Listener", heads);
    glutAddSubMenu("Source", srcs);
    glutAddMenuEntry("--", 13);
    glutAttachMenu(GLUT_RIGHT_BUTTON);
    return true;
}

bool SonavexApp::MenuSelect(int item) {
    switch (item) {
    case 0:
        SetViewpoint(-6, -10, 8);
        return true;
    case 1:
        SetViewpoint(-0.1f, 0, 20);
        return true;
    case 2:
        SetViewpoint(0, -20, centre[2]);
        return true;
    case 3:
        SetViewpoint(-20, 0, centre[2]);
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
    default:
        std::printf("\nGot ITEM %d", item);
        std::fflush(stdout);
        return true;
    }
}
