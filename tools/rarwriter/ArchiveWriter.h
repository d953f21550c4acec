// The archive writer: writes a RAR 2.0 archive from named members (marker,
// main header, one file block per member with its packed data). Members are
// stored or compressed, optionally as one solid stream, optionally
// enciphered with the RAR 2.0 block cipher.
//
// writeArchive streams: members are read in pieces and the archive is
// written as it is made, so its memory does not grow with the input (see
// Rar20Encoder.h). buildArchive does the same in memory, for small inputs.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "rarfilelib/ArchiveFormat.h"

namespace rarwriter {

struct ArchiveMemberInput {
    std::string name; // stored as given, with '/' written as '\'
    std::vector<uint8_t> data;
    uint32_t dosTime = 0; // MS-DOS date and time of the file (0: 1980-01-01)
};

struct ArchiveOptions {
    int level = 3; // 0: store everything; 1..5 compression level
    bool solid = false;
    std::string password; // empty: not enciphered
    // Coding choices, normally left to the size comparison (tests force them).
    bool ordinaryBlocks = true; // allow LZ blocks
    bool audioBlocks = true;    // allow multimedia blocks
    int audioChannels = 0;      // 1..4: multimedia only with this channel count
    size_t segmentBytes = 0;    // compression segment, 0: the default (tests use small ones)
};

// How each member ended up in the archive.
struct MemberReport {
    std::string storedName;
    uint8_t method = rarformat::kMethodStored; // or kMethodStored + level (1..5): compressed
    uint32_t packedSize = 0;
    int audioChannels = 0; // multimedia channels used, 0 for ordinary blocks
};

// Where a member's bytes come from: read in order, and read again from the
// start when the member is stored after all (it did not get smaller).
class MemberSource {
public:
    virtual ~MemberSource() = default;
    // Starts at the first byte (again).
    virtual bool rewind(std::string &error) = 0;
    // Reads the next `size` bytes; false with `error` (naming the input)
    // when they cannot be read or are not there.
    virtual bool read(uint8_t *to, size_t size, std::string &error) = 0;
};

struct ArchiveMemberSource {
    std::string name; // as ArchiveMemberInput::name
    uint64_t size = 0;
    uint32_t dosTime = 0;
    MemberSource *source = nullptr;
};

// Where the archive goes. Bytes are appended in order; a member's header is
// rewritten in place once its data is written, and the data of a member that
// did not get smaller is cut off again and written stored.
class ArchiveSink {
public:
    virtual ~ArchiveSink() = default;
    virtual bool append(const uint8_t *data, size_t size, std::string &error) = 0;
    virtual bool overwrite(uint64_t offset, const uint8_t *data, size_t size, std::string &error) = 0;
    virtual bool truncate(uint64_t size, std::string &error) = 0;
    virtual uint64_t size() const = 0;
};

// Writes the archive to `sink`. Returns false with a message in `error` when
// a member cannot be written (name empty or longer than 259 bytes, member of
// 4 GiB or more, packed data of 4 GiB or more) or a source or the sink
// failed; the sink then holds a partial archive for the caller to discard.
bool writeArchive(const std::vector<ArchiveMemberSource> &members, const ArchiveOptions &options, ArchiveSink &sink,
                  std::string &error, std::vector<MemberReport> *reports = nullptr);

// Builds the archive bytes in memory. Returns false with a message in `error` when a
// member cannot be written (name empty or longer than 259 bytes, member of
// 4 GiB or more). `reports` (optional) receives one entry per member.
bool buildArchive(const std::vector<ArchiveMemberInput> &members, const ArchiveOptions &options,
                  std::vector<uint8_t> &archive, std::string &error, std::vector<MemberReport> *reports = nullptr);

// MS-DOS date and time (local time) of a POSIX time stamp.
uint32_t dosTimeFromUnix(int64_t seconds);

} // namespace rarwriter
