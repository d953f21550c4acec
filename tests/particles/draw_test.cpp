// Particle systems drawn on a real context: state and matrix left behind,
// the texture uploaded again at every draw, and where the squares land.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cstring>

#include "gfx/RenderState.h"
#include "particles/ParticleSystem.h"
#include "support/GlContext.h"
#include "support/GlMatrix.h"
#include "support/TestArchive.h"

namespace {

// Reads one integer of GL state; the value starts at 0 so a query that writes nothing reads as 0.
GLint integer(GLenum what) {
    GLint value = 0;
    glGetIntegerv(what, &value);
    return value;
}

// Each test gets its own fixture, so its ScopedWorkDir holds a fresh archive for that test alone.
class ParticleDraw : public GlTest {
protected:
    // An opaque white 16 x 16 picture, loaded through loadTexture.
    template <class System>
    void prepare(System &system, int32_t count) {
        // 1024 bytes is 16 x 16 pixels at 4 bytes each (32 bits), all 255, so every texel is
        // opaque white.
        ASSERT_TRUE(writeArchive("demo.taa", {{"white.tga", makeTga(16, 16, 32, Bytes(1024, 255))}}));
        // The last three arguments are the half-extents of the wrap box (x 100, y 100, z 200),
        // large enough that no tested point wraps.
        system.setup(count, 100, 100, 200);
        system.loadTexture("white.tga");
        system.wrap = true;
        renderState.setBlendMode(8); // source alpha, one, as the star scene draws
    }

    // Brightness (red) at eye-space point (x, y, -50).
    int brightness(const std::vector<uint8_t> &rgb, float x, float y) {
        // Depth -50 matches the translation draw leaves in the modelview, so a particle at z 0
        // lands there; the window coordinates are truncated to pick one pixel.
        double wx, wy;
        eyeToWindow(x, y, -50, wx, wy);
        return pixelAt(rgb, static_cast<int>(wx), static_cast<int>(wy)).r;
    }

    ScopedWorkDir dir;
};

} // namespace

// The upload leaves its texture bound, and the same name is recorded both on the system and on its
// image.
TEST_F(ParticleDraw, LoadTextureUploadsUnderANewNameKeptInBoth) {
    ParticleSystem system;
    prepare(system, 1);
    EXPECT_NE(system.textureName, 0u);
    EXPECT_EQ(system.image.texture, system.textureName);
    EXPECT_EQ(system.image.width, 16);
    EXPECT_EQ(integer(GL_TEXTURE_BINDING_2D), static_cast<GLint>(system.textureName));
}

// Each piece of state is set to the opposite of what is expected afterwards, and the matrix mode
// is set to projection, so every expectation shows a value that draw itself left behind.
TEST_F(ParticleDraw, LeavesItsStateAndModelViewForTheOwner) {
    GlowParticleSystem system;
    prepare(system, 1);
    system.setRotation(10, 20, 30);
    glEnable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
    glEnable(GL_LIGHTING);
    glEnable(GL_COLOR_MATERIAL);
    glDisable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, 0);
    glMatrixMode(GL_PROJECTION);
    system.draw();
    EXPECT_FALSE(glIsEnabled(GL_DEPTH_TEST));
    EXPECT_TRUE(glIsEnabled(GL_BLEND));
    EXPECT_FALSE(glIsEnabled(GL_LIGHTING));
    EXPECT_FALSE(glIsEnabled(GL_COLOR_MATERIAL));
    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
    EXPECT_EQ(integer(GL_BLEND_SRC), GL_SRC_ALPHA); // the owner's factors stay
    EXPECT_EQ(integer(GL_BLEND_DST), GL_ONE);
    EXPECT_EQ(integer(GL_TEXTURE_BINDING_2D), static_cast<GLint>(system.textureName));
    EXPECT_EQ(integer(GL_MATRIX_MODE), GL_MODELVIEW);
    // The expected modelview is the -50 depth translation followed by the three setRotation
    // angles, each about axis index 0, 1 and 2 of rotation() in turn.
    Matrix expected = translation(0, 0, -50);
    expected = multiply(expected, rotation(10, 0));
    expected = multiply(expected, rotation(20, 1));
    expected = multiply(expected, rotation(30, 2));
    expectMatrixNear(currentMatrix(GL_MODELVIEW_MATRIX), expected);
    // None of the calls above may have raised a GL error.
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(ParticleDraw, EveryDrawUploadsThePictureAgain) {
    ParticleSystem system;
    prepare(system, 1);
    // Only the CPU-side pixels change (1024 bytes here) and the binding is cleared, so the texture
    // can read 0x40 only if draw uploads the pixels again and binds the texture.
    std::memset(system.image.pixels, 0x40, static_cast<size_t>(system.image.byteSize));
    glBindTexture(GL_TEXTURE_2D, 0);
    system.draw();
    std::vector<uint8_t> texels(static_cast<size_t>(system.image.byteSize));
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
    EXPECT_EQ(texels, std::vector<uint8_t>(texels.size(), 0x40));
}

// With size 100 the first particle still covers about one unit each way, bright at 0.8 and dark at
// 1.3, and the attractor and repulsor positions stay black.
TEST_F(ParticleDraw, PointsAreOpaqueTwoByTwoSquaresAttractorsUndrawn) {
    ParticleSystem system;
    prepare(system, 2);
    system.setAttractorCount(1);
    system.setRepulsorCount(1);
    system.particles[0].position = {0, 0, 0};
    system.particles[1].position = {20, 10, 0};
    system.attractors[0].position = {-20, 10, 0};
    system.repulsors[0].position = {-20, -10, 0};
    system.particles[0].size = 100; // size is for glow squares only
    system.draw();
    const auto rgb = readBackRgb();
    EXPECT_EQ(brightness(rgb, 0, 0), 255);
    EXPECT_EQ(brightness(rgb, 0.8f, 0.8f), 255);
    EXPECT_EQ(brightness(rgb, 1.3f, 0), 0);
    EXPECT_EQ(brightness(rgb, 0, -1.3f), 0);
    EXPECT_EQ(brightness(rgb, 20, 10), 255);
    EXPECT_EQ(brightness(rgb, -20, 10), 0);
    EXPECT_EQ(brightness(rgb, -20, -10), 0);
}

// A glow of size 32 spans about 16 units each way: (15, -15) is lit while 17 on either axis is
// dark; the tolerance of 1 absorbs rounding of the blended value.
TEST_F(ParticleDraw, GlowsAreFaintSquaresOfTheirOwnSize) {
    GlowParticleSystem system;
    prepare(system, 1);
    system.particles[0].position = {0, 0, 0};
    system.particles[0].size = 32;
    system.draw();
    const auto rgb = readBackRgb();
    EXPECT_NEAR(brightness(rgb, 0, 0), 51, 1); // 255 x 0.2, added over black
    EXPECT_NEAR(brightness(rgb, 15, -15), 51, 1);
    EXPECT_EQ(brightness(rgb, 17, 0), 0);
    EXPECT_EQ(brightness(rgb, 0, 17), 0);
}

// A half turn from the second angle carries the particle at x 10 over to x -10 and leaves its own
// spot dark.
TEST_F(ParticleDraw, RotationTurnsTheWholeCloud) {
    ParticleSystem system;
    prepare(system, 1);
    system.particles[0].position = {10, 0, 0};
    system.setRotation(0, 180, 0);
    system.draw();
    const auto rgb = readBackRgb();
    EXPECT_EQ(brightness(rgb, -10, 0), 255);
    EXPECT_EQ(brightness(rgb, 10, 0), 0);
}
