/*
 * Draws a model at a pose, with its own colour, offset and scale, then lays a flat shadow at z =
 * 0. A pose is six floats: position, then yaw, pitch and roll in radians. It sits either in a
 * record the instance allocates or in one owned elsewhere, and ownsPose decides whether the
 * destructor frees it. OglQSAInst passes pose changes on to its object and draws from that
 * object's record, so the object must stay alive while the instance is drawn.
 */
#include "OglInst.h"

#include "OglModel.h"
#include "QSAobj.h"

#include <GL/gl.h>

#include <cmath>

std::atomic<int> OglInst::nameCounter{0};

namespace {
constexpr float kRadToDeg = 57.29577951308232f;
}

OglInst::OglInst(OglModel* m, const float* p, const float c[4], const float s[3], int k)
    : name(++nameCounter),
      kind(k), scale{s[0], s[1], s[2]}, baseScale{s[0], s[1], s[2]}, colour{c[0], c[1], c[2], c[3]},
      colourPtr(colour), model(m) {
    // Inside a constructor this call resolves to OglInst's own SetPose, not an override, so the
    // pose lands in a newly allocated record.
    if (p) SetPose(p);
}

OglInst::OglInst(OglModel* m, const float* p, const float c[4], float s, int k)
    : name(++nameCounter),
      kind(k), scale{s, s, s}, baseScale{s, s, s}, colour{c[0], c[1], c[2], c[3]},
      colourPtr(colour), model(m) {
    if (p) SetPose(p);
}

OglInst::~OglInst() {
    if (ownsPose) delete[] pose;
}

float* OglInst::SetPose(const float p[6]) {
    if (!pose) {
        pose = new float[6];
        ownsPose = true;
    }
    for (int i = 0; i < 6; ++i) pose[i] = p[i];
    return pose;
}

void OglInst::SetDirection(float out[3], const float v[3]) {
    if (!pose) {
        out[0] = 1, out[1] = 0, out[2] = 0;
        return;
    }
    const double length =
        std::sqrt(double(v[0]) * v[0] + double(v[1]) * v[1] + double(v[2]) * v[2]);
    if (length > 0) {
        pose[3] = float(std::atan2(v[1], v[0]));
        // Positive pitch turns +x towards -z, hence the minus sign: v = (0, 0, 2) gives yaw 0 and
        // pitch -pi/2, and out becomes about (0, 0, 1).
        pose[4] = float(std::asin(-v[2] / length));
    } else {
        pose[3] = pose[4] = 0;
    }
    pose[5] = 0;
    out[0] = std::cos(pose[4]) * std::cos(pose[3]);
    out[1] = std::cos(pose[4]) * std::sin(pose[3]);
    out[2] = -std::sin(pose[4]);
}

void OglInst::AdoptPose(float* p) {
    if (ownsPose) {
        for (int i = 0; i < 6; ++i) pose[i] = p[i];
        return;
    }
    pose = p;
}

void OglInst::Draw(int renderMode, const float* highlight) {
    if (!visible) return;
    glColor4fv(highlight ? highlight : colourPtr);
    // The counter hands out names from 1 up, so GLuint(-1) stands for no instance. glLoadName
    // needs a name already on the stack, and the shadow drawn later keeps this one.
    if (renderMode == GL_SELECT) glLoadName(pickable ? GLuint(name) : GLuint(-1));
    glPushMatrix();
    if (pose) {
        glTranslatef(pose[0], pose[1], pose[2]);
        glRotatef(pose[3] * kRadToDeg, 0, 0, 1);
        glRotatef(pose[4] * kRadToDeg, 0, 1, 0);
        glRotatef(pose[5] * kRadToDeg, 1, 0, 0);
    }
    // The offset follows the turned axes but is not scaled: with yaw pi/2 alone, (1, 0, 0) shifts
    // the model along world +y.
    glTranslatef(offset[0], offset[1], offset[2]);
    glScalef(scale[0], scale[1], scale[2]);
    if (OglModel* m = overrideModel ? overrideModel : model) {
        // Mesa's software renderer fails on some display lists in selection mode, so picking
        // draws the shape directly
        if (renderMode == GL_SELECT) {
            glPushMatrix();
            m->Draw();
            glPopMatrix();
        } else {
            m->Call();
        }
    }
    glPopMatrix();
    DrawShadow();
}

void OglInst::DrawShadow() {
    if (!visible || shadowMode == 0) return;
    glColor4f(0.4f, 0.4f, 0.4f, 0.4f);
    glPushMatrix();
    if (pose) {
        glTranslatef(pose[0], pose[1], 0);
        glRotatef(pose[3] * kRadToDeg, 0, 0, 1);
    }
    glTranslatef(offset[0], offset[1], 0);
    glScalef(scale[0], scale[1], 0);
    if (model && shadowMode == 1) model->DrawShadowRect();
    glPopMatrix();
}

OglQSAInst::OglQSAInst(QSAobj* o, OglModel* m, const float c[4], float s, int k)
    : OglInst(m, nullptr, c, s, k), object(o) {
    shadowMode = 1;
    // ownsPose stays false, so the destructor leaves the object's record alone.
    if (object) pose = object->pose;
}

float* OglQSAInst::SetPose(const float p[6]) {
    if (!object) return OglInst::SetPose(p);
    object->SetPose(p);
    return pose;
}

void OglQSAInst::SetDirection(float out[3], const float v[3]) {
    if (!object) {
        out[0] = 1, out[1] = 0, out[2] = 0;
        return;
    }
    object->SetDirection(v);
    for (int i = 0; i < 3; ++i) out[i] = object->direction[i];
}
