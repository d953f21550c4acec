#include "shell/Helpers.h"

#include <cmath>

#include "platform/crt.h"

int32_t sinTable[360];
int32_t cosTable[360];
float frameClockRef = 0.0f;

namespace {

// Deliberately the short constant, not pi / 180: the tables' values depend on it.
constexpr double kDegree = 0.0174532925;
constexpr float kRandScale = 1.0f / 32768.0f; // exactly 2^-15

// Milliseconds since process start x 10 x 0.001 with single-precision factors,
// evaluated in double precision.
double frameClockNow() {
    return static_cast<double>(crtClock()) * static_cast<double>(10.0f) * static_cast<double>(0.001f);
}

} // namespace

void buildTrigTables() {
    for (int i = 0; i < 360; ++i) {
        double a = i * kDegree;
        sinTable[i] = static_cast<int32_t>(std::sin(a) * 32768.0);
        cosTable[i] = static_cast<int32_t>(std::cos(a) * 32768.0);
    }
}

float randomUnit() { return static_cast<float>(crtRand()) * kRandScale; }

float randomSigned() { return (static_cast<float>(crtRand()) * kRandScale - 0.5f) * 2.0f; }

float distance3(float x1, float y1, float z1, float x2, float y2, float z2) {
    double dx = static_cast<double>(x1) - x2;
    double dy = static_cast<double>(y1) - y2;
    double dz = static_cast<double>(z1) - z2;
    return static_cast<float>(std::sqrt(dx * dx + dy * dy + dz * dz));
}

void resetFrameClock() { frameClockRef = static_cast<float>(frameClockNow()); }

float elapsedFrameClock() { return static_cast<float>(frameClockNow() - static_cast<double>(frameClockRef)); }
