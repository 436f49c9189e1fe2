// Start-up, environment and instances of the Sonavex application.
#include "SonavexApp.h"

#include "BitmapImage.h"

#include <GL/freeglut.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unordered_map>

namespace {

const float kGrey[4] = {0.5f, 0.5f, 0.5f, 1};
const float kBlue[4] = {0, 0, 1, 1};
const float kGreen[4] = {0, 1, 0, 1};
const float kMagenta[4] = {1, 0, 1, 1};
// source colours by the model's result
const float kSourceColours[8][4] = {{0.5f, 0, 0, 1}, {0, 0.5f, 0, 1}, {0, 0, 0.5f, 1},
                                    {1, 0, 1, 1},    {0, 1, 0, 1},    {0, 0, 1, 1},
                                    {0, 1, 1, 1},    {1, 1, 1, 1}};

// Reads only the header. A null or empty path, or a file that does not open, counts as no scene.
bool hasAsv1Header(const char* path) {
    if (!path || !*path) return false;
    std::FILE* f = std::fopen(path, "r");
    if (!f) return false;
    const bool ok = QSAapp::CheckHeader(f);
    std::fclose(f);
    return ok;
}

// The patch's four edge midpoints' bounding box: width, height and centre.
void midpointBox(const patch& p, float& w, float& h, float& cx, float& cy) {
    // For the default wall the midpoints are (-3,1.5), (0,3), (3,1.5) and (0,0), so w = 6, h = 3
    // and the centre is (0,1.5). The box equals the outline's own only for rectangles whose sides
    // follow the axes.
    float x0 = p.midpoints[0][0], x1 = x0, y0 = p.midpoints[0][1], y1 = y0;
    for (const auto& m : p.midpoints) {
        x0 = std::min(x0, m[0]), x1 = std::max(x1, m[0]);
        y0 = std::min(y0, m[1]), y1 = std::max(y1, m[1]);
    }
    w = x1 - x0, h = y1 - y0, cx = (x0 + x1) / 2, cy = (y0 + y1) / 2;
}

// Every resolved patch of a surface as a slab 0.1 deep behind the surface plane.
class SurfaceSlabs : public OglModel {
public:
    explicit SurfaceSlabs(const surface* f) : OglModel(1, 1, 1, 1, 1, 1), plane(f) {}
    // The model's x axis is the surface normal, so an outline's x and y become the model's y and
    // z.
    void Draw() override {
        for (const patch& p : plane->patches) {
            if (!p.resolved || !p.outline) continue;
            float corners[4][3];
            for (int i = 0; i < 4; ++i) {
                corners[i][0] = -0.1f;
                corners[i][1] = p.outline->points[i][0] + p.offset[0];
                corners[i][2] = p.outline->points[i][1] + p.offset[1];
            }
            glBegin(GL_QUADS);
            for (float depth : {-0.1f, 0.0f}) {
                glNormal3f(depth < 0 ? -1.0f : 1.0f, 0, 0);
                for (int i = 0; i < 4; ++i) {
                    // The back face takes the corners in reverse order so that it winds the
                    // opposite way to the front one.
                    const int k = depth < 0 ? 3 - i : i;
                    glVertex3f(depth, corners[k][1], corners[k][2]);
                }
            }
            for (int i = 0; i < 4; ++i) {
                const int j = (i + 1) % 4;
                glVertex3f(-0.1f, corners[i][1], corners[i][2]);
                glVertex3f(0, corners[i][1], corners[i][2]);
                glVertex3f(0, corners[j][1], corners[j][2]);
                glVertex3f(-0.1f, corners[j][1], corners[j][2]);
            }
            glEnd();
        }
    }
    const surface* plane;
};

} // namespace

SonavexApp::SonavexApp(const char* path, const SonavexOptions& o) : options(o) {
    // A path without a valid header leaves scenePath as it was, and BuildEnvironment then falls
    // back to the built-in scene when that is empty.
    if (hasAsv1Header(path)) scenePath = path;
    g_sonavexVerbose = o.verbose;
    for (int i = 0; i < 3; ++i) eye[i] = defaultEye[i] * 1.4f;
    nearClip = 0.5, farClip = 100.1;
    edgeMargin = 50;
    textureOn = true;
    bannerOn = true;
    OglBaseCurrent = this;
}

SonavexApp::~SonavexApp() {
    // Lines point at both instances and paths, so they go before either.
    lines.clear();
    // the instances point at scene objects the model deletes after the view
    statics.DeleteAndEmpty();
    pickables.DeleteAndEmpty();
    // Instances may borrow these models, so the models outlive them.
    surfaceModels.clear();
    OglInst::nameCounter = 0;
    // GLUT takes the window down itself when its main loop ends after a close
    if (!glutGet(GLUT_INIT_STATE)) windowExists_ = false;
}

// The window has to exist before textures are uploaded and surface models compiled, as both need
// an OpenGL context. Only a failed window stops the start; a missing ground texture merely
// switches texturing off.
bool SonavexApp::Ignite(const char* title, unsigned long) {
    char full[128];
    std::snprintf(full, sizeof full, "%s v%.3f", title ? title : "", double(version));
    std::printf("\nIgnition ... ");
    std::printf("\n\tInit OpenGL ... ");
    if (!OglBase::Ignite(full, 0)) return false;
    // the framework's ignition aims from its default eye; this view starts farther out
    for (int i = 0; i < 3; ++i) eye[i] = defaultEye[i] * 1.4f;
    AimAtCentre();
    std::printf("\n\tTextures ... ");
    if (!LoadGroundTexture()) textureOn = false;
    std::printf("\n\tEnvironment ... ");
    BuildEnvironment();
    std::printf("\n\tMenus ... ");
    CreateMenus();
    std::printf("\n\tInit QSAapp ... ");
    Init();
    std::printf("\n\tKeymapping ... ");
    if (options.maximised) ToggleFullScreen();
    redrawPending = true;
    Timer('y');
    Timer('z');
    std::fflush(stdout);
    return true;
}

bool SonavexApp::LoadGroundTexture() {
    BitmapImage image;
    if (!BitmapLoad("rippleland.bmp", image)) return false;
    UploadTexture(image, 255u, 1, GL_MODULATE);
    return true;
}

void SonavexApp::Exit() {
    surfaceModels.clear(); // their display lists go with the window
    OglBase::Exit();
    EndProcess(0);
}

void SonavexApp::EndProcess(int status) {
    // std::exit does not unwind the stack, so local objects of the callers are not destroyed.
    std::exit(status);
}

bool SonavexApp::RegisterCallbacks() {
    OglBase::RegisterCallbacks();
    // the display callback only asks for a frame, so it may run as the idle function too
    EnableIdle(true);
    if (options.verbose) std::printf(" Complete");
    return true;
}

// Failures of the model's reader are turned into 0 as well, because BuildEnvironment takes 0 as
// the sign to build the default scene.
int SonavexApp::ReadConfig(const char* path) {
    if (!path || !*path) return 0;
    if (!hasAsv1Header(path)) return 0;
    std::printf("\n\tParsing configuration file: %s ...", path);
    const int n = ObscurationModel::ReadConfig(path);
    return n > 0 ? n : 0;
}

void SonavexApp::BuildEnvironment() {
    const float size[3] = {5, 5, 5};
    auto* grid = new OglInst(models[kLineGrid], nullptr, kGrey, size, 0);
    grid->pickable = false;
    statics.Append(grid);
    int n = ReadConfig(scenePath.c_str());
    if (n == 0) BuildDefaultEnvironment(n);
    explicitCount = n;
    if (n <= 0) return;
    // The image markers must exist before the paths are connected, since each reflection line
    // looks up its marker.
    implicitCount = CreateImplicitInstances();
    const int connected = ConnectAudioPaths();
    std::printf("\n\t\tconnected %d audio paths for %d explicits and %d implicits.", connected, n,
                implicitCount);
}

// The count starts from the instances already in statics, so the ground grid is included when
// BuildEnvironment calls this.
void SonavexApp::BuildDefaultEnvironment(int& count) {
    std::printf("\n\tBuilding default environment ...");
    count = statics.Count();
    struct Made {
        int kind;
        const char* name;
        const char* line;
    };
    // The outline has id 0 and the wall's patch asks for outline 0. The patch's flag is 1 and the
    // line gives no material, so the wall is described as an obstacle on a transparent surface
    // with a width factor of 1.
    const Made made[] = {{kQSAListener, "Listener", "LOC=(3,-3,2,180)"},
                         {kQSASource, "SoundSource", "LOC=(0,0,1.5,0,-30)"},
                         {kQSAShape, "SurfaceShape", "PTS=(3,3,3,0,-3,0,-3,3)"},
                         {kQSASurface, "Wall", "LOC=(-2,0,0);PTC=(0,0,0,1,1.0)"}};
    for (const Made& m : made) {
        SceneRecord record;
        record.kind = m.kind;
        record.id = 0;
        std::snprintf(record.name, sizeof record.name, "%s", m.name);
        if (CreateObject(m.line, record) != 0) ++count;
    }
    // No file is read here, so the linking that otherwise follows a read has to be called
    // directly.
    if (count > 0) LinkScene();
}

// Deleted instances leave empty slots instead of closing up the list, so code walking these lists
// has to expect null entries.
void SonavexApp::DropInstancesOf(const QSAobj* object) {
    for (tArray<OglInst>* list : {&pickables, &statics})
        for (int i = 0; i < list->Count(); ++i) {
            auto* inst = dynamic_cast<OglQSAInst*>(list->Get(i));
            if (inst && inst->object == object) {
                delete inst;
                list->At(i) = nullptr;
            }
        }
}

// Gives -2 for a missing object or one of another kind, and -1 when the model refuses it; no
// instance is made in either case.
int SonavexApp::AddHead(listener* head, int index) {
    if (!head || head->kind != kQSAListener) return -2;
    const int slot = index < 0 ? listeners.LeadingCount() : index;
    // The old listener's instances go while its address can still be found in the slot, before the
    // model puts the new one there.
    if (QSAobj* old = listeners.Get(slot); old && old != head) DropInstancesOf(old);
    const int r = ObscurationModel::AddHead(head, index);
    if (r < 0) return -1;
    const float colour[4] = {1, 0.8f, 0.6f, 1};
    auto* inst = new OglQSAInst(head, models[kListenerModel], colour, 3 * head->SIZ, 3);
    inst->shadowMode = 0;
    pickables.Append(inst);
    return r;
}

int SonavexApp::AddSource(soundsrc* source, int index) {
    if (!source) return -1;
    const int slot = index < 0 ? sources.LeadingCount() : index;
    // Taken before the add, which changes the count it is compared with.
    const bool appended = slot >= sources.Count();
    if (QSAobj* old = sources.Get(slot); old && old != source) DropInstancesOf(old);
    const int r = ObscurationModel::AddSource(source, index);
    if (r < 0) return -1;
    OglModel* model = models[source->pattern.Count() > 0 ? kRadiatorModel : kUniRadSrc];
    std::string upper = source->name;
    // The cast matters for names with bytes above 127: toupper is undefined for negative values
    // other than EOF.
    for (char& c : upper) c = char(std::toupper((unsigned char)c));
    auto has = [&upper](const char* word) { return upper.find(word) != std::string::npos; };
    // The first match decides the model, while the colour tests below are separate. A name with
    // both ALERT and POINT gets the alert model but the magenta colour and small scale of a point.
    if (has("ALERT"))
        model = models[kAlertStr];
    else if (has("CIRCUIT"))
        model = models[kRadiatorModel];
    else if (has("NET15"))
        model = models[kRadioCom];
    else if (has("MESSAGE"))
        model = models[kTapeMsg];
    else if (has("POINT"))
        model = models[kListenerModel];
    // an appended source takes its colour from the new count, a placed one from its slot
    const int shade = appended ? sources.LeadingCount() : r;
    // Appending a third source to a list without gaps gives shade 3, whereas replacing the one in
    // slot 2 gives shade 2. Shades outside 0..7 fall back to magenta.
    const float* colour = shade >= 0 && shade < 8 ? kSourceColours[shade] : kMagenta;
    float scale = 0.4f;
    bool facesBack = false;
    if (has("CIRCUITA")) {
        colour = kBlue;
    } else if (has("CIRCUITB")) {
        static const float red[4] = {1, 0, 0, 1};
        colour = red;
    } else if (has("POINT")) {
        colour = kMagenta, scale = 0.2f, facesBack = true;
    }
    auto* inst = new OglQSAInst(source, model, colour, scale, 3);
    inst->shadowMode = 0;
    if (facesBack) {
        const float back[3] = {-1, 0, 0};
        float out[3];
        inst->SetDirection(out, back);
    }
    pickables.Append(inst);
    return r;
}

// Makes one instance per surface and one marker per image, but counts only the markers. It relies
// on resolved patches, so it must follow LinkScene.
int SonavexApp::CreateImplicitInstances() {
    int made = 0;
    for (surface* f : surfaces) {
        if (!f) continue;
        auto* inst = new OglQSAInst(f, models[kObstruct], kBlue, 1, 3);
        inst->shadowMode = 0;
        const patch* first = f->patches.empty() ? nullptr : &f->patches.front();
        // The first patch decides how the whole surface is shown: a plain 10 by 10 scale when it
        // is missing or unresolved, its midpoint box for a flag below 2, and otherwise a model of
        // all resolved patches. The default wall gets scale (0.1, 3, 1.5) and offset (0, 0, 1.5).
        if (!first || !first->resolved) {
            inst->scale[0] = 0.1f, inst->scale[1] = 10, inst->scale[2] = 10;
        } else if (first->flag < 2) {
            float w, h, cx, cy;
            midpointBox(*first, w, h, cx, cy);
            inst->scale[0] = 0.1f, inst->scale[1] = w / 2, inst->scale[2] = h / 2;
            inst->offset[0] = 0, inst->offset[1] = cx, inst->offset[2] = cy;
        } else {
            surfaceModels.push_back(std::make_unique<SurfaceSlabs>(f));
            surfaceModels.back()->Compile(false);
            // The instance only borrows the model; surfaceModels owns it.
            inst->model = surfaceModels.back().get();
        }
        // Copied after the branches above, so that the base scale matches the size chosen there.
        std::copy(inst->scale, inst->scale + 3, inst->baseScale);
        pickables.Append(inst);
        for (imagesrc* image : f->images) {
            if (!image) continue;
            image->Refresh();
            OglModel* model = models[image->pattern.Count() > 0 ? kRadiatorModel : kUniRadSrc];
            auto* marker = new OglQSAInst(image, model, kGreen, 0.3f, 2);
            marker->shadowMode = 0;
            marker->pickable = false;
            statics.Append(marker);
            ++made;
        }
    }
    return made;
}

// Makes a red line for each direct path whose two ends have instances, and green ones for its
// reflections. When either end has no instance, the reflections are skipped along with the direct
// line.
int SonavexApp::ConnectAudioPaths() {
    static const float red[3] = {1, 0, 0}, green[3] = {0, 1, 0};
    // the first instance of each object, looked up once per path rather than by a walk
    using Index = std::unordered_map<const QSAobj*, OglInst*>;
    auto index = [](const tArray<OglInst>& list, int kind) {
        Index found;
        // emplace keeps an existing entry, so the first instance in list order wins when an object
        // has several.
        for (int i = 0; i < list.Count(); ++i)
            if (auto* inst = dynamic_cast<OglQSAInst*>(list.Get(i)); inst && inst->kind == kind)
                found.emplace(inst->object, inst);
        return found;
    };
    auto lookup = [](const Index& found, const QSAobj* object) -> OglInst* {
        const auto at = found.find(object);
        return at == found.end() ? nullptr : at->second;
    };
    // Sources and listeners are put in pickables and image markers in statics, hence the two
    // separate indexes.
    const Index objects = index(pickables, 3), images = index(statics, 2);
    std::vector<std::unique_ptr<PathLine>> made;
    for (const auto& p : direct) {
        OglInst* src = lookup(objects, p->source);
        OglInst* head = lookup(objects, p->head);
        if (!src) continue;
        if (!head) continue;
        auto line = std::make_unique<PathLine>(p.get(), head, src, red);
        // 0 lies outside 2..4, so the vertex count comes from the path's order; a direct path of
        // order 0 gets two.
        line->SetVertices(0);
        line->UpdateOpacity();
        made.push_back(std::move(line));
        if (options.virtualSources == 0) continue;
        for (const auto& r : p->reflections) {
            auto refl = std::make_unique<PathLine>(r.get(), head, src, green);
            // Set before UpdateOpacity, which also shows or hides the marker. A missing marker
            // leaves it null and the line is still made.
            refl->imageInst = lookup(images, r->source);
            refl->SetVertices(0);
            refl->UpdateOpacity();
            made.push_back(std::move(refl));
        }
    }
    // each new line goes in front of the list
    lines.insert(lines.begin(), std::make_move_iterator(made.rbegin()),
                 std::make_move_iterator(made.rend()));
    // Moving the elements out leaves the vector's size unchanged, so it still tells how many lines
    // were made.
    return int(made.size());
}
