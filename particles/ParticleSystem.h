// Box-wrapped clouds of textured sprites: ParticleSystem (small opaque
// squares) and GlowParticleSystem (large faint squares of their own size).
//
// Both are one class template over a style that holds their only two
// differences (how update moves attractors and repulsors, how one particle
// is drawn), so every other operation is written once. All operations run on
// the thread that owns the OpenGL context; only loadTexture and draw touch
// OpenGL.
#pragma once

#include <cstdint>

#include "gfx/Image.h"

struct Vec3 {
    float x, y, z;
};

struct Particle {
    float size;
    float mass;
    Vec3 position;
    Vec3 velocity;
    Vec3 acceleration;

    // position = (x, y, z); size = 32 + 128 x randomUnit().
    void place(float x, float y, float z);
    void setVelocity(float x, float y, float z);
    void setAcceleration(float x, float y, float z);
    // A pull of constant strength towards `point`; within 2.0 of it the
    // particle is captured (velocity and acceleration zero).
    void attract(const Vec3 &point, float pointMass);
    // A push of constant strength away from `point`; nothing when the
    // particle sits exactly on it.
    void repel(const Vec3 &point, float pointMass);
    // position += dt x velocity, then velocity += dt x acceleration.
    void integrate(float dt);
    // Past a face (strictly) of the box [-h, h] on an axis: onto the opposite face.
    void wrapInto(float hx, float hy, float hz);
    // White 2 x 2 square at the particle (model-view pushed and restored).
    void drawPoint() const;
    // Square of side `size` at the particle, colour (1, 1, 1, 0.2).
    void drawGlow() const;
};

// ParticleSystem: attractors and repulsors drift and wrap; particles drawn
// as opaque 2 x 2 squares.
struct PointStyle {
    static constexpr bool movesAttractorsAndRepulsors = true;
    static void drawParticle(const Particle &particle) { particle.drawPoint(); }
};

// GlowParticleSystem: attractors and repulsors never move; particles drawn
// as faint squares of their own size.
struct GlowStyle {
    static constexpr bool movesAttractorsAndRepulsors = false;
    static void drawParticle(const Particle &particle) { particle.drawGlow(); }
};

template <class Style>
class BasicParticleSystem {
public:
    // Empty: counts 0, no arrays, box and rotation zero, wrap false, texture 0.
    BasicParticleSystem();
    // Frees the arrays and the picture; the texture stays alive.
    ~BasicParticleSystem();
    BasicParticleSystem(const BasicParticleSystem &) = delete;
    BasicParticleSystem &operator=(const BasicParticleSystem &) = delete;

    // count > 0: `count` new particles (mass 0.1, at rest at the origin) and
    // the box [-hx, hx] x [-hy, hy] x [-hz, hz]. count <= 0, or no memory:
    // nothing changes at all.
    void setup(int32_t count, float hx, float hy, float hz);
    // n > 0: n new attractors (mass 0.08, at rest). n <= 0: nothing changes.
    void setAttractorCount(int32_t n);
    // n > 0: n new repulsors (mass 0.08, at rest). n <= 0: nothing changes.
    void setRepulsorCount(int32_t n);
    // Every particle of the three arrays: random place in the box, size and
    // velocity (each coordinate in [-1, 1)); acceleration kept.
    void randomize();
    // On every particle of the three arrays.
    void setVelocity(float x, float y, float z);
    void setAcceleration(float x, float y, float z);
    // Degrees about x, y and z, used by the next draw.
    void setRotation(float x, float y, float z);
    // Loads the archive member into `image` and uploads it under a new name.
    void loadTexture(const char *memberName);
    // One step of length dt: forces, integration, wrapping.
    void update(float dt);
    // Uploads the picture again and draws every main particle, 50 units in
    // front of the eye; leaves depth test off, blending and texturing on,
    // lighting and colour material off, and its model-view matrix loaded.
    // The caller chooses the blend factors.
    void draw();

    bool wrap;
    int32_t count;
    Particle *particles;
    unsigned textureName;
    Image image;
    int32_t attractorCount;
    Particle *attractors;
    int32_t repulsorCount;
    Particle *repulsors;
    Vec3 halfExtent;
    Vec3 rotation;
};

extern template class BasicParticleSystem<PointStyle>;
extern template class BasicParticleSystem<GlowStyle>;

using ParticleSystem = BasicParticleSystem<PointStyle>;
using GlowParticleSystem = BasicParticleSystem<GlowStyle>;
