// The archive writer: builds a whole RAR 2.0 archive in memory from named
// members (marker, main header, one file block per member with its packed
// data). Members are stored or compressed, optionally as one solid stream,
// optionally enciphered with the RAR 2.0 block cipher.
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
};

// How each member ended up in the archive.
struct MemberReport {
    std::string storedName;
    uint8_t method = rarformat::kMethodStored; // or kMethodStored + level (1..5): compressed
    uint32_t packedSize = 0;
    int audioChannels = 0; // multimedia channels used, 0 for ordinary blocks
};

// Builds the archive bytes. Returns false with a message in `error` when a
// member cannot be written (name empty or longer than 259 bytes, member of
// 4 GiB or more). `reports` (optional) receives one entry per member.
bool buildArchive(const std::vector<ArchiveMemberInput> &members, const ArchiveOptions &options,
                  std::vector<uint8_t> &archive, std::string &error, std::vector<MemberReport> *reports = nullptr);

// MS-DOS date and time (local time) of a POSIX time stamp.
uint32_t dosTimeFromUnix(int64_t seconds);

} // namespace rarwriter
