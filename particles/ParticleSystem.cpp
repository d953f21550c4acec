// The two particle systems, written once over their style (PointStyle or
// GlowStyle). Arrays are replaced whole, and only when the new one could be
// allocated, so a count always matches its array.
#include "particles/ParticleSystem.h"

#include <GL/gl.h>

#include <new>

#include "shell/Helpers.h"

namespace {

constexpr float kParticleMass = 0.1f;
constexpr float kAnchorMass = 0.08f; // attractors and repulsors

// n particles of the given mass at rest at the origin; null when n <= 0 or
// out of memory.
Particle *newParticles(int32_t n, float mass) {
    // A count of zero or less yields null, which replaceParticles treats as failure, so no array
    // can be emptied or given a negative count.
    if (n <= 0) return nullptr;
    Particle *array = new (std::nothrow) Particle[n];
    if (!array) return nullptr;
    // Brace order follows the struct: size 0, the given mass, then position, velocity and
    // acceleration all zero.
    for (int32_t i = 0; i < n; ++i) array[i] = Particle{0.0f, mass, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}};
    return array;
}

// Replaces `array` and `count` with n new particles; false, with nothing
// changed, when n <= 0 or memory is short.
bool replaceParticles(Particle *&array, int32_t &count, int32_t n, float mass) {
    Particle *fresh = newParticles(n, mass);
    if (!fresh) return false;
    // The old array is freed only once its replacement exists, so a failed allocation leaves array
    // and count paired; delete[] on a null pointer does nothing.
    delete[] array;
    array = fresh;
    count = n;
    return true;
}

// Each particle takes seven random values in a fixed order: z, y, x for the place, one inside
// place for the size, then vz, vy, vx. Reordering these calls changes every layout.
void randomizeAll(Particle *array, int32_t n, const Vec3 &h) {
    for (int32_t i = 0; i < n; ++i) {
        const float z = randomSigned();
        const float y = randomSigned();
        const float x = randomSigned();
        array[i].place(x * h.x, y * h.y, z * h.z);
        const float vz = randomSigned();
        const float vy = randomSigned();
        const float vx = randomSigned();
        array[i].setVelocity(vx, vy, vz);
    }
}

// Anchors always wrap, whatever the system's wrap flag says.
void moveAndWrap(Particle *array, int32_t n, float dt, const Vec3 &h) {
    for (int32_t i = 0; i < n; ++i) {
        array[i].integrate(dt);
        array[i].wrapInto(h.x, h.y, h.z);
    }
}

} // namespace

template <class Style>
BasicParticleSystem<Style>::BasicParticleSystem()
    : wrap(false),
      count(0),
      particles(nullptr),
      textureName(0),
      attractorCount(0),
      attractors(nullptr),
      repulsorCount(0),
      repulsors(nullptr),
      halfExtent{0, 0, 0},
      rotation{0, 0, 0} {}

template <class Style>
BasicParticleSystem<Style>::~BasicParticleSystem() {
    delete[] particles;
    delete[] attractors;
    delete[] repulsors;
}

template <class Style>
void BasicParticleSystem<Style>::setup(int32_t n, float hx, float hy, float hz) {
    // The box changes only with a successful allocation, so a refused setup keeps the old
    // particles and their old box together.
    if (replaceParticles(particles, count, n, kParticleMass)) halfExtent = {hx, hy, hz};
}

template <class Style>
void BasicParticleSystem<Style>::setAttractorCount(int32_t n) {
    replaceParticles(attractors, attractorCount, n, kAnchorMass);
}

template <class Style>
void BasicParticleSystem<Style>::setRepulsorCount(int32_t n) {
    replaceParticles(repulsors, repulsorCount, n, kAnchorMass);
}

template <class Style>
void BasicParticleSystem<Style>::randomize() {
    // Before any setup the box is zero, so every particle lands at the origin and keeps only its
    // random velocity. The three arrays draw from one random sequence in this order.
    randomizeAll(particles, count, halfExtent);
    randomizeAll(attractors, attractorCount, halfExtent);
    randomizeAll(repulsors, repulsorCount, halfExtent);
}

template <class Style>
void BasicParticleSystem<Style>::setVelocity(float x, float y, float z) {
    for (int32_t i = 0; i < count; ++i) particles[i].setVelocity(x, y, z);
    for (int32_t i = 0; i < attractorCount; ++i) attractors[i].setVelocity(x, y, z);
    for (int32_t i = 0; i < repulsorCount; ++i) repulsors[i].setVelocity(x, y, z);
}

template <class Style>
void BasicParticleSystem<Style>::setAcceleration(float x, float y, float z) {
    for (int32_t i = 0; i < count; ++i) particles[i].setAcceleration(x, y, z);
    for (int32_t i = 0; i < attractorCount; ++i) attractors[i].setAcceleration(x, y, z);
    for (int32_t i = 0; i < repulsorCount; ++i) repulsors[i].setAcceleration(x, y, z);
}

template <class Style>
void BasicParticleSystem<Style>::setRotation(float x, float y, float z) {
    rotation = {x, y, z};
}

template <class Style>
void BasicParticleSystem<Style>::loadTexture(const char *memberName) {
    image.loadTga(memberName);
    textureName = genTexture();
    image.setTexture(textureName);
}

template <class Style>
void BasicParticleSystem<Style>::update(float dt) {
    // Forces add to the stored acceleration, and nothing here resets it, so each step's pull
    // builds on the last. Each particle sees the anchors where they stood before this step's move.
    for (int32_t i = 0; i < count; ++i) {
        Particle &p = particles[i];
        for (int32_t a = 0; a < attractorCount; ++a) p.attract(attractors[a].position, attractors[a].mass);
        for (int32_t r = 0; r < repulsorCount; ++r) p.repel(repulsors[r].position, repulsors[r].mass);
        p.integrate(dt);
        if (wrap) p.wrapInto(halfExtent.x, halfExtent.y, halfExtent.z);
    }
    // The flag is a compile-time constant, so GlowStyle systems compile with this branch never
    // taken.
    if (Style::movesAttractorsAndRepulsors) {
        moveAndWrap(repulsors, repulsorCount, dt, halfExtent);
        moveAndWrap(attractors, attractorCount, dt, halfExtent);
    }
}

template <class Style>
void BasicParticleSystem<Style>::draw() {
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glTranslatef(0, 0, -50);
    glRotatef(rotation.x, 1, 0, 0);
    glRotatef(rotation.y, 0, 1, 0);
    glRotatef(rotation.z, 0, 0, 1);
    // setTexture binds the texture and defines its picture again, so the texture is re-uploaded on
    // every draw.
    image.setTexture(textureName);
    glDisable(GL_DEPTH_TEST);
    glEnable(GL_BLEND);
    glDisable(GL_LIGHTING);
    glDisable(GL_COLOR_MATERIAL);
    glEnable(GL_TEXTURE_2D);
    // The style's static function is chosen at compile time, with no virtual call per particle.
    for (int32_t i = 0; i < count; ++i) Style::drawParticle(particles[i]);
}

// These explicit instantiations provide the only definitions that the header's extern template
// declarations refer to.
template class BasicParticleSystem<PointStyle>;
template class BasicParticleSystem<GlowStyle>;
