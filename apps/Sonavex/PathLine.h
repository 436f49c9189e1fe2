// A sound path drawn as a polyline from the listener through the crossing point to the source,
// its opacity following the path's gain in decibels.
#pragma once

class audiopath;
class OglInst;

class PathLine {
public:
    PathLine(audiopath* path, OglInst* listenerInst, OglInst* sourceInst, const float rgb[3]);

    // n vertices (2..4), or the path's reflection order + 2 for any other n; false without the
    // path or either instance.
    bool SetVertices(int n);
    // ((dB + 120) / 114)^5, limited to 0..1; shows or hides the image marker with it.
    void UpdateOpacity();
    void Draw() const;

    int count = 0;
    double opacity = 0;
    float colour[4] = {1, 1, 1, 1};
    const float* vertices[4] = {};
    OglInst* listenerInst;
    OglInst* sourceInst;
    audiopath* path;
    OglInst* imageInst = nullptr;
};
