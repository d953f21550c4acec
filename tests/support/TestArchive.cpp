/*
 * Builds the bytes of stored RAR archives and TGA pictures for tests, writes them to disk, and
 * gives a test its own temporary working directory. makeStoredRar appends each header with a zero
 * CRC placeholder, and sealHeader then patches that placeholder, so each header must be complete
 * before sealing and member data may only follow it. writeArchive passes makeStoredRar's result to
 * writeFile. makeTgaFromRgb reorders screen-order pixels and hands them to makeTga. ScopedWorkDir
 * remembers the old working directory and restores it before deleting its folder.
 */
#include "support/TestArchive.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace {

// Little-endian, low byte first: 0x1234 appends 0x34 then 0x12; bits above 16 are dropped.
void put16(Bytes &out, unsigned value) {
    out.push_back(static_cast<uint8_t>(value & 0xFF));
    out.push_back(static_cast<uint8_t>((value >> 8) & 0xFF));
}

void put32(Bytes &out, uint32_t value) {
    put16(out, value & 0xFFFF);
    put16(out, value >> 16);
}

// Fills in the 2-byte header CRC of the block that starts at `start`.
void sealHeader(Bytes &out, size_t start) {
    // The CRC covers everything after the two CRC bytes up to the current end of `out`, so it must
    // run after the header's last byte and before any data is appended; only the low 16 bits are
    // kept.
    uint32_t crc = testCrc32(out.data() + start + 2, out.size() - start - 2);
    out[start] = static_cast<uint8_t>(crc & 0xFF);
    out[start + 1] = static_cast<uint8_t>((crc >> 8) & 0xFF);
}

} // namespace

uint32_t testCrc32(const uint8_t *data, size_t size) {
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < size; ++i) {
        crc ^= data[i];
        // One shift per bit, so each byte takes eight steps and no lookup table is needed.
        for (int bit = 0; bit < 8; ++bit) crc = (crc & 1) ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
    }
    return ~crc;
}

Bytes makeStoredRar(const std::vector<ArchiveMember> &members, bool solid) {
    Bytes out = {0x52, 0x61, 0x72, 0x21, 0x1A, 0x07, 0x00};

    size_t start = out.size();
    put16(out, 0); // header CRC, sealed below
    out.push_back(0x73);
    put16(out, solid ? 0x0008 : 0x0000);
    // 13 = 2 (CRC) + 1 (type) + 2 (flags) + 2 (size) + 2 + 4.
    put16(out, 13);
    put16(out, 0);
    put32(out, 0);
    sealHeader(out, start);

    for (const ArchiveMember &m : members) {
        start = out.size();
        uint32_t fileCrc = testCrc32(m.data.data(), m.data.size());
        // The complement differs from the true value for any data, including empty data.
        if (m.corruptFileCrc) fileCrc = ~fileCrc;
        put16(out, 0);
        out.push_back(0x74);
        put16(out, 0x8000u | m.extraFlags);
        // 32 = 2+1+2+2+4+4+1+4+4+1+1+2+4 fixed bytes, followed by the name.
        put16(out, static_cast<unsigned>(32 + m.name.size()));
        put32(out, static_cast<uint32_t>(m.data.size())); // packed size
        put32(out, static_cast<uint32_t>(m.data.size())); // unpacked size
        out.push_back(0);                                 // host OS: MS-DOS
        put32(out, fileCrc);
        put32(out, 0x5A8C6000u); // 2025-04-12 12:00:00
        out.push_back(m.versionNeeded);
        out.push_back(m.method);
        put16(out, static_cast<unsigned>(m.name.size()));
        put32(out, 0x20); // archive attribute
        out.insert(out.end(), m.name.begin(), m.name.end());
        sealHeader(out, start);
        // The data goes in after sealing, so it stays outside the header CRC.
        out.insert(out.end(), m.data.begin(), m.data.end());
    }
    return out;
}

bool writeFile(const std::string &path, const Bytes &bytes) {
    FILE *file = std::fopen(path.c_str(), "wb");
    if (!file) {
        std::fprintf(stderr, "writeFile: cannot create %s\n", path.c_str());
        return false;
    }
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // fclose is evaluated first, so it runs even after a short write, and a failed flush also
    // counts as failure.
    ok = (std::fclose(file) == 0) && ok;
    if (!ok) std::fprintf(stderr, "writeFile: cannot write %s\n", path.c_str());
    return ok;
}

bool writeArchive(const std::string &path, const std::vector<ArchiveMember> &members, bool solid) {
    return writeFile(path, makeStoredRar(members, solid));
}

Bytes makeTga(int width, int height, int bits, const Bytes &filePixels) {
    // The zero fill leaves the ID length, colour map and origin fields at 0.
    Bytes out(18 + filePixels.size(), 0);
    out[2] = 2; // uncompressed true colour
    out[12] = static_cast<uint8_t>(width & 0xFF);
    out[13] = static_cast<uint8_t>((width >> 8) & 0xFF);
    out[14] = static_cast<uint8_t>(height & 0xFF);
    out[15] = static_cast<uint8_t>((height >> 8) & 0xFF);
    out[16] = static_cast<uint8_t>(bits);
    out[17] = bits == 32 ? 8 : 0; // alpha bits; origin bottom-left
    std::copy(filePixels.begin(), filePixels.end(), out.begin() + 18);
    return out;
}

Bytes makeTgaFromRgb(int width, int height, int bits, const Bytes &rgbTopRowFirst) {
    const size_t bpp = static_cast<size_t>(bits / 8);
    const size_t rowBytes = bpp * static_cast<size_t>(width);
    // A negative height gives an empty pixel buffer, and the row loop below does not run.
    Bytes file(rowBytes * static_cast<size_t>(height > 0 ? height : 0), 0);
    for (int row = 0; row < height; ++row) {
        const size_t from = rowBytes * static_cast<size_t>(row);
        // Input row r lands at file row height-1-r; with height 2, row 0 goes to row 1.
        const size_t to = rowBytes * static_cast<size_t>(height - 1 - row);
        // Copying stops at the last whole pixel in the input; later bytes stay zero.
        for (size_t i = 0; i + bpp <= rowBytes && from + i + bpp <= rgbTopRowFirst.size(); i += bpp) {
            for (size_t c = 0; c < bpp; ++c) file[to + i + c] = rgbTopRowFirst[from + i + c];
            // Bytes 0 and 2 are swapped, so RGB becomes BGR; alpha is copied as it is, and 16-bit
            // pixels are not reordered.
            if (bpp >= 3) {
                file[to + i] = rgbTopRowFirst[from + i + 2];
                file[to + i + 2] = rgbTopRowFirst[from + i];
            }
        }
    }
    return makeTga(width, height, bits, file);
}

ScopedWorkDir::ScopedWorkDir() {
    // With a null buffer the result is allocated, so it is copied and then freed.
    char *cwd = getcwd(nullptr, 0);
    if (cwd) {
        previous_ = cwd;
        std::free(cwd);
    }
    std::string pattern = (std::filesystem::temp_directory_path() / "velmora-test-XXXXXX").string();
    // mkdtemp rewrites the X's in place, so `pattern` holds the real name; path_ stays empty
    // unless the folder was both created and entered.
    if (mkdtemp(pattern.data()) && chdir(pattern.c_str()) == 0) path_ = pattern;
    else std::fprintf(stderr, "ScopedWorkDir: cannot create or enter %s\n", pattern.c_str());
}

ScopedWorkDir::~ScopedWorkDir() {
    if (!previous_.empty() && chdir(previous_.c_str()) != 0)
        std::fprintf(stderr, "ScopedWorkDir: cannot return to %s\n", previous_.c_str());
    if (!path_.empty()) {
        std::error_code ignored;
        // The error_code overload keeps the destructor from throwing.
        std::filesystem::remove_all(path_, ignored);
    }
}
