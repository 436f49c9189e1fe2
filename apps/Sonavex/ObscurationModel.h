// The acoustic scene with reflecting and obscuring surfaces: the scene model plus surfaces,
// outlines, mirror-image sources and one reflection path per image and listener, read from the
// extended "ASv1" scene file.
#pragma once

#include "AudioPath.h"
#include "ObscurationObjects.h"
#include "QSAapp.h"

#include <memory>
#include <vector>

class ObscurationModel : public QSAapp {
public:
    // What a scene may grow to: image sources (sources x surfaces), direct paths (sources x
    // listeners) and reflection paths (images x listeners). A line that would pass one is
    // refused (kRefusedCount).
    static constexpr long long kMaxImages = 100000;
    static constexpr long long kMaxDirectPaths = 100000;
    static constexpr long long kMaxReflections = 100000;

    // The keywords of the extended scene file, in the order of their kinds.
    static const char* const kKeywords[];

    ObscurationModel();
    ~ObscurationModel() override;

    int AddHead(listener* head, int index) override;
    int AddSource(soundsrc* source, int index) override;
    // Images of every source in the new surface, then the slot rule of the other lists: the
    // slot filled, or the count when appended; -1 for no surface.
    virtual int AddSurface(surface* plane, int index);
    int AddShape(shape* outline, int index);
    int ReadConfig(const char* path) override;
    int CreateObject(const char* line, const SceneRecord& record) override;
    void EndOfRead() override { LinkScene(); }
    // Reflection paths, outlines of the patches and the surface frames, once after reading.
    virtual void LinkScene();
    int CountActiveSources() override;
    void UpdatePaths() override;
    // One step: changed surfaces and sources, then the paths when anything changed.
    void UpdateScene();

    surface* Surface(int i) const {
        return i >= 0 && i < int(surfaces.size()) ? surfaces[size_t(i)] : nullptr;
    }
    shape* Shape(int i) const {
        return i >= 0 && i < int(shapes.size()) ? shapes[size_t(i)].get() : nullptr;
    }
    // The direct path from the source to the listener, or none.
    audiopath* DirectPath(const soundsrc* source, const listener* head) const;

    std::vector<surface*> surfaces; // owned; the paths point at this list
    std::vector<std::unique_ptr<shape>> shapes;
    std::vector<std::unique_ptr<imagesrc>> images;
    std::vector<std::unique_ptr<audiopath>> direct; // newest first, sorted by gain on update

private:
    // Whether one more object of the kind keeps the scene within its bounds.
    bool RoomFor(int kind) const;
    void AddImage(soundsrc* source, surface* plane);
    void AddDirect(soundsrc* source, listener* head);
    // Drops what refers to an object about to be replaced.
    void ForgetObject(const QSAobj* object);
    void RefreshImagesOf(const soundsrc* source);
};
