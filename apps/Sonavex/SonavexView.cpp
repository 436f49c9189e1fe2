// What the Sonavex window does while it runs: timers and the update step, drawing, picking and
// dragging, edge scrolling, keys and the right-button menu.
#include "SonavexApp.h"

#include <GL/freeglut.h>

#include <cmath>
#include <cstdio>

namespace {

const char* const kTimingHelp[][2] = {
    {"<T>", "Toggle Timing."},
};

} // namespace

int SonavexApp::Display() {
    // Draws nothing itself: the next UpdateStep serves the request, so several requests between
    // two steps cost one frame.
    redrawPending = true;
    return 1;
}

void SonavexApp::Timer(int value) {
    // A GLUT timer fires once, so each branch arms its own again; without that the steps or the
    // 100 ms redraw requests would stop.
    if (value == 'y') {
        UpdateStep();
        glutTimerFunc(50, TimerTrampoline, 'y');
    } else if (value == 'z') {
        redrawPending = true;
        glutTimerFunc(100, TimerTrampoline, 'z');
    }
}

void SonavexApp::UpdateStep() {
    // With no redraw requested the whole step is skipped, scene update and dragging included.
    if (!redrawPending || !WindowExists()) return;
    if (edgeMoving) {
        EdgeMove();
    } else if (dragging && picked) {
        // Marks the dragged scene object as changed so that UpdateScene, called next, works from
        // its new pose.
        if (DragSelected() && picked->kind == 3)
            if (auto* inst = dynamic_cast<OglQSAInst*>(picked); inst && inst->object)
                inst->object->changeMark = 1;
    }
    UpdateScene();
    if (pathDisplay)
        for (auto& line : lines) line->UpdateOpacity();
    DrawFrame();
    // Cleared after drawing, so requests raised by the steps above count as served by this frame.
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
    // Path lines are skipped in GL_SELECT mode, so they leave no hit records when picking.
    if (pathDisplay && renderMode == GL_RENDER)
        for (const auto& line : lines) line->Draw();
}

void SonavexApp::DrawOverlay() {
    if (sourceLabels && statics.Count() > 0) {
        SetOverlayProjection();
        glEnable(GL_BLEND);
        // The result is colour times (1 - background), so white text shows inverted: black over
        // white, white over black.
        glBlendFunc(GL_ONE_MINUS_DST_COLOR, GL_ZERO);
        for (int i = 0; i < pickables.Count(); ++i) {
            // dynamic_cast gives null for an empty slot as well as for another instance type, so
            // one test covers both.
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
        // The overlay's projection is still in place, so the scene's must be set up again.
        projectionDirty = true;
    }
    if (bannerOn) DrawBanner();
}

// A hit on the picked source (or on nothing pickable) deselects it, a hit elsewhere keeps it.
bool SonavexApp::TakeHit(int hit, int, OglInst*) {
    if (hit != 0) {
        OglInst* found = nullptr;
        for (int i = 0; i < pickables.Count() && !found; ++i)
            if (OglInst* p = pickables.Get(i); p && p->name == hit) found = p;
        if (found && found != picked) {
            picked = found;
        } else {
            std::printf(" DESELECTED");
            // Clears the name but leaves picked for ReleaseButton to drop when the middle button
            // goes up.
            pickedName = 0;
        }
    }
    if (!picked) return true;
    char entry[64];
    // Names count from 1 because 0 stands for no hit; name 1 is shown as source 0.
    std::snprintf(entry, sizeof entry, "Current Source is %d", picked->name - 1);
    if (mainMenu > 0) {
        glutSetMenu(mainMenu);
        glutChangeToMenuEntry(4, entry, 0);
    }
    float normal[3] = {1, 0, 0};
    // Yaw and pitch are in radians and a positive pitch points down: yaw 0 with pitch pi/2 gives
    // (0, 0, -1).
    if (picked->pose) {
        const float yaw = picked->pose[3], pitch = picked->pose[4];
        normal[0] = std::cos(pitch) * std::cos(yaw);
        normal[1] = std::cos(pitch) * std::sin(yaw);
        normal[2] = -std::sin(pitch);
    }
    std::printf("\nNormal = <%.2f,%.2f,%.2f>", normal[0], normal[1], normal[2]);
    // Without a pose there is nothing to drag.
    if (!picked->pose) picked = nullptr;
    return true;
}

// A rotating drag starts from the scene object's direction.
bool SonavexApp::DragDirection(const OglInst& inst, float dir[3]) const {
    const auto* qsa = dynamic_cast<const OglQSAInst*>(&inst);
    if (!qsa || !qsa->object) return false;
    for (int i = 0; i < 3; ++i) dir[i] = qsa->object->direction[i];
    return true;
}

// Scrolling by a fixed margin, at full speed.
void SonavexApp::EdgeMove() {
    // The four tests form one chain, so in a corner the sideways scroll wins. With a width of 800,
    // x below 50 scrolls left and x above 750 right; y counts from the bottom edge.
    const int m = 50, x = pointerX, y = pointerYb;
    if (x < m)
        MoveKey(GLUT_KEY_LEFT, 0);
    else if (x > width - m)
        MoveKey(GLUT_KEY_RIGHT, 0);
    else if (y < m)
        MoveKey(GLUT_KEY_DOWN, 0);
    else if (y > height - m)
        MoveKey(GLUT_KEY_UP, 0);
    // Stays set so that UpdateStep scrolls again on later steps, until ReleaseButton clears it.
    edgeMoving = true;
}

void SonavexApp::ReleaseButton(int button) {
    dragging = false;
    edgeMoving = false;
    // freeglut reports the wheel as buttons 3 and 4, which must not index held.
    if (button >= 0 && button < 3) held[button] = false;
    // Completes the deselection begun in TakeHit, which has set pickedName to 0.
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

OglBase::HelpRows SonavexApp::ExtraToggleHelp() const {
    return {kTimingHelp, int(std::size(kTimingHelp))};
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
    // Reported as handled, so these digits do not reach OglBase::Keyboard.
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

bool SonavexApp::CreateMenus() {
    // Submenus come first because glutAddSubMenu needs their ids, and entries go to the menu
    // created last.
    const int view = CreateViewMenu();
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

// The view items are the framework's; the others are not there yet.
bool SonavexApp::MenuSelect(int item) {
    // Items 0 to 8, the banner toggle included, go to OglBase; 12 and 13 are just printed.
    if (item >= 0 && item <= 8) return OglBase::MenuSelect(item);
    std::printf("\nGot ITEM %d", item);
    std::fflush(stdout);
    return true;
}
