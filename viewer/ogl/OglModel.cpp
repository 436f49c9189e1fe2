/*
 * Draws the viewer's shapes in immediate-mode OpenGL and keeps a display list of each model for
 * fast replay. Call replays the list, or records and shows it in one go when there is none yet;
 * Compile records whatever Draw issues at that moment, so later changes to scale, count or kind
 * need a new Compile. The shapes are built from shared helpers for boxes, cones, prisms and
 * blocks, which read scale and count from the model, so some Draw methods overwrite those fields
 * for a while and must put them back. Parts drawn before the first colour call take the caller's
 * colour.
 */
#include "OglModel.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <cmath>

namespace {

constexpr double kPi = 3.14159265358979323846;

void normalOf(const float a[3], const float b[3], const float c[3]) {
    const float u[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
    const float v[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
    // This is the cross product (b - a) x (c - a). Its length is twice the triangle's area, not 1,
    // and swapping two points flips its direction.
    glNormal3f(u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]);
}

// A GLU sphere of radius 1 scaled by (x, y, z) at a point.
void scaledSphere(GLUquadric* q, float px, float py, float pz, float x, float y, float z,
                  int slices, int stacks) {
    glPushMatrix();
    glTranslatef(px, py, pz);
    glScalef(x, y, z);
    gluSphere(q, 1.0, slices, stacks);
    glPopMatrix();
}

} // namespace

OglModel::OglModel(int sl, int st, int n, float sx, float sy, float sz, int k)
    : slices(sl), stacks(st), count(n), scale{sx, sy, sz}, kind(k) {}

OglModel::~OglModel() {
    DeleteList();
}

void OglModel::DeleteList() {
    if (list) glDeleteLists(list, 1);
    list = 0;
}

void OglModel::Compile(bool execute) {
    // The old list goes first, or its id would be lost and the list leaked. Both this and the
    // destructor's delete need the GL context to be current.
    DeleteList();
    list = glGenLists(1);
    if (!list) return;
    glNewList(list, execute ? GL_COMPILE_AND_EXECUTE : GL_COMPILE);
    glPushMatrix();
    Draw();
    glPopMatrix();
    glEndList();
}

void OglModel::Call() {
    if (list)
        glCallList(list);
    else
        Compile(true);
}

void OglModel::Draw() {
    switch (kind) {
    case 0:
        // The box comes before the axes because DrawAxes changes the current colour, and the box
        // should keep the caller's.
        DrawBox();
        DrawAxes(true);
        break;
    case 1:
        DrawBox();
        break;
    case 2: {
        const float c[4][3] = {{scale[0], scale[1], 0},
                               {-scale[0], scale[1], 0},
                               {-scale[0], -scale[1], 0},
                               {scale[0], -scale[1], 0}};
        DrawBlock(c, scale[2]);
        break;
    }
    case 4: {
        DrawBox();
        const float kept[3] = {scale[0], scale[1], scale[2]};
        // DrawAxes reaches 2.5 times scale, so doubling it makes the axes five times the box's
        // half-size. The box is already drawn and keeps its size.
        for (float& s : scale) s *= 2;
        DrawAxes(true);
        for (int i = 0; i < 3; ++i) scale[i] = kept[i];
        break;
    }
    case 5: {
        DrawBox();
        const int kept = count;
        count = 12;
        glPushMatrix();
        glColor4f(1, 0, 0, 1);
        // A cone of 120 degrees (2.0943952) has its rim half a slant behind its tip. With scale[0]
        // = 1 the tip is at 1.5 and the rim at 1.5 - 0.5 = 1, right on the box's face.
        glTranslatef(1.5f * scale[0], 0, 0);
        glRotatef(90, 0, 1, 0);
        DrawCone(scale[0], 2.0943952f);
        glPopMatrix();
        glPushMatrix();
        glColor4f(0, 1, 0, 1);
        glTranslatef(0, 1.5f * scale[1], 0);
        glRotatef(-90, 1, 0, 0);
        DrawCone(scale[0], 2.0943952f);
        glPopMatrix();
        glPushMatrix();
        glColor4f(0, 0, 1, 1);
        glTranslatef(0, 0, 1.5f * scale[2]);
        DrawCone(scale[0], 2.0943952f);
        glPopMatrix();
        count = kept;
        break;
    }
    default:
        DrawAxes(true);
    }
}

void OglModel::DrawBox() {
    // These are half-sizes, so the box is centred on the origin. Each face lists its corners
    // counterclockwise as seen from outside, which is what GL's default culling expects.
    const float x = scale[0], y = scale[1], z = scale[2];
    glBegin(GL_QUADS);
    glNormal3f(1, 0, 0);
    glVertex3f(x, -y, -z), glVertex3f(x, y, -z), glVertex3f(x, y, z), glVertex3f(x, -y, z);
    glNormal3f(-1, 0, 0);
    glVertex3f(-x, -y, -z), glVertex3f(-x, -y, z), glVertex3f(-x, y, z), glVertex3f(-x, y, -z);
    glNormal3f(0, 1, 0);
    glVertex3f(-x, y, -z), glVertex3f(-x, y, z), glVertex3f(x, y, z), glVertex3f(x, y, -z);
    glNormal3f(0, -1, 0);
    glVertex3f(-x, -y, -z), glVertex3f(x, -y, -z), glVertex3f(x, -y, z), glVertex3f(-x, -y, z);
    glNormal3f(0, 0, 1);
    glVertex3f(-x, -y, z), glVertex3f(x, -y, z), glVertex3f(x, y, z), glVertex3f(-x, y, z);
    glNormal3f(0, 0, -1);
    glVertex3f(-x, -y, -z), glVertex3f(-x, y, -z), glVertex3f(x, y, -z), glVertex3f(x, -y, -z);
    glEnd();
}

void OglModel::DrawAxes(bool arrowheads) {
    const float x = 2.5f * scale[0], y = 2.5f * scale[1], z = 2.5f * scale[2];
    // Without lighting the lines show their plain red, green and blue. It is switched on again
    // below whatever its state was before, so callers should expect it to be on afterwards.
    glDisable(GL_LIGHTING);
    glLineWidth(3);
    glBegin(GL_LINES);
    glColor4f(1, 0, 0, 1), glVertex3f(0, 0, 0), glVertex3f(x, 0, 0);
    glColor4f(0, 1, 0, 1), glVertex3f(0, 0, 0), glVertex3f(0, y, 0);
    glColor4f(0, 0, 1, 1), glVertex3f(0, 0, 0), glVertex3f(0, 0, z);
    glEnd();
    glLineWidth(1);
    glEnable(GL_LIGHTING);
    if (!arrowheads) return;
    glPushAttrib(GL_ENABLE_BIT);
    // The arrowheads are cones without a base, so their inner sides can be seen and must not be
    // culled. The attribute push and pop restores the caller's setting.
    glDisable(GL_CULL_FACE);
    const int kept = count;
    count = 12;
    const float slant =
        0.2f * std::sqrt(scale[0] * scale[0] + scale[1] * scale[1] + scale[2] * scale[2]);
    // This is 150 degrees, so the cone opens backwards from its tip at the end of the axis. With
    // scale (1, 1, 1) the slant is about 0.346, giving a rim 0.3 behind the tip with radius 0.17.
    const float half = 2.6179938f;
    glPushMatrix();
    glColor4f(1, 0, 0, 1);
    glTranslatef(x, 0, 0);
    glRotatef(90, 0, 1, 0);
    DrawCone(slant, half);
    glPopMatrix();
    glPushMatrix();
    glColor4f(0, 1, 0, 1);
    glTranslatef(0, y, 0);
    glRotatef(-90, 1, 0, 0);
    DrawCone(slant, half);
    glPopMatrix();
    glPushMatrix();
    glColor4f(0, 0, 1, 1);
    glTranslatef(0, 0, z);
    DrawCone(slant, half);
    glPopMatrix();
    count = kept;
    glPopAttrib();
}

// The tip is at the origin, r is the length of the sloping side and b the angle between that side
// and +z. The rim therefore lies at height r cos b with radius r sin b, and above 90 degrees the
// cone points towards +z. The number of sides comes from count.
void OglModel::DrawCone(float r, float b) {
    if (count < 3) return;
    const double sb = std::sin(b), cb = std::cos(b);
    glBegin(GL_QUAD_STRIP);
    for (int i = 0; i <= count; ++i) {
        // The modulo makes the last pair of points use exactly the first angle, so the strip
        // closes without a crack.
        const double a = (i % count) * 2 * kPi / count;
        glNormal3f(0, 0, 1);
        glVertex3f(0, 0, 0);
        glNormal3d(-std::cos(a) * cb, -std::sin(a) * cb, sb);
        glVertex3d(r * std::cos(a) * sb, r * std::sin(a) * sb, r * cb);
    }
    glEnd();
}

// Raises the outline p by h along z. The points must run counterclockwise seen from above for the
// wall normals to face outwards. b is the largest turn, in radians, at which two neighbouring
// walls are shaded as one smooth surface; 0 keeps every edge hard.
void OglModel::DrawPrism(const float (*p)[3], int n, float h, float b, bool top, bool bottom) {
    if (n < 3) return;
    if (b < 0) b = 0;
    if (b > kPi) b = float(kPi);
    auto edgeNormal = [&](int i, float out[3]) {
        const int j = (i + 1) % n;
        // Edge direction crossed with (0, 0, h). The length is h times the edge's, so when two of
        // these are averaged the longer edge counts for more.
        out[0] = h * (p[j][1] - p[i][1]);
        out[1] = -h * (p[j][0] - p[i][0]);
        out[2] = 0;
    };
    // the corner at point i is nearly straight
    auto smooth = [&](int i) {
        const int next = (i + 1) % n, prev = (i + n - 1) % n;
        const double ax = p[next][0] - p[i][0], ay = p[next][1] - p[i][1];
        const double bx = p[prev][0] - p[i][0], by = p[prev][1] - p[i][1];
        const double la = std::hypot(ax, ay), lb = std::hypot(bx, by);
        // A repeated point has no direction to measure, so its corner counts as hard, which also
        // avoids dividing by zero.
        if (la <= 0 || lb <= 0) return false;
        const double c = (ax * bx + ay * by) / (la * lb);
        // Rounding can push the cosine just past 1 or -1, where acos would return NaN.
        const double angle = std::acos(c < -1 ? -1 : c > 1 ? 1 : c);
        // A straight corner measures pi. With b at 30 degrees, corners wider than 150 are
        // smoothed; with b at 0 the small margin keeps even a straight one from passing.
        return angle > kPi - b + 1e-8;
    };
    glBegin(GL_QUADS);
    for (int i = 0; i < n; ++i) {
        const int j = (i + 1) % n;
        float ni[3], nprev[3], nnext[3];
        edgeNormal(i, ni);
        edgeNormal((i + n - 1) % n, nprev);
        edgeNormal(j, nnext);
        float at[3] = {ni[0], ni[1], 0}, an[3] = {ni[0], ni[1], 0};
        if (smooth(i)) at[0] = (ni[0] + nprev[0]) / 2, at[1] = (ni[1] + nprev[1]) / 2;
        if (smooth(j)) an[0] = (ni[0] + nnext[0]) / 2, an[1] = (ni[1] + nnext[1]) / 2;
        glNormal3fv(at);
        glVertex3f(p[i][0], p[i][1], p[i][2]);
        glNormal3fv(an);
        glVertex3f(p[j][0], p[j][1], p[j][2]);
        glVertex3f(p[j][0], p[j][1], p[j][2] + h);
        glNormal3fv(at);
        glVertex3f(p[i][0], p[i][1], p[i][2] + h);
    }
    glEnd();
    if (top) {
        // The caps set their own colours, blue above and red below, and the last one set stays
        // current after the call.
        glColor4f(0, 0, 1, 1);
        glNormal3f(0, 0, 1);
        glBegin(GL_TRIANGLE_FAN);
        for (int i = 0; i < n; ++i) glVertex3f(p[i][0], p[i][1], p[i][2] + h);
        glEnd();
    }
    if (bottom) {
        glColor4f(1, 0, 0, 1);
        glNormal3f(0, 0, -1);
        glBegin(GL_TRIANGLE_FAN);
        glVertex3fv(p[0]);
        // Going round backwards makes the lower cap face down. As in the upper cap, the fan
        // spreads from p[0], so an outline with inward corners must have all its points in view
        // from there.
        for (int i = n - 1; i >= 1; --i) glVertex3fv(p[i]);
        glEnd();
    }
}

// Extrudes four corners upwards by t, so unlike DrawBox the solid starts at the corners' own z.
// They must run counterclockwise seen from above, or the side normals point inwards.
void OglModel::DrawBlock(const float (*c)[3], float t) {
    glBegin(GL_QUADS);
    glNormal3f(0, 0, 1);
    for (int i = 0; i < 4; ++i) glVertex3f(c[i][0], c[i][1], c[i][2] + t);
    glNormal3f(0, 0, -1);
    for (int i = 3; i >= 0; --i) glVertex3fv(c[i]);
    for (int i = 0; i < 4; ++i) {
        const int j = (i + 1) % 4;
        const float e[3] = {c[j][0] - c[i][0], c[j][1] - c[i][1], c[j][2] - c[i][2]};
        glNormal3f(e[1] * t, -e[0] * t, 0); // e x (0, 0, t)
        glVertex3fv(c[i]);
        glVertex3fv(c[j]);
        glVertex3f(c[j][0], c[j][1], c[j][2] + t);
        glVertex3f(c[i][0], c[i][1], c[i][2] + t);
    }
    glEnd();
}

void OglModel::DrawShadowRect() {
    // A model with no second size gets a square shadow from its first.
    const float x = scale[0], y = scale[1] != 0 ? scale[1] : scale[0];
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    glDisable(GL_LIGHTING);
    glEnable(GL_BLEND);
    // Both factors are the source alpha. With the shadow colour OglInst sets, 0.4 grey at alpha
    // 0.4, a white floor becomes 0.4 * 0.4 + 0.4 * 1 = 0.56.
    glBlendFunc(GL_SRC_ALPHA, GL_SRC_ALPHA);
    glNormal3f(0, 0, 1);
    glBegin(GL_QUADS);
    glVertex3f(-x, -y, 0), glVertex3f(x, -y, 0), glVertex3f(x, y, 0), glVertex3f(-x, y, 0);
    glEnd();
    glEnable(GL_LIGHTING);
    glDisable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ZERO);
}

void OglLineGrid::Draw() {
    if (slices <= 0 || stacks <= 0 || count <= 0) return;
    const float sx = scale[0], sy = scale[1];
    // seen from below or above, the lines are drawn either way (the attribute stack, unlike a
    // query, is recorded in the display list)
    glPushAttrib(GL_ENABLE_BIT);
    glDisable(GL_CULL_FACE);
    glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
    glDisable(GL_LIGHTING);
    glNormal3f(0, 0, 1);
    auto grid = [&] {
        for (int i = 0; i < stacks; ++i) {
            glBegin(GL_QUAD_STRIP);
            for (int j = 0; j <= slices; ++j) {
                // Runs from -sx to sx in equal steps: with slices = 4 and sx = 2 the lines fall at
                // -2, -1, 0, 1 and 2.
                const float x = j * 2 * sx / slices - sx;
                glVertex3f(x, i * 2 * sy / stacks - sy, 0);
                glVertex3f(x, (i + 1) * 2 * sy / stacks - sy, 0);
            }
            glEnd();
        }
    };
    if (kind == 6) {
        glColor3f(0.5f, 0.1f, 0.1f);
        grid();
        glPushMatrix();
        glRotatef(-90, 1, 0, 0);
        glColor3f(0.1f, 0.5f, 0.1f);
        grid();
        glPopMatrix();
        glPushMatrix();
        glRotatef(-90, 0, 1, 0);
        glColor3f(0.1f, 0.1f, 0.5f);
        grid();
        glPopMatrix();
    } else {
        grid();
    }
    // GL_ENABLE_BIT covers neither the polygon mode nor the line width, so glPopAttrib would not
    // restore them and both are reset by hand.
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    glColor3f(0.1f, 0.1f, 0.1f);
    glLineWidth(3);
    glBegin(GL_LINES);
    // The centre lines are lifted by 0.01 so they don't fight the grid for the same depth.
    glVertex3f(-sx, 0, 0.01f), glVertex3f(sx, 0, 0.01f);
    glVertex3f(0, -sy, 0.01f), glVertex3f(0, sy, 0.01f);
    glEnd();
    glLineWidth(1);
    glEnable(GL_LIGHTING);
    glPopAttrib();
}

void OglViewFrame::Draw() {
    const float x = scale[0] / 2, y = scale[1] / 2;
    const float outline[4][3] = {{x, y, 0}, {-x, y, 0}, {-x, -y, 0}, {x, -y, 0}};
    glPushAttrib(GL_ENABLE_BIT);
    glDisable(GL_CULL_FACE);
    glPushMatrix();
    // Turns the prism's +z to -x, so the open tube runs back from the origin by scale[2], with
    // scale[0] as its height and scale[1] as its width. It has no caps, so its walls are visible
    // from inside and culling is off.
    glRotatef(-90, 0, 1, 0);
    DrawPrism(outline, 4, scale[2], 0, false, false);
    glPopMatrix();
    glPopAttrib();
}

void OglListener::Draw() {
    GLUquadric* q = gluNewQuadric();
    if (!q) return;
    gluQuadricNormals(q, GLU_SMOOTH);
    const float x = scale[0], y = scale[1], z = scale[2];
    const int sl = 4 * slices, st = 2 * stacks;
    scaledSphere(q, 0, 0, 0, x, y, z, sl, st);
    scaledSphere(q, x, 0, 0, x / 4, y / 4, z / 4, sl, st);
    glColor4f(0.6f, 0.3f, 0.1f, 1);
    // Shifted back and up, this sphere spans -1.05x to 0.75x and -0.75z to 1.05z. It shows through
    // the first one at the back and top and leaves the front, where the small sphere sits,
    // uncovered.
    scaledSphere(q, -0.15f * x, 0, 0.15f * z, 0.9f * x, y, 0.9f * z, sl, st);
    glColor4f(0, 0, 1, 1);
    scaledSphere(q, 0, y, 0, x / 4, y / 4, z / 4, sl, st);
    glColor4f(1, 0, 0, 1);
    scaledSphere(q, 0, -y, 0, x / 4, y / 4, z / 4, sl, st);
    gluDeleteQuadric(q);
}

void OglSoundSrc::Draw() {
    GLUquadric* q = gluNewQuadric();
    if (!q) return;
    gluQuadricNormals(q, GLU_SMOOTH);
    gluQuadricDrawStyle(q, GLU_FILL);
    gluSphere(q, scale[0], slices, stacks);
    gluDeleteQuadric(q);
}

void OglRadiator::Draw() {
    const float r = scale[0], slant = scale[1], half = scale[2];
    glPushMatrix();
    glRotatef(90, 0, 1, 0);
    for (int i = 1; i <= stacks; ++i) {
        const double t0 = (i - 1) * half / stacks, t1 = i * half / stacks;
        glBegin(GL_QUAD_STRIP);
        for (int j = 0; j <= slices; ++j) {
            const double phi = j * 2 * kPi / slices;
            for (double t : {t0, t1}) {
                const double nx = std::sin(t) * std::cos(phi), ny = std::sin(t) * std::sin(phi),
                             nz = std::cos(t);
                glNormal3d(nx, ny, nz);
                glVertex3d(r * nx, r * ny, r * nz);
            }
        }
        glEnd();
    }
    DrawCone(slant, half);
    const double a = backAngle;
    // The second cone must share the first one's rim, so b * sin(a) has to equal slant *
    // sin(half). For slant 1, half 30 degrees and backAngle 90, b is 0.5 and the shift 0.87, which
    // closes the rim with a flat disc. sin(a) must not be 0.
    const double b = std::sin(half) * slant / std::sin(a);
    glTranslated(0, 0, std::cos(half) * slant - std::cos(a) * b);
    glRotatef(180, 1, 0, 0);
    DrawCone(float(b), float(kPi - a));
    glPopMatrix();
}

void OglAlertSrc::Draw() {
    // four spikes around z, each a tetrahedron: apex, top, and two base points
    static const float spike[4][3] = {
        {2.0f, 0, 0.4f}, {0, 0, 0.6f}, {0.35f, 0.35f, 0}, {0.35f, -0.35f, 0}};
    static const int faces[4][3] = {{0, 1, 2}, {0, 3, 1}, {0, 2, 3}, {1, 3, 2}};
    glPushMatrix();
    glScalef(0.5f, 0.5f, 0.5f);
    for (int pass = 0; pass < 2; ++pass) {
        // The second pass turns the four spikes over to form the lower half, making eight pieces
        // in all.
        if (pass) glRotatef(180, 0, 1, 0);
        for (int k = 0; k < 4; ++k) {
            glPushMatrix();
            glRotatef(90.0f * k, 0, 0, 1);
            glBegin(GL_TRIANGLES);
            for (const auto& f : faces) {
                normalOf(spike[f[0]], spike[f[1]], spike[f[2]]);
                for (int v : f) glVertex3fv(spike[v]);
            }
            glEnd();
            glPopMatrix();
        }
    }
    glPopMatrix();
}

void OglRadioSrc::Draw() {
    static const float blocks[3][4][3] = {
        {{-0.6f, -0.3f, 0}, {0.6f, -0.3f, 0}, {0.6f, 0.3f, 0}, {-0.6f, 0.3f, 0}},           // body
        {{0.4f, 0.3f, 0.1f}, {0.45f, 0.3f, 0.1f}, {0.45f, 1.2f, 0.1f}, {0.4f, 1.2f, 0.1f}}, // mast
        {{0.35f, 1.2f, 0.05f}, {0.5f, 1.2f, 0.05f}, {0.5f, 1.3f, 0.05f}, {0.35f, 1.3f, 0.05f}},
    };
    glPushMatrix();
    glScalef(1.5f, 1.5f, 1.5f);
    // Stands the outlines upright: their y becomes z, and the blocks' thickness runs towards -y.
    glRotatef(90, 1, 0, 0);
    glColor4f(1, 1, 0, 1);
    for (const auto& b : blocks) DrawBlock(b, 0.25f);
    glPopMatrix();
}

void OglTapeMsgSrc::Draw() {
    const float w = scale[1] / 2, h = scale[2] / 2, d = scale[0] / 4;
    glPushMatrix();
    glRotatef(90, 1, 0, 0);
    // a face: an 18-point strip between its outer edge and the line through its windows
    auto face = [&] {
        glNormal3f(0, 0, 1);
        glBegin(GL_QUAD_STRIP);
        for (int i = 0; i < 9; ++i) {
            const float x = -w + i * 2 * w / 8;
            glVertex3f(x, -h, d);
            // Every second point drops to 0.6h, which cuts a zigzag into the upper edge.
            glVertex3f(x, h * (i % 2 ? 0.6f : 1.0f), d);
        }
        glEnd();
    };
    face();
    glPushMatrix();
    glRotatef(180, 0, 1, 0);
    face();
    glPopMatrix();
    // the edge band
    const float edge[5][2] = {{w, h}, {-w, h}, {-w, -h}, {w, -h}, {w, h}};
    glBegin(GL_QUAD_STRIP);
    for (const auto& e : edge) {
        // Each corner has one diagonal normal shared by both sides, so the shading runs smoothly
        // round it. The first corner is repeated to close the band.
        glNormal3f(e[0] / w, e[1] / h, 0);
        glVertex3f(e[0], e[1], d);
        glVertex3f(e[0], e[1], -d);
    }
    glEnd();
    const float kept[3] = {scale[0], scale[1], scale[2]};
    // DrawBox takes its size from scale, so the fields are borrowed for the inner box and the
    // label and restored afterwards; otherwise each Draw would start from a smaller shape.
    scale[0] = w * 0.95f, scale[1] = h * 0.95f, scale[2] = d * 0.95f;
    DrawBox();
    glColor4f(1, 1, 1, 1);
    // The label's half-thickness is 0.02d, so centred at 1.02d it rests on the face. It reaches up
    // to 0.2h + 0.3h = 0.5h, below the lowest zigzag point at 0.6h.
    glTranslatef(0, h * 0.2f, d * 1.02f);
    scale[0] = w * 0.6f, scale[1] = h * 0.3f, scale[2] = d * 0.02f;
    DrawBox();
    for (int i = 0; i < 3; ++i) scale[i] = kept[i];
    glPopMatrix();
}

void OglLaserGun::Draw() {
    static const float outline[11][3] = {
        {0.2f, 1, -0.5f}, {0, -2, -0.5f},      {2, -2, -0.5f},   {1.8f, -1.5f, -0.5f},
        {2, 0.5f, -0.5f}, {2.2f, 0.8f, -0.5f}, {2.5f, 1, -0.5f}, {4, 1, -0.5f},
        {4, 2, -0.5f},    {0, 2, -0.5f},       {0, 1, -0.5f}};
    glPushMatrix();
    glScalef(1.5f, 1.5f, 1.5f);
    // The limit is 30 degrees: the bends at (1.8, -1.5), (2, 0.5) and (2.2, 0.8) turn by about 28,
    // 28 and 23 degrees and are smoothed, while the one at (2.5, 1) turns by 34 and stays hard.
    // The outline starts at (0.2, 1) because the cap fans can reach every other point from there.
    DrawPrism(outline, 11, 1, 0.5235988f, true, true);
    glPopMatrix();
}

void OglChair::Draw() {
    if (GLUquadric* q = gluNewQuadric()) {
        gluCylinder(q, 0.1, 0.1, 1, 12, 1);
        gluDeleteQuadric(q);
    }
    static const float armLeft[4][3] = {
        {0.3f, 1.1f, 1.2f}, {-0.7f, 1.1f, 1.2f}, {-0.7f, 1, 1.2f}, {0.3f, 1, 1.2f}};
    static const float armRight[4][3] = {
        {0.3f, -1, 1.2f}, {-0.7f, -1, 1.2f}, {-0.7f, -1.1f, 1.2f}, {0.3f, -1.1f, 1.2f}};
    static const float seat[4][3] = {{1, 1, 1}, {-1, 1, 1}, {-1, -1, 1}, {1, -1, 1}};
    static const float back[4][3] = {
        {-1, 1, 1.2f}, {-1.1f, 1, 1.2f}, {-1.1f, -1, 1.2f}, {-1, -1, 1.2f}};
    DrawBlock(armLeft, 0.8f);
    DrawBlock(armRight, 0.8f);
    glColor4f(0.3f, 0.3f, 0.3f, 1);
    DrawBlock(seat, 0.2f);
    glPushMatrix();
    glTranslatef(0.6f, 0, 0.5f);
    // The tilt is applied before the shift and leans the back away from the seat: its front edge
    // goes from about x = -0.63 at z = 1.47 to x = -0.94 at z = 2.93.
    glRotatef(-12, 0, 1, 0);
    DrawBlock(back, 1.5f);
    glPopMatrix();
}
