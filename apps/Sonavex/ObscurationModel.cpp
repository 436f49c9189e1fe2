/*
 * Builds and keeps in step the paths, mirror images and surfaces of the scene. Adding a listener
 * or source pairs it with those of the other kind in direct paths; adding a source or surface
 * makes their images. LinkScene comes after the adds, because it hangs the reflections on the
 * direct paths and resolves the patches. From then on UpdateScene carries change marks from
 * surfaces and sources to images, and recomputes and sorts the paths only when something changed.
 */
#include "ObscurationModel.h"

#include <algorithm>
#include <cstdio>
#include <new>

namespace {

// The slot an object goes to: a negative index means the first empty one.
template <class V> size_t slotFor(const V& list, int index) {
    // The index is not compared with the size here; callers do that and append when the slot lies
    // at or past the end.
    if (index >= 0) return size_t(index);
    for (size_t i = 0; i < list.size(); ++i)
        if (!list[i]) return i;
    return list.size();
}

// The object a slot list holds at the slot an add will use, when it is another one.
QSAobj* displaced(const tArray<QSAobj>& list, const QSAobj* object, int index) {
    if (index < 0) index = list.LeadingCount();
    QSAobj* old = list.Get(index);
    return old != object ? old : nullptr;
}

} // namespace

ObscurationModel::ObscurationModel() : QSAapp(0, 0) {}

ObscurationModel::~ObscurationModel() {
    // Reflections point at images and images point at surfaces, so the owners are emptied in that
    // order before the surfaces are deleted.
    direct.clear();
    images.clear();
    for (surface* f : surfaces) delete f;
}

int ObscurationModel::AddHead(listener* head, int index) {
    if (!head) return -1;
    // Has to come before the base call, since displaced() finds the old listener by looking in the
    // slot that the call is about to fill.
    if (QSAobj* old = displaced(listeners, head, index)) ForgetObject(old);
    const int at = QSAapp::AddHead(head, index);
    ClearPaths(); // the scene keeps its own paths
    if (at < 0) return at;
    for (int i = 0; i < sources.Count(); ++i)
        if (soundsrc* s = Source(i)) AddDirect(s, head);
    return at;
}

// A new source gets one direct path per listener and one image per surface. Reflection paths are
// not made here; they wait for LinkScene.
int ObscurationModel::AddSource(soundsrc* source, int index) {
    if (!source) return -1;
    if (QSAobj* old = displaced(sources, source, index)) ForgetObject(old);
    const int at = QSAapp::AddSource(source, index);
    ClearPaths();
    if (at < 0) return at;
    for (int i = 0; i < listeners.Count(); ++i)
        if (listener* l = Head(i)) AddDirect(source, l);
    for (surface* f : surfaces)
        if (f) AddImage(source, f);
    return at;
}

// An index past the end appends without leaving a gap: with three surfaces held, index 10 stores
// the plane in slot 3, sets its id to 3 and gives back 4.
int ObscurationModel::AddSurface(surface* plane, int index) {
    if (plane)
        for (int i = 0; i < sources.Count(); ++i)
            if (soundsrc* s = Source(i)) AddImage(s, plane);
    if (!plane) return -1;
    const size_t at = slotFor(surfaces, index);
    if (at < surfaces.size()) {
        if (surface* old = surfaces[at]; old && old != plane) {
            // ForgetObject reaches into the old surface's image list, so it must finish before the
            // delete.
            ForgetObject(old);
            delete old;
        }
        surfaces[at] = plane;
        plane->id = int(at);
        return int(at);
    }
    surfaces.push_back(plane);
    plane->id = int(surfaces.size()) - 1;
    return int(surfaces.size());
}

// Takes ownership of the outline. The result follows AddSurface: the slot when an existing one is
// filled, the new count when appended.
int ObscurationModel::AddShape(shape* outline, int index) {
    if (!outline) return -1;
    const size_t at = slotFor(shapes, index);
    if (at < shapes.size()) {
        if (shape* old = shapes[at].get(); old && old != outline) {
            // patches resolved to the old outline look it up again
            for (surface* f : surfaces)
                if (f)
                    for (patch& p : f->patches)
                        if (p.outline == old) p.outline = nullptr, p.resolved = false;
        }
        shapes[at].reset(outline);
        return int(at);
    }
    shapes.emplace_back(outline);
    return int(shapes.size());
}

// The image belongs to the scene's list; the surface keeps only a bare pointer, which ForgetObject
// has to remove again.
void ObscurationModel::AddImage(soundsrc* source, surface* plane) {
    imagesrc* image = new (std::nothrow) imagesrc(source, plane);
    if (!image) return;
    images.emplace_back(image);
    plane->images.push_back(image);
}

void ObscurationModel::AddDirect(soundsrc* source, listener* head) {
    audiopath* p = new (std::nothrow) audiopath(source, head);
    if (p) direct.insert(direct.begin(), std::unique_ptr<audiopath>(p));
}

// Direct paths ending at the object go first and take their own reflections with them. Then each
// image made from that source or in that surface is unlinked from its surface and from the
// remaining reflections before it is destroyed.
void ObscurationModel::ForgetObject(const QSAobj* object) {
    std::erase_if(direct, [object](const auto& p) {
        return static_cast<const QSAobj*>(p->source) == object ||
               static_cast<const QSAobj*>(p->head) == object;
    });
    std::erase_if(images, [this, object](const std::unique_ptr<imagesrc>& image) {
        if (image->real != object && image->plane != object) return false;
        std::erase(image->plane->images, image.get());
        for (auto& p : direct)
            std::erase_if(p->reflections,
                          [&image](const auto& r) { return r->source == image.get(); });
        return true;
    });
}

const char* const ObscurationModel::kKeywords[] = {"LISTENER",  "SOUNDSRC", "SURFACE",
                                                   "MATERIAL",  "SHAPE",    "SCATTERER",
                                                   "COLLECTOR", "IMAGESRC", ""};

int ObscurationModel::ReadConfig(const char* path) {
    return ReadScene(path, kKeywords);
}

// Tests the products as they would be after the add. With 10 sources and 100 surfaces, the 100th
// listener gives exactly 100000 reflections and fits; the 101st would give 101000 and is refused.
bool ObscurationModel::RoomFor(int kind) const {
    long long heads = listeners.Count(), emitters = sources.Count(),
              planes = (long long)surfaces.size();
    if (kind == kQSAListener) ++heads;
    if (kind == kQSASource) ++emitters;
    if (kind == kQSASurface) ++planes;
    return emitters * planes <= kMaxImages && emitters * heads <= kMaxDirectPaths &&
           emitters * planes * heads <= kMaxReflections;
}

int ObscurationModel::CreateObject(const char* line, const SceneRecord& record) {
    if (!RoomFor(record.kind)) return kRefusedCount;
    if (record.kind == kQSAListener || record.kind == kQSASource) {
        const int r = QSAapp::CreateObject(line, record);
        // Other base results below 1 are flattened to 0, meaning nothing was made.
        return r >= 1 || r == kRefusedNumber ? r : 0;
    }
    if (record.kind == kQSASurface) {
        surface* f = new (std::nothrow) surface(record.name);
        if (!f) return -1;
        if (f->ParseParams(line) < 0) {
            delete f;
            return kRefusedNumber;
        }
        AddSurface(f, -1);
        // AddSurface may answer with slot 0, which would read as nothing made, so the list size is
        // given instead; it is at least 1 here.
        return int(surfaces.size());
    }
    if (record.kind == kQSAShape) {
        shape* s = new (std::nothrow) shape;
        if (!s) return -1;
        if (s->ParseParams(line) < 0) {
            delete s;
            return kRefusedNumber;
        }
        AddShape(s, record.id);
        return int(shapes.size());
    }
    return 0;
}

audiopath* ObscurationModel::DirectPath(const soundsrc* source, const listener* head) const {
    for (const auto& p : direct)
        if (p->source == source && p->head == head) return p.get();
    return nullptr;
}

// Each call adds a fresh set of reflections to the direct paths, so it is meant to run once per
// scene.
void ObscurationModel::LinkScene() {
    for (surface* f : surfaces) {
        if (!f) continue;
        for (imagesrc* image : f->images) {
            if (!image) continue;
            if (image->plane != f) break;
            for (int i = 0; i < listeners.Count(); ++i) {
                listener* l = Head(i);
                audiopath* p = l ? DirectPath(image->real, l) : nullptr;
                if (!p) continue;
                // The paths borrow the scene's own list, so surfaces replaced later are seen
                // without linking again.
                if (!p->surfaces || p->surfaces->empty()) p->surfaces = &surfaces;
                reflpath* r = new (std::nothrow) reflpath(image, l);
                if (!r) continue;
                r->surfaces = p->surfaces;
                p->reflections.insert(p->reflections.begin(), std::unique_ptr<audiopath>(r));
            }
        }
        for (patch& p : f->patches) {
            if (p.resolved) continue;
            // A patch whose outline is not found stays unresolved, and Occlusion passes over it.
            if (p.shapeIndex < 0 || p.shapeIndex >= int(shapes.size())) {
                std::printf("X-Ref Error: Shape (%d) not found.", p.shapeIndex);
                continue;
            }
            if (shape* s = shapes[size_t(p.shapeIndex)].get()) {
                p.outline = s;
                p.ComputeGeometry();
            }
        }
        f->ComputeFrame();
    }
}

void ObscurationModel::RefreshImagesOf(const soundsrc* source) {
    for (const auto& image : images)
        if (image->real == source) image->Refresh();
}

// The source's direction is brought up to date before its images are refreshed, because they
// mirror that direction. Each changed source also adds 16 to the change counter.
int ObscurationModel::CountActiveSources() {
    int n = 0;
    for (int i = 0; i < sources.Count(); ++i) {
        soundsrc* s = Source(i);
        if (!s || s->changeMark == 0) continue;
        s->UpdateDirection();
        RefreshImagesOf(s);
        s->changeMark = 0;
        ++n;
    }
    changeCounter += 16 * n;
    return n;
}

void ObscurationModel::UpdatePaths() {
    for (auto& p : direct) {
        p->Update();
        for (auto& r : p->reflections) r->Update();
    }
}

// Surfaces come first, so that frames and images are current when the paths are recomputed. An
// image whose source changed as well is refreshed again by CountActiveSources.
void ObscurationModel::UpdateScene() {
    for (surface* f : surfaces) {
        if (!f || f->changeMark == 0) continue;
        f->ComputeFrame();
        for (imagesrc* image : f->images)
            if (image) image->Refresh();
        f->changeMark = 0;
        changeCounter += 256;
    }
    const int changed = CountActiveSources() + CountChangedListeners();
    // The counter also holds changes noted since the last step, so the paths may need work even
    // when no source or listener is marked now.
    if (changed + changeCounter == 0) return;
    UpdatePaths();
    // Loudest first; the stable sort leaves paths of equal gain in their earlier order. Levels
    // then runs over the sorted list.
    std::stable_sort(direct.begin(), direct.end(),
                     [](const auto& a, const auto& b) { return a->pathGain > b->pathGain; });
    for (auto& p : direct) p->Levels();
    changeCounter = 0;
}
