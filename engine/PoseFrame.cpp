/*
 * Builds a world-to-frame matrix from a pose and carries points and poses through it or its
 * inverse. The inverse is worked out on first need and kept until SetPose or Reset changes the
 * frame. Even a plain transform writes the shared columns in_ and out_, so one object cannot serve
 * two threads at once.
 */
#include "PoseFrame.h"

#include "Geometry.h"

PoseFrame::PoseFrame() {
    toFrame_.SetIdentity(4, 4);
    toWorld_.SetIdentity(4, 4);
    in_.Allocate(4, 1);
    in_.Fill(1);
    out_.Allocate(4, 1);
    out_.Fill(1);
}

void PoseFrame::Reset() {
    toFrame_.SetIdentity(4, 4);
    inverseCurrent_ = false;
}

void PoseFrame::SetPose(const vctr6& pose) {
    const euler angles = pose.Angles();
    const vctr3 position = pose.Position();
    const vctr3 axes[3] = {EulerToDirection(angles), EulerToSideVector(angles),
                           EulerToThirdVector(angles)};
    for (int r = 0; r < 3; ++r) {
        float* row = toFrame_.Row(r);
        row[0] = axes[r].x;
        row[1] = axes[r].y;
        row[2] = axes[r].z;
        // The shift puts the pose's own position at the frame's origin: axis (1, 0, 0) at position
        // (5, 0, 0) gives -5, and 5 - 5 is 0.
        row[3] = -Dot(axes[r], position);
    }
    float* last = toFrame_.Row(3);
    last[0] = last[1] = last[2] = 0;
    last[3] = 1;
    inverseCurrent_ = false;
}

void PoseFrame::UpdateInverse() {
    if (inverseCurrent_) return;
    // A frame matrix is a rotation and a shift, always invertible.
    inverseCurrent_ = toFrame_.Invert(toWorld_);
}

void PoseFrame::Apply(const Matrix& m, const float in[3], float out[3]) {
    for (int i = 0; i < 3; ++i) in_.At(i, 0) = in[i];
    // The fourth coordinate of 1 lets the matrix's last column act as a shift.
    in_.At(3, 0) = 1;
    Matrix::Multiply(m, in_, out_);
    for (int i = 0; i < 3; ++i) out[i] = out_.At(i, 0);
}

void PoseFrame::TransformPoint(const float in[3], float out[3]) {
    Apply(toFrame_, in, out);
}

void PoseFrame::InverseTransformPoint(const float in[3], float out[3]) {
    UpdateInverse();
    Apply(toWorld_, in, out);
}

// Moves the position and the points one unit ahead and to the side, then rebuilds the angles from
// the differences, in which the shift cancels out. The pose is read in full before out is written,
// so both may be the same object.
void PoseFrame::MovePose(const Matrix& m, vctr6& out, const vctr6& pose) {
    const euler angles = pose.Angles();
    const vctr3 f = EulerToDirection(angles), s = EulerToSideVector(angles);
    const float p[3] = {pose.x, pose.y, pose.z};
    const float fp[3] = {pose.x + f.x, pose.y + f.y, pose.z + f.z};
    const float sp[3] = {pose.x + s.x, pose.y + s.y, pose.z + s.z};
    float tp[3], tf[3], ts[3];
    Apply(m, p, tp);
    Apply(m, fp, tf);
    Apply(m, sp, ts);
    euler result;
    result.LookAt(vctr3{tf[0] - tp[0], tf[1] - tp[1], tf[2] - tp[2]},
                  vctr3{ts[0] - tp[0], ts[1] - tp[1], ts[2] - tp[2]});
    out.SetPosition(vctr3{tp[0], tp[1], tp[2]});
    out.SetAngles(result);
}

void PoseFrame::PoseToFrame(vctr6& out, const vctr6& pose) {
    MovePose(toFrame_, out, pose);
}

void PoseFrame::PoseFromFrame(vctr6& out, const vctr6& pose) {
    UpdateInverse();
    MovePose(toWorld_, out, pose);
}
