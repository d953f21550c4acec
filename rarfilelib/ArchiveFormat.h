// The RAR 1.5-2.0 block format, in one place for the reader's walk, taa's
// listing and the archive writer: the marker, the block types and flags, and
// the two header records with their parse and write.
//
// Layout: a 7-byte marker, a 13-byte main header, then blocks. Every block
// begins with the same 7 bytes (header CRC 2, type 1, flags 2, header size 2);
// with kHasData set a 4-byte size of the data after the header follows. A file
// block's header is 32 bytes, then its name (not NUL-terminated). Every
// multi-byte field is little-endian and unsigned.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "rarfilelib/Crc32.h"

namespace rarformat {

// Little-endian fields.
inline uint16_t get16(const uint8_t *p) { return uint16_t(p[0] | p[1] << 8); }
inline uint32_t get32(const uint8_t *p) { return uint32_t(get16(p)) | uint32_t(get16(p + 2)) << 16; }
inline void put16(uint8_t *p, uint32_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
inline void put32(uint8_t *p, uint32_t v) {
    put16(p, v & 0xFFFF);
    put16(p + 2, v >> 16);
}

// Markers. The "Orvane!" marker is accepted exactly like the RAR one; an
// archive of the format before 1.5 is recognised only to be refused.
constexpr size_t kMarkerSize = 7;
constexpr uint8_t kRarMarker[kMarkerSize] = {0x52, 0x61, 0x72, 0x21, 0x1A, 0x07, 0x00}; // "Rar!" 1A 07 00
constexpr uint8_t kOrvaneMarker[kMarkerSize] = {'O', 'r', 'v', 'a', 'n', 'e', '!'};
constexpr uint8_t kOldMarker[4] = {0x52, 0x45, 0x7E, 0x5E}; // "RE~^"

enum class Marker { Rar, Old, Unknown };
inline Marker classifyMarker(const uint8_t mark[kMarkerSize]) {
    if (std::memcmp(mark, kRarMarker, kMarkerSize) == 0 || std::memcmp(mark, kOrvaneMarker, kMarkerSize) == 0)
        return Marker::Rar;
    if (std::memcmp(mark, kOldMarker, sizeof kOldMarker) == 0) return Marker::Old;
    return Marker::Unknown;
}

// Header sizes.
constexpr size_t kMainHeaderSize = 13;
constexpr size_t kBlockHeaderSize = 7; // the part every block shares
constexpr size_t kFileHeaderSize = 32; // before the name
constexpr size_t kMaxNameSize = 259;   // name bytes the reader keeps

// Block types.
constexpr uint8_t kBlockMain = 0x73;
constexpr uint8_t kBlockFile = 0x74;
constexpr uint8_t kBlockComment = 0x75;
constexpr uint8_t kBlockAv = 0x76;
constexpr uint8_t kBlockSub = 0x77;
constexpr uint8_t kBlockProtect = 0x78;
constexpr uint8_t kBlockSign = 0x79;
constexpr uint8_t kBlockSubhead = 0x7A;
constexpr uint8_t kBlockEnd = 0x7B;

// Main header flags.
constexpr uint16_t kMainVolume = 0x0001;
constexpr uint16_t kMainComment = 0x0002;
constexpr uint16_t kMainLocked = 0x0004;
constexpr uint16_t kMainSolid = 0x0008;
constexpr uint16_t kMainAuthenticity = 0x0020;
constexpr uint16_t kMainRecovery = 0x0040;

// Block flags: kHasData for any block, the others for file blocks.
constexpr uint16_t kHasData = 0x8000;
constexpr uint16_t kFileSplitBefore = 0x0001; // continued from the previous volume
constexpr uint16_t kFileSplitAfter = 0x0002;  // continued in the next volume
constexpr uint16_t kFileEncrypted = 0x0004;
constexpr uint16_t kFileComment = 0x0008;
constexpr uint16_t kFileSolid = 0x0010;      // continues the previous member's decoder state
constexpr uint16_t kFileWindowMask = 0x00E0; // dictionary size field
constexpr uint16_t kFileWindow1M = 0x0080;   // 1024 KB
constexpr uint16_t kFileDirectory = 0x00E0;  // all dictionary bits: a folder entry
constexpr uint16_t kFileUnicode = 0x0200;    // the name holds a second, Unicode form
constexpr uint16_t kFileExtTime = 0x1000;    // extended times follow the name

// File block fields.
constexpr uint8_t kMethodStored = 0x30; // '0'; '1'..'5' are compression levels
constexpr uint8_t kVersionMin = 13;     // version needed: 1.3 to 2.0 are read
constexpr uint8_t kVersionMax = 20;
constexpr uint8_t kHostMsDos = 0;
constexpr uint8_t kHostWin32 = 2;

struct MainHeader {
    uint16_t headCrc = 0;
    uint8_t type = kBlockMain;
    uint16_t flags = 0;
    uint16_t headSize = kMainHeaderSize;
    uint16_t reserved1 = 0;
    uint32_t reserved2 = 0;
};

// A block header read with the file block's layout. Only type, flags, header
// size and (with kHasData) packSize mean anything in blocks of other types.
struct BlockHeader {
    uint16_t headCrc = 0;
    uint8_t type = kBlockFile;
    uint16_t flags = 0;
    uint16_t headSize = 0;
    uint32_t packSize = 0;
    uint32_t unpSize = 0;
    uint8_t hostOs = 0;
    uint32_t fileCrc = 0;
    uint32_t fileTime = 0;
    uint8_t unpVer = 0;
    uint8_t method = 0;
    uint16_t nameSize = 0;
    uint32_t attributes = 0;

    bool hasData() const { return (flags & kHasData) != 0; }
    bool isDirectory() const { return type == kBlockFile && (flags & kFileWindowMask) == kFileDirectory; }
    // Bytes from the block's start to the next block's.
    int64_t blockSize() const { return int64_t(headSize) + (hasData() ? int64_t(packSize) : 0); }
};

// The layouts: each field with its offset, the one statement of where a field
// lies, for parse and write alike.
template <class Header, class Visit>
void sharedFields(Header &h, Visit &field) { // the 7 bytes every block begins with
    field(h.headCrc, 0);
    field(h.type, 2);
    field(h.flags, 3);
    field(h.headSize, 5);
}

template <class Header, class Visit>
void mainHeaderFields(Header &h, Visit &&field) {
    sharedFields(h, field);
    field(h.reserved1, 7);
    field(h.reserved2, 9);
}

template <class Header, class Visit>
void blockHeaderFields(Header &h, Visit &&field) {
    sharedFields(h, field);
    field(h.packSize, 7);
    field(h.unpSize, 11);
    field(h.hostOs, 15);
    field(h.fileCrc, 16);
    field(h.fileTime, 20);
    field(h.unpVer, 24);
    field(h.method, 25);
    field(h.nameSize, 26);
    field(h.attributes, 28);
}

inline void getField(uint8_t &f, const uint8_t *p) { f = p[0]; }
inline void getField(uint16_t &f, const uint8_t *p) { f = get16(p); }
inline void getField(uint32_t &f, const uint8_t *p) { f = get32(p); }
inline void putField(uint8_t f, uint8_t *p) { p[0] = f; }
inline void putField(uint16_t f, uint8_t *p) { put16(p, f); }
inline void putField(uint32_t f, uint8_t *p) { put32(p, f); }

inline MainHeader parseMainHeader(const uint8_t b[kMainHeaderSize]) {
    MainHeader h;
    mainHeaderFields(h, [b](auto &f, size_t at) { getField(f, b + at); });
    return h;
}

inline void writeMainHeader(const MainHeader &h, uint8_t b[kMainHeaderSize]) {
    mainHeaderFields(h, [b](const auto &f, size_t at) { putField(f, b + at); });
}

inline BlockHeader parseBlockHeader(const uint8_t b[kFileHeaderSize]) {
    BlockHeader h;
    blockHeaderFields(h, [b](auto &f, size_t at) { getField(f, b + at); });
    return h;
}

inline void writeBlockHeader(const BlockHeader &h, uint8_t b[kFileHeaderSize]) {
    blockHeaderFields(h, [b](const auto &f, size_t at) { putField(f, b + at); });
}

// The header CRC field's value: the low 16 bits of the CRC-32 of the header
// from its type byte on, followed by the name for a file block.
inline uint16_t headerCrc(const uint8_t *header, size_t size, const void *name = nullptr, size_t nameSize = 0) {
    uint32_t c = crc32Update(0xFFFFFFFFu, header + 2, size - 2);
    c = crc32Update(c, name, nameSize);
    return uint16_t(~c & 0xFFFF);
}

// Fills in the header CRC field of a header (with its name) of `size` bytes.
inline void sealHeaderCrc(uint8_t *header, size_t size) { put16(header, headerCrc(header, size)); }

} // namespace rarformat
