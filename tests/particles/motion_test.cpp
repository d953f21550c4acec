// Particle motion without OpenGL: set-up, randomize, forces, integration and
// wrapping, for both kinds of system.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>

#include "particles/ParticleSystem.h"
#include "platform/crt.h"
#include "shell/Helpers.h"

namespace {

// Compares the arrays byte for byte; when n is 0 it returns true without calling memcmp, so empty
// arrays with null pointers compare equal.
bool sameParticles(const Particle *a, const Particle *b, int32_t n) {
    return n == 0 || std::memcmp(a, b, sizeof(Particle) * static_cast<size_t>(n)) == 0;
}

// A system with one main particle at `position`, moving with `velocity`.
template <class System>
void single(System &system, Vec3 position, Vec3 velocity, float h = 100) {
    // One value h is used for all three half-extents, and the rest of the particle keeps what
    // setup gave it.
    system.setup(1, h, h, h);
    system.particles[0].position = position;
    system.particles[0].velocity = velocity;
}

} // namespace

// A new system is empty; setup and the count setters give main particles mass 0.1 and attractors
// and repulsors 0.08.
TEST(ParticleSetup, CountsAndMasses) {
    ParticleSystem system;
    EXPECT_EQ(system.count, 0);
    EXPECT_EQ(system.particles, nullptr);
    system.setup(3, 1, 2, 3);
    system.setAttractorCount(2);
    system.setRepulsorCount(1);
    ASSERT_EQ(system.count, 3);
    ASSERT_EQ(system.attractorCount, 2);
    ASSERT_EQ(system.repulsorCount, 1);
    EXPECT_EQ(system.particles[2].mass, 0.1f);
    EXPECT_EQ(system.attractors[1].mass, 0.08f);
    EXPECT_EQ(system.repulsors[0].mass, 0.08f);
    EXPECT_EQ(system.halfExtent.z, 3.0f);

    // A new count starts a fresh array at rest at the origin.
    system.setVelocity(1, 1, 1);
    // Nonzero position and velocity before the second setup show that a new count does not carry
    // old values over.
    system.particles[0].position = {5, 5, 5};
    system.setup(2, 9, 9, 9);
    EXPECT_EQ(system.count, 2);
    EXPECT_EQ(system.particles[0].position.x, 0.0f);
    EXPECT_EQ(system.particles[1].velocity.y, 0.0f);
    EXPECT_EQ(system.halfExtent.x, 9.0f);
}

TEST(ParticleSetup, CountsOfZeroOrLessChangeNothing) {
    // Zero, negative and the most negative count are each tried on a fresh system.
    for (int32_t bad : {0, -1, INT_MIN}) {
        SCOPED_TRACE(bad);
        GlowParticleSystem system;
        system.setAttractorCount(bad); // on an empty system: stays empty
        EXPECT_EQ(system.attractorCount, 0);
        EXPECT_EQ(system.attractors, nullptr);
        system.setup(4, 1, 2, 3);
        system.setRepulsorCount(2);
        // The array pointers are kept to show that a bad count neither frees nor reallocates them.
        const Particle *main = system.particles;
        const Particle *repulsors = system.repulsors;
        system.setup(bad, 7, 8, 9);
        system.setRepulsorCount(bad);
        EXPECT_EQ(system.count, 4);
        EXPECT_EQ(system.particles, main);
        EXPECT_EQ(system.repulsorCount, 2);
        EXPECT_EQ(system.repulsors, repulsors);
        // The half-extents 7, 8, 9 passed alongside the bad count are ignored, so the earlier 1,
        // 2, 3 remain.
        EXPECT_EQ(system.halfExtent.x, 1.0f);
        EXPECT_EQ(system.halfExtent.y, 2.0f);
        EXPECT_EQ(system.halfExtent.z, 3.0f);
    }
}

TEST(ParticleSetup, RandomizeDrawsZThenYThenXInEveryArray) {
    ParticleSystem system;
    system.setup(2, 10, 20, 40);
    system.setAttractorCount(1);
    system.setRepulsorCount(1);
    system.setAcceleration(0.5f, 0, 0);
    crtSrand(7);
    system.randomize();

    // Reseeding with 7 replays the same sequence, so each particle, in the order main, attractors,
    // repulsors, must draw position z, y, x, then size, then velocity z, y, x.
    crtSrand(7);
    for (const Particle *p :
         {&system.particles[0], &system.particles[1], &system.attractors[0], &system.repulsors[0]}) {
        const float z = randomSigned(), y = randomSigned(), x = randomSigned();
        const float size = 32 + 128 * randomUnit();
        const float vz = randomSigned(), vy = randomSigned(), vx = randomSigned();
        // Each position is the signed draw scaled by that axis's half-extent, for example x by 10
        // and z by 40.
        EXPECT_EQ(p->position.x, x * 10);
        EXPECT_EQ(p->position.y, y * 20);
        EXPECT_EQ(p->position.z, z * 40);
        EXPECT_EQ(p->size, size);
        EXPECT_EQ(p->velocity.x, vx);
        EXPECT_EQ(p->velocity.y, vy);
        EXPECT_EQ(p->velocity.z, vz);
        EXPECT_EQ(p->acceleration.x, 0.5f); // kept
    }
}

// With dt 0.5, position takes the old velocity (x 0 + 1 x 0.5 = 0.5, y 2 x 0.5 = 1) and then
// velocity takes acceleration (x 1 + 0.5 = 1.5, z -4 x 0.5 = -2); the second step gives x 0.5 +
// 1.5 x 0.5 = 1.25.
TEST(ParticleMotion, PositionUsesVelocityFromBeforeTheStep) {
    ParticleSystem system;
    single(system, {0, 0, 0}, {1, 2, 0});
    system.setAcceleration(1, 0, -4);
    system.update(0.5f);
    EXPECT_EQ(system.particles[0].position.x, 0.5f);
    EXPECT_EQ(system.particles[0].position.y, 1.0f);
    EXPECT_EQ(system.particles[0].velocity.x, 1.5f);
    EXPECT_EQ(system.particles[0].velocity.z, -2.0f);
    system.update(0.5f); // acceleration is not used up
    EXPECT_EQ(system.particles[0].position.x, 1.25f);
    EXPECT_EQ(system.particles[0].velocity.x, 2.0f);
    EXPECT_EQ(system.particles[0].acceleration.x, 1.0f);
}

TEST(ParticleMotion, WrapIsStrictAndLandsOnTheOppositeFace) {
    struct Case {
        float start, expected;
    };
    // Box half-extent 10 on every axis; each case checked on x, y and z.
    for (Case c : {Case{10.5f, -10}, Case{-10.5f, 10}, Case{10, 10}, Case{-10, -10}, Case{3, 3}, Case{250, -10}}) {
        for (int axis = 0; axis < 3; ++axis) {
            SCOPED_TRACE(testing::Message() << c.start << " on axis " << axis);
            ParticleSystem system;
            Vec3 p{0, 0, 0};
            (&p.x)[axis] = c.start;
            single(system, p, {0, 0, 0}, 10);
            system.wrap = true;
            system.update(1);
            EXPECT_EQ((&system.particles[0].position.x)[axis], c.expected);
        }
    }
}

TEST(ParticleMotion, WithoutWrapMainParticlesLeaveAnchorsStillWrap) {
    ParticleSystem point;
    GlowParticleSystem glow;
    for (int i = 0; i < 2; ++i) {
        const bool isPoint = i == 0;
        SCOPED_TRACE(isPoint ? "ParticleSystem" : "GlowParticleSystem");
        auto run = [&](auto &system) {
            system.setup(1, 10, 10, 10);
            system.setAttractorCount(1);
            system.setRepulsorCount(1);
            // setVelocity moves the anchors as well in a ParticleSystem, which is why their z
            // changes below.
            system.setVelocity(0, 0, 4);
            system.wrap = false;
            system.attractors[0].position = {50, 50, 9}; // far from the particle
            system.repulsors[0].position = {-50, -50, 9};
            system.update(1);
            // A range around 4 rather than an exact value, because the distant anchors still add a
            // small pull and push.
            EXPECT_GT(system.particles[0].position.z, 3.9f);
            EXPECT_LT(system.particles[0].position.z, 4.1f);
            system.update(1);
            system.update(1); // z near 12: outside, not wrapped
            EXPECT_GT(system.particles[0].position.z, 10.0f);
            // Anchors: 9 + 4 = 13 wraps to -10 in a ParticleSystem; they never
            // move in a GlowParticleSystem.
            const float expectedZ = isPoint ? -2.0f : 9.0f; // 13 wraps to -10, then + 4 + 4
            // In a ParticleSystem the anchors wrap even with wrap false: 9 + 4 = 13 goes to -10,
            // then -6, then -2.
            EXPECT_EQ(system.attractors[0].position.z, expectedZ);
            EXPECT_EQ(system.repulsors[0].position.z, expectedZ);
        };
        if (isPoint) run(point);
        else run(glow);
    }
}

TEST(ParticleForces, CaptureBelowTwoPullAtTwoAndBeyond) {
    ParticleSystem system;
    system.setup(1, 100, 100, 100);
    system.setAttractorCount(1);
    system.attractors[0].position = {1, 1, 1};
    Particle &p = system.particles[0];

    p.position = {1 + 1.999f, 1, 1};
    p.velocity = {0.5f, 0.25f, 0};
    p.acceleration = {0.1f, 0.1f, 0.1f};
    // Inside distance 2 the particle is held in place: at each of five steps its x stays put and
    // its velocity x and acceleration y read zero.
    for (int step = 0; step < 5; ++step) { // captured again at every step
        system.update(1);
        EXPECT_EQ(p.position.x, 1 + 1.999f);
        EXPECT_EQ(p.velocity.x, 0.0f);
        EXPECT_EQ(p.acceleration.y, 0.0f);
    }

    p.position = {3, 1, 1}; // exactly 2.0 away: pulled, not captured
    p.velocity = {0, 0, 0};
    p.acceleration = {0, 0, 0};
    system.update(1);
    // The pull is the attractor mass times the particle mass over 30; velocity x equals it after
    // one step of 1, so acceleration is applied before velocity in the same update.
    const float pull = 0.08f * 0.1f / 30;
    EXPECT_NEAR(p.acceleration.x, -pull, 1e-9);
    EXPECT_EQ(p.acceleration.y, 0.0f); // on the attractor's line: nothing
    EXPECT_EQ(p.acceleration.z, 0.0f);
    EXPECT_NEAR(p.velocity.x, -pull, 1e-9);
}

TEST(ParticleForces, PullAndPushHaveOneStrengthAtEveryDistance) {
    const float strength = 0.08f * 0.1f / 30;
    for (float scale : {1.0f, 10.0f, 100.0f}) {
        SCOPED_TRACE(scale);
        // At (3, -4) scaled, the unit direction to the origin is (-0.6, 0.8), so attraction adds
        // strength times that and repulsion the opposite, with no falloff as the distance grows by
        // 100.
        Particle p{0, 0.1f, {3 * scale, -4 * scale, 0}, {0, 0, 0}, {0, 0, 0}};
        p.attract({0, 0, 0}, 0.08f);
        EXPECT_NEAR(p.acceleration.x, -strength * 0.6f, 1e-9);
        EXPECT_NEAR(p.acceleration.y, strength * 0.8f, 1e-9);
        EXPECT_EQ(p.acceleration.z, 0.0f);
        // attract adds to the acceleration, so it is cleared before repel is measured.
        p.acceleration = {0, 0, 0};
        p.repel({0, 0, 0}, 0.08f);
        EXPECT_NEAR(p.acceleration.x, strength * 0.6f, 1e-9);
        EXPECT_NEAR(p.acceleration.y, -strength * 0.8f, 1e-9);
    }
}

// With no direction between the two points, the repulsor leaves the existing acceleration as it
// was and no infinite or NaN value appears.
TEST(ParticleForces, RepulsorUnderTheParticleAddsNothing) {
    ParticleSystem system;
    system.setup(1, 100, 100, 100);
    system.setRepulsorCount(1);
    system.repulsors[0].position = {2, 3, 4};
    system.particles[0].position = {2, 3, 4};
    system.particles[0].acceleration = {0.5f, 0, 0};
    system.update(1);
    const Particle &p = system.particles[0];
    EXPECT_EQ(p.acceleration.x, 0.5f);
    EXPECT_EQ(p.acceleration.y, 0.0f);
    EXPECT_EQ(p.acceleration.z, 0.0f);
    EXPECT_TRUE(std::isfinite(p.position.x) && std::isfinite(p.velocity.x));
}

TEST(ParticleForces, CaptureLetsTheOtherAttractorsAndRepulsorsAct) {
    ParticleSystem system;
    system.setup(1, 100, 100, 100);
    system.setAttractorCount(2);
    system.setRepulsorCount(1);
    system.attractors[0].position = {0, 0, 0};
    system.attractors[1].position = {0, 50, 0};
    system.repulsors[0].position = {0, 0, -50};
    system.particles[0].position = {0.5f, 0, 0}; // captured by the first
    // A step of 0 keeps every position fixed, so only the accelerations gathered in this update
    // are checked.
    system.update(0);
    const Particle &p = system.particles[0];
    // Capture by the first attractor does not stop the second attractor or the repulsor from
    // adding to the acceleration.
    EXPECT_GT(p.acceleration.y, 0.0f); // pulled up by the second
    EXPECT_GT(p.acceleration.z, 0.0f); // pushed away from the repulsor
}

TEST(ParticleMotion, BothKindsMoveAlikeWithoutAttractorsOrRepulsors) {
    ParticleSystem point;
    GlowParticleSystem glow;
    // The same seed before each randomize gives both systems identical starting particles.
    crtSrand(3);
    point.setup(200, 100, 100, 200);
    point.randomize();
    point.setVelocity(0, 0, 0.2f);
    point.setAcceleration(0, 0.01f, 0);
    point.wrap = true;
    crtSrand(3);
    glow.setup(200, 100, 100, 200);
    glow.randomize();
    glow.setVelocity(0, 0, 0.2f);
    glow.setAcceleration(0, 0.01f, 0);
    glow.wrap = true;
    for (int step = 0; step < 500; ++step) {
        point.update(0.35f);
        glow.update(0.35f);
    }
    // After 500 steps of 0.35 with wrapping, the two kinds must match byte for byte; the nonzero z
    // shows the particles did move.
    EXPECT_TRUE(sameParticles(point.particles, glow.particles, 200));
    EXPECT_NE(point.particles[0].position.z, 0.0f);
}
