/*
 * Checks matrix sizes, inverses and products, and the change of points and poses into a frame and
 * back. Inverses are judged by multiplying them with their source and comparing the result with
 * the identity, products by sums worked out by hand. Poses make a round trip through a PoseFrame,
 * and the axes that their angles give are compared, not the angles themselves.
 */
#include "Matrix.h"
#include "Geometry.h"
#include "PoseFrame.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

constexpr float kPi = 3.14159265f;

// The tolerance is absolute and applies to each component by itself.
void ExpectNear(const vctr3& a, const vctr3& b, float tolerance = 1e-5f) {
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
    EXPECT_NEAR(a.z, b.z, tolerance);
}

TEST(Matrix, SizesAndIdentity) {
    Matrix m;
    EXPECT_TRUE(m.Empty());
    // One zero dimension is enough to leave the matrix empty, and Assign and Resize refuse such a
    // size with false.
    m.Allocate(0, 3);
    EXPECT_TRUE(m.Empty());
    EXPECT_FALSE(m.Assign(0, 1));
    EXPECT_FALSE(m.Resize(2, 0));
    ASSERT_TRUE(m.SetIdentity(4, 4));
    EXPECT_EQ(m.Class(), Matrix::k4x4);
    // The stride is in bytes: 4 columns of 4-byte floats make 16.
    EXPECT_EQ(m.RowStride(), 16);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) EXPECT_EQ(m.At(r, c), r == c ? 1 : 0);
    const float values[] = {1, 2, 3, 4, 5, 6};
    ASSERT_TRUE(m.Assign(2, 3, values));
    EXPECT_EQ(m.Class(), Matrix::kOther);
    // Values are read row by row, so row 1 starts at index 3 and its element 2 is values[5], which
    // is 6.
    EXPECT_EQ(m.Row(1)[2], 6);
    m.Free();
    EXPECT_TRUE(m.Empty());
}

TEST(Matrix, InvertAndMultiply) {
    // A scale of 2, 3, 4 on the diagonal with an offset of 1, 2, 3 in the last column.
    const float values[] = {2, 0, 0, 1, 0, 3, 0, 2, 0, 0, 4, 3, 0, 0, 0, 1};
    Matrix a, inverse, product;
    a.Assign(4, 4, values);
    ASSERT_TRUE(a.Invert(inverse));
    ASSERT_TRUE(Matrix::Multiply(a, inverse, product));
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) EXPECT_NEAR(product.At(r, c), r == c ? 1 : 0, 1e-6f);
    // A 5x5 size takes the inverse beyond the 4x4 class. It is multiplied from the left this time,
    // where the 4x4 case used the right.
    const float five[] = {4, 1, 0, 0, 0, 1, 4, 1, 0, 0, 0, 1, 4,
                          1, 0, 0, 0, 1, 4, 1, 0, 0, 0, 1, 4};
    Matrix b, bi, bp;
    b.Assign(5, 5, five);
    ASSERT_TRUE(b.Invert(bi));
    ASSERT_TRUE(Matrix::Multiply(bi, b, bp));
    for (int r = 0; r < 5; ++r)
        for (int c = 0; c < 5; ++c) EXPECT_NEAR(bp.At(r, c), r == c ? 1 : 0, 1e-5f);

    // The second row is twice the first, so the determinant is 1 * 4 - 2 * 2 = 0 and there is no
    // inverse.
    const float singular[] = {1, 2, 2, 4};
    Matrix s, si;
    s.Assign(2, 2, singular);
    EXPECT_FALSE(s.Invert(si));
    Matrix wide, wi;
    // Only the first six values are used. A matrix that is not square has no inverse, and neither
    // has the empty one below.
    wide.Assign(2, 3, values);
    EXPECT_FALSE(wide.Invert(wi));
    EXPECT_FALSE(Matrix().Invert(wi));

    Matrix m23, m32, out;
    const float six[] = {1, 2, 3, 4, 5, 6};
    m23.Assign(2, 3, six);
    m32.Assign(3, 2, six);
    ASSERT_TRUE(Matrix::Multiply(m23, m32, out));
    ASSERT_EQ(out.Rows(), 2);
    ASSERT_EQ(out.Columns(), 2);
    // Row 0 by column 0 is 1*1 + 2*3 + 3*5 = 22, and row 1 by column 1 is 4*2 + 5*4 + 6*6 = 64.
    EXPECT_EQ(out.At(0, 0), 22);
    EXPECT_EQ(out.At(1, 1), 64);
    // Three columns cannot meet two rows, so the product is refused.
    EXPECT_FALSE(Matrix::Multiply(m23, m23, out));
    ASSERT_TRUE(Matrix::Multiply(m23, m32, m23)) << "the product may replace an operand";
    // 1*2 + 2*4 + 3*6 = 28. Writing into m23 while its old values were still being read would
    // spoil this sum.
    EXPECT_EQ(m23.At(0, 1), 28);
}

void ExpectSamePose(const vctr6& a, const vctr6& b) {
    ExpectNear(a.Position(), b.Position(), 1e-4f);
    // same frame: same forward and side axes (angles at a pole have more than one form)
    ExpectNear(EulerToDirection(a.Angles()), EulerToDirection(b.Angles()), 1e-4f);
    // The forward axis alone would let a wrong roll pass; the side axis fixes it.
    ExpectNear(EulerToSideVector(a.Angles()), EulerToSideVector(b.Angles()), 1e-4f);
}

TEST(PoseFrame, TransformsPoints) {
    PoseFrame frame;
    const float p[3] = {1, 2, 3};
    float out[3];
    frame.TransformPoint(p, out);
    EXPECT_EQ(out[0], 1);
    EXPECT_EQ(out[2], 3);
    frame.SetPose({10, 0, 0, kPi / 2, 0, 0}); // at x 10, looking along +y
    const float ahead[3] = {10, 5, 0};
    // The point lies 5 ahead of the frame along +y, so in the frame it is 5 along x and 0 on the
    // other axes.
    frame.TransformPoint(ahead, out);
    EXPECT_NEAR(out[0], 5, 1e-5f);
    EXPECT_NEAR(out[1], 0, 1e-5f);
    EXPECT_NEAR(out[2], 0, 1e-5f);
    float back[3];
    frame.InverseTransformPoint(out, back);
    EXPECT_NEAR(back[0], 10, 1e-5f);
    EXPECT_NEAR(back[1], 5, 1e-5f);
    frame.Reset();
    frame.InverseTransformPoint(ahead, back);
    // An inverse left over from the old pose would give 10 here.
    EXPECT_NEAR(back[1], 5, 1e-6f) << "the inverse follows a reset";
}

TEST(PoseFrame, PoseRoundTrips) {
    // Two of these frames look straight along the vertical, and the last one stops about 0.0003
    // short of it.
    const vctr6 frames[] = {{0, 0, 0, 0, 0, 0},
                            {1, -2, 3, 0.5f, 0.3f, -0.2f},
                            {-4, 2, 0.5f, 3.0f, -1.2f, 2.5f},
                            {0, 5, 0, -1.5f, 1.5707964f, 0},
                            {2, 2, 2, 1, -1.5707964f, 0.7f},
                            {0, 0, 0, 0.2f, 1.5705f, -1.5f}};
    const vctr6 poses[] = {{0, 0, 0, 0, 0, 0},
                           {1, 2, 3, 0.1f, 0.2f, 0.3f},
                           {-7, 0.5f, 9, -2.9f, 1.0f, -3.0f},
                           {3, 3, -3, 2.0f, -0.8f, 1.6f},
                           {0, 0, 1, 0.4f, 1.5707964f, 0.9f},     // pole, looking down
                           {0, 0, -1, -0.4f, -1.5707964f, -0.9f}, // pole, looking up
                           {5, -5, 0, 3.1415f, 0, -3.1415f}};
    for (const vctr6& f : frames) {
        PoseFrame frame;
        frame.SetPose(f);
        for (const vctr6& p : poses) {
            SCOPED_TRACE(testing::Message() << "frame yaw " << f.yaw << " pitch " << f.pitch
                                            << ", pose yaw " << p.yaw << " pitch " << p.pitch);
            vctr6 inFrame, back;
            frame.PoseToFrame(inFrame, p);
            frame.PoseFromFrame(back, inFrame);
            ExpectSamePose(back, p);
            // and the frame's own pose is the origin of the frame
        }
        vctr6 origin;
        frame.PoseToFrame(origin, f);
        ExpectSamePose(origin, vctr6{});
    }
}

TEST(PoseFrame, ForwardAxesNextToAPoleSnapToIt) {
    // a forward axis within 1e-5 of vertical in z (about 0.26 degrees) is taken as vertical
    PoseFrame frame;
    vctr6 out;
    // The pitch is about 0.0002 short of a quarter turn, well inside the limit. With roll forced
    // to 0, yaw has to carry the remaining turn about the vertical.
    frame.PoseToFrame(out, vctr6{0, 0, 0, 0.3f, 1.5706f, 0.2f});
    EXPECT_EQ(out.pitch, 1.5707964f);
    EXPECT_EQ(out.roll, 0);
    // The wider tolerance covers the snap itself: 1 - cos(t) = 1e-5 gives t of about 0.0045, just
    // under 5e-3.
    ExpectNear(EulerToDirection(out.Angles()), EulerToDirection({0.3f, 1.5706f, 0.2f}), 5e-3f);
    ExpectNear(EulerToSideVector(out.Angles()), EulerToSideVector({0.3f, 1.5706f, 0.2f}), 5e-3f);
}

} // namespace
