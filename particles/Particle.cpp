// One particle: placement, forces, Euler integration, wrapping and drawing.
// Motion values are computed in double precision and stored as floats.
#include <GL/gl.h>

#include "particles/ParticleSystem.h"
#include "shell/Helpers.h"

namespace {

// Single-precision 1/30: the strength of attraction and repulsion per unit
// of mass product.
constexpr double kForceScale = 0.033333335f;
constexpr double kCaptureRadius = 2.0;

// Adds sign x (k / r) x c per axis, r = d / (p - a) rounded to float. An axis
// on which p equals a has an infinite r and gets nothing.
void push(Vec3 &acceleration, const Vec3 &p, const Vec3 &a, float k, float d, double sign) {
    float *acc[3] = {&acceleration.x, &acceleration.y, &acceleration.z};
    const float pc[3] = {p.x, p.y, p.z};
    const float ac[3] = {a.x, a.y, a.z};
    for (int i = 0; i < 3; ++i) {
        const float r = static_cast<float>(d / (static_cast<double>(pc[i]) - ac[i]));
        if (r != 0.0f) *acc[i] = static_cast<float>(*acc[i] + sign * (k / static_cast<double>(r)) * kForceScale);
    }
}

float wrapCoordinate(float value, float h) {
    if (value < -h) value = h;
    if (value > h) value = -h;
    return value;
}

// A square of half-side q in the plane z = 0 at the particle, two triangles.
void drawSquare(const Vec3 &at, float q, float alpha, bool withAlpha) {
    glPushMatrix();
    glTranslatef(at.x, at.y, at.z);
    glBegin(GL_TRIANGLES);
    if (withAlpha) glColor4f(1, 1, 1, alpha);
    else glColor3f(1, 1, 1);
    glTexCoord2i(0, 1);
    glVertex3f(-q, -q, 0);
    glTexCoord2i(1, 1);
    glVertex3f(q, -q, 0);
    glTexCoord2i(1, 0);
    glVertex3f(q, q, 0);
    glTexCoord2i(0, 1);
    glVertex3f(-q, -q, 0);
    glTexCoord2i(1, 0);
    glVertex3f(q, q, 0);
    glTexCoord2i(0, 0);
    glVertex3f(-q, q, 0);
    glEnd();
    glPopMatrix();
}

} // namespace

void Particle::place(float x, float y, float z) {
    position = {x, y, z};
    size = static_cast<float>(32.0 + 128.0 * randomUnit());
}

void Particle::setVelocity(float x, float y, float z) { velocity = {x, y, z}; }

void Particle::setAcceleration(float x, float y, float z) { acceleration = {x, y, z}; }

void Particle::attract(const Vec3 &point, float pointMass) {
    const float k = static_cast<float>(static_cast<double>(pointMass) * mass);
    const float d = distance3(point.x, point.y, point.z, position.x, position.y, position.z);
    if (d < kCaptureRadius) {
        velocity = {0, 0, 0};
        acceleration = {0, 0, 0};
        return;
    }
    push(acceleration, position, point, k, d, -1.0);
}

void Particle::repel(const Vec3 &point, float pointMass) {
    const float k = static_cast<float>(static_cast<double>(pointMass) * mass);
    const float d = distance3(point.x, point.y, point.z, position.x, position.y, position.z);
    if (d == 0.0f) return; // on the repulsor: no direction to push in
    push(acceleration, position, point, k, d, 1.0);
}

void Particle::integrate(float dt) {
    const double step = dt;
    position.x = static_cast<float>(position.x + step * velocity.x);
    position.y = static_cast<float>(position.y + step * velocity.y);
    position.z = static_cast<float>(position.z + step * velocity.z);
    velocity.x = static_cast<float>(velocity.x + step * acceleration.x);
    velocity.y = static_cast<float>(velocity.y + step * acceleration.y);
    velocity.z = static_cast<float>(velocity.z + step * acceleration.z);
}

void Particle::wrapInto(float hx, float hy, float hz) {
    position.x = wrapCoordinate(position.x, hx);
    position.y = wrapCoordinate(position.y, hy);
    position.z = wrapCoordinate(position.z, hz);
}

void Particle::drawPoint() const { drawSquare(position, 1.0f, 1.0f, false); }

void Particle::drawGlow() const { drawSquare(position, size / 2, 0.2f, true); }
