/*
 * Checks two picture scenes against a real OpenGL context. GreetingsScene turns its right picture
 * on once the music passes a cue and never turns it off again. LogoScene's blink timer flips the
 * front pictures. Both draws load their pictures from the fixture's pictures list, blend them over
 * the frame and must end with blending off. Pixels are read back at eye-space points on the depth
 * -2 plane, and GL feedback gives the logo's quad order.
 */
#include <gtest/gtest.h>

#include "SceneFixture.h"
#include "scenes/GreetingsScene.h"
#include "scenes/LogoScene.h"

namespace {

class GreetingsTest : public SceneTest {};

TEST_F(GreetingsTest, RightPictureFromItsCueOnForGood) {
    const struct {
        int32_t p;
        bool shows;
    } cases[] = {{-1, false}, {0, false}, {16343248, false}, {16343249, true}, {18000000, true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.p);
        GreetingsScene scene;
        EXPECT_FALSE(scene.showRight);
        musicAt(c.p);
        // Frame step 8, with the music position set just before by musicAt.
        scene.update(8, player);
        EXPECT_EQ(scene.showRight, c.shows);
        musicAt(-1); // a later failed read, or any earlier position, clears nothing
        scene.update(8, player);
        musicAt(100);
        scene.update(8, player);
        EXPECT_EQ(scene.showRight, c.shows);
    }
}

// Left picture (green) at x -1.1..-0.3, right (blue) at -0.3..0.5, both y
// -1.383..-0.317 at depth -2, blended by their alpha (mode 6) over grey.
TEST_F(GreetingsTest, DrawsLeftAlwaysAndRightOnceCued) {
    // The right picture is blue at alpha 128, so over grey 100 its blue becomes about 0.5 x 255 +
    // 0.5 x 100 = 177 and its red about 50.
    pictures({{"left_xmas_greets_256x256.tga", solidTga(256, 256, 0, 255, 0, 255)},
              {"right_greets_256x256.tga", solidTga(256, 256, 0, 0, 255, 128)}});
    GreetingsScene scene;
    for (bool right : {false, true}) {
        SCOPED_TRACE(right);
        scene.showRight = right;
        resetGlState();
        clearTo(100);
        scene.draw();
        expectEndsWithBlendOff();
        const std::vector<uint8_t> rgb = readBackRgb();
        const Rgb left = pixelAtEye(rgb, -0.7f, -0.6f, -2);
        const Rgb shown = pixelAtEye(rgb, 0.1f, -0.6f, -2);
        // above lies over the left picture's top edge (y 0 against -0.317) and beside lies past
        // the right one's x 0.5, so both must keep the grey.
        const Rgb above = pixelAtEye(rgb, -0.7f, 0, -2);
        const Rgb beside = pixelAtEye(rgb, 0.8f, -0.6f, -2);
        EXPECT_TRUE(left.r == 0 && left.g == 255 && left.b == 0);
        if (right) {
            EXPECT_NEAR(shown.r, 50, 2); // half blue over grey 100
            EXPECT_NEAR(shown.b, 177, 2);
        } else {
            EXPECT_EQ(shown.b, 100);
        }
        EXPECT_EQ(above.g, 100);
        EXPECT_EQ(beside.b, 100);
    }
}

// No picture files are supplied, so nothing is drawn, yet blending must still end off.
TEST_F(GreetingsTest, MissingPicturesDrawNothing) {
    GreetingsScene scene;
    scene.showRight = true;
    clearTo(100);
    scene.draw();
    expectEndsWithBlendOff();
    EXPECT_EQ(pixelAtEye(readBackRgb(), -0.7f, -0.6f, -2).g, 100);
}

class LogoTest : public SceneTest {};

TEST_F(LogoTest, BlinkFlipsOnlyAboveOne) {
    // Each case steps a fresh scene. The timer adds step / 1000 and flips showFront only when it
    // exceeds 1, then resets to 0. So 300 + 300 leaves 0.6, and 5000 + 5000 flips twice, back to
    // hidden.
    const struct {
        std::vector<float> steps;
        bool front;
        float timer;
    } cases[] = {
        {{1000}, false, 1.0f},                       // exactly 1.0: no flip
        {{1000, 1}, true, 0},                        // above: flip, the excess dropped
        {{600, 600}, true, 0},    {{5000}, true, 0}, // one flip, however large the step
        {{5000, 5000}, false, 0}, {{300, 300}, false, 0.6f},
    };
    musicAt(-1);
    for (const auto &c : cases) {
        LogoScene scene;
        EXPECT_FALSE(scene.showFront);
        for (float step : c.steps) scene.update(step, player);
        EXPECT_EQ(scene.showFront, c.front) << c.steps.size() << " steps of " << c.steps[0];
        EXPECT_FLOAT_EQ(scene.blinkTimer, c.timer);
    }
}

// Backgrounds dim red, foregrounds dim green, added (mode 8): the foreground
// shows only with showFront. Quads in the order back left, back right, front
// left, front right.
TEST_F(LogoTest, DrawsBackgroundAlwaysForegroundWhenShown) {
    // Red 80 backgrounds added to green 80 foregrounds give (80, 80, 0) where both are drawn, and
    // (80, 0, 0) without the front.
    pictures({{"kvorbk_left_256x256.tga", solidTga(256, 256, 80, 0, 0, 255)},
              {"kvorbk_right_256x256.tga", solidTga(256, 256, 80, 0, 0, 255)},
              {"kvor_left_256x256.tga", solidTga(256, 256, 0, 80, 0, 255)},
              {"kvor_right_256x256.tga", solidTga(256, 256, 0, 80, 0, 255)}});
    LogoScene scene;
    for (bool front : {false, true}) {
        SCOPED_TRACE(front);
        scene.showFront = front;
        resetGlState();
        scene.draw();
        expectEndsWithBlendOff();
        const std::vector<uint8_t> rgb = readBackRgb();
        for (float x : {-0.4f, 0.4f}) {
            const Rgb c = pixelAtEye(rgb, x, 0, -2);
            EXPECT_EQ(c.r, 80);
            EXPECT_EQ(c.g, front ? 80 : 0);
        }
        // No quad covers the point at y 0.7, so its red must be 0.
        EXPECT_EQ(pixelAtEye(rgb, 0, 0.7f, -2).r, 0);

        // Draws again in feedback mode to get each polygon's window coordinates.
        const std::vector<FeedbackPolygon> polygons = feedbackOf([&] { scene.draw(); });
        const size_t quads = front ? 4 : 2;
        // A quad may arrive as several polygons, the same number for each quad, so the list splits
        // into equal groups. The first vertex of each group tells left (x below 320) from right,
        // and left quads must come at even positions.
        ASSERT_EQ(polygons.size() % quads, 0u);
        const size_t per = polygons.size() / quads;
        for (size_t q = 0; q < quads; ++q) {
            const bool left = polygons[q * per][0].x < 320;
            EXPECT_EQ(left, q % 2 == 0) << "quad " << q;
        }
    }
}

} // namespace
