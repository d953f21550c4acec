/*
 * Reads the block list of a RAR 1.5-2.0 archive into an ArchiveIndex without decoding any member
 * data. readArchiveIndex opens the path as a regular file, lets readArchiveStart check the marker
 * and main header, then steps from one block header to the next by each block's size. Each header
 * is read into a zeroed buffer the size of a file header, and listedBlock keeps the fields that
 * apply to its type. Failing to open the file or a bad marker returns false with `error`; damage
 * found later sets index.problem and still returns true with the blocks read so far.
 */
#include "tools/taa/ArchiveIndex.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/files.h"
#include "rarfilelib/ArchiveFormat.h"

using namespace rarformat;

namespace {

// Only a regular file is opened: a pipe or a device is refused, not waited on.
struct File {
    // Members are built in declaration order, so `error` must come before `f`: f's initialiser
    // writes into it.
    std::string error; // before f: filled by f's initialiser
    FILE *f;
    explicit File(const char *path) : f(platform::openRegularStream(path, error)) {}
    ~File() {
        if (f) std::fclose(f);
    }
};

// One block as listed: every field of a file block; only the common part (and
// the data size, when there are data) of any other.
BlockInfo listedBlock(int64_t offset, const uint8_t (&raw)[kFileHeaderSize]) {
    BlockHeader h = parseBlockHeader(raw);
    // Without the data flag the packSize bytes are not a data size, so they are cleared and
    // blockSize then covers the header alone.
    if (!h.hasData()) h.packSize = 0;
    BlockInfo info;
    if (h.type == kBlockFile) {
        // A file block keeps every parsed header field by assigning the whole base.
        static_cast<BlockHeader &>(info) = h;
    } else {
        info.type = h.type;
        info.flags = h.flags;
        info.headSize = h.headSize;
        info.packSize = h.packSize;
    }
    info.offset = offset;
    return info;
}

// Marker and main header. False (with `error`) when the file is not an
// archive of this format.
bool readArchiveStart(FILE *f, ArchiveIndex &index, std::string &error) {
    uint8_t mark[kMarkerSize];
    if (std::fread(mark, 1, kMarkerSize, f) < kMarkerSize) {
        error = "not a RAR archive (file shorter than the 7-byte marker)";
        return false;
    }
    // Only Marker::Rar goes on; both other outcomes end the read with an error.
    switch (classifyMarker(mark)) {
        case Marker::Rar: break;
        case Marker::Old: error = "archive of the old RAR format (before 1.5), not supported"; return false;
        case Marker::Unknown: error = "not a RAR 1.5-2.0 archive (unknown marker)"; return false;
    }
    uint8_t mh[kMainHeaderSize];
    if (std::fread(mh, 1, kMainHeaderSize, f) < kMainHeaderSize) {
        error = "not a RAR archive (main header cut short)";
        return false;
    }
    MainHeader main = parseMainHeader(mh);
    index.mainFlags = main.flags;
    index.mainHeadSize = main.headSize;
    return true;
}

} // namespace

bool readArchiveIndex(const char *path, ArchiveIndex &index, std::string &error) {
    File file(path);
    if (!file.f) {
        error = "cannot open " + file.error;
        return false;
    }
    if (!readArchiveStart(file.f, index, error)) return false;
    // A main header size below the fixed size is reported as a problem, not an error: the caller
    // still gets the flags, but no blocks are walked.
    if (index.mainHeadSize < kMainHeaderSize) {
        index.problem = "main header size " + std::to_string(index.mainHeadSize) + " is below its " +
                        std::to_string(kMainHeaderSize) + " bytes";
        return true;
    }
    // The first block follows the main header's declared size, so any bytes beyond its fixed part
    // are skipped.
    int64_t pos = int64_t(kMarkerSize) + index.mainHeadSize;
    for (;;) {
        // A failed seek or a read of 0 bytes is taken as the end of the archive, with no problem
        // recorded.
        if (fseeko(file.f, off_t(pos), SEEK_SET) != 0) break;
        // Zeroed so that fields past a short read parse as 0 instead of stale bytes.
        uint8_t b[kFileHeaderSize] = {};
        size_t n = std::fread(b, 1, sizeof b, file.f);
        if (n == 0) break;
        BlockInfo info = listedBlock(pos, b);
        // A head size below the common block header could never cover a real header, so the walk
        // stops there rather than trusting it.
        if (n < kBlockHeaderSize || info.headSize < kBlockHeaderSize) {
            index.problem = "block header at offset " + std::to_string(pos) + " is damaged or cut short";
            break;
        }
        if (info.type == kBlockFile) {
            if (n < kFileHeaderSize) {
                index.problem = "file header at offset " + std::to_string(pos) + " is cut short";
                break;
            }
            char name[kMaxNameSize + 1] = {};
            // The name follows the fixed header and is read at most kMaxNameSize bytes; got is
            // smaller when the file ends early.
            size_t got = std::fread(name, 1, info.nameSize > kMaxNameSize ? kMaxNameSize : info.nameSize, file.f);
            // strnlen stops at the first NUL byte, and never beyond the bytes actually read.
            info.name.assign(name, strnlen(name, got));
            // The CRC covers the fixed header plus only the name bytes read, so a cut name gives
            // headerCrcOk false.
            info.headerCrcOk = headerCrc(b, sizeof b, name, got) == info.headCrc;
        }
        index.blocks.push_back(info);
        pos += info.blockSize();
    }
    return true;
}

std::string describeArchiveFlags(uint16_t flags) {
    static const struct {
        uint16_t bit;
        const char *name;
    } kNames[] = {{kMainVolume, "volume"}, {kMainComment, "comment"},           {kMainLocked, "locked"},
                  {kMainSolid, "solid"},   {kMainAuthenticity, "authenticity"}, {kMainRecovery, "recovery record"}};
    std::string s;
    for (const auto &n : kNames) {
        // Names are joined with ", " in the order of kNames, e.g. solid and comment give "comment,
        // solid".
        if (flags & n.bit) s += std::string(s.empty() ? "" : ", ") + n.name;
    }
    return s.empty() ? "none" : s;
}

const char *describeBlockType(uint8_t type) {
    switch (type) {
        case kBlockFile: return "file";
        case kBlockComment: return "comment";
        case kBlockAv: return "av";
        case kBlockSub: return "sub-block";
        case kBlockProtect: return "protect";
        case kBlockSign: return "sign";
        case kBlockSubhead: return "subhead";
        case kBlockEnd: return "end";
        // Any type not listed, including unknown values, is shown as "other".
        default: return "other";
    }
}
