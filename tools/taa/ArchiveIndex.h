// The block listing of an archive, read the way the reader walks it: marker,
// main header, then every block header in turn (each stepped over by its
// header size plus, when it has data, their size). For `taa list` and
// `taa test`; the extraction itself always goes through extractMember.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "rarfilelib/ArchiveFormat.h"

// One block: for a file block every header field, its name and whether its
// header CRC holds; for any other block type, flags, header size and (when it
// has data) packSize, the other fields 0.
struct BlockInfo : rarformat::BlockHeader {
    int64_t offset = 0;
    std::string name;
    bool headerCrcOk = true;
};

struct ArchiveIndex {
    uint16_t mainFlags = 0;
    uint16_t mainHeadSize = 0;
    std::vector<BlockInfo> blocks;
    std::string problem; // why the listing stopped early; empty when it reached the end
};

// Reads the listing. False (with `error` set) when the file cannot be opened
// or is not an archive of this format; a damaged block list ends the listing
// early with index.problem set.
bool readArchiveIndex(const char *path, ArchiveIndex &index, std::string &error);

// Text of the archive's main-header flags ("solid, comment") or "none".
std::string describeArchiveFlags(uint16_t flags);
// Text of a block's type ("file", "sub-block", "comment", ...).
const char *describeBlockType(uint8_t type);
