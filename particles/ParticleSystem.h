// Box-wrapped clouds of textured sprites: ParticleSystem (small opaque
// squares) and GlowParticleSystem (large faint squares of their own size).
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

    void place(float x, float y, float z);
    void setVelocity(float x, float y, float z);
    void setAcceleration(float x, float y, float z);
    void attract(const Vec3 &point, float pointMass);
    void repel(const Vec3 &point, float pointMass);
    void integrate(float dt);
    void wrapInto(float hx, float hy, float hz);
    void drawPoint() const;
    void drawGlow() const;
};

class ParticleSystem {
public:
    ParticleSystem();
    ~ParticleSystem();
    ParticleSystem(const ParticleSystem &) = delete;
    ParticleSystem &operator=(const ParticleSystem &) = delete;

    void setup(int32_t count, float hx, float hy, float hz);
    void setAttractorCount(int32_t n);
    void setRepulsorCount(int32_t n);
    void randomize();
    void setVelocity(float x, float y, float z);
    void setAcceleration(float x, float y, float z);
    void setRotation(float x, float y, float z);
    void loadTexture(const char *memberName);
    void update(float dt);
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

// Same fields and operations; update leaves attractors and repulsors in place,
// and draw shows each particle as a square of its own size at alpha 0.2.
class GlowParticleSystem {
public:
    GlowParticleSystem();
    ~GlowParticleSystem();
    GlowParticleSystem(const GlowParticleSystem &) = delete;
    GlowParticleSystem &operator=(const GlowParticleSystem &) = delete;

    void setup(int32_t count, float hx, float hy, float hz);
    void setAttractorCount(int32_t n);
    void setRepulsorCount(int32_t n);
    void randomize();
    void setVelocity(float x, float y, float z);
    void setAcceleration(float x, float y, float z);
    void setRotation(float x, float y, float z);
    void loadTexture(const char *memberName);
    void update(float dt);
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
