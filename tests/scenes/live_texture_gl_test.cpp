/*
 * Checks LiveTexture against a real OpenGL context from the scene fixture. create builds a 32-bit
 * picture and a texture of the same size, and takes its three phases from the seeded crt random
 * sequence. Sizes without pixels leave both unset, while update and draw still run. The mask
 * pattern drawn in blend mode 9 scales the frame by its alpha.
 */
#include <gtest/gtest.h>

#include "SceneFixture.h"
#include "gfx/RenderState.h"
#include "platform/crt.h"
#include "scenes/LiveTexture.h"

namespace {

class LiveTextureGlTest : public SceneTest {};

TEST_F(LiveTextureGlTest, CreateMakesPictureTextureAndRandomMotion) {
    // Reseeding with the same value makes create's first three draws equal a, b and c, so the
    // phases can be compared exactly.
    crtSrand(21);
    const int a = crtRand(), b = crtRand(), c = crtRand();
    crtSrand(21);
    LiveTexture tex;
    tex.create(64, 32);
    ASSERT_NE(tex.image, nullptr);
    EXPECT_EQ(tex.pixels, reinterpret_cast<uint32_t *>(tex.image->pixels));
    EXPECT_EQ(tex.image->width, 64);
    EXPECT_EQ(tex.image->height, 32);
    EXPECT_EQ(tex.image->bitsPerPixel, 32);
    EXPECT_EQ(tex.image->alpha, 1.0f);
    EXPECT_NE(tex.textureName, 0u);
    EXPECT_EQ(tex.image->texture, tex.textureName);
    glBindTexture(GL_TEXTURE_2D, tex.textureName);
    GLint width = 0, height = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &height);
    EXPECT_EQ(width, 64);
    EXPECT_EQ(height, 32);
    EXPECT_EQ(tex.phase[0], a);
    EXPECT_EQ(tex.phase[1], b);
    EXPECT_EQ(tex.phase[2], c);
    for (float s : tex.speed) EXPECT_TRUE(s >= 0 && s <= 2) << s;
}

TEST_F(LiveTextureGlTest, CreateRefusesSizesWithoutPixels) {
    // Each pair is a size create must refuse: a zero width, a negative height and a very large
    // width; update and draw are then called on the empty texture and must still return.
    for (auto size : {std::pair{0, 64}, std::pair{64, -1}, std::pair{100000, 4}}) {
        LiveTexture tex;
        tex.create(size.first, size.second);
        EXPECT_EQ(tex.image, nullptr);
        EXPECT_EQ(tex.textureName, 0u);
        tex.update(1);
        tex.draw();
    }
}

// The mask pattern under blend mode 9 keeps alpha/255 of the frame: level
// 255 keeps it, level -255 blackens it. Each draw replaces the texture.
TEST_F(LiveTextureGlTest, MaskDrawMultipliesTheFrame) {
    LiveTexture tex;
    tex.create(64, 64);
    tex.setPattern(2);
    RenderState blend;
    // Going back to 255 after -255 shows that each draw uses the freshly updated texture rather
    // than the previous one.
    for (int32_t level : {255, -255, 255}) {
        SCOPED_TRACE(level);
        tex.level = level;
        tex.update(1);
        clearTo(120);
        blend.setBlendMode(9);
        tex.draw();
        const std::vector<uint8_t> rgb = readBackRgb();
        // Inside the outer half texel, where GL_CLAMP mixes in the border.
        for (int x : {8, 320, 631})
            for (int y : {8, 240, 471}) ASSERT_EQ(pixelAt(rgb, x, y).g, level > 0 ? 120 : 0) << x << "," << y;
    }
    // After the draw, the matrix mode must be back at modelview.
    EXPECT_EQ(intState(GL_MATRIX_MODE), GL_MODELVIEW);
}

} // namespace
