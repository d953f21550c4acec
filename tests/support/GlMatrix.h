// Small 4 x 4 matrix helpers for tests that check the matrices OpenGL holds:
// column-major like glGetFloatv, composed independently of OpenGL.
#pragma once

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <array>
#include <cmath>

using Matrix = std::array<float, 16>;

inline Matrix identityMatrix() { return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}; }

// a x b: b is applied to a vertex first, as with glMultMatrix(b) after a.
inline Matrix multiply(const Matrix &a, const Matrix &b) {
    Matrix m{};
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r)
            for (int k = 0; k < 4; ++k) m[c * 4 + r] += a[k * 4 + r] * b[c * 4 + k];
    return m;
}

inline Matrix translation(float x, float y, float z) {
    Matrix m = identityMatrix();
    m[12] = x;
    m[13] = y;
    m[14] = z;
    return m;
}

inline Matrix scaling(float x, float y, float z) {
    Matrix m = identityMatrix();
    m[0] = x;
    m[5] = y;
    m[10] = z;
    return m;
}

// Rotation by `degrees` (counter-clockwise) about axis 0 (x), 1 (y) or 2 (z).
inline Matrix rotation(float degrees, int axis) {
    const double a = degrees * 3.14159265358979323846 / 180.0;
    const float c = static_cast<float>(std::cos(a)), s = static_cast<float>(std::sin(a));
    const int i = (axis + 1) % 3, j = (axis + 2) % 3;
    Matrix m = identityMatrix();
    m[i * 4 + i] = c;
    m[j * 4 + j] = c;
    m[i * 4 + j] = s;
    m[j * 4 + i] = -s;
    return m;
}

// GL_MODELVIEW_MATRIX or GL_PROJECTION_MATRIX as OpenGL holds it now.
inline Matrix currentMatrix(GLenum which) {
    Matrix m{};
    glGetFloatv(which, m.data());
    return m;
}

inline void expectMatrixNear(const Matrix &actual, const Matrix &expected, float tolerance = 1e-5f) {
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(actual[i], expected[i], tolerance) << "element " << i;
}
