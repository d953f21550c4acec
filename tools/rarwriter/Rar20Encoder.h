// The RAR 2.0 compressor: LZ77 over the 1 MiB window with Huffman-coded
// symbols (ordinary blocks) or per-channel predicted bytes (multimedia
// blocks), chosen per member by size.
//
// One stream is a single member, or all members of a solid archive, where
// each member continues the decoder state of the one before and opens with a
// switch to its own first tables.
//
// Working memory is bounded whatever the input: the stream is read and coded
// in segments of at most `segmentBytes` (the match finder looks back over the
// window across segments; tables and the choice between ordinary and
// multimedia coding are made per segment), so a member no longer than a
// segment is coded exactly as if it were held whole.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "tools/rarwriter/MatchFinder.h"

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
    size_t segmentBytes = 0; // 0: kSegmentBytes (tests use small segments)
};

// Segment length: the planning of a segment holds about 60 bytes per input
// byte, so this keeps the compressor near 100 MB at any input size.
constexpr size_t kSegmentBytes = size_t(1) << 20;

// Packed bytes of the current member as they are made; false stops the
// compression.
using PackedWrite = std::function<bool(const uint8_t *data, size_t size)>;

class StreamEncoder;

// Compresses one stream member by member, reading it in order through `read`
// and never holding more than the window and one segment of it.
class StreamCompressor {
public:
    // `memberSizes`: the stream's members in order, each > 0.
    StreamCompressor(const std::vector<uint64_t> &memberSizes, const CompressOptions &options, StreamRead read);
    ~StreamCompressor();

    // Compresses the next member, handing its packed bytes to `write` as they
    // are made (`result.bytes` stays empty; the rest of it is filled). False
    // when `read` or `write` failed; the compressor is then of no further use.
    bool next(const PackedWrite &write, PackedMember &result);

private:
    std::unique_ptr<StreamEncoder> encoder_;
};

// Compresses members[0..n-1] held in memory as one stream (member i > 0
// continues member i - 1). Returns the packed data of each member.
std::vector<PackedMember> compressStream(const std::vector<MemberInput> &members, const CompressOptions &options);

} // namespace rarwriter
