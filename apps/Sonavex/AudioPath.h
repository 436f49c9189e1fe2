// The sound paths of the obscuration scene: the direct path from a source to a listener, and the
// reflection path from a source's mirror image in one surface to a listener. Both turn the poses
// and patterns of their ends and the surfaces in between into per-ear gains.
#pragma once

#include "vanepath.h"

#include <memory>
#include <vector>

// The verbose level of the command line; the paths print their gains when it is not 0.
extern int g_sonavexVerbose;

class surface;
class imagesrc;

class audiopath : public vanepath {
public:
    audiopath(soundsrc* source, listener* head) : vanepath(source, head) {}
    virtual ~audiopath() = default;

    // Geometry, directivity and distance when an end moved; obscuration and gains always. The
    // update count after incrementing.
    virtual int Update();
    // Multiplies the obscuration gains by what the surface lets through.
    virtual void ObscureBySurface(const surface* f);
    // Obscuration gains from every surface of the scene.
    virtual void Obscure();

    int binaural = -1; // -1 per ear; 0 once at the listener's centre for both ears
    int order = 0;
    float leftEarDistance = 0, rightEarDistance = 0;
    float crossing[3] = {0, 0, 0};
    const std::vector<surface*>* surfaces = nullptr;     // the scene's, not owned
    std::vector<std::unique_ptr<audiopath>> reflections; // newest first

    // The gain at distance d.
    static double DistanceGain(double d);
};

class reflpath : public audiopath {
public:
    reflpath(imagesrc* image, listener* head);
    void ObscureBySurface(const surface* g) override;
    void Obscure() override;

    imagesrc* image;
};
