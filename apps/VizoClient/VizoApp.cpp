/*
 * Runs an OpenGL viewer in which tracking sensors move either the eye or the pickable boxes.
 * Ignite opens the window, scans the instruments into trakMapping and builds the scene. Each
 * mapping ties one station to a tag: 0 for nothing, 1 for the eye, a higher one for the pickable
 * object whose user field equals it. Keys change the tags and active flags; while tracking is on,
 * Display runs as the idle function and has UpdateTracking turn new frames into poses before it
 * draws. One reader serves all mappings, so selectBin has to point it at the right bin before each
 * read.
 */
#include "VizoApp.h"

#include "ASyncTrakSlave.h"

#include <GL/freeglut.h>

#include <cstdio>
#include <cstdlib>

namespace {

// As a float this rounds to 0.25, so 100 centimetres become 25 scene units.
constexpr float kCentimetresToScene = float(0.24999999441206455);
// Used only for printing; the poses themselves keep their angles in radians.
constexpr double kRadToDeg = 57.29577951308232;
const char* const kRule = "=======================================";

// Every code other than 0 and 1 counts as metres, including the 3 that ScanSensors starts with.
// unitsScale makes the same choice, and the two have to stay in step.
const char* unitsWord(unsigned units) {
    return units == 0 ? "INCHES" : units == 1 ? "CMETER" : "METERS";
}

// Factor from the sensor's unit to centimetres: a reading of 10 inches becomes 25.4.
float unitsScale(unsigned units) {
    return units == 0 ? 2.54f : units == 1 ? 1.0f : 100.0f;
}

const char* const kHelp[][2] = {
    {"Spacebar", "Toggle tracking for selected."},
    {"N-Key   ", "Next object to select."},
    {"A-Key   ", "Attach all active sensors to an object."},
    {"R-Key   ", "Rescan for active sensors."},
    {"Number-Key ", "Map (number) sensor to current object."},
    {"V-Key   ", "Free View (use with tracking only)."},
    {"F-Key   ", "Fixed Frame (use with tracking only)."},
    {"W-Key   ", "Toggle Window size."},
    {"H-Key   ", "Print this help to console window."},
};

// The pose read from a sensor in the sensor's units: into centimetres, angles normalised.
void toCentimetres(vctr6& v, float scale) {
    v.x *= scale, v.y *= scale, v.z *= scale;
    euler e = v.Angles();
    e.Normalize();
    v.SetAngles(e);
}

} // namespace

// Only the three position values of the default eye are doubled. The path is kept only if the file
// passes the check; otherwise ReadConfigFile without a path returns false and the scene holds just
// the default objects.
VizoApp::VizoApp(const VizoSettings& settings) : settings_(settings) {
    for (int i = 0; i < 3; ++i) defaultEye[i] *= 2;
    if (settings.hasConfig && CheckConfigFile(settings.configPath.c_str())) {
        hasConfig_ = true;
        configPath_ = settings.configPath;
    }
}

VizoApp::~VizoApp() = default;

// The order matters: the scan fills the table MapSensor writes to, AddGrid creates the view frame
// that Keyboard(6) hides, and the objects must exist before the first one is picked. The result of
// InitTracking is ignored, so the viewer also runs without sensors.
bool VizoApp::Ignite(const char* title, unsigned long parent) {
    std::printf("\nIgnition ... ");
    std::printf("\n\tInit OpenGL ... ");
    // without a window nothing below has a context to draw in
    if (!OglBase::Ignite(title, parent)) return false;
    std::printf("\n\tTracking ... ");
    InitTracking();
    std::printf("\n\tEnvironment ... ");
    const float grid[3] = {2, 2, 2};
    AddGrid(grid);
    std::printf("\n\tObjects ... ");
    CreateDefaultObjects(1.0f);
    Keyboard(6); // the view frame starts hidden
    SetClipPlanes(0.1, 500);
    std::printf("\n\tKeymapping ... ");
    Help(0);
    if (settings_.maximised) ToggleFullScreen();
    // The scan leaves sensor 1 on the eye. MapSensor(0) moves it to the first pickable object, or
    // keeps it on the eye when there is none.
    picked = pickables.Get(0);
    MapSensor(0);
    std::fflush(stdout);
    return true;
}

// Does not return: std::exit ends the process without destroying the local objects of the callers.
void VizoApp::Exit() {
    OglBase::Exit();
    std::fflush(stdout);
    std::exit(0);
}

bool VizoApp::AddGrid(const float size[3]) {
    // The model is built once and reused, but each call appends two more instances to statics.
    if (!models[kLineGrid]) models[kLineGrid] = new OglLineGrid;
    OglModel* grid = models[kLineGrid];
    for (int i = 0; i < 3; ++i) grid->scale[i] = size[i];
    grid->slices = grid->stacks = 20;
    grid->count = 5;
    grid->Compile(false);
    const float gridColour[4] = {0.5f, 0.5f, 0.5f, 1}, gridScale[3] = {10, 10, 5};
    auto* ground = new OglInst(grid, nullptr, gridColour, gridScale);
    // The ground must be appended first and the frame second, because Keyboard fetches the frame
    // as statics entry 1.
    statics.Append(ground);
    ground->pickable = false;
    const float frameColour[4] = {0.5f, 0.5f, 0, 1};
    auto* frame = new OglInst(models[kViewFrame], nullptr, frameColour, screenFrame);
    frame->AdoptPose(viewFramePose);
    statics.Append(frame);
    frame->pickable = false;
    return true;
}

bool VizoApp::CreateDefaultObjects(float) {
    // the defaults stand beside the file's objects: only they carry the tags sensors move
    ReadConfigFile();
    // All default boxes share this one model and are given its raw pointer, so it has to live as
    // long as they do.
    if (!defaultBox_) {
        defaultBox_ = std::make_unique<OglModel>(1, 1, 1, 1, 1, 1, 0);
        defaultBox_->Compile(false);
    }
    const int n = settings_.objects;
    if (n == 3 || n < 1)
        std::printf("\n\tBuilding default environment ...");
    else
        std::printf("\n\tBuilding specified environment for %d ...", n);
    for (const VizoDefaultObject& o : DefaultObjectLayout(n)) {
        auto* inst = new OglInst(defaultBox_.get(), o.pose, o.colour, 1.0f);
        // This is the tag FindByTag looks for; it is what lets a sensor mapping reach the box.
        inst->user = o.user;
        inst->shadowMode = 1;
        pickables.Append(inst);
    }
    return true;
}

// Without a path the configured file is read, provided the constructor accepted one; an explicit
// path skips that condition. The result tells whether the header was valid, not whether any object
// was found.
bool VizoApp::ReadConfigFile(const char* path) {
    const std::string file = path ? path : configPath_;
    if (!path && !hasConfig_) return false;
    if (!CheckConfigFile(file.c_str())) return false;
    std::FILE* f = std::fopen(file.c_str(), "r");
    if (!f) return false;
    char header[256];
    // This also consumes the header line, so the parser starts on the text after it.
    const bool ok = std::fgets(header, sizeof header, f) && IsConfigHeader(header);
    if (ok) {
        std::printf("\n\tParsing configuration file: %s ...", file.c_str());
        ParseConfigLines(f);
    }
    std::fclose(f);
    return ok;
}

void VizoApp::ParseConfigLines(std::FILE* file) {
    const float grey[4] = {0.3f, 0.3f, 0.3f, 1};
    // The leading :: picks the free function that parses the lines. Without it the name would
    // resolve to this member.
    for (const VizoConfigObject& o : ::ParseConfigLines(file)) {
        auto* inst = new OglInst(models[kTriBox], o.pose, grey, 1.0f);
        inst->shadowMode = 1;
        (o.type == kVizoRefPoint   ? statics
         : o.type == kVizoPickable ? pickables
                                   : anchored)
            .Append(inst);
    }
}

bool VizoApp::InitTracking() {
    reader = std::make_unique<ASyncTrakSlave>(0, 16);
    if (ScanSensors(3)) return true;
    if (settings_.verbose) std::printf("\n --- Failed to find any ZET servers --- ");
    return false;
}

// Points the shared reader at a bin, resetting it only when the instrument changes. If the bin is
// refused at first, the reader is opened and asked once more. After a false result the reader may
// stand on another bin, so nothing should be read from it.
bool VizoApp::selectBin(int instrument, int bin) {
    if (reader->Id() != instrument && !reader->Reset(instrument)) return false;
    if (reader->CurrentBin(bin) == bin) return true;
    // bins are selectable once open
    reader->Open();
    return reader->CurrentBin(bin) == bin;
}

// Lists every station the masks allow in each selectable bin, published or not. Level 0 prints
// nothing, 1 prints published stations, higher levels print all. Only instrument, bin, station and
// scale are rewritten, so tags and active flags survive a rescan, apart from the tag of entry 0.
bool VizoApp::ScanSensors(int level) {
    if (!reader) return false;
    // Becomes one more than the highest instrument set in the mask. Mask 0x5 gives 3: instruments
    // 0 to 2 are visited and the loop skips 1.
    int instruments = 16;
    for (int k = 1; k <= 16; ++k)
        if ((settings_.instrumentMask >> k) == 0) {
            instruments = k;
            break;
        }
    int count = 0;
    if (level >= 1) std::printf("\n%s%s\n%s", kRule, kRule, "ZET Tracking configuration:");
    for (int i = 0; i < instruments; ++i) {
        if (!(settings_.instrumentMask & (1u << i))) continue;
        reader->Reset(i);
        for (int b = 0; b < 16; ++b) {
            if (!(settings_.binMask & (1u << b)) || !selectBin(i, b)) continue;
            // These defaults stand when the bin cannot be opened or secured: its stations are
            // still entered, as unpublished and with the metre scale of 100.
            unsigned components = 0, binStations = 0, units = 3;
            int activeStations = 0;
            std::string descriptor = "Not connected";
            bool binActive = false;
            // Everything is read between Secure and Release, and Release runs only after a
            // successful Secure. The descriptor is copied into a string before the release.
            if (reader->Open() && reader->Secure(-1)) {
                components = reader->Components();
                units = reader->Units();
                binStations = reader->StationMask();
                activeStations = reader->StationsActive();
                if (const char* d = reader->Descriptor()) descriptor = d;
                binActive = reader->Active();
                reader->Release();
            }
            for (int s = 0; s < 32; ++s) {
                if (!(settings_.stationMask & (1u << s))) continue;
                // Tested before the write below, so the index stays inside trakMapping. A full
                // table keeps the entries found so far and ends the scan with false.
                if (count >= kMappings) {
                    std::printf("\n\aReached end of trakMapping allowance (%d)\n\tVal: "
                                "Instrum=%-6d \tBin=%-6d \tStation=%-6d \n\tMsk: Instrum=0x%0X "
                                "\tBin=0x%0X \tStation=0x%0X",
                                kMappings, i, b, s, settings_.instrumentMask, settings_.binMask,
                                settings_.stationMask);
                    entryCount = kMappings;
                    std::fflush(stdout);
                    return false;
                }
                Mapping& m = trakMapping[count];
                m.instrument = i, m.bin = b, m.station = s;
                m.scale = unitsScale(units);
                const bool published = binStations & (1u << s);
                if (level > 1 || (level == 1 && published)) {
                    std::printf("\n\tSensor%3d: ZET(%d,%d,%d) %c%s(%d) %sACTIVE %s|%s|%s %s",
                                count + 1, i, b, s, binActive ? '*' : ' ', descriptor.c_str(),
                                activeStations, published ? "" : "IN", components & 1 ? "CART" : "",
                                components & 2 ? "EULR" : "", components & 4 ? "QUAT" : "",
                                unitsWord(units));
                    if (m.scale != 1.0f) std::printf("  (%.2f NS)", m.scale);
                }
                // Unpublished stations take a number too. The printed number is the index plus
                // one, the same one the digit keys use.
                ++count;
            }
        }
    }
    entryCount = count;
    // Gives sensor 1 back to the eye after each completed scan, even if it was mapped to an object
    // before.
    trakMapping[0].tag = 1;
    if (level > 1) std::printf("\n\tTotal tracking stations = %d", count);
    if (level >= 1) std::printf("\n%s%s", kRule, kRule);
    std::fflush(stdout);
    return true;
}

// Returns true if at least one mapping had a frame not used before; Display draws or waits
// depending on that.
bool VizoApp::UpdateTracking() {
    if (!TrackingActive() || !reader) return false;
    bool used = false;
    for (int j = 0; j < entryCount; ++j) {
        Mapping& m = trakMapping[j];
        if (!m.active || m.tag == 0) continue;
        // Each step runs only if the one before succeeded, and a failure skips this mapping.
        // Release at the end of the loop is thus reached only with the reader secured.
        if (!selectBin(m.instrument, m.bin) || !reader->Open() || !reader->Secure(-1)) continue;
        const unsigned frame = reader->Count();
        // An unchanged count means this frame was already applied, so the pose is left alone.
        if (frame != m.lastCount) {
            vctr6 v;
            if (m.tag == 1) {
                reader->Get(m.station, v);
                toCentimetres(v, m.scale);
                // the fixed frame's screen is measured in centimetres
                if (viewType != kFixedFrame)
                    v.x *= kCentimetresToScene, v.y *= kCentimetresToScene,
                        v.z *= kCentimetresToScene;
                eye[0] = v.x, eye[1] = v.y, eye[2] = v.z;
                eye[3] = v.yaw, eye[4] = v.pitch, eye[5] = v.roll;
                if (settings_.verbose)
                    std::printf("\rVP: %5.1f,%5.1f,%5.1f", eye[0], eye[1], eye[2]);
            } else if (OglInst* inst = FindByTag(m.tag)) {
                reader->Get(m.station, v);
                toCentimetres(v, m.scale);
                // With a sensor in inches, x = 10 becomes 25.4 centimetres and then 6.35 scene
                // units. The angles are passed on unscaled.
                const float pose[6] = {v.x * kCentimetresToScene,
                                       v.y * kCentimetresToScene,
                                       v.z * kCentimetresToScene,
                                       v.yaw,
                                       v.pitch,
                                       v.roll};
                inst->SetPose(pose);
                if (settings_.verbose)
                    std::printf("\rOBJ:(%6.1f,%6.1f,%6.1f;%6.1f,%6.1f,%6.1f)", pose[0], pose[1],
                                pose[2], pose[3] * kRadToDeg, pose[4] * kRadToDeg,
                                pose[5] * kRadToDeg);
            }
            // Also set when no object carries the tag, so such a frame counts as used and is not
            // looked at again.
            m.lastCount = frame;
            used = true;
        }
        reader->Release();
    }
    return used;
}

// With nothing picked the keys act on tag 1, the eye.
int VizoApp::currentTag() const {
    return picked ? picked->user : 1;
}

// Changes only the tag; the mapping's active flag stays as it was. An index beyond the scanned
// entries is ignored, such as key 5 with three sensors. Other entries keep the same tag if they
// have it.
void VizoApp::MapSensor(int index) {
    if (index < 0 || index >= entryCount) return;
    const int tag = currentTag();
    trakMapping[index].tag = tag;
    if (settings_.verbose)
        std::printf("\nTracking of object tag(%d) mapped to station %d.", tag, index + 1);
}

// Pairs by position: entry j goes to the object tagged j + 2, so the first sensor drives tag 2 and
// none is left on the eye. If entries 0 and 2 publish and tags 2 and 4 exist, two are mapped and
// the printed mask is 0x0005.
int VizoApp::AttachAllSensors() {
    int count = 0;
    unsigned bits = 0;
    for (int j = 0; j < entryCount; ++j) {
        Mapping& m = trakMapping[j];
        m.tag = 0;
        m.active = false;
        // the entry's own bin and station say whether its sensor publishes
        bool publishing = false;
        if (reader && selectBin(m.instrument, m.bin) && reader->Open())
            publishing = reader->StationMask() & (1u << m.station);
        if (!publishing) continue;
        // Stops at the first publishing sensor whose object does not exist.
        if (!FindByTag(j + 2)) break;
        m.tag = j + 2;
        m.active = true;
        ++count;
        bits |= 1u << j;
    }
    std::printf("\nMapped %d tracked objects to sensors 0x%04X.", count, bits);
    keepIdle = count > 0 && bits != 0;
    if (keepIdle) EnableIdle(true);
    if (displayCallback) displayCallback();
    return count;
}

// If several entries share a tag the lowest index wins, so ToggleTracking acts on that one alone.
int VizoApp::FindMapping(int tag) const {
    for (int j = 0; j < entryCount; ++j)
        if (trakMapping[j].tag == tag) return j;
    return -1;
}

// Searches the pickable list only, so objects in statics or anchored cannot be moved by a sensor.
// The first match wins.
OglInst* VizoApp::FindByTag(int tag) const {
    for (int i = 0; i < pickables.Count(); ++i)
        if (OglInst* p = pickables.Get(i); p && p->user == tag) return p;
    return nullptr;
}

// An active entry with tag 0 does not count, as UpdateTracking would skip it too.
bool VizoApp::TrackingActive() const {
    for (int j = 0; j < entryCount; ++j)
        if (trakMapping[j].active && trakMapping[j].tag > 0) return true;
    return false;
}

void VizoApp::ToggleTracking() {
    const int tag = currentTag();
    const int j = FindMapping(tag);
    if (j < 0) return;
    Mapping& m = trakMapping[j];
    m.active = !m.active;
    if (settings_.verbose)
        std::printf("\nToggled %s tracking of object %d on station %d.", m.active ? "ON " : "OFF",
                    tag, j + 1);
    if (TrackingActive()) {
        keepIdle = true;
        EnableIdle(true);
    } else {
        // Only the flag drops here. Display removes the idle function itself, after it has drawn
        // once more.
        keepIdle = false;
    }
    if (displayCallback) displayCallback();
}

// Waits on the first usable mapping only, for at most kFrameWaitMs. A new frame for another bin is
// picked up by the next UpdateTracking, at the latest after that wait. If the bin cannot be
// selected or opened it returns at once.
bool VizoApp::WaitForFrame() {
    if (!reader) return false;
    for (int j = 0; j < entryCount; ++j) {
        const Mapping& m = trakMapping[j];
        if (!m.active || m.tag == 0) continue;
        return selectBin(m.instrument, m.bin) && reader->Open() &&
               reader->WaitForNextData(m.lastCount, kFrameWaitMs);
    }
    return false;
}

// With tracking off every call draws. With tracking on, a call without a new frame waits and
// returns 0 with nothing drawn, and this holds for calls from the keyboard too.
int VizoApp::Display() {
    // as the idle function this runs again at once: sleep until a frame comes rather than spin
    if (!UpdateTracking() && TrackingActive()) {
        WaitForFrame();
        return 0;
    }
    if (held[0] && picked) DragSelected();
    // the framework's drawing pass, leaving the idle function to the tracking
    UpdateView();
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    DrawScene();
    DrawOverlay();
    glutSwapBuffers();
    redrawPending = false;
    std::printf("\r%6d", ++frameCounter);
    std::fflush(stdout);
    // Comes after the drawing, so the last pose is on screen before the idle calls stop.
    if (!keepIdle && !TrackingActive()) EnableIdle(false);
    return 1;
}

// Upper and lower case differ here: R lists all stations, r only the published ones. Keys not
// handled here go to the base class.
bool VizoApp::Keyboard(unsigned char key) {
    switch (key) {
    case 6: // Ctrl-F
        if (OglInst* frame = statics.Get(1)) {
            frame->visible = !frame->visible;
            viewFrameVisible = frame->visible;
            Display();
        }
        return true;
    case '1':
    case '2':
    case '3':
    case '4':
    case '5':
    case '6':
    case '7':
    case '8':
    case '9':
        // The digit becomes an index: '3' gives 2, the third sensor.
        MapSensor(key - '1');
        return true;
    case '0':
        // Zero stands for the tenth sensor, index 9.
        MapSensor(9);
        return true;
    case 'R':
        ScanSensors(3);
        return true;
    case 'r':
        ScanSensors(1);
        return true;
    case 'a':
        AttachAllSensors();
        return true;
    case 'n':
        SelectNextPickable();
        Display();
        return true;
    default:
        return OglBase::Keyboard(key);
    }
}

bool VizoApp::Help(int) {
    for (const auto& line : kHelp) std::printf("\n\t\t%s\t%s", line[0], line[1]);
    // This is the rule of currentTag, which falls back to the eye's tag when nothing is picked.
    std::printf("\n\tIf no object is selected, \n\t  then the view is the current object.");
    std::printf("\n");
    std::fflush(stdout);
    return true;
}
