// Placed, coloured and scaled uses of a model: OglInst, and OglQSAInst bound to a scene object so
// that both share one pose.
#pragma once

#include <atomic>

class OglModel;
class QSAobj;

enum OglInstKind { kInstPlain = 0, kInstAnchored = 1, kInstBound = 3 };

class OglInst {
public:
    // pose: six floats copied into a record of the instance's own, or none.
    OglInst(OglModel* model, const float* pose, const float colour[4], const float scale[3],
            int kind = kInstPlain);
    OglInst(OglModel* model, const float* pose, const float colour[4], float scale,
            int kind = kInstPlain);
    virtual ~OglInst();
    OglInst(const OglInst&) = delete;
    OglInst& operator=(const OglInst&) = delete;

    // Copies the pose into the record, making one of its own when there is none.
    virtual float* SetPose(const float pose[6]);
    // Faces along v (roll 0); the unit direction of the new yaw and pitch, (1, 0, 0) without a
    // pose.
    virtual void SetDirection(float out[3], const float v[3]);

    // Points at a record owned elsewhere, or takes a copy when the instance owns its own.
    void AdoptPose(float* pose);
    // renderMode: GL_RENDER or GL_SELECT; highlight: the colour to draw in instead, or none.
    void Draw(int renderMode, const float* highlight);
    void DrawShadow();
    void SetUniformScale(float s) { scale[0] = scale[1] = scale[2] = s; }

    // The name counter of every instance; the viewer starts it again when it clears its scene.
    static std::atomic<int> nameCounter;

    int name;
    int user = 0;
    int kind;
    float scale[3];
    float baseScale[3];
    float offset[3] = {0, 0, 0};
    float anchor[3] = {0, 0, 0};
    float spare[3] = {0, 0, 0};
    float colour[4];
    float* colourPtr;
    OglModel* model;
    OglModel* overrideModel = nullptr;
    int shadowMode = 0;
    bool visible = true;
    bool pickable = true;
    bool ownsPose = false;
    int freedom = 63;
    float* pose = nullptr;
};

class OglQSAInst : public OglInst {
public:
    OglQSAInst(QSAobj* object, OglModel* model, const float colour[4], float scale,
               int kind = kInstBound);
    float* SetPose(const float pose[6]) override;
    void SetDirection(float out[3], const float v[3]) override;

    QSAobj* object;
    float orbitPose[6] = {0, 0, 0, 0, 0, 0};
    float orbitParams[3] = {0, 0, 0};
};
