// Texture uploads on a real context, with the texture filter that the shell
// hands down (GL_LINEAR until it does).
#include <GL/gl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "gfx/Image.h"
#include "support/GlContext.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Returns the name bound to GL_TEXTURE_2D, where 0 means no texture is bound.
GLint boundTexture() {
    GLint name = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &name);
    return name;
}

// Reads level 0 of whatever texture is bound. A texture whose picture was never defined reports
// width 0, and the empty-image test relies on that.
GLint level0(GLenum what) {
    GLint value = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, what, &value);
    return value;
}

// Reads a parameter of the bound texture, so the checks are only meaningful when setTexture or
// updateTexture has left the right name bound.
GLint parameter(GLenum what) {
    GLint value = 0;
    glGetTexParameteriv(GL_TEXTURE_2D, what, &value);
    return value;
}

// Byte i becomes seed + 13 * i modulo 256; seed 5 gives 5, 18, 31 and so on. Because 13 is odd,
// any 256 bytes in a row all differ, so a shifted or swapped byte changes the comparison. A new
// seed makes a stale upload show.
void fill(Image &image, uint8_t seed) {
    for (int32_t i = 0; i < image.byteSize; ++i) image.pixels[i] = static_cast<uint8_t>(seed + i * 13);
}

// A pack alignment of 1 makes the rows come back tightly packed. With the default of 4, a 5-pixel
// RGB row (15 bytes) would come back padded to 16, and the read would outrun a buffer of `size`
// bytes.
Bytes textureBytes(GLenum format, size_t size) {
    Bytes out(size);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, format, GL_UNSIGNED_BYTE, out.data());
    return out;
}

class Texture : public GlTest {
protected:
    // GL_LINEAR is the default filter for uploads made while nothing else has been handed down.
    void expectParameters(GLint filter = GL_LINEAR) {
        EXPECT_EQ(parameter(GL_TEXTURE_MIN_FILTER), filter);
        EXPECT_EQ(parameter(GL_TEXTURE_MAG_FILTER), filter);
        EXPECT_EQ(parameter(GL_TEXTURE_WRAP_S), GL_CLAMP);
        EXPECT_EQ(parameter(GL_TEXTURE_WRAP_T), GL_CLAMP);
    }
};

} // namespace

// The setting applies to later uploads; earlier textures keep theirs.
TEST_F(Texture, UploadsTakeTheFilterHandedDown) {
    Image image(4, 4, 32);
    fill(image, 5);
    const unsigned linear = genTexture();
    image.setTexture(linear); // the default
    expectParameters(GL_LINEAR);
    // The new setting applies only to the next upload, so this texture gets GL_NEAREST.
    setTextureFilter(GL_NEAREST);
    const unsigned nearest = genTexture();
    image.setTexture(nearest);
    expectParameters(GL_NEAREST);
    // The setting is switched back before the earlier textures are checked, which shows that
    // changing it leaves existing textures alone.
    setTextureFilter(GL_LINEAR);
    glBindTexture(GL_TEXTURE_2D, linear);
    expectParameters(GL_LINEAR);
    glBindTexture(GL_TEXTURE_2D, nearest);
    expectParameters(GL_NEAREST);
}

TEST_F(Texture, UploadDefinesPictureByDepthAndLeavesItBound) {
    struct Case {
        int bits;
        GLint internal;
        GLenum format;
    };
    // A 32-bit picture must become GL_RGBA8 and read back as RGBA; a 24-bit picture must become
    // GL_RGB8 and read back as RGB.
    for (Case c : {Case{32, GL_RGBA8, GL_RGBA}, Case{24, GL_RGB8, GL_RGB}}) {
        SCOPED_TRACE(c.bits);
        Image image(16, 8, c.bits);
        fill(image, static_cast<uint8_t>(c.bits));
        const unsigned name = genTexture();
        ASSERT_NE(name, 0u);
        // Unbinding first means the later binding check proves that setTexture binds the name
        // itself.
        glBindTexture(GL_TEXTURE_2D, 0);
        image.setTexture(name);
        EXPECT_EQ(image.texture, name);
        EXPECT_EQ(boundTexture(), static_cast<GLint>(name));
        EXPECT_EQ(level0(GL_TEXTURE_INTERNAL_FORMAT), c.internal);
        EXPECT_EQ(level0(GL_TEXTURE_WIDTH), 16);
        EXPECT_EQ(level0(GL_TEXTURE_HEIGHT), 8);
        expectParameters();
        EXPECT_EQ(textureBytes(c.format, image.byteSize), Bytes(image.pixels, image.pixels + image.byteSize));
    }
}

// genTexture only reserves names: each call gives a different one and leaves the binding at 0.
TEST_F(Texture, GenTextureBindsNothingAndGivesNewNames) {
    glBindTexture(GL_TEXTURE_2D, 0);
    const unsigned a = genTexture();
    const unsigned b = genTexture();
    EXPECT_NE(a, b);
    EXPECT_EQ(boundTexture(), 0);
}

TEST_F(Texture, EmptyOrUnusableDepthGetsParametersButNoPicture) {
    Image empty;
    // 16 bits per pixel matches neither the 24-bit nor the 32-bit upload above.
    Image sixteen(4, 4, 16);
    for (Image *image : {&empty, &sixteen}) {
        const unsigned name = genTexture();
        image->setTexture(name);
        EXPECT_EQ(boundTexture(), static_cast<GLint>(name));
        EXPECT_EQ(level0(GL_TEXTURE_WIDTH), 0);
        expectParameters();
        image->updateTexture(name); // nothing to replace: still nothing
        EXPECT_EQ(level0(GL_TEXTURE_WIDTH), 0);
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    }
}

TEST_F(Texture, UpdateReplacesPixelsKeepsParametersBindsName) {
    Image image(8, 8, 32);
    fill(image, 1);
    const unsigned name = genTexture();
    image.setTexture(name);
    // Parameters changed behind the texture's back must survive the update.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST_MIPMAP_NEAREST);
    // Another texture is bound before the update, so the checks show that updateTexture binds
    // `name` rather than writing into whatever is bound.
    const unsigned other = genTexture();
    glBindTexture(GL_TEXTURE_2D, other);
    fill(image, 77);
    image.updateTexture(name);
    EXPECT_EQ(boundTexture(), static_cast<GLint>(name));
    EXPECT_EQ(parameter(GL_TEXTURE_WRAP_S), GL_REPEAT);
    EXPECT_EQ(parameter(GL_TEXTURE_MIN_FILTER), GL_NEAREST_MIPMAP_NEAREST);
    EXPECT_EQ(textureBytes(GL_RGBA, image.byteSize), Bytes(image.pixels, image.pixels + image.byteSize));

    Image rgb(4, 4, 24);
    fill(rgb, 3);
    const unsigned rgbName = genTexture();
    rgb.setTexture(rgbName);
    fill(rgb, 200);
    rgb.updateTexture(rgbName);
    EXPECT_EQ(textureBytes(GL_RGB, rgb.byteSize), Bytes(rgb.pixels, rgb.pixels + rgb.byteSize));
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// RGB pictures whose rows are not a multiple of 4 bytes long: the upload and
// the update read exactly the picture's rows. Each picture's bytes end at a
// page that cannot be read, so reading one byte too many ends the test.
TEST_F(Texture, RowsOfAnyLengthAreReadExactly) {
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    for (auto [w, h] : {std::pair{5, 100}, std::pair{1, 2}, std::pair{127, 128}}) {
        SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
        Image image(w, h, 24);
        const size_t bytes = static_cast<size_t>(image.byteSize);
        // The picture's size is rounded up to whole pages, and one extra page is mapped after it.
        // With 4096-byte pages, 5x100 RGB is 1500 bytes, which gives a span of 4096.
        const size_t span = (bytes + page - 1) / page * page;
        auto *region = static_cast<uint8_t *>(
            mmap(nullptr, span + page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
        ASSERT_NE(region, MAP_FAILED);
        ASSERT_EQ(mprotect(region + span, page, PROT_NONE), 0);
        // The picture is placed so its last byte sits just before the unreadable page; the 1500
        // bytes start at offset 2596.
        uint8_t *guarded = region + span - bytes;
        // The constructor's buffer is released and the image is pointed at the guarded bytes.
        std::free(image.pixels);
        image.pixels = guarded;
        fill(image, 5);
        // With alignment 4, a 5-pixel row of 15 bytes would be read as 16. That makes 99 * 16 + 15
        // = 1599 bytes, past the 1500 that exist, so the code under test has to read the rows
        // exactly.
        glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
        const unsigned name = genTexture();
        image.setTexture(name);
        EXPECT_EQ(textureBytes(GL_RGB, bytes), Bytes(guarded, guarded + bytes));
        fill(image, 99);
        image.updateTexture(name);
        EXPECT_EQ(textureBytes(GL_RGB, bytes), Bytes(guarded, guarded + bytes));
        GLint alignment = 0;
        glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
        EXPECT_EQ(alignment, 4) << "the show's unpack alignment is left as it was";
        // The image must not still point into the region when it is unmapped or destroyed.
        image.pixels = nullptr;
        munmap(region, span + page);
    }
}

TEST_F(Texture, BindTextureBindsTheImagesName) {
    Image image(4, 4, 32);
    fill(image, 9);
    image.setTexture(genTexture());
    glBindTexture(GL_TEXTURE_2D, 0);
    image.bindTexture();
    EXPECT_EQ(boundTexture(), static_cast<GLint>(image.texture));
}
