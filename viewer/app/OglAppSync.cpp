// The view's scene from the engine: building it, following the engine every tick, fitting the
// view to it, and writing dragged poses back.
#include "AttributeIds.h"
#include "OglApp.h"

#include "CritSecLock.h"
#include "MixLaner.h"
#include "SceneParams.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <strings.h>

namespace {

// Applied to the first two orbit parameters, which SyncFromServer reads in degrees; the poses and
// orientations it reads are already in radians.
constexpr float kDegToRad = 0.017453292f;

// Indexed by source id 0 to 7. AddSource gives any other id entry 3, the magenta one.
const float kPalette[8][4] = {{0.5f, 0, 0, 1}, {0, 0.5f, 0, 1}, {0, 0, 0.5f, 1}, {1, 0, 1, 1},
                              {0, 1, 0, 1},    {0, 0, 1, 1},    {0, 1, 1, 1},    {1, 1, 1, 1}};

// One rule for drawing a source by its group. word is compared without regard to case, as a prefix
// unless exact is set. model indexes models, and -1 takes the override away. unnamed blanks the
// label.
struct GroupRule {
    const char* word;
    bool exact;
    int model; // -1: no override
    float scale;
    bool unnamed;
};
// ApplyNameAndGroup tries these from the top and stops at the first match, so a new prefix must
// stand before any shorter one that would swallow it. "Headset" takes the Head rule, but "Tapes"
// misses the exact Tape rule and gets the default shape. Invisible works by its scale of 0, not by
// a visibility flag.
const GroupRule kGroupRules[] = {
    {"Head", false, kListenerModel, 0.2f, false}, {"Ball", false, kUniRadSrc, 0.4f, false},
    {"Obstacle", false, kObstruct, 0.4f, false},  {"Radio", false, kRadioCom, 0.4f, false},
    {"Alert", false, kAlertStr, 0.4f, false},     {"Tape", true, kTapeMsg, 0.4f, false},
    {"Dot", false, kUniRadSrc, 0.08f, true},      {"Invisible", false, -1, 0.0f, true},
};

// Ignores case. A text shorter than the word does not match, because the comparison meets its
// terminator: "HEADSET" begins with "Head", "He" does not.
bool beginsWith(const char* text, const char* word) {
    return strncasecmp(text, word, std::strlen(word)) == 0;
}

// Null gives an empty string. The text is cut to most characters before conversion.
std::string upper(const char* text, size_t most) {
    std::string s(text ? text : "");
    if (s.size() > most) s.resize(most);
    // toupper is undefined for negative values, so a plain char above 127 must pass through
    // unsigned char first.
    for (char& c : s) c = char(std::toupper((unsigned char)c));
    return s;
}

} // namespace

// Gives metres per engine length unit. Code 0, an unknown code and a failed read all mean inches.
// With code 1, an engine distance of 10 becomes 3.048. Positions are multiplied by this factor on
// the way in and divided by it in WriteDraggedPose. It takes no lock itself; both callers already
// hold the engine's, and engine must not be null.
float OglApp::ReadUnits() {
    int units = 0;
    if (!engine->GetInt(0, vkattr::Units, &units)) return 0.0254f;
    switch (units) {
    case 1:
        return 0.3048f;
    case 2:
        return 0.001f;
    case 3:
        return 0.01f;
    case 4:
        return 1.0f;
    default:
        return 0.0254f;
    }
}

// Appends to the lists without emptying them, so a rebuild must come after SceneChanged has
// cleared the old scene. It returns true even when the engine has no scene to give; the grid and
// the view frame then stand alone.
bool OglApp::BuildEnvironment() {
    redrawRequested = false;
    const float size[3] = {5, 5, 5};
    const float black[4] = {0, 0, 0, 1};
    auto* grid = new OglInst(models[kLineGrid], nullptr, black, size);
    grid->pickable = false;
    // The grid must be the first static: FitToScene and DrawOverlay both fetch it as entry 0.
    statics.Append(grid);
    const float olive[4] = {0.5f, 0.5f, 0, 1};
    const float framePose[6] = {0, 0, 1, 0, 0, 0};
    const float frameScale[3] = {2.5f, 0.01f * 640, 0.01f * 480};
    auto* frame = new OglInst(models[kViewFrame], framePose, olive, frameScale);
    frame->pickable = false;
    // The flag outlives the scene, so a frame the user has hidden stays hidden after a rebuild.
    frame->visible = viewFrameVisible;
    statics.Append(frame);
    if (!SceneFromServer()) std::printf("\nNUM_SOURCES: %d", sources.Count());
    redrawRequested = true;
    return true;
}

// Creates listeners, then sources, then walls, each through the Add method that also makes its
// drawn shape. SyncFromServer can arrive here with the engine lock already held, so the lock has
// to be one that the same thread can take again.
bool OglApp::SceneFromServer() {
    if (!engine || !engine->IsStarted()) return false;
    CritSecLock lock(engine->GetLock());
    unitsFactor = ReadUnits();
    const float k = unitsFactor;
    // Only the position is scaled; the angles pass unchanged. The height offset is added after
    // scaling and is therefore in metres: z = 100 inches with an offset of 1 gives 3.54. The loops
    // ignore the result, so an object with an unreadable pose is still created and later ones keep
    // their engine index.
    auto read = [&](int object, int attr, float p[6]) {
        if (!engine->GetPose(object, attr, &p[0], &p[1], &p[2], &p[3], &p[4], &p[5])) return false;
        p[0] *= k, p[1] *= k, p[2] = p[2] * k + heightOffset;
        return true;
    };
    int n = 0;
    engine->GetInt(0, vkattr::NumListeners, &n);
    for (int i = 0; i < n; ++i) {
        float p[6] = {0, 0, 0, 0, 0, 0};
        read(i, vkattr::ListenerLocationRad, p);
        auto* l = new listener("Surfer");
        l->SetPose(p);
        AddHead(l, i);
    }
    // Reset before each count is read, so that a failed read means no objects instead of the
    // previous kind's count.
    n = 0;
    engine->GetInt(0, vkattr::NumSources, &n);
    for (int i = 0; i < n; ++i) {
        float p[6] = {0, 0, 0, 0, 0, 0};
        read(i, vkattr::SrcLocationRad, p);
        // Zero-filled, so a failed read leaves an empty name. There is room for 32 characters and
        // the terminator.
        char name[33] = {};
        engine->GetString(i, vkattr::SourceName, name, sizeof name);
        // The nothrow form makes the null test meaningful. On failure the objects already added
        // stay in the lists.
        auto* s = new (std::nothrow) soundsrc(name);
        if (!s) return false;
        s->SetPose(p);
        AddSource(s, i);
    }
    n = 0;
    engine->GetInt(0, vkattr::NumWalls, &n);
    for (int i = 0; i < n; ++i) {
        float p[6] = {0, 0, 0, 0, 0, 0};
        read(i, vkattr::WallLocationRad, p);
        auto* w = new barrier("wall");
        w->SetPose(p);
        // Unit vector from yaw p[3] and pitch p[4]. Both at zero give (1, 0, 0), a yaw of 90
        // degrees gives (0, 1, 0), and a positive pitch points downwards.
        const float d[3] = {std::cos(p[4]) * std::cos(p[3]), std::cos(p[4]) * std::sin(p[3]),
                            -std::sin(p[4])};
        w->SetDirection(d);
        for (int j = 0; j < 3; ++j) w->pose[j] = p[j];
        AddWall(w, i);
    }
    // -1 stands for no current source, so a failed read selects nothing.
    int currentSource = -1;
    engine->GetInt(0, vkattr::CurrentSoundSrc, &currentSource);
    if (currentSource >= 0 && Source(currentSource)) {
        picked = pickables.Get(currentSource + 1);
        pickedName = picked ? picked->name : 0;
    }
    return true;
}

// Returns the list position, -2 for null or an object that is not a listener, and -1 when the base
// class refuses it. No shape is made in the failing cases. With several listeners, listenerInst is
// the one added last.
int OglApp::AddHead(listener* head, int index) {
    if (!head || head->kind != kQSAListener) return -2;
    const int at = QSAapp::AddHead(head, index);
    if (at < 0) return -1;
    const float colour[4] = {1, 0.8f, 0.6f, 1};
    auto* inst = new OglQSAInst(head, models[kListenerModel], colour, 3 * head->SIZ);
    pickables.Append(inst);
    listenerInst = inst;
    return at;
}

// The base class registers the source first; a shape is made only when that succeeds. The shape
// starts from the radiation pattern, then words found anywhere in the name, in any case, may
// replace it. "Circuitb west" starts as the radiator model, in red, at scale 0.4.
int OglApp::AddSource(soundsrc* source, int index) {
    const int at = QSAapp::AddSource(source, index);
    if (at < 0) return -1;
    int model = source->pattern.Count() > 0 ? kRadiatorModel : kUniRadSrc;
    const std::string name = upper(source->name.c_str(), 256);
    auto has = [&](const char* word) { return name.find(word) != std::string::npos; };
    // The first word found wins, so a name holding both ALERT and CIRCUIT gets the alert shape.
    if (has("ALERT"))
        model = kAlertStr;
    else if (has("CIRCUIT"))
        model = kRadiatorModel;
    else if (has("NET15"))
        model = kRadioCom;
    else if (has("MESSAGE"))
        model = kTapeMsg;
    else if (has("POINT"))
        model = kListenerModel;
    const float* colour = kPalette[source->id >= 0 && source->id < 8 ? source->id : 3];
    float scale = 0.4f;
    const float blue[4] = {0, 0, 1, 1}, red[4] = {1, 0, 0, 1}, purple[4] = {0.5f, 0, 0.5f, 1},
                magenta[4] = {1, 0, 1, 1};
    bool facePoint = false;
    if (has("CIRCUITA"))
        colour = blue;
    else if (has("CIRCUITB"))
        colour = red;
    else if (has("AMRADIO"))
        colour = purple, scale = 0.12f;
    else if (has("POINT"))
        colour = magenta, scale = 0.2f, facePoint = true;
    auto* inst = new OglQSAInst(source, models[model], colour, scale);
    if (facePoint) {
        const float back[3] = {-1, 0, 0};
        float out[3];
        inst->SetDirection(out, back);
    }
    pickables.Append(inst);
    return at;
}

// The grey lasts until SyncFromServer first reads this wall's pose and paints it red or blue.
int OglApp::AddWall(barrier* wall, int index) {
    const int at = QSAapp::AddWall(wall, index);
    if (at < 0) return -1;
    const float grey[4] = {0.5f, 0.5f, 0.5f, 1};
    const float scale[3] = {0.5f, 0.5f, 0.5f};
    auto* inst = new OglQSAInst(wall, models[kObstruct], grey, 0.5f);
    // scale and baseScale are set together because scale cycling computes the drawn size from
    // baseScale.
    for (int i = 0; i < 3; ++i) inst->scale[i] = inst->baseScale[i] = scale[i];
    pickables.Append(inst);
    return at;
}

// Searches by object pointer, since pickables mixes listeners, sources and walls and a source's
// index is not its position there. A result that is not null is always an OglQSAInst, which the
// cast in SyncFromServer relies on.
OglInst* OglApp::SourceInstance(int i) const {
    const QSAobj* s = sources.Get(i);
    for (int j = 0; s && j < pickables.Count(); ++j)
        if (auto* b = dynamic_cast<OglQSAInst*>(pickables.Get(j)); b && b->object == s) return b;
    return nullptr;
}

// Runs for each source on every synchronising pass, with the engine lock held; source i must
// exist. A group decides the shape whenever there is one. The name decides it only without a
// group, and only when the name has changed.
void OglApp::ApplyNameAndGroup(int i, OglQSAInst* inst) {
    soundsrc* s = Source(i);
    char name[65] = {}, group[65] = {};
    engine->GetString(i, vkattr::SourceName, name, sizeof name);
    engine->GetString(i, vkattr::GroupName, group, sizeof group);
    // Sources without a name are numbered from 1, so index 2 is shown as "Source 3".
    if (!name[0]) std::snprintf(name, sizeof name, "Source %d", i + 1);
    if (s->name != name) {
        s->SetName(name);
        if (!group[0]) {
            const bool speaker = beginsWith(name, "NARRA") || beginsWith(name, "orator");
            inst->overrideModel = speaker ? models[kListenerModel] : nullptr;
            inst->SetUniformScale(speaker ? 0.2f : 0.4f);
        }
    }
    if (!group[0]) return;
    for (const GroupRule& r : kGroupRules) {
        const bool match = r.exact ? strcasecmp(group, r.word) == 0 : beginsWith(group, r.word);
        if (!match) continue;
        inst->overrideModel = r.model >= 0 ? models[r.model] : nullptr;
        inst->SetUniformScale(r.scale);
        // On the next pass the comparison above finds a difference, puts the engine's name back,
        // and this line blanks it again. The label is therefore empty whenever a pass has ended.
        if (r.unnamed) s->SetName("");
        return;
    }
    // A group that no rule knows draws the source's own model at the standard size.
    inst->overrideModel = nullptr;
    inst->SetUniformScale(0.4f);
}

// One pass of following the engine, under its lock from start to end. If the object counts differ,
// the whole scene is rebuilt and the pass ends; otherwise the existing objects are updated in
// place. False means there is no running engine.
bool OglApp::SyncFromServer() {
    if (!engine) return false;
    CritSecLock lock(engine->GetLock());
    if (!engine->IsStarted()) {
        // An engine that has stopped reports no objects, so SceneChanged empties the lists. The
        // source count is then 0, which keeps this branch from running again on the next pass.
        if (engineSeen && sources.Count() > 0) {
            SceneChanged();
            BuildEnvironment(); // the grid and the view frame stay
            Display();
        }
        return false;
    }
    if (SceneChanged()) return BuildEnvironment();
    engineSeen = true;
    unitsFactor = ReadUnits();
    const float k = unitsFactor;
    auto scaled = [&](float p[6]) { p[0] *= k, p[1] *= k, p[2] = p[2] * k + heightOffset; };
    for (int i = 0; i < listeners.Count(); ++i) {
        // Left unset, so it is used only when GetPose succeeds. After a failed read the listener
        // keeps its last pose.
        float p[6];
        listener* l = Head(i);
        if (l && engine->GetPose(i, vkattr::ListenerLocationRad, &p[0], &p[1], &p[2], &p[3], &p[4],
                                 &p[5])) {
            scaled(p);
            l->SetPose(p);
        }
    }
    int n = 0;
    engine->GetInt(0, vkattr::NumSources, &n);
    for (int i = 0; i < n && i < sources.Count(); ++i) {
        soundsrc* s = Source(i);
        if (!s) continue;
        float p[6];
        if (engine->GetPose(i, vkattr::SrcLocationRad, &p[0], &p[1], &p[2], &p[3], &p[4], &p[5])) {
            scaled(p);
            s->SetPose(p);
        }
        auto* inst = static_cast<OglQSAInst*>(SourceInstance(i));
        if (!inst) continue;
        int points = 0;
        char afm[17] = {};
        engine->GetInt(i, vkattr::RadiationProfilePts, &points);
        engine->GetString(i, vkattr::SourceAFMName, afm, sizeof afm);
        // Chosen afresh on each pass, because radiation data can come or go while the scene runs.
        // Name and group rules set overrideModel and leave this choice alone.
        inst->model = models[points > 0 || afm[0] ? kRadiatorModel : kUniRadSrc];
        float* o = inst->orbitPose;
        engine->GetVector(i, vkattr::OrbitOrigin, &o[0], &o[1], &o[2]);
        engine->GetVector(i, vkattr::OrbitOrientationRad, &o[3], &o[4], &o[5]);
        scaled(o);
        float* q = inst->orbitParams;
        // Two angles and a radius. With feet as the unit, 90, 0 and 10 become 1.571, 0 and 3.048.
        if (engine->GetVector(i, vkattr::OrbitParamsDeg, &q[0], &q[1], &q[2]))
            q[0] *= kDegToRad, q[1] *= kDegToRad, q[2] *= k;
        ApplyNameAndGroup(i, inst);
    }
    for (int i = 0; i < walls.Count(); ++i) {
        barrier* w = Wall(i);
        float p[6];
        if (!w ||
            !engine->GetPose(i, vkattr::WallLocationRad, &p[0], &p[1], &p[2], &p[3], &p[4], &p[5]))
            continue;
        scaled(p);
        for (int j = 0; j < 6; ++j) w->pose[j] = p[j];
        const float d[3] = {std::cos(p[4]) * std::cos(p[3]), std::cos(p[4]) * std::sin(p[3]),
                            -std::sin(p[4])};
        w->SetDirection(d);
        for (int j = 0; j < pickables.Count(); ++j)
            if (auto* b = dynamic_cast<OglQSAInst*>(pickables.Get(j)); b && b->object == w) {
                static const float red[4] = {0.5f, 0, 0, 1}, blue[4] = {0, 0, 0.5f, 1};
                for (int c = 0; c < 4; ++c) b->colour[c] = (i == 0 ? red : blue)[c];
                // Starts at 0, so a wall whose mute state cannot be read stays visible.
                int mute = 0;
                engine->GetInt(i, vkattr::WallMute, &mute);
                b->visible = mute == 0;
            }
    }
    // Comes last so that it measures the poses just read.
    FitToScene();
    return true;
}

// More than a query: when it returns true it has already deleted the scene, and the caller must
// build a new one. Without a running engine the counts stay 0, so anything still listed counts as
// a change. The caller holds the engine lock.
bool OglApp::SceneChanged() {
    int ns = 0, nl = 0, nw = 0;
    if (engine && engine->IsStarted()) {
        engine->GetInt(0, vkattr::NumSources, &ns);
        engine->GetInt(0, vkattr::NumListeners, &nl);
        engine->GetInt(0, vkattr::NumWalls, &nw);
    }
    if (ns == sources.Count() && nl == listeners.Count() && nw == walls.Count() &&
        sources.LeadingCount() == ns && listeners.LeadingCount() == nl &&
        walls.LeadingCount() == nw)
        return false;
    ClearScene();
    ClearPaths();
    OglInst::nameCounter = 0;
    // The shape it pointed to has just been deleted. A pickedName of 0 goes with having nothing
    // picked, as in SceneFromServer.
    picked = nullptr;
    pickedName = 0;
    return true;
}

// Deletes the grid and the view frame too, so BuildEnvironment is needed before the view is
// complete again. listenerInst and picked point into the deleted lists and must be nulled here,
// since menu and drag code follow them.
void OglApp::ClearScene() {
    ClearPaths();
    listeners.DeleteAndEmpty();
    sources.DeleteAndEmpty();
    walls.DeleteAndEmpty();
    pickables.DeleteAndEmpty();
    statics.DeleteAndEmpty();
    listenerInst = nullptr;
    picked = nullptr;
}

// Fits the clip planes and the grid to the largest squared distance from the origin among the eye,
// the listeners and the sources; walls do not count. With the eye at (-6, -10, 8) and all else
// nearer, e is 200 and r about 14.1, so the planes lie at 0.14 and 141.
void OglApp::FitToScene() {
    auto sq = [](const float* p) {
        return double(p[0]) * p[0] + double(p[1]) * p[1] + double(p[2]) * p[2];
    };
    double e = sq(eye);
    for (auto* list : {&listeners, &sources})
        for (int i = 0; i < list->Count(); ++i)
            if (QSAobj* o = list->Get(i)) e = std::max(e, sq(o->pose));
    const double last = fittedExtent;
    // Refits only when the squared extent has changed more than tenfold, about 3.2 times in
    // distance, so small movements do not keep changing the projection. After a fit at 200 the
    // next comes above 2000 or below 20.
    if (last > 0 && !(10 * last < e) && !(last > 10 * e)) return;
    fittedExtent = e;
    const double r = std::sqrt(e);
    SetClipPlanes(r / 100, 10 * r);
    projectionDirty = true;
    OglInst* grid = statics.Get(0);
    if (grid && grid->model == models[kLineGrid]) {
        const double g = double(grid->scale[0]) * grid->scale[0];
        // The limits are squared distances too: the grid is 5 up to about 32 units, 500 beyond
        // about 548, and 50 between. A grid of 50 is left alone while e lies between 500 and
        // 12500.
        if (e > 5 * g || e < g / 5)
            grid->SetUniformScale(e < 1000 ? 5.0f : e > 300000 ? 500.0f : 50.0f);
    }
}

// The pose is saved before the base class moves the shape, so a click that changes nothing writes
// nothing to the engine. The result tells whether something is picked, not whether it moved.
bool OglApp::DragSelected() {
    float before[6] = {};
    if (picked && picked->pose) std::copy(picked->pose, picked->pose + 6, before);
    const bool moved = OglBase::DragSelected();
    if (moved && picked && picked->pose && !PoseEqual(before, picked->pose)) WriteDraggedPose();
    return picked != nullptr;
}

// Reverses the conversion made on reading, or the next SyncFromServer would move the object away
// from where it was dropped. True also covers a picked shape with no engine object behind it,
// where there is nothing to write.
bool OglApp::WriteDraggedPose() {
    if (!engine || !picked) return false;
    CritSecLock lock(engine->GetLock());
    if (!engine->IsStarted()) return false;
    auto* inst = dynamic_cast<OglQSAInst*>(picked);
    if (!inst || inst->kind != kInstBound || !inst->object) return true;
    QSAobj* o = inst->object;
    o->changeMark = 1;
    int current = -1;
    engine->GetInt(0, vkattr::CurrentSoundSrc, &current);
    float p[6];
    std::copy(o->pose, o->pose + 6, p);
    // The offset was added last on reading, so it comes off first: 3.54 less an offset of 1,
    // divided by 0.0254, is 100 inches again.
    p[2] -= heightOffset;
    if (unitsFactor != 0)
        for (int i = 0; i < 3; ++i) p[i] /= unitsFactor;
    switch (o->kind) {
    case kQSASource:
        engine->SetPose(o->id, vkattr::SrcLocationRad, p[0], p[1], p[2], p[3], p[4], p[5]);
        // Dragging a source also makes it the engine's current one. If the current source could
        // not be read, current is still -1 and this is written as well.
        if (o->id != current) engine->SetInt(0, vkattr::CurrentSoundSrc, o->id);
        break;
    case kQSAListener:
        engine->SetPose(o->id, vkattr::ListenerLocationRad, p[0], p[1], p[2], p[3], p[4], p[5]);
        break;
    case kQSAWall:
        engine->SetPose(o->id, vkattr::WallLocationRad, p[0], p[1], p[2], p[3], p[4], p[5]);
        break;
    }
    return true;
}
