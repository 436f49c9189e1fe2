// The built-in shapes as the GL sees them: each model is drawn in feedback mode through an
// orthographic box and its triangles, lines and bounds are compared with what its fields give.
#include "OglBase.h"

#include <GL/freeglut.h>
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

constexpr double kHalf = 4; // the orthographic box is [-kHalf, kHalf] on every axis
constexpr int kSide = 1000;

struct Geometry {
    int triangles = 0, lines = 0;
    float low[3] = {1e9f, 1e9f, 1e9f}, high[3] = {-1e9f, -1e9f, -1e9f};
};

Geometry Capture(OglModel* model) {
    std::vector<float> buffer(1 << 20);
    glFeedbackBuffer(GLsizei(buffer.size()), GL_3D, buffer.data());
    glRenderMode(GL_FEEDBACK);
    glViewport(0, 0, kSide, kSide);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(-kHalf, kHalf, -kHalf, kHalf, -kHalf, kHalf);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glDisable(GL_CULL_FACE);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    model->Draw();
    const int n = glRenderMode(GL_RENDER);
    Geometry g;
    auto vertex = [&](const float* v) {
        const float p[3] = {float((v[0] / kSide * 2 - 1) * kHalf),
                            float((v[1] / kSide * 2 - 1) * kHalf), float(-(v[2] * 2 - 1) * kHalf)};
        for (int i = 0; i < 3; ++i)
            g.low[i] = std::min(g.low[i], p[i]), g.high[i] = std::max(g.high[i], p[i]);
    };
    for (int i = 0; i < n;) {
        const int token = int(buffer[size_t(i++)]);
        if (token == GL_POLYGON_TOKEN) {
            const int count = int(buffer[size_t(i++)]);
            g.triangles += count - 2;
            for (int k = 0; k < count; ++k, i += 3) vertex(&buffer[size_t(i)]);
        } else if (token == GL_LINE_TOKEN || token == GL_LINE_RESET_TOKEN) {
            ++g.lines;
            vertex(&buffer[size_t(i)]), vertex(&buffer[size_t(i) + 3]);
            i += 6;
        } else if (token == GL_POINT_TOKEN || token == GL_BITMAP_TOKEN ||
                   token == GL_DRAW_PIXEL_TOKEN || token == GL_COPY_PIXEL_TOKEN) {
            i += 3;
        } else if (token == GL_PASS_THROUGH_TOKEN) {
            i += 1;
        } else {
            ADD_FAILURE() << "token " << token;
            break;
        }
    }
    return g;
}

class Models : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        base = new OglBase;
        ASSERT_TRUE(base->Ignite("models", 0));
    }
    static void TearDownTestSuite() {
        base->Exit();
        delete base;
        OglBase::FinishWindows();
    }
    static OglBase* base;
};
OglBase* Models::base = nullptr;

} // namespace

// Triangles of a GLU sphere: two fans and the bands between them.
constexpr int Sphere(int slices, int stacks) {
    return 2 * slices + (stacks - 2) * slices * 2;
}

TEST_F(Models, TrianglesLinesAndBounds) {
    const struct {
        const char* word;
        int triangles, lines;
        float low[3], high[3], tolerance;
    } cases[] = {
        {"HANDLE", 12, 0, {-1, -1, -1}, {1, 1, 1}, 1e-3f},
        {"OBSTRUCT", 12, 0, {-0.1f, -1, -1}, {0.1f, 1, 1}, 1e-3f},
        {"BUTTON", 12, 0, {-1, -1, 0}, {1, 1, 1}, 1e-3f},
        {"UNIRADSRC", Sphere(14, 7), 0, {-0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, 0.5f}, 0.03f},
        // head, nose, hair and ears; the hair reaches above and behind the head
        {"LISTENER", 5 * Sphere(24, 16), 0, {-1.47f, -1.25f, -1.8f}, {1.75f, 1.25f, 1.89f}, 0.03f},
        // axes to 2.5 with arrowheads of 12 steps whose rims lie behind their tips
        {"TRIFECT", 3 * 12 * 2, 3, {-0.173f, -0.173f, -0.173f}, {2.5f, 2.5f, 2.5f}, 5e-3f},
        // dome, horn and the back cone, turned onto +x
        {"RADIATOR",
         4 * 25 * 2 + 2 * 40 * 2,
         0,
         {-0.236f, -0.932f, -0.932f},
         {0.4f, 0.932f, 0.932f},
         5e-3f},
    };
    for (const auto& c : cases) {
        OglModel* m = base->ModelByName(c.word);
        ASSERT_NE(m, nullptr) << c.word;
        const Geometry g = Capture(m);
        EXPECT_EQ(g.triangles, c.triangles) << c.word;
        EXPECT_EQ(g.lines, c.lines) << c.word;
        for (int i = 0; i < 3; ++i) {
            EXPECT_NEAR(g.low[i], c.low[i], c.tolerance) << c.word << " axis " << i;
            EXPECT_NEAR(g.high[i], c.high[i], c.tolerance) << c.word << " axis " << i;
        }
    }
}

TEST_F(Models, EveryShapeDrawsAndGridsNeedTheirDimensions) {
    for (const char* word : OglBase::kModelWords) {
        const Geometry g = Capture(base->ModelByName(word));
        EXPECT_GT(g.triangles + g.lines, 0) << word;
    }
    OglLineGrid grid;
    Geometry g = Capture(&grid);
    EXPECT_NEAR(g.low[0], -1, 1e-3);
    EXPECT_NEAR(g.high[1], 1, 1e-3);
    EXPECT_GE(g.lines, 100);
    grid.stacks = 0;
    EXPECT_EQ(Capture(&grid).lines, 0);
    OglModel cone(1, 1, 2, 1, 1, 1, 3); // a count below 3 draws no arrowheads
    cone.DrawCone(1, 1);
    EXPECT_EQ(Capture(&cone).triangles, 3 * 12 * 2); // the axes use 12 steps whatever the count
}

TEST_F(Models, ModelByNameIgnoresCase) {
    OglModel* tribox = base->ModelByName("TRIBOX");
    ASSERT_NE(tribox, nullptr);
    EXPECT_EQ(base->ModelByName("tribox"), tribox);
    EXPECT_EQ(base->ModelByName("TriBox"), tribox);
    EXPECT_EQ(base->ModelByName("undefined"), nullptr);
    EXPECT_EQ(base->ModelByName("UnDeFiNeD"), nullptr);
    EXPECT_EQ(base->ModelByName("teapot"), tribox);
    EXPECT_EQ(base->ModelByName("radiocom"), base->models[kRadioCom]);
}
