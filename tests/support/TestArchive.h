// Test fixtures for everything that reads pictures from the archive: a tiny
// writer of RAR 2.0 archives whose members are STORED (method 0x30, no
// compression, no encryption), a TGA encoder, and a scoped working folder so
// that a test can put its own "demo.taa" where the loader looks for it.
//
// Archive layout written: the 7-byte marker, a 13-byte main header (flag
// 0x0008 when solid), then one file block per member: 32-byte header with
// header CRC (low 16 bits of CRC-32 of header bytes 2..end), packed size =
// unpacked size, host OS 0, file CRC-32, a fixed DOS time, version needed
// (default 20), method, name, then the data. No end-of-archive block
// (RAR 2.0 writes none). Output is checked by the independent `unar` reader
// in tests/support's own test.
//
// Typical use:
//   ScopedWorkDir dir;                       // fresh temporary cwd
//   writeArchive("demo.taa", {{"dot.tga", makeTga(2, 2, 32, filePixels)}});
//   image.loadTga("dot.tga");
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

using Bytes = std::vector<uint8_t>;

// One member of a test archive. `data` is stored as it is. The other fields
// let a test build unusual blocks (a wrong version, a flag, a bad CRC).
struct ArchiveMember {
    std::string name;
    Bytes data;
    uint8_t versionNeeded = 20;
    uint8_t method = 0x30;       // stored
    uint16_t extraFlags = 0;     // ORed into the block flags (0x8000 is always set)
    bool corruptFileCrc = false; // store the complement of the right CRC-32
};

// Reflected CRC-32, polynomial 0xEDB88320, initial and final complement
// (the value of "abc" is 0x352441C2).
uint32_t testCrc32(const uint8_t *data, size_t size);

// The bytes of a whole archive holding `members` in order.
Bytes makeStoredRar(const std::vector<ArchiveMember> &members, bool solid = false);

// Writes `bytes` to `path`; false (with a message on stderr) on failure.
bool writeFile(const std::string &path, const Bytes &bytes);

// makeStoredRar + writeFile.
bool writeArchive(const std::string &path, const std::vector<ArchiveMember> &members, bool solid = false);

// A TGA file: 18-byte header (no ID, no colour map, image type 2, the given
// size and pixel depth, descriptor 8 for 32 bits and 0 otherwise, i.e. rows
// bottom-up) followed by `filePixels` exactly as given: blue, green, red
// [, alpha] per pixel, bottom row first, as a TGA stores them. The pixel
// bytes are not checked against the size, so a test can make short files.
Bytes makeTga(int width, int height, int bits, const Bytes &filePixels);

// Convenience for tests that think in what should appear on screen:
// `rgbTopRowFirst` holds red, green, blue [, alpha] per pixel (bits / 8 bytes),
// top row first, as the loaded Image will hold them; this reorders them to
// the TGA file layout and calls makeTga. Missing bytes become zero.
Bytes makeTgaFromRgb(int width, int height, int bits, const Bytes &rgbTopRowFirst);

// Creates a fresh temporary folder and makes it the working directory for
// its lifetime; restores the previous working directory and deletes the
// folder (with its files) on destruction. Tests in one process run one
// after another, so a test may freely write "demo.taa" inside it.
class ScopedWorkDir {
public:
    ScopedWorkDir();
    ~ScopedWorkDir();
    ScopedWorkDir(const ScopedWorkDir &) = delete;
    ScopedWorkDir &operator=(const ScopedWorkDir &) = delete;
    const std::string &path() const { return path_; }

private:
    std::string previous_;
    std::string path_;
};
