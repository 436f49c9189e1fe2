/*
 * Turns a path's ends, crossing point and gain into a blended line strip. The vertices are
 * pointers into the instances and the path, so the line follows their moves and must not outlive
 * them. Opacity starts at 0, so nothing is drawn until UpdateOpacity has run.
 */
#include "PathLine.h"

#include "AudioPath.h"
#include "OglInst.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

PathLine::PathLine(audiopath* p, OglInst* l, OglInst* s, const float rgb[3])
    : colour{rgb[0], rgb[1], rgb[2], 1}, listenerInst(l), sourceInst(s), path(p) {}

bool PathLine::SetVertices(int n) {
    if (!path || !listenerInst || !sourceInst) return false;
    count = n >= 2 && n <= 4 ? n : std::min(path->order + 2, 4);
    vertices[0] = listenerInst->pose;
    for (int i = 1; i < count - 1; ++i) vertices[i] = path->crossing;
    vertices[count - 1] = sourceInst->pose;
    return true;
}

void PathLine::UpdateOpacity() {
    if (!path) return;
    const double g = path->pathGain;
    const double dB = g > 1e-6 ? 20 * std::log10(g) : -120;
    // The factor is 1/114. At -6 dB the base is 1 and the line opaque; at -63 dB it is 0.5, giving
    // about 0.03; at -120 dB only rounding residue is left, which the lower limit clears.
    double o = std::pow(1 + (dB + 6) * 0.008771929824561403, 5);
    if (o > 1) o = 1;
    if (o < 1e-20) o = 0;
    opacity = o;
    if (imageInst) imageInst->visible = opacity > 0;
}

void PathLine::Draw() const {
    if (count < 2 || !vertices[0] || opacity == 0) return;
    if (g_sonavexVerbose) std::printf("  %d:%.3f", count, opacity);
    GLint src = GL_SRC_ALPHA, dst = GL_ONE_MINUS_SRC_ALPHA;
    glGetIntegerv(GL_BLEND_SRC, &src);
    glGetIntegerv(GL_BLEND_DST, &dst);
    glDisable(GL_LIGHTING);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glLineWidth(float(2 * count - 1));
    glColor4f(colour[0], colour[1], colour[2], float(opacity));
    glBegin(GL_LINE_STRIP);
    for (int i = 0; i < count; ++i)
        if (vertices[i]) glVertex3fv(vertices[i]);
    glEnd();
    glBlendFunc(GLenum(src), GLenum(dst));
    glEnable(GL_LIGHTING);
    glDisable(GL_BLEND);
    glLineWidth(1);
}
