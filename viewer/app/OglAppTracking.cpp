// The view's interactive side: the tracker station that moves the eye, the right-button menu
// tree, the extra keys and key map, and the labels and orbit drawn over the scene.
#include "OglApp.h"

#include "ASyncTrakFunctions.h"
#include "ASyncTrakSlave.h"
#include "Geometry.h"

#include <GL/freeglut.h>

#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

constexpr double kPi = 3.14159265358979323846;
// Poses are held in radians, while OpenGL rotations and the printed eye angles are in degrees.
constexpr double kRadToDeg = 57.29577951308232;
const char* const kRule = "=======================================";

// These are the tracker's unit codes, not the engine's: 1 is centimetres here but feet in
// ReadUnits.
const char* unitsWord(unsigned units) {
    switch (units) {
    case 0:
        return "INCHES";
    case 1:
        return "CMETER";
    case 3:
        return "METERS";
    default:
        return "UNITS?";
    }
}

// Pairs of key and text; a row with a null key is a heading or a rule. PrintKeymap takes the count
// from the array, so rows can be added freely.
const char* const kKeymap[][2] = {
    {nullptr, "\n\t-------------------------------------------------------"},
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
    {"<SPACE>", "Toggle tracking."},
    {"<W>", "Toggle Window size."},
    {"<T>", "Toggle Textures."},
    {nullptr, "\n\tHelp:"},
    {"<H>", "Print this keymapping to console window."},
    {"<F1>", "Print DETAILED help to console window."},
    {nullptr, "\n\t-------------------------------------------------------"},
    {nullptr, "\n"},
};

} // namespace

// Does its work once; later calls return at the first line. The first station found is chosen but
// marked inactive, so the eye stays under mouse control until tracking is switched on.
void OglApp::InitTracking() {
    if (tracker) return;
    tracker = std::make_unique<ASyncTrakSlave>(0, 1);
    ScanTrackers(255);
    if (stationCount > 0) SetViewStation(ASyncActiveAddress(stations[0], false));
}

// Rebuilds the station table from every reader id and each bin whose bit is set in binMask; 255
// covers bins 0 to 7. It changes neither the station in use nor the menu, so BuildTrackMenu has to
// follow for new stations to be offered. True means a scan was made, even if it found nothing.
bool OglApp::ScanTrackers(unsigned binMask) {
    if (!tracker) return false;
    stationCount = 0;
    std::fill(stations, stations + kStations, -1);
    for (std::string& d : stationDescriptors) d.clear();
    int found = 0;
    for (int id = 0; id < 16; ++id) {
        tracker->Reset(id);
        for (int bin = 0; bin < 16; ++bin) {
            if (!(binMask & (1u << bin))) continue;
            // All three must succeed before anything is read: the reader open, switched to this
            // bin, and secured. A bin that fails is passed over.
            if (!tracker->Open() || tracker->CurrentBin(bin) != bin || !tracker->Secure(-1))
                continue;
            // Everything wanted from the bin is read between Secure and Release, and the
            // descriptor is copied into a string of its own, with null becoming empty.
            const unsigned components = tracker->Components(), units = tracker->Units();
            const unsigned mask = tracker->StationMask();
            const char* d = tracker->Descriptor();
            const std::string descriptor = d ? d : "";
            tracker->Release();
            for (int station = 0; station < 32; ++station) {
                // Bit n of the mask stands for station n.
                if (!(mask & (1u << station))) continue;
                // Stations past the tenth are still printed and counted, but they get no table
                // slot and so no menu entry.
                if (stationCount < kStations) {
                    stationDescriptors[stationCount] = descriptor;
                    stations[stationCount++] = ASyncStationAddress(id, bin, station, true);
                }
                // The heading is printed before the first station only. The increment also makes
                // found the number, counted from 1, that the next line prints.
                if (found++ == 0) std::printf("\n%s%s\nZET Tracking configuration:", kRule, kRule);
                std::printf("\n\tSensor%3d: ZET(%d,%d,%d) %s ACTIVE %s|%s|%s %s", found, id, bin,
                            station, descriptor.c_str(), components & 1 ? "CART" : "",
                            components & 2 ? "EULR" : "", components & 4 ? "QUAT" : "",
                            unitsWord(units));
            }
        }
    }
    if (found) std::printf("\n%s%s", kRule, kRule);
    std::fflush(stdout);
    return true;
}

// The sign is tested before the address is asked for its active mark, since -1 means that no
// station is chosen.
bool OglApp::ViewTrackingOn() const {
    return tracker && viewStation >= 0 && ASyncAddressActive(viewStation);
}

void OglApp::ShowTrackingBanner() {
    bannerText = ViewTrackingOn() ? "Velkor Tracking" : kNotice;
}

// Makes a station the source of the eye's pose; a negative address ends tracking. Choosing and
// following are separate: an inactive address that can be read returns true but does not start the
// idle loop. False means no station, or one that is unreadable or not published.
bool OglApp::SetViewStation(int address) {
    viewStation = address;
    // Cleared first, so that every early return leaves the idle loop free to stop after the next
    // draw.
    keepIdle = false;
    if (!tracker || address < 0) {
        ShowTrackingBanner();
        return false;
    }
    int id, bin, station;
    ASyncAddressDecode(address, id, bin, station);
    // A station that cannot be read, or is not published, stays chosen with nothing following it.
    auto refuse = [&] {
        // Only the active mark is taken off. The address stays, so ToggleTracking can switch the
        // same station on later.
        viewStation = ASyncActiveAddress(address, false);
        ShowTrackingBanner();
        return false;
    };
    tracker->Reset(id);
    if (!tracker->Open() || tracker->CurrentBin(bin) != bin || !tracker->Secure(-1))
        return refuse();
    const bool active = tracker->Active();
    const unsigned mask = tracker->StationMask(), units = tracker->Units();
    tracker->Release();
    trackerScale = (units == 0 ? 0.0254f : units == 1 ? 0.01f : 1.0f) / sceneUnitsPerMetre;
    // Tested after Release, so refusing leaves nothing secured.
    if (!active || !(mask & (1u << station))) return refuse();
    ShowTrackingBanner();
    if (ViewTrackingOn()) {
        keepIdle = true;
        EnableIdle(true);
    }
    return true;
}

// Flips the active mark inside the address and keeps the station, so switching off and on again
// returns to the same one. Nothing happens when no station has been chosen.
void OglApp::ToggleTracking() {
    if (viewStation < 0) return;
    viewStation = ASyncActiveAddress(viewStation, !ASyncAddressActive(viewStation));
    if (tracker && ASyncAddressActive(viewStation)) {
        bannerText = "Velkor Tracking";
        keepIdle = true;
        EnableIdle(true);
    } else {
        bannerText = kNotice;
        keepIdle = false;
    }
    // Redraws at once so the new banner shows even if nothing else in the scene changes.
    if (displayCallback) displayCallback();
}

// Moves the eye and draws, but only when a redraw has been requested. The station is read just
// before drawing, so the frame uses its newest pose. If a read fails the eye stays where it was
// and the frame is drawn all the same.
void OglApp::PollTracker() {
    if (!redrawRequested) return;
    if (ViewTrackingOn() && tracker->Open()) {
        if (tracker->Secure(-1)) {
            const int station = ASyncAddressDecodeStation(viewStation);
            const unsigned c = tracker->Components();
            // Bit 1 means the station gives a position and bit 2 an orientation. With only one of
            // them, the other half of the eye's pose is left as it was.
            if ((c & 1) && (c & 2)) {
                vctr6 v;
                if (tracker->Get(station, v)) {
                    v.x *= trackerScale, v.y *= trackerScale, v.z *= trackerScale;
                    // Applied after scaling, so the offset is in scene units, and only in this
                    // branch, where the sensor's orientation is known as well as its position.
                    v.MoveLocal({sensorOffset[0], sensorOffset[1], sensorOffset[2]});
                    eye[0] = v.x, eye[1] = v.y, eye[2] = v.z;
                    eye[3] = v.yaw, eye[4] = v.pitch, eye[5] = v.roll;
                }
            } else if (c & 1) {
                vctr3 p;
                if (tracker->Get(station, p))
                    eye[0] = p.x * trackerScale, eye[1] = p.y * trackerScale,
                    eye[2] = p.z * trackerScale;
            } else if (c & 2) {
                euler e;
                if (tracker->Get(station, e)) eye[3] = e.yaw, eye[4] = e.pitch, eye[5] = e.roll;
            }
        }
        tracker->Release();
    }
    UpdateAll();
    OglBase::Display();
    redrawRequested = false;
    // While a station is followed the idle loop must go on, as it brings the next pose; otherwise
    // it is turned off until something asks for it.
    if (!keepIdle) EnableIdle(false);
}

// A fixed frame needs a station, so without one the request is dropped and the current view type
// stays.
void OglApp::SetViewType(int type) {
    if (type == kFixedFrame && stationCount == 0) return;
    OglBase::SetViewType(type);
}

// GLUT adds entries to the current menu, which is the one created last, so each menu's entries
// must directly follow its creation. Submenus come before the menus that hold them, because
// attaching one needs its id. The numbers are the item codes that MenuSelect switches on.
bool OglApp::CreateMenus() {
    auto menu = [this] {
        const int id = CreateMenu(MenuTrampoline);
        menus.push_back(id);
        return id;
    };
    const int mode = menu();
    glutAddMenuEntry("Look At Center", 8);
    glutAddMenuEntry("Free 6 DOF", 9);
    glutAddMenuEntry("Fixed Frame", 10);
    const int movement = menu();
    glutAddMenuEntry("Spherical", 7);
    glutAddMenuEntry("Cylindrical", 6);
    glutAddMenuEntry("XYZ", 5);
    const int fieldOfView = menu();
    glutAddMenuEntry("55 Degrees (Wide)", 17);
    glutAddMenuEntry("40 Degrees", 18);
    glutAddMenuEntry("24 Degrees (HMD)", 19);
    const int preset = menu();
    glutAddMenuEntry("ViewPoint Default", 0);
    glutAddMenuEntry("ViewPoint Plan", 1);
    glutAddMenuEntry("ViewPoint YZ (Back)", 3);
    glutAddMenuEntry("ViewPoint XZ (Side)", 2);
    glutAddMenuEntry("ViewPoint Listener", 4);
    trackMenu = menu();
    glutAddMenuEntry("None", 11);
    glutAddMenuEntry("Listener", 12);
    offsetMenu = menu();
    glutAddMenuEntry("None", 15);
    glutAddMenuEntry("Crown to Nose", 16);
    // Needs offsetMenu to exist, as it hangs that menu under Track. It also makes Track the
    // current menu, so a new menu must be created before more entries are added.
    BuildTrackMenu(trackMenu);
    const int view = menu();
    glutAddSubMenu("Mode", mode);
    glutAddSubMenu("Movement", movement);
    glutAddSubMenu("FieldOfView", fieldOfView);
    glutAddSubMenu("Preset", preset);
    glutAddSubMenu("Track", trackMenu);
    const int environment = menu();
    glutAddMenuEntry("Toggle Banner", 20);
    glutAddMenuEntry("Toggle Texture", 21);
    glutAddMenuEntry("Toggle OrbitViz", 22);
    const int listenerMenu = menu();
    glutAddMenuEntry("Toggle Visibility", 26);
    glutAddMenuEntry("This menu will support listener features in future releases.", 24);
    const int source = menu();
    glutAddMenuEntry("Cycle Scaling", 29);
    mainMenu = menu();
    glutAddSubMenu("View", view);
    glutAddSubMenu("Environment", environment);
    glutAddSubMenu("Listener", listenerMenu);
    glutAddSubMenu("Source", source);
    // A divider. MenuSelect has no case for 30, so choosing it only prints the number.
    glutAddMenuEntry("--", 30);
    glutSetMenu(mainMenu);
    glutAttachMenu(GLUT_RIGHT_BUTTON);
    return true;
}

// Zero or less means the Track menu itself, and nothing happens if that has not been created yet.
// The first two entries, None and Listener, are kept; the rest is rebuilt from the station table.
void OglApp::BuildTrackMenu(int menu) {
    if (menu <= 0) menu = trackMenu;
    if (menu <= 0) return;
    glutSetMenu(menu);
    // Runs from the end because GLUT renumbers the items after a removed one. With two stations
    // the menu has six items, and 6, 5, 4 and 3 go in that order.
    for (int i = glutGet(GLUT_MENU_NUM_ITEMS); i >= 3; --i) glutRemoveMenuItem(i);
    trackEntries.clear();
    // Each entry names its own bin's descriptor, not the one the reader was last pointed at.
    for (int i = 0; i < stationCount; ++i) {
        char entry[64];
        // Numbers count from 1 here but from 0 in the scan's printout: ZET(0,2,4) there is
        // ZET(1,3,5) in the menu.
        std::snprintf(entry, sizeof entry, "ZET(%d,%d,%d) %-2s",
                      ASyncAddressDecodeID(stations[i]) + 1, ASyncAddressDecodeBin(stations[i]) + 1,
                      ASyncAddressDecodeStation(stations[i]) + 1, stationDescriptors[i].c_str());
        // Cuts a long descriptor so that no entry exceeds 31 characters; shorter entries are
        // unaffected.
        entry[31] = '\0';
        // MenuSelect subtracts the same 41 to get back to the table index.
        glutAddMenuEntry(entry, 41 + i);
        trackEntries.push_back(entry);
    }
    glutAddMenuEntry("ReScan ALL", 14);
    if (offsetMenu > 0) glutAddSubMenu("Sensor Offset", offsetMenu);
}

// Handles menu codes and is also called by Keyboard for its shortcuts. It returns false for a code
// it does not know and for a station that cannot be used.
bool OglApp::MenuSelect(int item) {
    listener* first = Head(0);
    // Puts the eye at the first listener's pose and goes to free view; without a listener it does
    // nothing.
    auto fromListener = [&] {
        if (!first) return;
        const float* p = first->pose;
        SetViewPose(p[0], p[1], p[2], p[3], p[4], p[5]);
        SetViewType(kFreeView);
    };
    switch (item) {
    case 0:
        SetViewpoint(-6, -10, 8);
        return true;
    case 1:
        // Slightly off centre, so that the line from the eye to the origin keeps a horizontal
        // part. From exactly overhead it would have no heading.
        SetViewpoint(-0.1f, 0, 20);
        return true;
    case 2:
        SetViewpoint(0, -20, centre[2]);
        return true;
    case 3:
        SetViewpoint(-20, 0, centre[2]);
        return true;
    case 4:
        fromListener();
        return true;
    case 5:
        moveType = kMoveCartesian;
        return true;
    case 6:
        moveType = kMoveCylindrical;
        return true;
    case 7:
        moveType = kMoveSpherical;
        return true;
    case 8:
        SetViewType(kLookAtCenter);
        return true;
    case 9:
        SetViewType(kFreeView);
        return true;
    case 10:
        SetViewType(kFixedFrame);
        return true;
    case 11:
        SetViewStation(-1);
        Display();
        return true;
    case 12:
        // Marked active, so following starts at once, unlike the choice InitTracking makes.
        SetViewStation(stationCount > 0 ? ASyncActiveAddress(stations[0], true) : -1);
        fromListener();
        // The eye now stands inside the listener's shape, which would block the view.
        if (listenerInst) listenerInst->visible = false;
        listenerVisible = false;
        Display();
        return true;
    case 14:
        ScanTrackers(255);
        // Must follow the scan, since the entries are made from the table it fills.
        BuildTrackMenu(0);
        return true;
    case 15:
        sensorOffset[0] = sensorOffset[1] = sensorOffset[2] = 0;
        Display();
        return true;
    case 16:
        sensorOffset[0] = 0.07f, sensorOffset[1] = 0, sensorOffset[2] = -0.12f;
        Display();
        return true;
    case 17:
    case 18:
    case 19:
        fov = item == 17 ? 55 : item == 18 ? 40 : 24;
        redrawRequested = true;
        // The field of view is part of the projection, so a redraw alone would not show the
        // change.
        projectionDirty = true;
        return true;
    case 20:
        ToggleBanner();
        return true;
    case 21:
        return Keyboard('T');
    case 22:
        return Keyboard('O');
    case 26:
        if (listenerInst) {
            listenerInst->visible = !listenerVisible;
            listenerVisible = !listenerVisible;
            Display();
        }
        return true;
    case 29:
        if (OglInst* p = pickables.Get(1)) {
            static const float factors[3] = {1, 0.5f, 0.2f};
            scaleCycle = (scaleCycle + 1) % 3;
            // Computed from baseScale each time, so repeated cycling does not build up. A base of
            // 0.4 goes to 0.2, then 0.08, then back to 0.4.
            for (int i = 0; i < 3; ++i) p->scale[i] = p->baseScale[i] * factors[scaleCycle];
        }
        return true;
    default:
        // Codes 41 to 50 map to slots 0 to 9. A slot that the scan left at -1 ends tracking and
        // returns false.
        if (item >= 41 && item < 41 + kStations) {
            const bool on = SetViewStation(stations[item - 41]);
            Display();
            return on;
        }
        std::printf("\nGot ITEM %d", item);
        std::fflush(stdout);
        return false;
    }
}

// Takes the keys this view adds or changes and passes the rest to the base class. Codes 6, 12, 22
// and 26 are Ctrl-F, Ctrl-L, Ctrl-V and Ctrl-Z, and 27 is Escape.
bool OglApp::Keyboard(unsigned char key) {
    switch (key) {
    case 6:
        if (listener* l = Head(0))
            for (int i = 0; i < 3; ++i) centre[i] = l->pose[i];
        return true;
    case 12:
        return MenuSelect(26);
    case 22: {
        bool shown = viewFrameVisible;
        for (int i = 0; i < statics.Count(); ++i)
            if (OglInst* p = statics.Get(i); p && p->model == models[kViewFrame])
                shown = p->visible = !p->visible;
        // Remembered outside the scene so that BuildEnvironment gives a rebuilt frame the same
        // visibility.
        viewFrameVisible = shown;
        Display();
        return true;
    }
    case 26:
        // Tracking must go off before the preset is set, or the next station reading would move
        // the eye away again.
        if (ViewTrackingOn()) ToggleTracking();
        return MenuSelect(0);
    case 27:
        Exit();
        return true;
    case 'O':
    case 'o':
        orbitOn = !orbitOn;
        Display();
        return true;
    case 'q':
        std::printf("\rVP: %5.2f, %5.2f, %5.2f, %4.0f, %4.0f, %4.0f\n", eye[0], eye[1], eye[2],
                    eye[3] * kRadToDeg, eye[4] * kRadToDeg, eye[5] * kRadToDeg);
        std::fflush(stdout);
        return true;
    default:
        return OglBase::Keyboard(key);
    }
}

bool OglApp::Help(int level) {
    return level == 0 ? OglBase::Help(0) : PrintKeymap(level);
}

// Level 0 is refused because Help sends it to the base class. The other levels all print the same
// table.
bool OglApp::PrintKeymap(int level) {
    if (level == 0) return false;
    PrintEntries(kKeymap, int(std::size(kKeymap)));
    return true;
}

// Adds the orbit only for a picked source, using the pose and parameters that SyncFromServer
// stored in its shape. With nothing picked the cast gives null and no orbit is drawn.
void OglApp::DrawInstances() {
    OglBase::DrawInstances();
    auto* inst = dynamic_cast<OglQSAInst*>(picked);
    if (orbitOn && inst && inst->object && inst->object->kind == kQSASource) {
        DrawPoseAxes(inst->orbitPose);
        DrawOrbit(inst->orbitPose, inst->orbitParams);
    }
}

// Draws a line from the orbit's origin to the source's place on it, and a wire cone for the whole
// orbit. params holds azimuth and elevation in radians, then the radius. With radius 10 and
// elevation 30 degrees, the ring has radius r = 8.66 at height h = 5.
void OglApp::DrawOrbit(const float pose[6], const float params[3]) {
    const vctr3 v = SphericalToCartesian(params);
    const double r = params[2] * std::cos(params[1]), h = params[2] * std::sin(params[1]);
    glPushMatrix();
    glTranslatef(pose[0], pose[1], pose[2]);
    // OpenGL applies the last rotation to the vertices first, so the figure is pitched about y and
    // then turned about z. Roll is not used.
    glRotated(pose[3] * kRadToDeg, 0, 0, 1);
    glRotated(pose[4] * kRadToDeg, 0, 1, 0);
    glLineWidth(4);
    glColor4f(1, 0, 1, 1);
    glBegin(GL_LINES);
    glVertex3f(0, 0, 0), glVertex3f(v.x, v.y, v.z);
    glEnd();
    glLineWidth(1);
    glColor4f(0, 1, 1, 1);
    // Draws the triangles as outlines. glPopMatrix does not restore this mode, so it is set back
    // to filled before returning.
    glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
    glBegin(GL_TRIANGLES);
    double px = r, py = 0;
    for (int i = 0; i < 12; ++i) {
        // Steps of just under 30 degrees: twelve of them reach 359.86, which closes the ring to
        // the eye.
        const double a = (i + 1) * 0.1666 * kPi;
        const double nx = r * std::cos(a), ny = r * std::sin(a);
        glVertex3f(0, 0, 0);
        glVertex3d(px, py, h);
        glVertex3d(nx, ny, h);
        px = nx, py = ny;
    }
    glEnd();
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    glPopMatrix();
}

// Source labels and axis names are drawn only once the scene has statics; the base class's overlay
// follows in every case.
void OglApp::DrawOverlay() {
    if (labelsOn && statics.Count() > 0) {
        SetOverlayProjection();
        glPushMatrix();
        glLoadIdentity();
        glEnable(GL_BLEND);
        // The result is the text colour times one minus the background, so white text comes out
        // white on black and black on white.
        glBlendFunc(GL_ONE_MINUS_DST_COLOR, GL_ZERO);
        for (int i = 0; i < pickables.Count(); ++i)
            if (OglInst* p = pickables.Get(i)) DrawSourceLabel(p);
        if (OglInst* grid = statics.Get(0)) {
            const float sx = grid->scale[0], sy = grid->scale[1];
            // A tenth beyond the grid's scale, so the names move with it when FitToScene resizes
            // it: at scale 5 they stand at 5.5.
            const float px[3] = {1.1f * sx, 0, 0}, nx[3] = {-1.1f * sx, 0, 0};
            const float py[3] = {0, 1.1f * sy, 0}, ny[3] = {0, -1.1f * sy, 0};
            DrawTextAt(px, "+X-Axis", GLUT_BITMAP_HELVETICA_12);
            DrawTextAt(nx, "-X-Axis", GLUT_BITMAP_HELVETICA_12);
            DrawTextAt(py, "+Y-Axis", GLUT_BITMAP_HELVETICA_12);
            DrawTextAt(ny, "-Y-Axis", GLUT_BITMAP_HELVETICA_12);
        }
        glDisable(GL_BLEND);
        glPopMatrix();
        // The overlay has replaced the scene's projection, so the scene's must be set up again
        // before the next frame.
        projectionDirty = true;
    }
    OglBase::DrawOverlay();
}

// Skips everything but sources that have a pose. A picked source is dark red instead of white. The
// colours only look right under the blending that DrawOverlay sets, and a name blanked by a group
// rule draws no text.
void OglApp::DrawSourceLabel(OglInst* instance) {
    auto* inst = dynamic_cast<OglQSAInst*>(instance);
    if (!inst || !inst->object || inst->object->kind != kQSASource || !inst->pose) return;
    if (inst == picked)
        glColor4f(0.5f, 0, 0, 1);
    else
        glColor4f(1, 1, 1, 1);
    DrawTextAt(inst->pose, inst->object->name.c_str(), GLUT_BITMAP_HELVETICA_12);
}
