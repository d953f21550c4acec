// Member extraction and the archive walk.
//
// Policy: one state record (`state`) holds everything; each call copies the
// request in, opens the archive, walks its blocks from the first one, decodes
// the wanted member (and in a solid archive every member before it), checks
// the CRC-32, and closes and frees everything but the log state and the
// decoder state (which the next call resets before use). Damaged input never
// reads or writes outside a buffer: it ends in result 0, or in a CRC failure.
#include <cstdlib>
#include <cstring>

#include "rarfilelib/Crc32.h"
#include "rarfilelib/ReaderState.h"

namespace rarfile {

ArchiveReaderState state;

namespace {

constexpr uint8_t kBlockFile = 0x74;
constexpr uint8_t kBlockSub = 0x77;
constexpr uint16_t kFlagHasData = 0x8000;
constexpr uint16_t kFlagEncrypted = 0x0004;
constexpr uint16_t kMainSolid = 0x0008;
constexpr uint8_t kMethodStored = 0x30;

// The most bytes one bit of compressed data can produce: a one-bit code for a
// match of the longest length (258 + 2). A member claiming more than this
// times its packed bits cannot be produced and is refused before allocation.
constexpr uint64_t kMaxBytesPerPackedBit = 260;

uint16_t le16(const unsigned char *p) { return uint16_t(p[0] | p[1] << 8); }
uint32_t le32(const unsigned char *p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

bool seekTo(int64_t pos) {
    if (pos < 0 || pos > int64_t(0x7FFFFFFFFFFFLL)) return false;
    return fseeko(state.archive, off_t(pos), SEEK_SET) == 0;
}

// Reads the 13-byte main header; returns the count read.
size_t readMainHeader() {
    unsigned char b[13] = {};
    size_t n = std::fread(b, 1, sizeof b, state.archive);
    MainHeader &h = state.mainHeader;
    h.headCrc = le16(b);
    h.type = b[2];
    h.flags = le16(b + 3);
    h.headSize = le16(b + 5);
    return n;
}

// Reads up to 32 bytes and decodes them as a file header whatever the block's
// type. Bytes past the end of the file read as zero. `runningCrc` receives the
// CRC (not complemented) of bytes 2 to 31.
size_t readFileHeader(uint32_t &runningCrc) {
    unsigned char b[32] = {};
    size_t n = std::fread(b, 1, sizeof b, state.archive);
    FileHeader &h = state.fileHeader;
    h.headCrc = le16(b);
    h.type = b[2];
    h.flags = le16(b + 3);
    h.headSize = le16(b + 5);
    h.packSize = le32(b + 7);
    h.unpSize = le32(b + 11);
    h.hostOs = b[15];
    h.fileCrc = le32(b + 16);
    h.fileTime = le32(b + 20);
    h.unpVer = b[24];
    h.method = b[25];
    h.nameSize = le16(b + 26);
    h.attributes = le32(b + 28);
    runningCrc = crc32Update(0xFFFFFFFFu, b + 2, 30);
    return n;
}

bool checkArchiveType() {
    static const unsigned char kRarMarker[7] = {0x52, 0x61, 0x72, 0x21, 0x1A, 0x07, 0x00};
    unsigned char mark[7];
    if (std::fread(mark, 1, 7, state.archive) < 7) return false;
    if (std::memcmp(mark, kRarMarker, 7) == 0 || std::memcmp(mark, "Orvane!", 7) == 0) {
        return readMainHeader() >= 13;
    }
    if (mark[0] == 0x52 && mark[1] == 0x45 && mark[2] == 0x7E && mark[3] == 0x5E) {
        DEBUG_LOG("Attention: format as OLD detected! Can't handel archive!");
        return false;
    }
    DEBUG_LOG("unknown archive type (only plain RAR supported (normal and solid archives), SFX "
              "and Volumes are NOT supported!)");
    return false;
}

// Steps to the next file block (0x74) or sub-block (0x77), skipping all other
// blocks. Returns 32 + name bytes read for a file block, the count read for a
// sub-block, and 0 when no further block can be read (end of file, a header
// cut short, a header size below 7).
long readNextFileBlock() {
    FileHeader &h = state.fileHeader;
    uint32_t runningCrc = 0;
    size_t count;
    for (;;) {
        off_t pos = ftello(state.archive);
        if (pos < 0) return 0;
        state.blockStart = pos;
        count = readFileHeader(runningCrc);
        if (count > 0) {
            if (h.headSize < 7) return 0;
            state.nextBlockPos = state.blockStart + h.headSize;
            if (h.flags & kFlagHasData) state.nextBlockPos += h.packSize;
            if (state.nextBlockPos <= state.blockStart) return 0;
        }
        if (count == 0 || h.type == kBlockFile || h.type == kBlockSub) break;
        if (!seekTo(state.nextBlockPos)) return 0;
    }
    state.lastBlockType = h.type;
    if (h.type != kBlockFile || count == 0) return long(count);
    if (count < 32) return 0;  // a file header cut short by the end of the file
    size_t nameBytes = h.nameSize >= 259 ? 259 : h.nameSize;
    size_t got = std::fread(h.name, 1, nameBytes, state.archive);
    h.name[got] = 0;
    runningCrc = crc32Update(runningCrc, h.name, got);
    if ((~runningCrc & 0xFFFF) != h.headCrc) DEBUG_LOG("file header broken");
    return long(32 + got);
}

unsigned char foldNameChar(unsigned char c) {
    if (c == '\\' || c == '/') return '_';
    if (c >= 'a' && c <= 'z') return static_cast<unsigned char>(c - 'a' + 'A');
    return c;
}

// Stored member bytes: everything up to the unpacked size that the packed data
// did not deliver is set to zero, so no stale heap bytes reach the CRC.
void extractStored(uint32_t size) {
    long n = readPackedData(state.outputBuffer, size);
    if (n < 0) {
        DEBUG_LOG("Read error of stored file!");
        n = 0;
    }
    state.outputCount = uint32_t(n);
    if (state.outputCount < size) std::memset(state.outputBuffer + n, 0, size - state.outputCount);
}

// Whether the member's claimed unpacked size can come out of its packed data
// (as far as the file really holds them). Sizes up to kAlwaysAllocate are
// allocated regardless, so that a damaged member of a sensible size fails
// its CRC check like any other; only absurd claims are refused up front.
constexpr uint32_t kAlwaysAllocate = 16u << 20;
bool plausibleSize(const FileHeader &h) {
    if (h.unpSize <= kAlwaysAllocate) return true;
    uint64_t packed = h.packSize;
    off_t here = ftello(state.archive);
    if (here >= 0) {
        int64_t available = state.archiveSize - int64_t(here);
        if (available < 0) available = 0;
        if (uint64_t(available) < packed) packed = uint64_t(available);
    }
    if (h.method == kMethodStored) return h.unpSize <= packed;
    return uint64_t(h.unpSize) <= packed * 8 * kMaxBytesPerPackedBit;
}

// Decodes (or, when stored and wanted, reads) the current member and checks
// its CRC when it is the wanted one. False when the walk must fail.
bool processMember() {
    FileHeader &h = state.fileHeader;
    if (h.unpVer < 13 || h.unpVer > 20) {
        DEBUG_LOG("unknown compression method");
        return false;
    }
    if (state.password[0] != 0 && (h.flags & kFlagEncrypted)) {
        state.cryptMethod = h.unpVer;
        state.cipher.setCryptKeys(state.password);
    } else {
        state.cryptMethod = 0;
    }
    state.packedRemaining = h.packSize;
    state.bytesToProduce = h.unpSize;
    if (h.method == kMethodStored) {
        if (state.found) extractStored(h.unpSize);
    } else {
        unpackMember(state.window);
    }
    state.cryptMethod = 0;
    // A member that came out short (its data ended early, or an overrun was
    // refused) fails here without its unwritten bytes ever being read.
    if (state.outputBuffer &&
        (state.outputCount != h.unpSize || crc32(state.outputBuffer, h.unpSize) != h.fileCrc)) {
        DEBUG_LOG("CRC32 error - file couldn't be decompressed correctly!");
        return false;
    }
    return true;
}

bool walkBlocks() {
    FileHeader &h = state.fileHeader;
    if (!checkArchiveType()) {
        DEBUG_LOG("Not a RAR file");
        return false;
    }
    // The window is allocated (zeroed) at the first walk and kept for later
    // calls: allocating and clearing 1 MiB per call cost more than decoding
    // a small picture. Only the bytes written since it was last clear are
    // cleared again (see resetDecoder).
    if (!state.window) {
        state.window = static_cast<unsigned char *>(std::calloc(unpack20::kWindowSize, 1));
        state.unpack.windowWritten = 0;
    }
    if (!state.window) {
        DEBUG_LOG("Can't allocate memory for decompression!");
        return false;
    }
    // A main header shorter than its 13 bytes is not stepped back into.
    if (state.mainHeader.headSize > 13 && !seekTo(ftello(state.archive) + state.mainHeader.headSize - 13)) {
        DEBUG_LOG("Couldn't read next filename from archive (I/O error).");
        return false;
    }
    state.unpack.primed = false;
    const bool solid = (state.mainHeader.flags & kMainSolid) != 0;
    for (;;) {
        if (readNextFileBlock() <= 0) {
            DEBUG_LOG("Couldn't read next filename from archive (I/O error).");
            return false;
        }
        if (state.lastBlockType == kBlockSub) {
            DEBUG_LOG("Sorry, sub-headers not supported.");
            return false;
        }
        state.found = namesMatch(state.memberName, h.name);
        if (state.found) {
            state.outputBuffer = plausibleSize(h)
                                     ? static_cast<unsigned char *>(std::malloc(h.unpSize ? h.unpSize : 1))
                                     : nullptr;
            state.outputCount = 0;
            if (!state.outputBuffer) {
                DEBUG_LOG("can't allocate memory for the file decompression");
                return false;
            }
        }
        if ((solid || state.found) && !processMember()) return false;
        if (!seekTo(state.nextBlockPos) && !state.found) {
            DEBUG_LOG("Couldn't read next filename from archive (I/O error).");
            return false;
        }
        if (state.found) return true;
    }
}

bool walkArchive() {
    state.found = false;
    state.archive = std::fopen(state.archivePath, "rb");
    if (!state.archive) {
        DEBUG_LOG("Error opening file.");
        return false;
    }
    state.archiveSize = 0;
    if (fseeko(state.archive, 0, SEEK_END) == 0) state.archiveSize = ftello(state.archive);
    std::rewind(state.archive);
    bool ok = walkBlocks();
    std::fclose(state.archive);
    state.archive = nullptr;
    return ok;
}

}  // namespace

long readPackedData(unsigned char *buffer, uint32_t n) {
    if (n == 0) return 0;
    if (!state.archive) return 0;
    uint32_t want = n < state.packedRemaining ? n : state.packedRemaining;
    size_t got = std::fread(buffer, 1, want, state.archive);
    if (got < want && std::ferror(state.archive)) return -1;
    state.packedRemaining -= uint32_t(got);
    if (state.cryptMethod == 0) return long(got);
    if (state.cryptMethod < 20) {
        DEBUG_LOG("Old Crypt() not supported!");
        return long(got);
    }
    size_t whole = got & ~size_t(15);
    for (size_t off = 0; off < whole; off += 16) state.cipher.decryptBlock(buffer + off);
    size_t tail = got - whole;
    if (tail) {
        // The last block reaches past the bytes read: complete it from the
        // packed data that follow (the cipher's padding) in a block of its
        // own, and hand back only the bytes asked for.
        unsigned char block[16] = {};
        std::memcpy(block, buffer + whole, tail);
        uint32_t more = uint32_t(16 - tail);
        if (more > state.packedRemaining) more = state.packedRemaining;
        size_t extra = std::fread(block + tail, 1, more, state.archive);
        state.packedRemaining -= uint32_t(extra);
        state.cipher.decryptBlock(block);
        std::memcpy(buffer + whole, block, tail);
    }
    return long(got);
}

}  // namespace rarfile

bool namesMatch(const char *wanted, const char *stored) {
    const unsigned char *a = reinterpret_cast<const unsigned char *>(wanted);
    const unsigned char *b = reinterpret_cast<const unsigned char *>(stored);
    for (size_t i = 0; i < 512; i++) {
        unsigned char x = rarfile::foldNameChar(a[i]), y = rarfile::foldNameChar(b[i]);
        if (x != y) return false;
        if (x == 0) return true;
    }
    return true;
}

int extractMember(unsigned char **outData, uint32_t *outSize, const char *memberName,
                  const char *archivePath, const char *password) {
    using rarfile::state;
    if (!state.log.opened) {
        state.log.opened = true;
        rarfile::openDebugLog();
    }
    std::snprintf(state.memberName, sizeof state.memberName, "%s", memberName ? memberName : "");
    std::snprintf(state.archivePath, sizeof state.archivePath, "%s", archivePath ? archivePath : "");
    if (password) std::snprintf(state.password, sizeof state.password, "%s", password);
    state.outputBuffer = nullptr;
    state.outputCount = 0;
    // The password itself is never written to the log.
    DEBUG_LOG("Extracting >%s< from >%s< (password is >%s<)...", state.memberName,
              state.archivePath, state.password[0] ? "********" : "(none)");
    bool ok = outData && outSize && rarfile::walkArchive();
    // Neither the password nor the key derived from it outlives the call.
    if (state.password[0]) state.cipher.setCryptKeys("");
    std::memset(state.password, 0, sizeof state.password);
    if (ok) {
        DEBUG_LOG("Extracted %u Bytes.", state.outputCount);
    } else {
        uint32_t produced = state.outputCount;
        std::free(state.outputBuffer);
        state.outputBuffer = nullptr;
        state.outputCount = 0;
        DEBUG_LOG("Error - couldn't extract >%s< and allocated %u Bytes of unused memory!",
                  state.memberName, produced);
    }
    if (outSize) *outSize = state.outputCount;
    if (outData) *outData = state.outputBuffer;
    if (!outData) std::free(state.outputBuffer);
    state.outputBuffer = nullptr;
    return ok ? 1 : 0;
}
