/*
 * Tests the two cow scenes. LittleCowScene's update grows `approach` only strictly inside one
 * position range and advances its whole-tick counters at any position; its draw lays down 50
 * copies, checked through feedback mode, and drawCowLayer puts back the state it touched. CowScene
 * builds a 64×64 mask on construction, and each update moves `level` by cue window with clamps,
 * moves zoom and drift in the final window, recomputes the mask and re-seeds the C runtime's
 * generator with 0. Its draw shows the cow through the mask, or only sets state when hidden.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "SceneFixture.h"
#include "platform/crt.h"
#include "scenes/CowScene.h"
#include "scenes/LittleCowScene.h"

namespace {

class LittleCowTest : public SceneTest {};

TEST_F(LittleCowTest, ApproachOnlyStrictlyInsideItsRange) {
    const struct {
        int32_t p;
        bool grows;
    } cases[] = {{-1, false}, {0, false}, {543248, false}, {543249, true}, {17243247, true}, {17243248, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.p);
        LittleCowScene scene;
        EXPECT_EQ(scene.approach, 1.0f);
        musicAt(c.p);
        scene.update(2.5f, player);
        EXPECT_EQ(scene.approach, c.grows ? 3.5f : 1.0f);
        // Step 2.5 adds 2 ticks, the fraction dropped.
        EXPECT_EQ(scene.tiltTicks, 2); // the counters advance everywhere
        EXPECT_EQ(scene.swayTicks, 2);
    }
}

TEST_F(LittleCowTest, CountersDropTheFractionAtEveryUpdate) {
    const struct {
        float step;
        int updates;
        int32_t ticks;
    } cases[] = {{0.9f, 5, 0}, {1.5f, 3, 3}, {10, 2, 20}, {0, 4, 0}};
    // A failed read keeps the approach off; set once for all cases.
    musicAt(-1);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.step);
        LittleCowScene scene;
        for (int i = 0; i < c.updates; ++i) scene.update(c.step, player);
        EXPECT_EQ(scene.tiltTicks, c.ticks);
        EXPECT_EQ(scene.swayTicks, c.ticks);
    }
}

// 50 copies, far to near: layer 51 at alpha 1, 48 faint copies, layer 1 at
// alpha 1. A wide orthographic projection keeps every copy whole, so each
// quad comes back from the feedback as the same number of polygons.
TEST_F(LittleCowTest, DrawsFiftyCopiesFarToNear) {
    LittleCowScene scene;
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // A box of ±100 by ±1000 keeps every copy inside the clip volume.
    glOrtho(-100, 100, -100, 100, -1000, 1000);
    glMatrixMode(GL_MODELVIEW);
    const std::vector<FeedbackPolygon> polygons = feedbackOf([&] { scene.draw(); });
    ASSERT_FALSE(polygons.empty());
    // Every copy must yield the same number of polygons, so the total has to split into 50 equal
    // runs.
    const size_t perCopy = polygons.size() / 50;
    ASSERT_EQ(polygons.size(), perCopy * 50) << "not 50 copies";
    // Window depth lies in 0..1, so 2 lets the first copy pass.
    float lastDepth = 2;
    for (size_t i = 0; i < 50; ++i) {
        const FeedbackPolygon &first = polygons[i * perCopy];
        // Only the first and last copies drawn are at alpha 1; the 48 between are 0.1.
        EXPECT_FLOAT_EQ(first[0].a, (i == 0 || i == 49) ? 1.0f : 0.1f) << "copy " << i;
        float depth = 0;
        // Mean window z of the copy's first polygon; it must fall from copy to copy, each nearer
        // than the last.
        for (const FeedbackVertex &v : first) depth += v.z / first.size();
        EXPECT_LT(depth, lastDepth) << "copy " << i << " is nearer than the one before";
        lastDepth = depth;
    }
}

TEST_F(LittleCowTest, DrawLeavesDepthOnBlendAndTexturingOff) {
    LittleCowScene scene;
    // Depth test off beforehand, so the end check proves draw turns it on.
    glDisable(GL_DEPTH_TEST);
    scene.draw();
    expectEndsWithBlendOff();
    EXPECT_FALSE(isOn(GL_TEXTURE_2D));
    EXPECT_EQ(intState(GL_MATRIX_MODE), GL_MODELVIEW);
}

// drawCowLayer restores both matrices, the matrix mode, lighting and the
// depth test as it found them, and leaves texturing off.
TEST_F(LittleCowTest, LayerRestoresWhatItFound) {
    LittleCowScene scene;
    // All four combinations of lighting and depth test.
    for (bool lighting : {false, true})
        for (bool depth : {false, true}) {
            SCOPED_TRACE(testing::Message() << "lighting " << lighting << " depth " << depth);
            lighting ? glEnable(GL_LIGHTING) : glDisable(GL_LIGHTING);
            depth ? glEnable(GL_DEPTH_TEST) : glDisable(GL_DEPTH_TEST);
            // Texturing on and a non-identity modelview beforehand, so switching texturing off and
            // restoring the matrix can be told apart from loading identity.
            glEnable(GL_TEXTURE_2D);
            glMatrixMode(GL_MODELVIEW);
            glLoadIdentity();
            glTranslatef(1, 2, 3);
            GLfloat modelview[16], projection[16], after[16];
            glGetFloatv(GL_MODELVIEW_MATRIX, modelview);
            glGetFloatv(GL_PROJECTION_MATRIX, projection);
            scene.drawCowLayer(7, 3, 2, 0.1f, 0.5f);
            EXPECT_EQ(isOn(GL_LIGHTING), lighting);
            EXPECT_EQ(isOn(GL_DEPTH_TEST), depth);
            EXPECT_FALSE(isOn(GL_TEXTURE_2D));
            EXPECT_EQ(intState(GL_MATRIX_MODE), GL_MODELVIEW);
            glGetFloatv(GL_MODELVIEW_MATRIX, after);
            // Compared bit for bit: the matrices must come back exactly.
            EXPECT_TRUE(std::equal(after, after + 16, modelview));
            glGetFloatv(GL_PROJECTION_MATRIX, after);
            EXPECT_TRUE(std::equal(after, after + 16, projection));
        }
    // Clears the lighting the last combination left on.
    glDisable(GL_LIGHTING);
}

class CowSceneTest : public SceneTest {};

TEST_F(CowSceneTest, ConstructionComputesTheMaskAndReseeds) {
    // Remembers the first value after seeding 0; constructing the scene must re-seed with 0, so
    // the 1234 seed is lost.
    crtSrand(0);
    const int first = crtRand();
    crtSrand(1234);
    CowScene scene;
    EXPECT_EQ(crtRand(), first) << "the mask's first update re-seeds with 0";
    EXPECT_FALSE(scene.visible);
    // Before any update the mask's level is 0 while the scene's is −255.
    EXPECT_EQ(scene.level, -255);
    EXPECT_EQ(scene.zoom, -8);
    EXPECT_EQ(scene.drift, 1.0f);
    EXPECT_EQ(scene.mask.pattern, 2);
    ASSERT_NE(scene.mask.image, nullptr);
    EXPECT_EQ(scene.mask.image->width, 64);
    EXPECT_EQ(scene.mask.image->height, 64);
    EXPECT_EQ(scene.mask.level, 0);
}

// One update with frameStep 4 from level -200 at each cue bound. Opening
// adds 1, closing takes 1, the final cue adds 4/11 and moves zoom and drift.
TEST_F(CowSceneTest, CueBoundsAreStrict) {
    // Indexes the expected levels below: None 0, Opening 1, Closing 2, Final 3.
    enum Cue { None, Opening, Closing, Final };
    // Pairs around each bound: opening windows 6093249–6943247 and 9643249–10543247, closing
    // 6943249–7143247 and 10543249–12043247, final from 12443249; positions between them hide the
    // scene.
    const struct {
        int32_t p;
        Cue cue;
    } cases[] = {
        {-1, None},          {6093248, None},    {6093249, Opening},  {6943247, Opening},  {6943248, None},
        {6943249, Closing},  {7143247, Closing}, {7143248, None},     {9643248, None},     {9643249, Opening},
        {10543247, Opening}, {10543248, None},   {10543249, Closing}, {12043247, Closing}, {12043248, None},
        {12443248, None},    {12443249, Final},  {19543248, Final},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.p);
        CowScene scene;
        scene.level = -200;
        musicAt(c.p);
        scene.update(4, player);
        EXPECT_EQ(scene.visible, c.cue != None);
        // The final cue adds step / 11: −200 + 4/11 ≈ −199.64.
        const float level[] = {-200, -199, -201, static_cast<float>(-200 + 4 / 11.0)};
        EXPECT_FLOAT_EQ(scene.level, level[c.cue]);
        // The mask takes the level truncated toward zero, so −199.64 becomes −199.
        EXPECT_EQ(scene.mask.level, static_cast<int32_t>(level[c.cue]));
        // Only in the final window does zoom rise by 4 × 0.006666667 ≈ 0.0267 and drift fall by 4
        // × 0.00005 = 0.0002.
        EXPECT_FLOAT_EQ(scene.zoom, c.cue == Final ? -8 + 4 * 0.006666667f : -8);
        EXPECT_FLOAT_EQ(scene.drift, c.cue == Final ? 1 - 4 * 0.00005f : 1);
    }
}

TEST_F(CowSceneTest, LimitsOfLevelZoomAndDrift) {
    // {p, start level, end level}: step 40 overshoots each limit. Opening pulls −111 up and −100
    // down to −110, closing stops −250 at −255, and the final cue's 254 + 40/11 stops at 255.
    const struct {
        int32_t p;
        float level, wantLevel;
    } cases[] = {
        {6500000, -111, -110}, // opening stops at -110
        {6500000, -100, -110}, // even from above it
        {7000000, -250, -255}, // closing stops at -255
        {12500000, 254, 255},  // the final cue stops at 255
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.p);
        CowScene scene;
        scene.level = c.level;
        // Zoom and drift start just short of their limits so one step of 40 must clamp them to 57
        // and 0; only the final-window case checks that.
        scene.zoom = 56.99f;
        scene.drift = 0.0001f;
        musicAt(c.p);
        scene.update(40, player);
        EXPECT_EQ(scene.level, c.wantLevel);
        EXPECT_EQ(scene.mask.level, static_cast<int32_t>(c.wantLevel));
        if (c.p > 12443248) {
            EXPECT_EQ(scene.zoom, 57);
            EXPECT_EQ(scene.drift, 0);
        }
    }
}

TEST_F(CowSceneTest, MaskIsRecomputedEvenWhenHidden) {
    CowScene scene;
    musicAt(-1);
    // Snapshot of the 64×64 mask before a hidden update.
    const std::vector<uint32_t> before(scene.mask.pixels, scene.mask.pixels + 64 * 64);
    const float phase = scene.mask.phase[1];
    // Seed 99 plus one draw move the generator away from seed 0.
    crtSrand(99);
    crtRand();
    scene.update(1000, player);
    EXPECT_FALSE(scene.visible);
    // The phase advances by step × 0.02 × speed: 1000 × 0.02 = 20 times speed[1].
    EXPECT_FLOAT_EQ(scene.mask.phase[1], phase + 1000 * 0.02f * scene.mask.speed[1]);
    EXPECT_NE(std::vector<uint32_t>(scene.mask.pixels, scene.mask.pixels + 64 * 64), before);
    // After any update the generator is back at seed 0.
    crtSrand(0);
    const int first = crtRand();
    scene.update(1, player);
    EXPECT_EQ(crtRand(), first);
}

TEST_F(CowSceneTest, HiddenDrawTouchesNothingButState) {
    pictures({{"cow1_256x256.tga", solidTga(256, 256, 255, 0, 0, 255)}});
    CowScene scene;
    // 8000000 lies between the first closing window and the next opening, so the scene is hidden.
    musicAt(8000000);
    scene.update(8, player);
    ASSERT_FALSE(scene.visible);
    clearTo(100);
    // Texturing off first: the hidden draw still turns it on.
    glDisable(GL_TEXTURE_2D);
    scene.draw();
    expectEndsWithBlendOff();
    EXPECT_TRUE(isOn(GL_TEXTURE_2D));
    const std::vector<uint8_t> rgb = readBackRgb();
    // Every byte is still the clear grey: nothing was drawn.
    for (size_t i = 0; i < rgb.size(); ++i) ASSERT_EQ(rgb[i], 100) << "byte " << i;
}

// The cow's left half is opaque red, its right half alpha 0.3 (cut by the
// alpha test). At zoom 57 and drift 0 the quad spans x -2.8..2.8 and y
// -3.73..3.73 at depth -12. The open mask keeps the frame; the closed mask
// blackens all of it, the background included.
TEST_F(CowSceneTest, CowThroughOpenAndClosedMask) {
    pictures({{"cow1_256x256.tga", halvesTga(256, 256, 255, 0, 0, 255, 76)}});
    CowScene scene;
    scene.zoom = 57;
    scene.drift = 0;
    // Level 255 in the final window stays at the 255 limit.
    scene.level = 255;
    musicAt(12500000);
    scene.update(1, player);
    ASSERT_TRUE(scene.visible);
    clearTo(100);
    scene.draw();
    expectEndsWithBlendOff();
    std::vector<uint8_t> rgb = readBackRgb();
    // x −1.4 falls in the opaque left half, 1.4 in the faint right half, −5 outside the quad.
    const Rgb cow = pixelAtEye(rgb, -1.4f, 0, -12);
    const Rgb cut = pixelAtEye(rgb, 1.4f, 0, -12);
    const Rgb outside = pixelAtEye(rgb, -5, 0, -12);
    EXPECT_TRUE(cow.r == 255 && cow.g == 0 && cow.b == 0) << int(cow.r) << "," << int(cow.g);
    // The faint half is cut, so the grey background shows through.
    EXPECT_TRUE(cut.r == 100 && cut.g == 100) << int(cut.r);
    EXPECT_TRUE(outside.r == 100 && outside.g == 100) << int(outside.r);

    scene.level = -255;
    musicAt(6500000); // opening cue, step 0: level stays -255
    scene.update(0, player);
    // The mask must follow the level before drawing.
    ASSERT_EQ(scene.mask.level, -255);
    clearTo(100);
    scene.draw();
    rgb = readBackRgb();
    // Both the cow and the background beyond it come out black.
    for (const Rgb &c : {pixelAtEye(rgb, -1.4f, 0, -12), pixelAtEye(rgb, -5, 0, -12)})
        EXPECT_LE(c.r, 1) << "closed mask";
}

// Without the picture the cow is an empty quad: nothing shows, nothing breaks.
TEST_F(CowSceneTest, MissingPictureDrawsNothing) {
    // No archive is written, so the fresh folder holds no picture.
    CowScene scene;
    scene.level = 255;
    musicAt(12500000);
    scene.update(1, player);
    clearTo(100);
    scene.draw();
    expectEndsWithBlendOff();
    const Rgb c = pixelAtEye(readBackRgb(), 0, 0, -12);
    // The centre keeps the clear grey.
    EXPECT_EQ(c.r, 100);
}

} // namespace
