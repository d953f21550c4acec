/*
 * Makes repeatable test inputs from a seeded generator and checks that a built archive reads back
 * correctly. makeText, makeRandom and makePicture all draw from the same small linear congruential
 * generator, so one seed always gives the same bytes. expectRoundTrip builds the archive from its
 * members and writes it to the given path. It then extracts every member with this library's
 * extractMember and again with the external unar tool, and compares each result with the member's
 * input bytes.
 */
#include "rarwriter/WriterTestData.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "rarfilelib/RARFileLib.h"

namespace {
// The state wraps modulo 2^32 through uint32_t arithmetic. next() returns only the top 8 bits, so
// every value is in 0..255.
struct Lcg {
    uint32_t s;
    uint32_t next() {
        s = s * 1664525u + 1013904223u;
        return s >> 24;
    }
};
} // namespace

// The word table has exactly 24 entries, so next() % 24 always indexes inside it.
Bytes makeText(size_t size, uint32_t seed) {
    static const char *words[] = {"the",   "cow",     "star",  "tunnel", "plasma", "music", "frame", "window",
                                  "greet", "logo",    "spin",  "cloud",  "of",     "and",   "a",     "velmora",
                                  "demo",  "archive", "bytes", "light",  "party",  "scene", "blend", "texture"};
    Lcg r{seed};
    std::string s;
    while (s.size() < size) {
        s += words[r.next() % 24];
        // About one draw in twenty ends a sentence with ".\n", one in twenty adds ", ", and the
        // rest add a single space.
        uint32_t p = r.next() % 20;
        s += p == 0 ? ".\n" : p == 1 ? ", " : " ";
    }
    // The loop only stops once s holds at least size characters, so the cut is always in range; it
    // may split the last word.
    return Bytes(s.begin(), s.begin() + long(size));
}

Bytes makeRandom(size_t size, uint32_t seed) {
    Lcg r{seed};
    Bytes b(size);
    for (uint8_t &x : b) x = uint8_t(r.next());
    return b;
}

Bytes makePicture(int width, int height, int bits, uint32_t seed) {
    Lcg r{seed};
    // An 18-byte header precedes the pixels: width and height go into bytes 12..15 low byte first,
    // and the bit depth goes into byte 16.
    Bytes b(18, 0);
    b[2] = 2;
    b[12] = uint8_t(width);
    b[13] = uint8_t(width >> 8);
    b[14] = uint8_t(height);
    b[15] = uint8_t(height >> 8);
    b[16] = uint8_t(bits);
    b[17] = bits == 32 ? 8 : 0;
    const double cx = width * 0.4, cy = height * 0.6;
    for (int y = 0; y < height; y++) {
        for (int x = 0; x < width; x++) {
            double d = std::sqrt((x - cx) * (x - cx) + (y - cy) * (y - cy));
            double v = 128 + 100 * std::sin(d * 0.15) * std::exp(-d / (width * 0.8));
            // n is noise in -2..2, added to each channel so that neighbouring pixels are not
            // exactly equal.
            int n = int(r.next() % 5) - 2;
            // The uint8_t conversion wraps any value outside 0..255 rather than clamping it.
            b.push_back(uint8_t(std::lround(v * 0.6 + x * 0.3) + n));       // blue
            b.push_back(uint8_t(std::lround(v + n)));                       // green
            b.push_back(uint8_t(std::lround(255 - v * 0.8 + y * 0.2) + n)); // red
            // Alpha is 255 inside a radius of 0.3 × width; further out it is 128 − (d mod 64),
            // which is 65..128.
            if (bits == 32) b.push_back(uint8_t(d < width * 0.3 ? 255 : 128 - std::lround(d) % 64));
        }
    }
    return b;
}

void expectRoundTrip(const std::vector<rarwriter::ArchiveMemberInput> &members,
                     const rarwriter::ArchiveOptions &options, const std::string &path,
                     std::vector<rarwriter::MemberReport> *reports) {
    Bytes archive;
    std::string error;
    // A failed ASSERT returns from this void function, so nothing is written or extracted when
    // building fails.
    ASSERT_TRUE(rarwriter::buildArchive(members, options, archive, error, reports)) << error;
    {
        std::ofstream f(path, std::ios::binary);
        f.write(reinterpret_cast<const char *>(archive.data()), std::streamsize(archive.size()));
        ASSERT_TRUE(f.good()) << path;
    }
    // An empty password is passed as nullptr, so the reader gets no password at all.
    const char *password = options.password.empty() ? nullptr : options.password.c_str();
    for (const auto &m : members) {
        unsigned char *data = nullptr;
        uint32_t size = 0;
        // The reader returns 1 on success and hands back a malloc'd buffer, which the caller frees
        // here.
        EXPECT_EQ(extractMember(&data, &size, m.name.c_str(), path.c_str(), password), 1) << "our reader: " << m.name;
        if (data) {
            EXPECT_TRUE(Bytes(data, data + size) == m.data) << "our reader: " << m.name;
            std::free(data);
        }
    }
    const std::string out = path + ".unar";
    // The old output folder is removed first, so files left by an earlier run cannot satisfy the
    // checks below.
    std::string command = "rm -rf '" + out + "' && unar -q -D -o '" + out + "' ";
    if (password) command += "-p '" + options.password + "' ";
    command += "'" + path + "' >/dev/null 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0) << "unar failed on " << path;
    for (const auto &m : members) {
        std::string name = m.name;
        // Each '\\' becomes '/', so a name like dir\x is looked up as x inside the folder dir of
        // unar's output.
        for (char &c : name)
            if (c == '\\') c = '/';
        std::ifstream f(out + "/" + name, std::ios::binary);
        EXPECT_TRUE(f.good()) << "unar did not extract " << m.name;
        // If the file could not be opened, got is empty and the comparison fails as well.
        Bytes got((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
        EXPECT_TRUE(got == m.data) << "unar: " << m.name << " differs (" << got.size() << " of " << m.data.size()
                                   << " bytes)";
    }
}
