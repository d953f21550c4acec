// The RAR 2.0 compressor: LZ77 over the 1 MiB window with Huffman-coded
// symbols (ordinary blocks) or per-channel predicted bytes (multimedia
// blocks), chosen per member by size.
//
// One call compresses one stream: a single member, or all members of a solid
// archive, where each member continues the decoder state of the one before
// and opens with a switch to its own first tables.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace rarwriter {

struct MemberInput {
    const uint8_t *data;
    size_t size; // must be > 0
};

// Packed data of one member and how it was coded (for reports and tests).
struct PackedMember {
    std::vector<uint8_t> bytes;
    int audioChannels = 0; // 0: ordinary blocks; 1..4: multimedia blocks
    int blocks = 0;        // table headers written for this member
    // Ordinary-block symbols written: repeat of the last match (256), recent
    // distances (257..260), short distances (261..268), new tables (269).
    uint32_t repeatLast = 0, recentDistance = 0, shortDistance = 0, newTables = 0;
};

struct CompressOptions {
    int level = 3;             // 1 (fastest) .. 5 (smallest)
    bool allowAudio = true;    // try multimedia blocks
    bool allowOrdinary = true; // try ordinary blocks (off: multimedia only, for tests)
    int forceChannels = 0;     // 1..4: only this channel count for multimedia
    // Pad bytes appended after the bits of each member (an enciphered member
    // is padded to 16 bytes). The padding decodes as one harmless symbol, so
    // the decoder's end-of-member look-ahead never reads new tables from it.
    bool padToBlocks = false;
};

// Compresses members[0..n-1] as one stream (member i > 0 continues member
// i - 1). Returns the packed data of each member.
std::vector<PackedMember> compressStream(const std::vector<MemberInput> &members, const CompressOptions &options);

} // namespace rarwriter
