// The objects the obscuration scene adds to the acoustic scene: outlines (shape), their placements
// on a surface (patch), reflecting and obscuring surfaces, and the mirror images of the sound
// sources in those surfaces (imagesrc).
#pragma once

#include "QSAobj.h"

#include <memory>
#include <vector>

enum ObscurationKind { kQSASurface = 2, kQSAShape = 4, kQSAImageSource = 7 };

// Four corners (x, y) in the plane of whatever surface uses the outline, in drawing order.
struct shape {
    float points[4][2] = {{1, 1}, {-1, 1}, {-1, -1}, {1, -1}};
    // Reads "PTS=(x0,y0,...)": up to eight values; corners not given keep theirs.
    int ParseParams(const char* line);
};

struct patch {
    int flag = 0;          // non-zero: an obstacle on a transparent surface; zero: an opening
    float widthFactor = 0; // soft edge width per unit of distance to the nearer segment end
    float offset[2] = {0, 0};
    int shapeIndex = 0;
    shape* outline = nullptr; // resolved from shapeIndex, not owned
    bool resolved = false;
    float midpoints[4][2] = {};
    float normals[4][2] = {}; // outward unit edge normals
    // Edge midpoints and outward normals from the outline and the offset.
    void ComputeGeometry();
    // How much of the patch covers the point (x, y): 0..1, edges softened over w on each side.
    double Coverage(double x, double y, double w) const;
};

class imagesrc;

class surface : public QSAobj {
public:
    explicit surface(const char* name);
    // LOC, NRM, "MTL=n" and any number of "PTC=(x,y,shape,flag,width" groups.
    int ParseParams(const char* line) override;

    // The in-plane axes t1, t2 and the normal n from the current direction.
    void ComputeFrame();
    // How much of the sound from a to b this surface blocks (0..1); the crossing with the plane
    // and the segment's length are written when asked for.
    double Occlusion(const float a[3], const float b[3], float crossing[3], float* length) const;
    // v mirrored in the surface plane's orientation: v - 2 (n.w) n.
    void Mirror(float v[3], const float w[3]) const;
    const float* Normal() const { return direction; }

    int material = 0;
    float softness = 0;
    double frame[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}; // rows t1, t2, n
    std::vector<patch> patches;
    std::vector<imagesrc*> images; // not owned
};

// The mirror image of one sound source in one surface.
class imagesrc : public soundsrc {
public:
    imagesrc(soundsrc* source, surface* plane);
    // Direction first, then position, from the source and the surface as they are now.
    void Refresh();

    soundsrc* real;
    surface* plane;
};
