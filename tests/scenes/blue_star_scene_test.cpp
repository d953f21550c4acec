/*
 * Checks the star scene: update spins only the shown field, and only inside one range of music
 * positions; construction takes star velocities from the C runtime's random stream in a fixed
 * order; init places stars and loads a sprite texture; and draw moves each star by its velocity,
 * turns it about a pivot and leaves a known GL state. Positions come from SceneTest's shared
 * stream through musicAt.
 */
#include <gtest/gtest.h>

#include "SceneFixture.h"
#include "platform/crt.h"
#include "scenes/BlueStarScene.h"
#include "shell/Helpers.h"

namespace {

class BlueStarTest : public SceneTest {};

TEST_F(BlueStarTest, SpinsFromItsCueOn) {
    const struct {
        int32_t p;
        bool spins;
    } cases[] = {{-1, false}, {17043247, false}, {17043248, true}, {20543247, true}, {20543248, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.p);
        BlueStarScene scene;
        musicAt(c.p);
        scene.update(8, player);
        const Vec3 &r = scene.starField.rotation;
        EXPECT_FLOAT_EQ(r.x, c.spins ? 0.2f : 0);
        EXPECT_FLOAT_EQ(r.y, c.spins ? 0.6f : 0);
        EXPECT_FLOAT_EQ(r.z, c.spins ? 0.4f : 0);
        EXPECT_EQ(scene.blueField.rotation.y, 0) << "the blue field never spins";
    }
}

// Velocities take three draws per star, z first; the blue field draws its
// 3000 before the shown field.
TEST_F(BlueStarTest, InitDrawsVelocitiesBlueFieldFirst) {
    // 3006 draws from seed 5: 3000 for the blue field's 1000 stars, then 6 for the shown field's
    // first two stars; reseeding lets the constructor see the same sequence.
    crtSrand(5);
    std::vector<float> draws;
    for (int i = 0; i < 3006; ++i) draws.push_back(randomUnit());
    crtSrand(5);
    BlueStarScene scene;
    for (const StarField *field : {&scene.blueField, &scene.starField}) {
        const size_t base = field == &scene.blueField ? 0 : 3000;
        for (int i = 0; i < 2; ++i) {
            const Vec3 &v = field->stars[i].velocity;
            // Draws go z, y, x, each mapped by (u − 0.5) × 0.02, so u = 0.75 gives 0.005 and every
            // component lies in [−0.01, 0.01).
            EXPECT_FLOAT_EQ(v.z, (draws[base + 3 * i] - 0.5f) * 0.02f);
            EXPECT_FLOAT_EQ(v.y, (draws[base + 3 * i + 1] - 0.5f) * 0.02f);
            EXPECT_FLOAT_EQ(v.x, (draws[base + 3 * i + 2] - 0.5f) * 0.02f);
        }
        EXPECT_EQ(field->count, 1000);
        for (int i = 0; i < field->count; ++i) {
            const Vec3 &v = field->stars[i].velocity;
            // ASSERT stops at the first stray star instead of reporting up to a thousand.
            ASSERT_TRUE(v.x >= -0.01f && v.x < 0.01f && v.z >= -0.01f && v.z < 0.01f);
        }
    }
}

TEST_F(BlueStarTest, InitPlacesEveryStarButTheFirst) {
    // Before init every star is zero-filled.
    StarField field;
    for (int i = 0; i < field.count; ++i) {
        const Star &s = field.stars[i];
        ASSERT_TRUE(s.position.x == 0 && s.velocity.z == 0 && s.screenPosition.y == 0) << "zero-filled";
    }
    field.init(1, 2, 3, "star_blue_16x16.tga");
    // Star 0 stays at the origin while star 999 sits exactly on the given point.
    EXPECT_TRUE(field.stars[0].position.x == 0 && field.stars[0].position.z == 0);
    EXPECT_TRUE(field.stars[999].position.x == 1 && field.stars[999].position.y == 2 &&
                field.stars[999].position.z == 3);
    // A texture name exists even though this test writes no archive, and the image carries that
    // same name.
    EXPECT_NE(field.textureName, 0u);
    EXPECT_EQ(field.image->texture, field.textureName);
}

// Stars move by their velocity at each draw (the first never moves); with no
// spin the screen position is the position, and half a turn about y (720
// quarter degrees) mirrors it through the pivot (-0.1, -0.2, -0.3).
TEST_F(BlueStarTest, DrawMovesAndTurnsAboutThePivot) {
    StarField field;
    field.init(0, 0, 0, "star_orange_16x16.tga");
    // Three draws at this velocity put star 1 at 3 × velocity: (0.03, −0.015, 0.006).
    field.stars[1].velocity = {0.01f, -0.005f, 0.002f};
    for (int n = 1; n <= 3; ++n) field.draw();
    const Star &s = field.stars[1];
    EXPECT_NEAR(s.position.x, 0.03f, 1e-6);
    EXPECT_NEAR(s.position.y, -0.015f, 1e-6);
    EXPECT_NEAR(s.position.z, 0.006f, 1e-6);
    EXPECT_NEAR(s.screenPosition.x, s.position.x, 1e-6);
    EXPECT_NEAR(s.screenPosition.y, s.position.y, 1e-6);
    EXPECT_NEAR(s.screenPosition.z, s.position.z, 1e-6);
    EXPECT_TRUE(field.stars[0].position.x == 0 && field.stars[0].screenPosition.z == 0);

    // 720 quarter degrees is 180°, which maps x to 2 × (−0.1) − 0.04 = −0.24 and z to 2 × (−0.3) −
    // 0.008 = −0.608, leaving y.
    field.rotation = {0, 720, 0};
    field.draw(); // position now (0.04, -0.02, 0.008)
    EXPECT_NEAR(s.screenPosition.x, -0.04f - 0.2f, 1e-5);
    EXPECT_NEAR(s.screenPosition.y, -0.02f, 1e-5);
    EXPECT_NEAR(s.screenPosition.z, -0.008f - 0.6f, 1e-5);
    // Star 0 is not turned either.
    EXPECT_EQ(field.stars[0].screenPosition.x, 0);
}

TEST_F(BlueStarTest, DrawShowsTheCloudAndLeavesItsState) {
    // One opaque white 16×16 sprite under the orange star's name.
    pictures({{"star_orange_16x16.tga", solidTga(16, 16, 255, 255, 255, 255)}});
    BlueStarScene scene;
    // Culling is switched on first so the check below proves draw turns it off.
    glEnable(GL_CULL_FACE);
    scene.draw();
    EXPECT_TRUE(isOn(GL_DEPTH_TEST));
    EXPECT_FALSE(isOn(GL_BLEND));
    EXPECT_FALSE(isOn(GL_TEXTURE_2D));
    EXPECT_FALSE(isOn(GL_CULL_FACE));
    // The additive factors stay set although blending is off.
    EXPECT_EQ(intState(GL_BLEND_SRC), GL_SRC_ALPHA);
    EXPECT_EQ(intState(GL_BLEND_DST), GL_ONE);
    // The first star sits at the origin: a sprite at the centre of the screen.
    const Rgb centre = pixelAtEye(readBackRgb(), 0.01f, 0.01f, -2);
    EXPECT_EQ(centre.r, 255);
}

} // namespace
