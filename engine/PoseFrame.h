// A coordinate frame given by a pose: moves points and poses between world and frame.
#pragma once

#include "Matrix.h"
#include "PoseTypes.h"

class PoseFrame {
public:
    PoseFrame();

    // The world frame itself.
    void Reset();
    // The frame of a pose: its forward, side and third axes at its position.
    void SetPose(const vctr6& pose);
    // World to frame.
    void TransformPoint(const float in[3], float out[3]);
    // Frame to world.
    void InverseTransformPoint(const float in[3], float out[3]);
    // A world pose as seen in the frame, and a pose in the frame back in the world.
    void PoseToFrame(vctr6& out, const vctr6& pose);
    void PoseFromFrame(vctr6& out, const vctr6& pose);

private:
    void UpdateInverse();
    void Apply(const Matrix& m, const float in[3], float out[3]);
    void MovePose(const Matrix& m, vctr6& out, const vctr6& pose);

    Matrix toFrame_;
    Matrix toWorld_;
    bool inverseCurrent_ = false;
    Matrix in_;
    Matrix out_;
};
