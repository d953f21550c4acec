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
#include <string>

#include "platform/files.h"
#include "rarfilelib/Crc32.h"
#include "rarfilelib/ReaderState.h"

namespace rarfile {

ArchiveReaderState state;

namespace {

using namespace rarformat;

// The most bytes one bit of compressed data can produce: a one-bit code for a
// match of the longest length (258 + 2). A member claiming more than this
// times its packed bits cannot be produced and is refused before allocation.
constexpr uint64_t kMaxBytesPerPackedBit = 260;

bool seekTo(int64_t pos) {
    if (pos < 0 || pos > int64_t(0x7FFFFFFFFFFFLL)) return false;
    return fseeko(state.archive, off_t(pos), SEEK_SET) == 0;
}

// Reads the 13-byte main header; returns the count read.
size_t readMainHeader() {
    uint8_t b[kMainHeaderSize] = {};
    size_t n = std::fread(b, 1, sizeof b, state.archive);
    state.mainHeader = parseMainHeader(b);
    return n;
}

// Reads up to 32 bytes into `raw` and decodes them as a file header whatever
// the block's type. Bytes past the end of the file read as zero.
size_t readFileHeader(uint8_t (&raw)[kFileHeaderSize]) {
    std::memset(raw, 0, sizeof raw);
    size_t n = std::fread(raw, 1, sizeof raw, state.archive);
    static_cast<BlockHeader &>(state.fileHeader) = parseBlockHeader(raw);
    return n;
}

bool checkArchiveType() {
    uint8_t mark[kMarkerSize];
    if (std::fread(mark, 1, kMarkerSize, state.archive) < kMarkerSize) return false;
    switch (classifyMarker(mark)) {
        case Marker::Rar: return readMainHeader() >= kMainHeaderSize;
        case Marker::Old: DEBUG_LOG("Attention: format as OLD detected! Can't handel archive!"); return false;
        case Marker::Unknown: break;
    }
    DEBUG_LOG(
        "unknown archive type (only plain RAR supported (normal and solid archives), SFX "
        "and Volumes are NOT supported!)");
    return false;
}

// Steps to the next file block (0x74) or sub-block (0x77), skipping all other
// blocks. Returns 32 + name bytes read for a file block, the count read for a
// sub-block, and 0 when no further block can be read (end of file, a header
// cut short, a header size below 7).
long readNextFileBlock() {
    FileHeader &h = state.fileHeader;
    uint8_t raw[kFileHeaderSize];
    size_t count;
    for (;;) {
        off_t pos = ftello(state.archive);
        if (pos < 0) return 0;
        state.blockStart = pos;
        count = readFileHeader(raw);
        if (count > 0) {
            if (h.headSize < kBlockHeaderSize) return 0;
            state.nextBlockPos = state.blockStart + h.blockSize();
            if (state.nextBlockPos <= state.blockStart) return 0;
        }
        if (count == 0 || h.type == kBlockFile || h.type == kBlockSub) break;
        if (!seekTo(state.nextBlockPos)) return 0;
    }
    state.lastBlockType = h.type;
    if (h.type != kBlockFile || count == 0) return long(count);
    if (count < kFileHeaderSize) return 0; // a file header cut short by the end of the file
    size_t nameBytes = h.nameSize >= kMaxNameSize ? kMaxNameSize : h.nameSize;
    size_t got = std::fread(h.name, 1, nameBytes, state.archive);
    h.name[got] = 0;
    if (headerCrc(raw, sizeof raw, h.name, got) != h.headCrc) DEBUG_LOG("file header broken");
    return long(kFileHeaderSize + got);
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
bool plausibleSize(const BlockHeader &h) {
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
    if (h.unpVer < kVersionMin || h.unpVer > kVersionMax) {
        DEBUG_LOG("unknown compression method");
        return false;
    }
    if (state.password[0] != 0 && (h.flags & kFileEncrypted)) {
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
    if (state.outputBuffer && (state.outputCount != h.unpSize || crc32(state.outputBuffer, h.unpSize) != h.fileCrc)) {
        DEBUG_LOG("CRC32 error - file couldn't be decompressed correctly!");
        return false;
    }
    return true;
}

// The walk of testEveryMember: every member counts as wanted.
struct EveryMember {
    MemberResultCallback onMember;
    void *context;
};

// Reports one member of testEveryMember through the log entries an
// extraction of it would leave, and to the caller.
bool finishTestedMember(const EveryMember &every, bool ok) {
    if (ok) {
        DEBUG_LOG("Extracted %u Bytes.", state.outputCount);
    } else {
        DEBUG_LOG("Error - couldn't extract >%s< and allocated %u Bytes of unused memory!", state.fileHeader.name,
                  state.outputCount);
    }
    uint32_t size = ok ? state.outputCount : 0;
    std::free(state.outputBuffer);
    state.outputBuffer = nullptr;
    state.outputCount = 0;
    state.found = false;
    every.onMember(state.fileHeader.name, size, ok ? 1 : 0, every.context);
    return ok;
}

// The window is allocated (zeroed) at the first walk and kept for later
// calls: allocating and clearing 1 MiB per call cost more than decoding a
// small picture. Only the bytes written since it was last clear are cleared
// again (see resetDecoder).
bool allocateWindow() {
    if (!state.window) {
        state.window = static_cast<unsigned char *>(std::calloc(unpack20::kWindowSize, 1));
        state.unpack.windowWritten = 0;
    }
    if (!state.window) {
        DEBUG_LOG("Can't allocate memory for decompression!");
        return false;
    }
    return true;
}

// The output buffer of the wanted member (one byte for an empty member, so
// that the caller always has a buffer to free).
bool allocateOutput(const BlockHeader &h) {
    state.outputBuffer =
        plausibleSize(h) ? static_cast<unsigned char *>(std::malloc(h.unpSize ? h.unpSize : 1)) : nullptr;
    state.outputCount = 0;
    if (!state.outputBuffer) {
        DEBUG_LOG("can't allocate memory for the file decompression");
        return false;
    }
    return true;
}

// One walk over the blocks. With `every` null it ends at the member named in
// the request; otherwise it processes each member in turn, reports each,
// and succeeds when it reaches the end of the archive cleanly.
bool walkBlocks(const EveryMember *every) {
    FileHeader &h = state.fileHeader;
    if (!checkArchiveType()) {
        DEBUG_LOG("Not a RAR file");
        return false;
    }
    if (!allocateWindow()) return false;
    // The first block follows the whole main header. A header size below the
    // 13 bytes read puts it inside the main header: like a block whose header
    // size is below its 7 bytes, that ends the walk.
    const int64_t mainRest = int64_t(state.mainHeader.headSize) - int64_t(kMainHeaderSize);
    if (mainRest < 0 || !seekTo(ftello(state.archive) + mainRest)) {
        DEBUG_LOG("Couldn't read next filename from archive (I/O error).");
        return false;
    }
    state.unpack.primed = false;
    const bool solid = (state.mainHeader.flags & kMainSolid) != 0;
    for (;;) {
        if (readNextFileBlock() <= 0) {
            // The whole archive was walked: the end of a test.
            off_t here = ftello(state.archive);
            if (every && here >= 0 && int64_t(here) >= state.archiveSize) return true;
            DEBUG_LOG("Couldn't read next filename from archive (I/O error).");
            return false;
        }
        if (state.lastBlockType == kBlockSub) {
            DEBUG_LOG("Sorry, sub-headers not supported.");
            return false;
        }
        if (every) {
            // Every entry is tested, folder entries too: the name match
            // takes any of them, so whatever a test passes the show can load
            // (a real folder entry holds no data and passes).
            state.found = true;
            DEBUG_LOG("Extracting >%s< from >%s< (password is >%s<)...", h.name, state.archivePath,
                      state.password[0] ? "********" : "(none)");
        } else {
            state.found = namesMatch(state.memberName, h.name);
        }
        if (state.found && !allocateOutput(h)) return false;
        if (every && state.found) {
            // A member that fails its check is reported and the test goes on;
            // a failure before decoding leaves a solid stream behind, so
            // nothing after it could be tested.
            const bool decodable = h.unpVer >= kVersionMin && h.unpVer <= kVersionMax;
            if (!finishTestedMember(*every, processMember()) && solid && !decodable) return false;
        } else if ((solid || state.found) && !processMember()) {
            return false;
        }
        if (!seekTo(state.nextBlockPos) && (every || !state.found)) {
            DEBUG_LOG("Couldn't read next filename from archive (I/O error).");
            return false;
        }
        if (state.found && !every) return true;
    }
}

// Opens the archive named in the request; only a regular file is opened,
// without ever waiting on a pipe or a device.
bool walkArchive(const EveryMember *every = nullptr) {
    state.found = false;
    std::string why;
    state.archive = state.archivePathTooLong ? nullptr : platform::openRegularStream(state.archivePath, why);
    if (!state.archive) {
        DEBUG_LOG("Error opening file.");
        return false;
    }
    state.archiveSize = 0;
    if (fseeko(state.archive, 0, SEEK_END) == 0) state.archiveSize = ftello(state.archive);
    std::rewind(state.archive);
    bool ok = walkBlocks(every);
    std::fclose(state.archive);
    state.archive = nullptr;
    return ok;
}

} // namespace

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

} // namespace rarfile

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

namespace rarfile {
namespace {

// Copies the request in. An archive path longer than its buffer is never
// cut short (a shorter path could name another archive): the walk then
// refuses to open it.
void beginCall(const char *memberName, const char *archivePath, const char *password) {
    if (!state.log.opened) {
        state.log.opened = true;
        openDebugLog();
    }
    if (!archivePath) archivePath = "";
    std::snprintf(state.memberName, sizeof state.memberName, "%s", memberName ? memberName : "");
    std::snprintf(state.archivePath, sizeof state.archivePath, "%s", archivePath);
    state.archivePathTooLong = std::strlen(archivePath) >= sizeof state.archivePath;
    if (password) std::snprintf(state.password, sizeof state.password, "%s", password);
    state.outputBuffer = nullptr;
    state.outputCount = 0;
}

// Neither the password nor the key derived from it outlives the call.
void forgetPassword() {
    if (state.password[0]) state.cipher.setCryptKeys("");
    std::memset(state.password, 0, sizeof state.password);
}

} // namespace
} // namespace rarfile

int testEveryMember(const char *archivePath, const char *password, MemberResultCallback onMember, void *context) {
    using rarfile::state;
    rarfile::beginCall("", archivePath, password);
    rarfile::EveryMember every{onMember, context};
    bool ok = onMember && rarfile::walkArchive(&every);
    rarfile::forgetPassword();
    std::free(state.outputBuffer);
    state.outputBuffer = nullptr;
    state.outputCount = 0;
    state.found = false;
    return ok ? 1 : 0;
}

int extractMember(unsigned char **outData, uint32_t *outSize, const char *memberName, const char *archivePath,
                  const char *password) {
    using rarfile::state;
    rarfile::beginCall(memberName, archivePath, password);
    // The password itself is never written to the log.
    DEBUG_LOG("Extracting >%s< from >%s< (password is >%s<)...", state.memberName, state.archivePath,
              state.password[0] ? "********" : "(none)");
    bool ok = outData && outSize && rarfile::walkArchive();
    rarfile::forgetPassword();
    if (ok) {
        DEBUG_LOG("Extracted %u Bytes.", state.outputCount);
    } else {
        uint32_t produced = state.outputCount;
        std::free(state.outputBuffer);
        state.outputBuffer = nullptr;
        state.outputCount = 0;
        DEBUG_LOG("Error - couldn't extract >%s< and allocated %u Bytes of unused memory!", state.memberName, produced);
    }
    if (outSize) *outSize = state.outputCount;
    if (outData) *outData = state.outputBuffer;
    if (!outData) std::free(state.outputBuffer);
    state.outputBuffer = nullptr;
    return ok ? 1 : 0;
}
