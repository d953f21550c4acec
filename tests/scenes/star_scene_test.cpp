#include <gtest/gtest.h>

#include "SceneFixture.h"
#include "platform/crt.h"
#include "scenes/StarScene.h"

namespace {

class StarSceneTest : public SceneTest {};

// Rotation (0, yaw, 0) and every particle's velocity (0, 0, vz).
template <class System>
void expectMotion(const System &system, float yaw, float vz) {
    EXPECT_FLOAT_EQ(system.rotation.x, 0);
    EXPECT_FLOAT_EQ(system.rotation.y, yaw);
    EXPECT_FLOAT_EQ(system.rotation.z, 0);
    for (int i = 0; i < system.count; ++i) {
        const Vec3 &v = system.particles[i].velocity;
        ASSERT_TRUE(v.x == 0 && v.y == 0 && v.z == vz) << "particle " << i << " vz " << v.z;
    }
}

void expectAll(const StarScene &scene, float yaw, float vz) {
    expectMotion(scene.orangeStars, yaw, vz);
    expectMotion(scene.funStars, yaw, vz);
    expectMotion(scene.redStars, yaw, vz);
}

TEST_F(StarSceneTest, BuildsThreeWrappedSystemsSteppedOnce) {
    crtSrand(11);
    StarScene scene;
    EXPECT_EQ(scene.orangeStars.count, 2000);
    EXPECT_EQ(scene.funStars.count, 100);
    EXPECT_EQ(scene.redStars.count, 100);
    EXPECT_EQ(scene.yaw, 0);
    EXPECT_EQ(scene.speed, 0);
    for (const auto *box : {&scene.orangeStars.halfExtent, &scene.funStars.halfExtent, &scene.redStars.halfExtent}) {
        EXPECT_EQ(box->x, 100);
        EXPECT_EQ(box->y, 100);
        EXPECT_EQ(box->z, 200);
    }
    EXPECT_TRUE(scene.orangeStars.wrap && scene.funStars.wrap && scene.redStars.wrap);
    EXPECT_EQ(scene.orangeStars.attractorCount + scene.orangeStars.repulsorCount, 0);
    expectAll(scene, 0, 0.2f);

    // The same random sequence without the construction step: every orange
    // star that did not wrap sits 0.2 x 0.2 further along z.
    crtSrand(11);
    ParticleSystem reference;
    reference.setup(2000, 100, 100, 200);
    reference.randomize();
    int compared = 0;
    for (int i = 0; i < 2000; ++i) {
        const Vec3 &want = reference.particles[i].position;
        const Vec3 &got = scene.orangeStars.particles[i].position;
        if (want.z > 199) continue;
        ASSERT_FLOAT_EQ(got.x, want.x);
        ASSERT_NEAR(got.z, want.z + 0.04f, 1e-4) << i;
        ++compared;
    }
    EXPECT_GT(compared, 1900);
}

// One update with frameStep 8 from a fresh scene, at each bound of the turn
// and cruise windows (both strict on both sides).
TEST_F(StarSceneTest, TurnAndCruiseWindows) {
    enum Phase { Drift, Turn, Cruise };
    const struct {
        int32_t p;
        Phase phase;
    } cases[] = {
        {-1, Drift},       {0, Drift},         {10793248, Drift},  {10793249, Turn},  {12793247, Turn},
        {12793248, Drift}, {12793249, Cruise}, {14793247, Cruise}, {14793248, Drift}, {19000000, Drift},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.p);
        StarScene scene;
        musicAt(c.p);
        scene.update(8, player);
        switch (c.phase) {
            case Drift:
                EXPECT_EQ(scene.yaw, 0);
                EXPECT_EQ(scene.speed, 0);
                expectAll(scene, 0, 0.2f);
                break;
            case Turn:
                EXPECT_FLOAT_EQ(scene.yaw, 0.4f);
                EXPECT_FLOAT_EQ(scene.speed, 0.08f);
                expectAll(scene, scene.yaw, scene.speed);
                break;
            case Cruise:
                EXPECT_EQ(scene.yaw, 0);
                expectAll(scene, 180, 0.4f);
                break;
        }
    }
}

TEST_F(StarSceneTest, RampsStopOneIncrementAboveTheirMarks) {
    StarScene scene;
    musicAt(11000000);
    scene.yaw = 179.9f;
    scene.speed = 0.39f;
    scene.update(8, player);
    EXPECT_FLOAT_EQ(scene.yaw, 180.3f);
    EXPECT_FLOAT_EQ(scene.speed, 0.47f);
    // Already past: unchanged, but still applied to every system.
    scene.orangeStars.setRotation(0, 0, 0);
    scene.orangeStars.setVelocity(0, 0, 0);
    scene.update(8, player);
    EXPECT_FLOAT_EQ(scene.yaw, 180.3f);
    EXPECT_FLOAT_EQ(scene.speed, 0.47f);
    expectAll(scene, 180.3f, 0.47f);
}

TEST_F(StarSceneTest, StepIsATenthOfFrameStep) {
    StarScene scene;
    musicAt(-1);
    const Vec3 before = scene.funStars.particles[3].position;
    scene.update(10, player); // dt 1: z += 0.2 unless it wrapped
    const Vec3 after = scene.funStars.particles[3].position;
    if (before.z < 199) { EXPECT_NEAR(after.z, before.z + 0.2f, 1e-4); }
    EXPECT_FLOAT_EQ(after.x, before.x);
}

// frameStep 0 in the turn window: nothing moves or grows, but the velocity
// (0, 0, speed) is still set.
TEST_F(StarSceneTest, ZeroStepInTurnWindowStillSetsVelocity) {
    StarScene scene;
    musicAt(11000000);
    const Vec3 before = scene.orangeStars.particles[0].position;
    scene.update(0, player);
    EXPECT_EQ(scene.yaw, 0);
    EXPECT_EQ(scene.speed, 0);
    expectAll(scene, 0, 0);
    const Vec3 after = scene.orangeStars.particles[0].position;
    EXPECT_TRUE(before.x == after.x && before.y == after.y && before.z == after.z);
}

// Without any picture the stars draw untextured; the draw ends with the depth
// test on, blending off and mode 0's factors.
TEST_F(StarSceneTest, DrawLeavesBlendOffAndShowsStars) {
    StarScene scene;
    glDisable(GL_DEPTH_TEST);
    scene.draw();
    expectEndsWithBlendOff();
    const std::vector<uint8_t> rgb = readBackRgb();
    int lit = 0;
    for (size_t i = 0; i < rgb.size(); i += 3) lit += rgb[i] > 0;
    EXPECT_GT(lit, 100);
}

} // namespace
