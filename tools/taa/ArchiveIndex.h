// The block listing of an archive, read the way the reader walks it: marker,
// main header, then every block header in turn (each stepped over by its
// header size plus, with flag 0x8000, its data size). For `taa list` and
// `taa test`; the extraction itself always goes through extractMember.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct BlockInfo {
    int64_t offset = 0;
    uint8_t type = 0;
    uint16_t flags = 0;
    uint16_t headSize = 0;
    uint32_t packSize = 0;    // data size for any block with flag 0x8000
    // File blocks (type 0x74) only:
    uint32_t unpSize = 0;
    uint32_t fileCrc = 0;
    uint8_t unpVer = 0;
    uint8_t method = 0;
    std::string name;
    bool headerCrcOk = true;
    bool isDirectory() const { return type == 0x74 && (flags & 0xE0) == 0xE0; }
};

struct ArchiveIndex {
    uint16_t mainFlags = 0;
    uint16_t mainHeadSize = 0;
    std::vector<BlockInfo> blocks;
    std::string problem;  // why the listing stopped early; empty when it reached the end
};

// Reads the listing. False (with `error` set) when the file cannot be opened
// or is not an archive of this format; a damaged block list ends the listing
// early with index.problem set.
bool readArchiveIndex(const char *path, ArchiveIndex &index, std::string &error);

// Text of the archive's main-header flags ("solid, comment") or "none".
std::string describeArchiveFlags(uint16_t flags);
// Text of a block's type ("file", "sub-block", "comment", ...).
const char *describeBlockType(uint8_t type);
