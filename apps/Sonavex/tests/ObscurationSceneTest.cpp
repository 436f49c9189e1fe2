// The extended scene file, the surface geometry and occlusion, and the paths' gains.
#include "ObscurationModel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

// Keeps the text in a file of its own under /tmp for as long as the object lives; the destructor
// deletes it, so a failed check leaves nothing behind.
struct TempFile {
    explicit TempFile(const std::string& text) {
        char name[] = "/tmp/sonavex-XXXXXX";
        const int fd = mkstemp(name);
        path = name;
        ::close(fd);
        // The temporary stream closes at the end of this statement, so the text is written out
        // before a reader opens the path.
        std::ofstream(path, std::ios::binary) << text;
    }
    ~TempFile() { std::remove(path.c_str()); }
    std::string path;
};

// Runs ReadConfig on the text through a temporary file and returns its result. What the reader
// prints is captured, which keeps it out of the test log, and handed over when printed is given.
int Read(ObscurationModel& scene, const std::string& text, std::string* printed = nullptr) {
    TempFile f(text);
    testing::internal::CaptureStdout();
    const int n = scene.ReadConfig(f.path.c_str());
    const std::string out = testing::internal::GetCapturedStdout();
    if (printed) *printed = out;
    return n;
}

// Reflections hang below the direct paths, so this sums over listener and source pairs: 1
// listener, 1 source and 2 surfaces give 2.
int ReflectionCount(const ObscurationModel& scene) {
    int n = 0;
    for (const auto& p : scene.direct) n += int(p->reflections.size());
    return n;
}

} // namespace

// Each case reads one text into a fresh model. The result counts the lines that made an object,
// even one that replaced an earlier object: SHAPE 0, SHAPE 0 and SHAPE 1 give 3 but leave 2
// shapes. A text without the ASv1 header gives -2.
TEST(ObscurationFile, ReadsTheSceneAsATable) {
    struct Case {
        const char* what;
        std::string text;
        int result, listeners, sources, surfaces, shapes, images, reflections;
        const char* printed; // a text the reader must print, or none
    };
    const std::string hdr = "ASv1 scene\n";
    const Case cases[] = {
        {"no header", "LISTENER 0 a\n", -2, 0, 0, 0, 0, 0, 0, nullptr},
        {"empty file", "", -2, 0, 0, 0, 0, 0, 0, nullptr},
        {"default scene",
         hdr + "LISTENER 0 L LOC=(3,-3,2,180)\nSOUNDSRC 0 S LOC=(0,0,1.5)\n"
               "SHAPE 0 sq PTS=(3,3,3,0,-3,0,-3,3)\nSURFACE 0 W LOC=(-2,0,0);PTC=(0,0,0,1,1.0)\n",
         4, 1, 1, 1, 1, 1, 1, nullptr},
        {"surfaces without listeners: images, no reflections",
         hdr + "SOUNDSRC 0 S\nSOUNDSRC 1 T\nSURFACE 0 A\nSURFACE 1 B\n", 4, 0, 2, 2, 0, 4, 0,
         nullptr},
        {"surface ids never choose the slot", hdr + "SURFACE 7 A\nSURFACE 7 B\nSURFACE -3 C\n", 3,
         0, 0, 3, 0, 0, 0, nullptr},
        {"a shape with id 5 lands at 0 and a patch naming 5 misses",
         hdr + "SHAPE 5 s\nSURFACE 0 A PTC=(0,0,5,1)\n", 2, 0, 0, 1, 1, 0, 0,
         "X-Ref Error: Shape (5) not found."},
        {"a repeated shape id replaces the outline",
         hdr + "SHAPE 0 a\nSHAPE 0 b PTS=(2,2)\nSHAPE 1 c\n", 3, 0, 0, 0, 2, 0, 0, nullptr},
        {"kinds without objects and unknown lines do not count",
         hdr + "MATERIAL 0 m\nSCATTERER 0 s\nCOLLECTOR 0 c\nIMAGESRC 0 i\nWALL 0 w\n!SURFACE 0 x\n"
               "SURFACE\n",
         0, 0, 0, 0, 0, 0, 0, nullptr},
        {"continuation joins the patch groups",
         hdr + "SHAPE 0 s\nSURFACE 0 A \\\n   PTC=(0,0,0,1) PTC=(1,1,0,1)\n", 2, 0, 0, 1, 1, 0, 0,
         nullptr},
        {"negative patch index is reported", hdr + "SURFACE 0 A PTC=(0,0,-1,1)\n", 1, 0, 0, 1, 0, 0,
         0, "X-Ref Error: Shape (-1) not found."},
        {"a source replaced by id takes its images and paths along",
         hdr + "LISTENER 0 L\nSURFACE 0 A MTL=1\nSOUNDSRC 0 S\nSOUNDSRC 0 T\n", 4, 1, 1, 1, 0, 1, 1,
         nullptr},
        {"a listener replaced by id",
         hdr + "SOUNDSRC 0 S\nSURFACE 0 A\nLISTENER 0 a\nLISTENER 0 b\n", 4, 1, 1, 1, 0, 1, 1,
         nullptr},
        {"an overlong and a garbled line",
         hdr + "SURFACE 0 " + std::string(400, 'x') + "\nSURFACE 0 A PTC=(1,\nSHAPE x\n", 2, 0, 0,
         2, 0, 0, 0, nullptr},
        // numbers that are not finite or do not fit refuse the line, with its number
        {"a listener at infinity", hdr + "SOUNDSRC 0 S RAD=(0,-6)\nLISTENER 0 L LOC=(inf,0,0)\n", 1,
         0, 1, 0, 0, 0, 0, "line 3: a number is not finite or out of range"},
        {"a head size past float", hdr + "LISTENER 0 L SIZ=1e39\n", 0, 0, 0, 0, 0, 0, 0,
         "line 2: a number is not finite"},
        {"a patch offset that is not a number", hdr + "SURFACE 0 A PTC=(nan,0,0,1)\n", 0, 0, 0, 0,
         0, 0, 0, "line 2: a number is not finite"},
        {"a patch width past float", hdr + "SURFACE 0 A PTC=(0,0,0,1,-1e39)\n", 0, 0, 0, 0, 0, 0, 0,
         "line 2: a number is not finite"},
        {"a shape index past int", hdr + "SURFACE 0 A PTC=(0,0,4294967296,1)\n", 0, 0, 0, 0, 0, 0,
         0, "line 2: a number is not finite"},
        {"a material past int", hdr + "SURFACE 0 A MTL=99999999999\n", 0, 0, 0, 0, 0, 0, 0,
         "line 2: a number is not finite"},
        {"a normal of infinities", hdr + "SURFACE 0 A NRM=(inf,inf,0)\n", 0, 0, 0, 0, 0, 0, 0,
         "line 2: a number is not finite"},
        {"an outline point that is not a number", hdr + "SHAPE 0 s PTS=(1,1,NAN)\nSHAPE 1 t\n", 1,
         0, 0, 0, 1, 0, 0, "line 2: a number is not finite"},
        {"a second patch group past float refuses the whole surface",
         hdr + "SURFACE 0 A PTC=(0,0,0,1) PTC=(1e39,0,0,1)\nSURFACE 1 B\n", 1, 0, 0, 1, 0, 0, 0,
         "line 2: a number is not finite"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ObscurationModel scene;
        std::string printed;
        EXPECT_EQ(Read(scene, c.text, &printed), c.result);
        EXPECT_EQ(scene.listeners.LeadingCount(), c.listeners);
        EXPECT_EQ(scene.sources.LeadingCount(), c.sources);
        EXPECT_EQ(int(scene.surfaces.size()), c.surfaces);
        EXPECT_EQ(int(scene.shapes.size()), c.shapes);
        EXPECT_EQ(int(scene.images.size()), c.images);
        EXPECT_EQ(ReflectionCount(scene), c.reflections);
        if (c.printed) {
            EXPECT_NE(printed.find(c.printed), std::string::npos) << printed;
        }
        for (const surface* f : scene.surfaces)
            for (const imagesrc* i : f->images) EXPECT_EQ(i->plane, f);
    }
    ObscurationModel scene;
    EXPECT_EQ(scene.ReadConfig("/nonexistent/scene.asv"), -1);
}

TEST(ObscurationFile, SurfaceAndShapeKeys) {
    ObscurationModel scene;
    ASSERT_EQ(Read(scene, "ASv1\nSHAPE 0 a PTS=(4,5,6)\nSHAPE 1 b\n"
                          "SURFACE 0 up MTL=3 PTC=(1.5,-2,1,2,0.25) PTC=(1,2) PTC=(0,0,0)\n"
                          "SURFACE 1 side LOC=(0,1,2)\n"
                          "SURFACE 2 tilted NRM=(0,-1,0)\n"),
              5);
    const shape* a = scene.Shape(0);
    ASSERT_NE(a, nullptr);
    EXPECT_FLOAT_EQ(a->points[0][0], 4);
    EXPECT_FLOAT_EQ(a->points[0][1], 5);
    EXPECT_FLOAT_EQ(a->points[1][0], 6);
    EXPECT_FLOAT_EQ(a->points[1][1], 1); // kept from the default square
    const surface* up = scene.Surface(0);
    EXPECT_EQ(up->material, 3);
    EXPECT_FLOAT_EQ(up->Normal()[2], 1); // no LOC or NRM: facing straight up
    ASSERT_EQ(up->patches.size(), 2u);   // the group with two values is ignored
    // A patch group reads as x offset, y offset, shape index, flag and width factor. The third
    // group stops after the shape index and is still accepted, with flag 0.
    EXPECT_FLOAT_EQ(up->patches[0].offset[0], 1.5f);
    EXPECT_EQ(up->patches[0].shapeIndex, 1);
    EXPECT_EQ(up->patches[0].flag, 2);
    EXPECT_FLOAT_EQ(up->patches[0].widthFactor, 0.25f);
    EXPECT_EQ(up->patches[0].outline, scene.Shape(1));
    EXPECT_EQ(up->patches[1].flag, 0);
    EXPECT_EQ(up->patches[1].outline, scene.Shape(0));
    const surface* side = scene.Surface(1);
    EXPECT_FLOAT_EQ(side->Normal()[0], 1); // three LOC values: yaw and pitch 0
    EXPECT_FLOAT_EQ(side->pose[2], 2);
    const surface* tilted = scene.Surface(2);
    EXPECT_NEAR(tilted->frame[0][0], 1, 1e-9); // t1 for a normal along -y
    EXPECT_NEAR(tilted->frame[1][2], 1, 1e-9);
}

// The list holds both directions of each axis, because a frame built with a fixed helper axis
// breaks down when the normal is parallel to it.
TEST(SurfaceGeometry, FrameIsRightHandedForAnyNormal) {
    const float normals[][3] = {{0, 0, 1}, {0, 0, -1}, {0, 1, 0}, {0, -1, 0},
                                {1, 0, 0}, {-1, 0, 0}, {1, 1, 0}, {0.3f, -0.5f, 0.8f}};
    for (const auto& n : normals) {
        surface f("f");
        f.SetDirection(n);
        f.ComputeFrame();
        const auto& t1 = f.frame[0];
        const auto& t2 = f.frame[1];
        const auto& nn = f.frame[2];
        const double cross[3] = {t1[1] * t2[2] - t1[2] * t2[1], t1[2] * t2[0] - t1[0] * t2[2],
                                 t1[0] * t2[1] - t1[1] * t2[0]};
        // Compared with the frame's own third row, not with n, as inputs such as (1,1,0) are not
        // of unit length.
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(cross[i], nn[i], 1e-6) << n[0] << n[1] << n[2];
    }
}

namespace {

// A surface at the origin with normal +x (local x along +y, local y along +z), patches resolved.
struct Wall {
    // With half = 10 the square's edges lie at -10 and 10. Occlusion is asked without UpdateScene,
    // so the constructor computes the frame and the patch geometry itself.
    Wall(int material, std::initializer_list<patch> ps, float half = 1) : f("w") {
        for (auto& q : square.points) q[0] *= half, q[1] *= half;
        const float pose[6] = {0, 0, 0, 0, 0, 0};
        f.SetPose(pose);
        f.ComputeFrame();
        f.material = material;
        for (patch p : ps) {
            // The patch points at this Wall's own square, so the patches of a copied Wall would
            // still refer to the original's. It must be set before ComputeGeometry, which derives
            // the edge data from it.
            p.outline = &square;
            p.ComputeGeometry();
            f.patches.push_back(p);
        }
    }
    // The share blocked, 0 to 1, of the segment from (ax, ay, az) to (bx, by, bz). The default
    // ends lie 2 to either side of the wall plane x = 0, so it is crossed half way.
    double Block(float ay, float az, float by, float bz, float ax = -2, float bx = 2) {
        const float a[3] = {ax, ay, az}, b[3] = {bx, by, bz};
        float x[3], len;
        return f.Occlusion(a, b, x, &len);
    }
    shape square; // the default square, of half size 1 unless given
    surface f;
};

// Flag 1 makes an obstacle and flag 0 an opening; a width of 0 leaves the edges hard.
patch Patch(int flag, float width = 0, float ox = 0, float oy = 0) {
    patch p;
    p.flag = flag, p.widthFactor = width, p.offset[0] = ox, p.offset[1] = oy;
    return p;
}

} // namespace

TEST(SurfaceGeometry, OcclusionTable) {
    struct Case {
        const char* what;
        // Built in place from the temporaries in the table, without a copy, so the patches keep
        // pointing at the square beside them.
        Wall wall;
        float ay, az, by, bz, ax, bx;
        double blocked;
    };
    // With a ramp from 8 to 12 about the edge at y = 10, the blocked share is (12 - y) / 4: 10
    // gives 0.5, 9 gives 0.75 and 12 gives 0. In the small patch the point (1, 0) is on one edge
    // (0.5), 1 inside two others (0.75 each) and 2 inside the fourth (1), and the shares multiply.
    Case cases[] = {
        {"transparent, no patches", Wall(0, {}), 0, 0, 0, 0, -2, 2, 0},
        {"solid, no patches: an unbounded plane", Wall(1, {}), 50, 7, -30, 2, -2, 2, 1},
        {"solid plane, segment behind it", Wall(1, {}), 0, 0, 0, 0, 1, 2, 0},
        {"solid plane, segment ending on it", Wall(1, {}), 0, 0, 0, 0, -2, 0, 1},
        {"solid plane, segment parallel to it", Wall(1, {}), 0, 0, 5, 0, -2, -2, 0},
        {"solid with an opening: through it", Wall(1, {Patch(0)}), 0.5f, 0.5f, 0.5f, 0.5f, -2, 2,
         0},
        {"solid with an opening: beside it", Wall(1, {Patch(0)}), 3, 0, 3, 0, -2, 2, 1},
        {"an obstacle: hit", Wall(0, {Patch(1)}), 0, 0, 0, 0, -2, 2, 1},
        {"an obstacle: missed", Wall(0, {Patch(1)}), 0, 1.5f, 0, 1.5f, -2, 2, 0},
        {"an obstacle moved by its offset", Wall(0, {Patch(1, 0, 5, 0)}), 5, 0, 5, 0, -2, 2, 1},
        // width factor 1 at distance 2: a ramp 4 wide about the edge at y = 10
        {"soft edge, exactly on it", Wall(0, {Patch(1, 1.0f)}, 10), 10, 0, 10, 0, -2, 2, 0.5},
        {"soft edge, half way in", Wall(0, {Patch(1, 1.0f)}, 10), 9, 0, 9, 0, -2, 2, 0.75},
        {"soft edge, at the ramp's outer end", Wall(0, {Patch(1, 1.0f)}, 10), 12, 0, 12, 0, -2, 2,
         0},
        {"soft edges meet in a small patch", Wall(0, {Patch(1, 1.0f)}), 1, 0, 1, 0, -2, 2,
         0.5 * 0.75 * 0.75},
        {"two overlapping obstacles count once", Wall(0, {Patch(1), Patch(1)}), 0, 0, 0, 0, -2, 2,
         1},
        {"openings are ignored on a transparent surface", Wall(0, {Patch(0)}), 0, 0, 0, 0, -2, 2,
         0},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_NEAR(c.wall.Block(c.ay, c.az, c.by, c.bz, c.ax, c.bx), c.blocked, 1e-6);
    }
}

// An edge of no length has no direction to turn into a normal. The square surrounds the origin, so
// a positive product with the edge's midpoint means outward, and the length check catches a zero
// or NaN normal.
TEST(SurfaceGeometry, ZeroLengthEdgeNormalPointsOutward) {
    shape s;
    s.points[1][0] = s.points[0][0], s.points[1][1] = s.points[0][1]; // edge 1 has no length
    patch p;
    p.outline = &s;
    p.ComputeGeometry();
    const double mx = p.midpoints[1][0], my = p.midpoints[1][1];
    EXPECT_GT(p.normals[1][0] * mx + p.normals[1][1] * my, 0);
    EXPECT_NEAR(std::hypot(p.normals[1][0], p.normals[1][1]), 1, 1e-6);
}

namespace {

// A listener at the origin facing +x and a source at (4, 0, 0): the known geometry of the paths.
struct Scene {
    // EXPECT rather than ASSERT, because GoogleTest's fatal checks cannot be used in a
    // constructor. UpdateScene must run before the gains and positions are read.
    explicit Scene(const std::string& surfaces) {
        EXPECT_GT(Read(model, "ASv1\nLISTENER 0 L\nSOUNDSRC 0 S LOC=(4,0,0)\n" + surfaces), 0);
        model.UpdateScene();
    }
    audiopath* Direct() { return model.direct.front().get(); }
    ObscurationModel model;
};

} // namespace

TEST(AudioPaths, DirectGainAsATable) {
    const double free = audiopath::DistanceGain(4 - 0.0762); // the near ear decides little here
    struct Case {
        const char* what;
        std::string surfaces;
        bool silenced;
    };
    // Apart from the one behind the listener, the walls stand at x = 2 across the line from
    // (0,0,0) to (4,0,0). An offset of 5 puts the 2 by 2 patch at y from 4 to 6, clear of that
    // line. MTL=1 makes the whole plane solid until a flag 0 patch opens it.
    const Case cases[] = {
        {"no surface", "", false},
        {"a solid wall between them", "SURFACE 0 W LOC=(2,0,0) MTL=1\n", true},
        {"a solid wall behind the listener", "SURFACE 0 W LOC=(-1,0,0) MTL=1\n", false},
        {"an obstacle in the way", "SHAPE 0 s\nSURFACE 0 W LOC=(2,0,0) PTC=(0,0,0,1)\n", true},
        {"an obstacle beside the way", "SHAPE 0 s\nSURFACE 0 W LOC=(2,0,0) PTC=(5,0,0,1)\n", false},
        {"an opening the sound passes", "SHAPE 0 s\nSURFACE 0 W LOC=(2,0,0) MTL=1 PTC=(0,0,0,0)\n",
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Scene s(c.surfaces);
        audiopath* p = s.Direct();
        if (c.silenced) {
            EXPECT_EQ(p->pathGain, 0);
        } else {
            EXPECT_GT(p->pathGain, 0.9 * free);
            EXPECT_FLOAT_EQ(p->leftBase, 1);
        }
    }
}

TEST(AudioPaths, ImageSourceStandsAtTheMirroredPosition) {
    // Pitch -90 turns the floor's normal to +z and yaw 180 the wall's to -x. Mirroring gives the
    // floor image z = 2 * -1 - 0 = -2 and the wall image x = 2 * 6 - 4 = 8.
    Scene s("SURFACE 0 floor LOC=(0,0,-1,0,-90) MTL=1\nSURFACE 1 wall LOC=(6,0,0,180) MTL=1\n");
    ASSERT_EQ(s.model.images.size(), 2u);
    const imagesrc* floor = s.model.Surface(0)->images[0];
    const imagesrc* wall = s.model.Surface(1)->images[0];
    EXPECT_EQ(floor->name, "S:floor");
    EXPECT_NEAR(floor->pose[0], 4, 1e-5);
    EXPECT_NEAR(floor->pose[2], -2, 1e-5);
    EXPECT_NEAR(wall->pose[0], 8, 1e-5);
    EXPECT_NEAR(wall->pose[1], 0, 1e-5);
    // the source faces +x; its image in the wall at x = 6 faces -x
    EXPECT_NEAR(wall->direction[0], -1, 1e-5);
    // A yaw of pi and one of -pi are the same direction, so either sign passes.
    EXPECT_NEAR(std::fabs(wall->pose[3]), 3.14159265, 1e-5);

    // moving the source moves its images on the next step
    soundsrc* src = s.model.Source(0);
    const float moved[6] = {4, 0, 1, 0, 0, 0};
    src->SetPose(moved);
    // The mark tells UpdateScene that the source moved. The image is updated in place, so the
    // pointer floor still holds; its z becomes 2 * -1 - 1 = -3.
    src->changeMark = 1;
    s.model.UpdateScene();
    EXPECT_NEAR(floor->pose[2], -3, 1e-5);
}

TEST(AudioPaths, ReflectionGains) {
    // the listener's reflection point on the floor z = -1 is at x = 2
    Scene solid("SURFACE 0 floor LOC=(0,0,-1,0,-90) MTL=1\n");
    audiopath* d = solid.Direct();
    ASSERT_EQ(d->reflections.size(), 1u);
    audiopath* r = d->reflections.front().get();
    EXPECT_EQ(r->order, 1);
    EXPECT_EQ(r->binaural, 0);
    EXPECT_NEAR(r->crossing[0], 2, 1e-5);
    EXPECT_NEAR(r->crossing[2], -1, 1e-5);
    // The image stands at (4, 0, -2), so the unfolded path is sqrt(20), about 4.47, long; the
    // solid floor takes nothing off the distance gain.
    const double len = std::sqrt(16.0 + 4.0);
    EXPECT_NEAR(r->pathGain, audiopath::DistanceGain(len), 1e-5);

    // the reflection point outside the floor's only patch: silenced
    Scene missed("SHAPE 0 s\nSURFACE 0 floor LOC=(0,0,-1,0,-90) PTC=(-5,0,0,1)\n");
    EXPECT_EQ(missed.Direct()->reflections.front()->pathGain, 0);

    // a second solid surface across the leg from the source to the reflection point
    Scene blocked("SURFACE 0 floor LOC=(0,0,-1,0,-90) MTL=1\n"
                  "SHAPE 0 s\nSURFACE 1 screen LOC=(3,0,0) PTC=(0,-0.5,0,1)\n");
    audiopath* bd = blocked.model.DirectPath(blocked.model.Source(0), blocked.model.Head(0));
    ASSERT_EQ(bd->reflections.size(), 2u);
    // The screen makes a reflection of its own, so the floor's is found by its plane, not by its
    // position in the list. The cast relies on reflections holding reflpath objects.
    for (const auto& p : bd->reflections)
        if (static_cast<reflpath*>(p.get())->image->plane == blocked.model.Surface(0)) {
            EXPECT_EQ(p->pathGain, 0);
        }
}

TEST(AudioPaths, SamePointAndDirectivityFallback) {
    ObscurationModel m;
    ASSERT_EQ(Read(m, "ASv1\nLISTENER 0 L\nSOUNDSRC 0 S LOC=(0,0,0) RAD=(0,-20)\n"), 2);
    m.UpdateScene();
    audiopath* p = m.direct.front().get();
    // Listener and source coincide, so there is no direction between them; unit falls back to +x.
    EXPECT_FLOAT_EQ(p->unit[0], 1);
    EXPECT_NEAR(audiopath::DistanceGain(0), 1584.89, 0.01);
    // the ears stand 0.0762 to either side: both see the source from 90 degrees
    EXPECT_NEAR(p->leftRadiation, p->rightRadiation, 1e-6);
    EXPECT_LT(p->leftRadiation, 1);
    EXPECT_GT(p->leftLevel, 0);
}

// The path with the highest gain comes first. At distances 9 and 1 near leads; moved to 0.5, far
// passes it.
TEST(AudioPaths, PathsSortByGainAfterAMove) {
    ObscurationModel m;
    ASSERT_EQ(
        Read(m, "ASv1\nLISTENER 0 L\nSOUNDSRC 0 far LOC=(9,0,0)\nSOUNDSRC 1 near LOC=(1,0,0)\n"),
        3);
    m.UpdateScene();
    EXPECT_EQ(m.direct.front()->source->name, "near");
    soundsrc* far = m.Source(0);
    const float close[6] = {0.5f, 0, 0, 0, 0, 0};
    far->SetPose(close);
    far->changeMark = 1;
    m.UpdateScene();
    EXPECT_EQ(m.direct.front()->source->name, "far");
}

// Huge but finite positions make NaN directions and angles: the update and the gains survive
// them.
TEST(ObscurationFile, NonFiniteGeometryIsSurvived) {
    ObscurationModel scene;
    // Each coordinate fits a float, whose limit is about 3.4e38, so the reader accepts it. The
    // difference 3e38 - (-3e38) overflows to infinity, and infinity minus infinity is NaN.
    ASSERT_EQ(Read(scene, "ASv1\nLISTENER 0 L LOC=(3e38,3e38,3e38) SIZ=3e38\n"
                          "SOUNDSRC 0 S RAD=(0,-6,-12) LOC=(-3e38,-3e38,0,90,45)\n"
                          "SHAPE 0 s PTS=(3e38,3e38,-3e38,3e38,-3e38,-3e38,3e38,-3e38)\n"
                          "SURFACE 0 W MTL=1 PTC=(0,0,0,0,3e38)\n"),
              4);
    for (int i = 0; i < 3; ++i) {
        scene.Surface(0)->changeMark = 1;
        scene.UpdateScene();
    }
    ASSERT_FALSE(scene.direct.empty());
    EXPECT_EQ(ReflectionCount(scene), 1);
}

// A scene may grow to a bounded number of image sources and paths: the line that would pass
// the bound makes nothing and says so.
TEST(ObscurationFile, TheSceneStaysWithinItsBounds) {
    std::string text = "ASv1\n";
    for (int i = 0; i < 10; ++i) text += "LISTENER " + std::to_string(i) + "\n";
    for (int i = 0; i < 100; ++i) text += "SOUNDSRC " + std::to_string(i) + "\n";
    // One surface more than fits: with 100 sources and 10 listeners each surface adds 1000
    // reflections, so 100 surfaces reach 100000.
    for (int i = 0; i < 101; ++i) text += "SURFACE " + std::to_string(i) + "\n";
    ObscurationModel scene;
    std::string printed;
    EXPECT_EQ(Read(scene, text, &printed), 210);
    EXPECT_EQ(scene.surfaces.size(), 100u); // 100 sources x 100 surfaces x 10 listeners
    EXPECT_EQ(ReflectionCount(scene), ObscurationModel::kMaxReflections);
    EXPECT_NE(printed.find(", line 212: the scene would pass its bounds; the line is skipped."),
              std::string::npos)
        << printed.substr(printed.size() > 400 ? printed.size() - 400 : 0);
}
