// What the scene tests share: a real GL context (GlTest), the music position
// driven through the audio stand-in, pictures in a test archive, and checks
// of the GL state a draw leaves.
#pragma once

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "audio/MusicPlayer.h"
#include "support/GlContext.h"
#include "support/TestArchive.h"

// The playing test stream: on first use turns virtual time on, opens the
// silent device, makes a short MP3 (sox + lame) in a folder of its own and
// starts it. 0 (with a message) when any of that fails.
DWORD testStream();

// A 32-bit TGA of one colour.
Bytes solidTga(int width, int height, uint8_t r, uint8_t g, uint8_t b, uint8_t a);
// A 32-bit TGA whose left half is (r, g, b, leftAlpha) and right half
// (r, g, b, rightAlpha).
Bytes halvesTga(int width, int height, uint8_t r, uint8_t g, uint8_t b, uint8_t leftAlpha, uint8_t rightAlpha);

// The window pixel under eye-space point (x, y, z) in `rgb` (readBackRgb).
Rgb pixelAtEye(const std::vector<uint8_t> &rgb, float x, float y, float z);

// Fills the colour buffer with one grey level.
void clearTo(uint8_t grey);

// Every test starts in a fresh empty working folder (so "demo.taa" is absent
// until the test writes one), with the show's default GL state, the sine
// tables filled, and `player` reading the test stream.
class SceneTest : public GlTest {
protected:
    void SetUp() override;

    // Makes the position that the scenes read `p`: the stream is moved there
    // (and checked); a negative p makes the player's channel invalid, which
    // reads as -1, the library's failed read.
    void musicAt(int32_t p);

    // Writes "demo.taa" with these members.
    void pictures(const std::vector<ArchiveMember> &members);

    // Depth test on, blending off with the factors of mode 0.
    void expectEndsWithBlendOff();

    std::unique_ptr<ScopedWorkDir> dir;
    MusicPlayer player{};
};

inline bool isOn(GLenum cap) { return glIsEnabled(cap) == GL_TRUE; }

inline GLint intState(GLenum name) {
    GLint value = 0;
    glGetIntegerv(name, &value);
    return value;
}

// One polygon as OpenGL's feedback mode reports it (window coordinates and
// the RGBA colour of each vertex).
struct FeedbackVertex {
    float x, y, z, r, g, b, a;
};
using FeedbackPolygon = std::vector<FeedbackVertex>;

// Runs `draw` in feedback mode (GL_3D_COLOR) and returns the polygons it
// produced, in order. Quads may come back split into triangles; see
// quadsOf.
template <class Draw>
std::vector<FeedbackPolygon> feedbackOf(Draw draw) {
    std::vector<GLfloat> buffer(1 << 20);
    glFeedbackBuffer(static_cast<GLsizei>(buffer.size()), GL_3D_COLOR, buffer.data());
    glRenderMode(GL_FEEDBACK);
    draw();
    const GLint used = glRenderMode(GL_RENDER);
    std::vector<FeedbackPolygon> polygons;
    for (GLint i = 0; i < used;) {
        const GLint token = static_cast<GLint>(buffer[i++]);
        if (token == GL_POLYGON_TOKEN) {
            const int n = static_cast<int>(buffer[i++]);
            FeedbackPolygon polygon;
            for (int v = 0; v < n; ++v, i += 7)
                polygon.push_back({buffer[i], buffer[i + 1], buffer[i + 2], buffer[i + 3], buffer[i + 4], buffer[i + 5],
                                   buffer[i + 6]});
            polygons.push_back(polygon);
        } else if (token == GL_PASS_THROUGH_TOKEN) {
            i += 1;
        } else {
            ADD_FAILURE() << "unexpected feedback token " << token;
            break;
        }
    }
    return polygons;
}
