// Where the quad operations put a picture, read back from the frame buffer
// of a real context, and the matrices they leave behind.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include "gfx/Image.h"
#include "gfx/RenderState.h"
#include "support/GlContext.h"
#include "support/GlMatrix.h"

namespace {

GLint matrixMode() {
    GLint mode = 0;
    glGetIntegerv(GL_MATRIX_MODE, &mode);
    return mode;
}

// A picture whose top half (first rows of pixels) is red and bottom half blue.
void paintRedOverBlue(Image &image) {
    const int rowBytes = image.width * image.bytesPerPixel;
    for (int row = 0; row < image.height; ++row)
        for (int x = 0; x < image.width; ++x) {
            unsigned char *p = image.pixels + row * rowBytes + x * image.bytesPerPixel;
            const bool top = row < image.height / 2;
            p[0] = top ? 255 : 0;
            p[1] = 0;
            p[2] = top ? 0 : 255;
            if (image.bytesPerPixel == 4) p[3] = 255;
        }
}

float depthAt(int x, int y) {
    float depth = 0;
    glReadPixels(x, y, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &depth);
    return depth;
}

// Window depth of eye-space z under the show's projection (near 0.1, far 350).
double windowDepth(double z) {
    const double n = 0.1, f = 350.0;
    const double ndc = ((f + n) / (n - f) * z + 2 * f * n / (n - f)) / -z;
    return (ndc + 1) / 2;
}

class Quad : public GlTest {
protected:
    void SetUp() override {
        GlTest::SetUp();
        paintRedOverBlue(big);
        paintRedOverBlue(small);
        big.setTexture(genTexture());
        small.setTexture(genTexture());
        glEnable(GL_TEXTURE_2D);
    }

    // The rectangle from (x0, y0) to (x1, y1) at eye depth z: covered just
    // inside each edge, black just outside; red in its upper part and blue in
    // its lower part (top = first pixel row), or the other way when flipped.
    void expectRect(float x0, float y0, float x1, float y1, float z, bool flipped = false) {
        const auto rgb = readBackRgb();
        double left, bottom, right, top;
        eyeToWindow(x0, y0, z, left, bottom);
        eyeToWindow(x1, y1, z, right, top);
        const int midX = static_cast<int>((left + right) / 2);
        const int midY = static_cast<int>((bottom + top) / 2);
        const int upperY = static_cast<int>(top - 4), lowerY = static_cast<int>(bottom + 4);
        auto covered = [&](int x, int y) {
            const Rgb p = pixelAt(rgb, x, y);
            return p.r > 200 || p.b > 200;
        };
        EXPECT_TRUE(covered(static_cast<int>(left + 2), upperY)) << "left edge " << left;
        EXPECT_FALSE(covered(static_cast<int>(left - 2), upperY)) << "left edge " << left;
        EXPECT_TRUE(covered(static_cast<int>(right - 2), upperY)) << "right edge " << right;
        EXPECT_FALSE(covered(static_cast<int>(right + 2), upperY)) << "right edge " << right;
        EXPECT_TRUE(covered(midX, static_cast<int>(top - 2))) << "top edge " << top;
        EXPECT_FALSE(covered(midX, static_cast<int>(top + 2))) << "top edge " << top;
        EXPECT_TRUE(covered(midX, static_cast<int>(bottom + 2))) << "bottom edge " << bottom;
        EXPECT_FALSE(covered(midX, static_cast<int>(bottom - 2))) << "bottom edge " << bottom;
        const Rgb up = pixelAt(rgb, midX, upperY), low = pixelAt(rgb, midX, lowerY);
        EXPECT_EQ(up.r > 200, !flipped) << "upper part";
        EXPECT_EQ(low.b > 200, !flipped) << "lower part";
        EXPECT_NEAR(depthAt(midX, midY), windowDepth(z), 1e-5);
    }

    Image big{256, 256, 32};
    Image small{128, 128, 24};
};

} // namespace

TEST_F(Quad, DrawQuadPlacesPictureTwoUnitsAhead) {
    big.bindTexture();
    big.drawQuad(-0.4f, 0, 0);
    expectRect(-0.8f, -0.53333336f, 0, 0.53333336f, -2);
    EXPECT_EQ(matrixMode(), GL_MODELVIEW);
    expectMatrixNear(currentMatrix(GL_MODELVIEW_MATRIX), translation(-0.4f, -0.53333336f, -2));
}

TEST_F(Quad, DrawQuadReplacesTheModelViewAndMovesInDepth) {
    glMatrixMode(GL_PROJECTION);
    const Matrix projection = currentMatrix(GL_PROJECTION_MATRIX);
    glMatrixMode(GL_MODELVIEW);
    glTranslatef(5, 5, 5); // must be replaced, not multiplied
    small.bindTexture();
    small.drawQuad(0.1f, 0.2f, -1);
    expectRect(-0.1f, -0.06666667f, 0.3f, 0.46666667f, -3);
    EXPECT_EQ(currentMatrix(GL_PROJECTION_MATRIX), projection);
}

TEST_F(Quad, TransformedWithoutRotationOrScaleEqualsDrawQuad) {
    small.bindTexture();
    small.drawQuad(0.3f, -0.2f, -1.5f);
    const auto plain = readBackRgb();
    const Matrix plainMatrix = currentMatrix(GL_MODELVIEW_MATRIX);
    resetGlState();
    glEnable(GL_TEXTURE_2D);
    small.bindTexture();
    small.drawQuadTransformed(0.3f, -0.2f, -1.5f, 0, 0, 0, 1, 1, 1);
    EXPECT_TRUE(readBackRgb() == plain);
    EXPECT_EQ(currentMatrix(GL_MODELVIEW_MATRIX), plainMatrix);
}

TEST_F(Quad, TransformedScaleMultipliesExtentAndOffsetKeepsDepth) {
    big.bindTexture();
    big.drawQuadTransformed(0.2f, 0.1f, -1, 0, 0, 0, 0.5f, 0.5f, 1);
    // Unscaled: x from -0.2 to 0.6, y from -0.4333 to 0.6333, z = -3.
    expectRect(-0.1f, -0.21666667f, 0.3f, 0.31666667f, -3);
}

TEST_F(Quad, TransformedRotatesBeforeTheOffset) {
    small.bindTexture();
    small.drawQuadTransformed(0, 0, 0, 0, 0, 180, 1, 1, 1);
    // The quad (0, 0)-(w, h) turned half a circle about the eye's z axis,
    // then moved by (-w / 2, -h / 2, -2): upside down, down and to the left.
    expectRect(-0.6f, -0.8f, -0.2f, -0.26666668f, -2, true);
}

TEST_F(Quad, TransformedMatrixOrder) {
    small.drawQuadTransformed(0, 0, 0, 30, 45, 60, 2, 3, 1);
    Matrix expected = scaling(2, 3, 1);
    expected = multiply(expected, translation(-0.2f, -0.26666668f, -2));
    expected = multiply(expected, rotation(30, 0));
    expected = multiply(expected, rotation(45, 1));
    expected = multiply(expected, rotation(60, 2));
    expectMatrixNear(currentMatrix(GL_MODELVIEW_MATRIX), expected);
    EXPECT_EQ(matrixMode(), GL_MODELVIEW);
}

TEST_F(Quad, DrawFullScreenCoversViewportWithAlphaAndRestoresMatrices) {
    glMatrixMode(GL_MODELVIEW);
    glTranslatef(1, 2, 3);
    const Matrix modelView = currentMatrix(GL_MODELVIEW_MATRIX);
    glMatrixMode(GL_PROJECTION);
    const Matrix projection = currentMatrix(GL_PROJECTION_MATRIX);
    glDisable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, 0);
    renderState.setBlendMode(6); // source alpha, one minus source alpha
    glDisable(GL_BLEND);         // drawFullScreen turns it on itself
    big.alpha = 0.5f;
    big.drawFullScreen();

    // Points a few pixels in from the corners: at the very edge GL_CLAMP with
    // linear filtering mixes in the (black) border colour.
    const auto rgb = readBackRgb();
    for (auto [x, y] : {std::pair{4, 475}, {635, 475}, {320, 400}}) {
        const Rgb p = pixelAt(rgb, x, y);
        EXPECT_NEAR(p.r, 128, 2) << x << "," << y;
        EXPECT_EQ(p.b, 0);
    }
    for (auto [x, y] : {std::pair{4, 4}, {635, 4}, {320, 80}}) {
        const Rgb p = pixelAt(rgb, x, y);
        EXPECT_NEAR(p.b, 128, 2) << x << "," << y;
        EXPECT_EQ(p.r, 0);
    }
    EXPECT_EQ(matrixMode(), GL_MODELVIEW);
    EXPECT_EQ(currentMatrix(GL_MODELVIEW_MATRIX), modelView);
    EXPECT_EQ(currentMatrix(GL_PROJECTION_MATRIX), projection);
    EXPECT_TRUE(glIsEnabled(GL_BLEND));
    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
    GLint bound = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    EXPECT_EQ(bound, static_cast<GLint>(big.texture));
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}
