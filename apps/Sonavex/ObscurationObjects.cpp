/*
 * Reads outlines and surfaces from scene lines, works out how much of a segment a surface blocks,
 * and places mirror images. Parsing leaves patches with only an outline number; once that is
 * resolved, ComputeGeometry derives the edges that Coverage measures against. Occlusion moves the
 * crossing point into the surface's frame and adds up the coverage of its patches. The frame is
 * derived from the direction, so ComputeFrame must run again after the direction changes.
 */
#include "ObscurationObjects.h"

#include "SceneParams.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// Compared with single components of a direction stored in floats. The float just below 1 is about
// 0.99999994, so for a unit normal only a component of exactly 1 passes.
constexpr double kAxisLimit = 0.99999999;
// Compared with the squared horizontal length, not with the length itself.
constexpr double kVerticalLimit = 1.1920929e-7;

double dot3(const double a[3], const float b[3]) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

// One patch group as "=(%f,%f,%d,%d,%f" reads it: the values read (missing ones 0), or
// kBadNumber for a number that is not finite or out of range.
int scanPatch(const char* text, patch& p) {
    // The text starts right after the keyword. A missing comma or number ends the group early
    // without an error: "=(1,2,0)" gives 3, with flag and width left at 0.
    if (text[0] != '=' || text[1] != '(') return 0;
    const char* at = text + 2;
    float floats[3] = {0, 0, 0};
    int ints[2] = {0, 0};
    // value k is a float (f) or an int (i), in the order of the group
    static const char kinds[] = "ffiif";
    int read = 0, nf = 0, ni = 0;
    for (const char* k = kinds; *k; ++k) {
        if (read > 0) {
            if (*at != ',') break;
            ++at;
        }
        const char* end = nullptr;
        const bool ok =
            *k == 'f' ? ReadFiniteFloat(at, floats[nf], end) : ReadInt(at, ints[ni], end);
        if (!ok) return kBadNumber;
        if (end == at) break;
        at = end;
        ++read;
        ++(*k == 'f' ? nf : ni);
    }
    p.offset[0] = floats[0], p.offset[1] = floats[1], p.shapeIndex = ints[0];
    p.flag = ints[1], p.widthFactor = floats[2];
    return read;
}

} // namespace

int shape::ParseParams(const char* line) {
    float values[8];
    // the list reader takes at most eight values when asked for exactly eight
    const int n = ParseFloatList("PTS", line, values, 8);
    if (n < 0) return kBadNumber;
    // Values come in x, y pairs, so value 5 is the y of corner 2.
    for (int i = 0; i < n; ++i) points[i / 2][i % 2] = values[i];
    return n;
}

// Edge i runs from the corner before it to corner i. For the default square, edge 0 goes from
// (1,-1) to (1,1): its midpoint is (1,0), and the first normal (-1,0) points at the centre, so it
// is flipped to (1,0).
void patch::ComputeGeometry() {
    if (!outline) return;
    const auto& p = outline->points;
    double cx = 0, cy = 0;
    for (const auto& q : p) cx += q[0], cy += q[1];
    cx = cx / 4 + offset[0], cy = cy / 4 + offset[1];
    for (int i = 0; i < 4; ++i) {
        const auto& prev = p[(i + 3) % 4];
        const double ex = double(p[i][0]) - prev[0], ey = double(p[i][1]) - prev[1];
        const double mx = prev[0] + ex / 2 + offset[0], my = prev[1] + ey / 2 + offset[1];
        midpoints[i][0] = float(mx), midpoints[i][1] = float(my);
        const double len = std::sqrt(ex * ex + ey * ey);
        double nx, ny;
        if (len > 0) {
            nx = -ey / len, ny = ex / len;
            if (nx * (mx - cx) + ny * (my - cy) < 0) nx = -nx, ny = -ny;
        } else {
            // Two equal corners leave an edge without a direction; the line from the centre to
            // that corner serves as the normal, or the x axis when they coincide too.
            const double dx = mx - cx, dy = my - cy, d = std::sqrt(dx * dx + dy * dy);
            if (d == 0)
                nx = 1, ny = 0;
            else
                nx = dx / d, ny = dy / d;
        }
        normals[i][0] = float(nx), normals[i][1] = float(ny);
    }
    resolved = true;
}

// s is the distance inside an edge, negative outside, and the factors of the four edges are
// multiplied. This treats the outline as convex. On the default square with w = 0.5, the point
// (1,0) lies on one edge and gets 0.5; the corner (1,1) lies on two and gets 0.25.
double patch::Coverage(double x, double y, double w) const {
    double c = 1;
    for (int i = 0; i < 4; ++i) {
        const double s =
            normals[i][0] * (midpoints[i][0] - x) + normals[i][1] * (midpoints[i][1] - y);
        if (w <= 0) {
            if (s < 0) return 0;
        } else if (s < -w) {
            return 0;
        } else if (s < w) {
            c *= (s + w) / (2 * w);
        }
    }
    return c;
}

surface::surface(const char* n) : QSAobj(kQSASurface, n) {
    const float up[3] = {0, 0, 1};
    SetDirection(up);
    ComputeFrame();
}

int surface::ParseParams(const char* line) {
    const int n = QSAobj::ParseParams(line);
    if (n < 0 || ParseInt("MTL", line, &material) < 0) return kBadNumber;
    // Groups are appended to the patches already held. The result stays the base class's count and
    // does not include them.
    for (const char* at = line ? std::strstr(line, "PTC") : nullptr; at;
         at = std::strstr(at + 3, "PTC")) {
        patch p;
        const int got = scanPatch(at + 3, p);
        if (got == kBadNumber) return kBadNumber;
        // Fewer than three values means no outline number was given, so the group is dropped.
        if (got < 3) continue;
        patches.push_back(p);
    }
    return n;
}

// t2 is n x t1, which keeps the frame right-handed. For n = (0.6,0,0.8), h is 0.6, t1 is (0,1,0)
// and t2 is (-0.8,0,0.6). The vertical cases are handled apart because h would be 0 there.
void surface::ComputeFrame() {
    const double nx = direction[0], ny = direction[1], nz = direction[2];
    double t1[3], t2[3];
    auto set = [](double v[3], double a, double b, double c) { v[0] = a, v[1] = b, v[2] = c; };
    if (nz > kAxisLimit)
        set(t1, 1, 0, 0), set(t2, 0, 1, 0);
    else if (nz < -kAxisLimit)
        set(t1, 1, 0, 0), set(t2, 0, -1, 0);
    else if (ny > kAxisLimit)
        set(t1, -1, 0, 0), set(t2, 0, 0, 1);
    else if (ny < -kAxisLimit)
        set(t1, 1, 0, 0), set(t2, 0, 0, 1);
    else if (nx > kAxisLimit)
        set(t1, 0, 1, 0), set(t2, 0, 0, 1);
    else if (nx < -kAxisLimit)
        set(t1, 0, -1, 0), set(t2, 0, 0, 1);
    else {
        const double h = std::sqrt(nx * nx + ny * ny);
        set(t1, -ny / h, nx / h, 0);
        set(t2, -nz * nx / h, -nz * ny / h, h);
    }
    for (int i = 0; i < 3; ++i)
        frame[0][i] = t1[i], frame[1][i] = t2[i], frame[2][i] = direction[i];
}

// With a material the surface is solid and patches with flag 0 are openings; without one it is
// transparent and patches with another flag are obstacles. The early exits can leave crossing and
// length unwritten, so callers should set them beforehand.
double surface::Occlusion(const float a[3], const float b[3], float crossing[3],
                          float* length) const {
    if (patches.empty() && material == 0) return 0;
    const double ab[3] = {double(b[0]) - a[0], double(b[1]) - a[1], double(b[2]) - a[2]};
    const double L = std::sqrt(ab[0] * ab[0] + ab[1] * ab[1] + ab[2] * ab[2]);
    if (length) *length = float(L);
    if (L == 0) return 0;
    const double D[3] = {ab[0] / L, ab[1] / L, ab[2] / L};
    const double den = dot3(D, direction);
    if (den == 0) return 0;
    const double oa[3] = {double(pose[0]) - a[0], double(pose[1]) - a[1], double(pose[2]) - a[2]};
    const double t = dot3(oa, direction) / den;
    const double X[3] = {a[0] + t * D[0], a[1] + t * D[1], a[2] + t * D[2]};
    // Written before the range test, so it may lie outside the segment.
    if (crossing)
        for (int i = 0; i < 3; ++i) crossing[i] = float(X[i]);
    if (t < 0 || t > L) return 0;
    if (patches.empty()) return 1; // a solid plane without bounds
    // Edges soften with the distance to the nearer end: for a plane 2 from one end and 6 from the
    // other, a width factor of 0.5 gives w = 1.
    const double d = std::min(t, L - t);
    // the segment in the surface's own coordinates
    double localD = 0, local[3] = {0, 0, 0};
    for (int i = 0; i < 3; ++i) {
        localD += D[i] * frame[2][i];
        for (int k = 0; k < 3; ++k) local[k] += (X[i] - pose[i]) * frame[k][i];
    }
    if (localD == 0 || std::fabs(local[2]) > 0.0001) return 0;
    double sum = 0;
    for (const patch& p : patches) {
        if (!p.resolved) continue;
        double w;
        if (material != 0) {
            if (p.flag != 0) continue;
            w = softness * d;
        } else {
            if (p.flag == 0) continue;
            w = p.widthFactor * d;
        }
        // Overlapping patches add up, so the sum is held at 1.
        sum += p.Coverage(local[0], local[1], w);
        if (sum >= 1) {
            sum = 1;
            break;
        }
    }
    return material != 0 ? 1 - sum : sum;
}

void surface::Mirror(float v[3], const float w[3]) const {
    // k is complete before v is written, so v and w may be the same array.
    const double k = 2 * (double(direction[0]) * w[0] + double(direction[1]) * w[1] +
                          double(direction[2]) * w[2]);
    for (int i = 0; i < 3; ++i) v[i] = float(w[i] - k * direction[i]);
}

// Pattern, amplitude and name are copied once; Refresh follows only the pose and direction.
imagesrc::imagesrc(soundsrc* source, surface* f) : soundsrc(nullptr), real(source), plane(f) {
    kind = kQSAImageSource;
    if (source) {
        pattern = source->pattern;
        amplitude = source->amplitude;
        for (int i = 0; i < 3; ++i) radiationDirection[i] = source->radiationDirection[i];
        name = source->name;
    }
    name += ":";
    if (f) name += f->name;
    Refresh();
}

void imagesrc::Refresh() {
    if (!real || !plane) return;
    float d[3];
    plane->Mirror(d, real->direction);
    const double h = double(d[0]) * d[0] + double(d[1]) * d[1];
    const double len = std::sqrt(h + double(d[2]) * d[2]);
    // Near the vertical the horizontal part is too small to give a steady yaw.
    if (h < kVerticalLimit) {
        // straight up or down: no yaw, the pitch keeps the sign of the vertical
        pose[3] = 0;
        pose[4] = d[2] > 0 ? -1.5707964f : 1.5707964f;
    } else if (len != 0) {
        pose[3] = float(std::atan2(d[1], d[0]));
        pose[4] = float(std::asin(-d[2] / len));
    }
    pose[5] = 0;
    for (int i = 0; i < 3; ++i) direction[i] = d[i];
    UpdateDirection();
    float rel[3];
    for (int i = 0; i < 3; ++i) rel[i] = real->pose[i] - plane->pose[i];
    // k is twice the source's signed distance from the plane. With a plane at x = -2 facing +x and
    // a source at x = 0, k is 4 and the image lands at x = -4.
    const double k =
        2 * (double(plane->direction[0]) * rel[0] + double(plane->direction[1]) * rel[1] +
             double(plane->direction[2]) * rel[2]);
    for (int i = 0; i < 3; ++i) pose[i] = float(real->pose[i] - k * plane->direction[i]);
}
