/*
 * Copies the show's moving state into a ShowState and back. take reads the frame driver's globals,
 * the C runtime's random state, the title fades, and each scene's fields, particles and stars into
 * members and owned vectors. restore writes them back into the existing storage. The take/put
 * helper pairs keep the two directions symmetric per kind of container. restore copies by the
 * saved vectors' lengths and never resizes the scenes' arrays or resets their counts, so those
 * arrays must still hold at least as many elements as when the state was taken.
 */
#include "ShowState.h"

#include <cstring>

#include "platform/crt.h"
#include "scenes/CowScene.h"
#include "scenes/GreetingsScene.h"
#include "scenes/LittleCowScene.h"
#include "scenes/LogoScene.h"
#include "scenes/StarScene.h"
#include "shell/Helpers.h"
#include "timeline/FrameDriver.h"
#include "timeline/Show.h"
#include "timeline/TitleSequence.h"

namespace rehearse {

namespace {

template <class T>
void takeArray(std::vector<T> &to, const T *from, int32_t count) {
    // A zero or negative count gives an empty vector instead of an invalid range.
    to.assign(from, from + (count > 0 ? count : 0));
}

template <class T>
void putArray(const std::vector<T> &from, T *to) {
    // Copies as many elements as were taken into the existing array. For an empty vector memcpy is
    // not called at all.
    if (!from.empty()) std::memcpy(static_cast<void *>(to), from.data(), from.size() * sizeof(T));
}

template <class System, class Held>
void takeSystem(Held &held, const System &s) {
    // Each array's length comes from its own count field: count, attractorCount or repulsorCount.
    takeArray(held.particles, s.particles, s.count);
    takeArray(held.attractors, s.attractors, s.attractorCount);
    takeArray(held.repulsors, s.repulsors, s.repulsorCount);
    held.rotation = s.rotation;
}

template <class System, class Held>
void putSystem(const Held &held, System &s) {
    putArray(held.particles, s.particles);
    putArray(held.attractors, s.attractors);
    putArray(held.repulsors, s.repulsors);
    s.rotation = held.rotation;
}

template <class Held>
void takeField(Held &held, const StarField &f) {
    takeArray(held.stars, f.stars, f.count);
    held.rotation = f.rotation;
}

template <class Held>
void putField(const Held &held, StarField &f) {
    putArray(held.stars, f.stars);
    f.rotation = held.rotation;
}

} // namespace

void ShowState::take() {
    // The `::` names are the show's globals that these members mirror.
    frameCount = ::frameCount;
    frameStep = ::frameStep;
    frameClockRef = ::frameClockRef;
    // Saving the random state lets a replay from this snapshot draw the same random numbers that
    // the run from start-up drew.
    rand = crtRandState();
    std::memcpy(titleAlpha, ::titleAlpha, sizeof titleAlpha);

    approach = littleCowScene->approach;
    tiltTicks = littleCowScene->tiltTicks;
    swayTicks = littleCowScene->swayTicks;

    takeSystem(orange, starScene->orangeStars);
    takeSystem(fun, starScene->funStars);
    takeSystem(red, starScene->redStars);
    yaw = starScene->yaw;
    speed = starScene->speed;

    cowVisible = cowScene->visible;
    cowLevel = cowScene->level;
    zoom = cowScene->zoom;
    drift = cowScene->drift;
    const LiveTexture &mask = cowScene->mask;
    maskPattern = mask.pattern;
    maskSeed = mask.seed;
    maskLevel = mask.level;
    std::memcpy(maskPhase, mask.phase, sizeof maskPhase);
    std::memcpy(maskSpeed, mask.speed, sizeof maskSpeed);
    // The mask's pixels are saved only when it has an image: width x height uint32_t values,
    // counted at 4 bytes each by bytes().
    if (mask.image) takeArray(maskPixels, mask.pixels, mask.image->width * mask.image->height);

    showRight = greetingsScene->showRight;
    showFront = logoScene->showFront;
    blinkTimer = logoScene->blinkTimer;

    takeField(blueField, blueStarScene->blueField);
    takeField(starField, blueStarScene->starField);
}

void ShowState::restore() const {
    ::frameCount = frameCount;
    ::frameStep = frameStep;
    ::frameClockRef = frameClockRef;
    // Puts the saved random state back through crtSrand, so the random sequence resumes where take
    // found it.
    crtSrand(rand);
    std::memcpy(::titleAlpha, titleAlpha, sizeof titleAlpha);

    littleCowScene->approach = approach;
    littleCowScene->tiltTicks = tiltTicks;
    littleCowScene->swayTicks = swayTicks;

    putSystem(orange, starScene->orangeStars);
    putSystem(fun, starScene->funStars);
    putSystem(red, starScene->redStars);
    starScene->yaw = yaw;
    starScene->speed = speed;

    cowScene->visible = cowVisible;
    cowScene->level = cowLevel;
    cowScene->zoom = zoom;
    cowScene->drift = drift;
    LiveTexture &mask = cowScene->mask;
    mask.pattern = maskPattern;
    mask.seed = maskSeed;
    mask.level = maskLevel;
    std::memcpy(mask.phase, maskPhase, sizeof maskPhase);
    std::memcpy(mask.speed, maskSpeed, sizeof maskSpeed);
    // Checks for an image as take did, and writes back exactly as many pixels as were taken.
    if (mask.image) putArray(maskPixels, mask.pixels);

    greetingsScene->showRight = showRight;
    logoScene->showFront = showFront;
    logoScene->blinkTimer = blinkTimer;

    putField(blueField, blueStarScene->blueField);
    putField(starField, blueStarScene->starField);
}

// Counts the object itself plus each vector's element storage. Attractors and repulsors are
// vectors of Particle too, and mask pixels are 4 bytes each. Capacity beyond size is not counted.
size_t ShowState::bytes() const {
    auto system = [](const Particles &p) {
        return (p.particles.size() + p.attractors.size() + p.repulsors.size()) * sizeof(Particle);
    };
    return sizeof *this + system(orange) + system(fun) + system(red) + maskPixels.size() * 4 +
           (blueField.stars.size() + starField.stars.size()) * sizeof(Star);
}

} // namespace rehearse
