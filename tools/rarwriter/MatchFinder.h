// Hash-chain match finder over one compressed stream (all members of a solid
// archive, or one member). For every position of a segment it records the
// longest earlier match (3 bytes or more, within the 1 MiB window, not
// reaching before the stream start nor past the segment end) and the nearest
// 2-byte match within 256 bytes, for the parser to choose from.
//
// The stream is never held whole: a StreamWindow keeps the window before the
// segment being compressed, the segment and two bytes of look-ahead, so the
// compressor's memory does not grow with its input.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

namespace rarwriter {

// Number of equal bytes at cur and ref, at most limit, compared eight at a
// time (the first differing byte of a little-endian word is its lowest).
inline uint32_t commonLength(const uint8_t *cur, const uint8_t *ref, uint32_t limit) {
    static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "word compare assumes little-endian");
    uint32_t n = 0;
    while (n + 8 <= limit) {
        uint64_t a, b;
        std::memcpy(&a, cur + n, 8);
        std::memcpy(&b, ref + n, 8);
        if (a != b) return n + uint32_t(__builtin_ctzll(a ^ b) >> 3);
        n += 8;
    }
    while (n < limit && ref[n] == cur[n]) n++;
    return n;
}

// Every candidate is one whose bytes were compared: the parsers emit it
// without looking again, at any stream length.
struct MatchCandidate {
    uint32_t distance; // 0: no match of 3 bytes or more
    uint16_t length;
    uint16_t shortDistance; // nearest 2-byte match at distance 1..256, 0: none
};

struct MatchFinderParams {
    int chainDepth; // chain entries examined per position
    int niceLength; // a match this long ends the search
};

// Reads the next `size` bytes of a stream into `to`; false on a failure
// (the reader keeps its own message).
using StreamRead = std::function<bool(uint8_t *to, size_t size)>;

// The bytes of a stream that the compressor can see at one time, addressed
// by their position in the whole stream.
class StreamWindow {
public:
    static constexpr uint32_t kWindow = 0x100000;
    // Bytes past a segment's end that the finder hashes at its last positions.
    static constexpr size_t kLookAhead = 2;

    // `maxSegment`: the longest segment that advance() will be asked for.
    StreamWindow(uint64_t streamSize, size_t maxSegment);

    // Makes positions from `begin` - kWindow (or 0) to `end` + kLookAhead (or
    // the stream's end) readable, reading what is new through `read`.
    // Segments must be given in stream order, each at most maxSegment long.
    bool advance(uint64_t begin, uint64_t end, const StreamRead &read);

    // Tests only: continues the stream at `pos` as though everything before
    // had been read (the window before `pos` reads as zeros), so that a test
    // takes positions past 2^32 without reading 4 GiB. The next advance()
    // must begin at `pos`.
    void jumpTo(uint64_t pos);

    const uint8_t *at(uint64_t pos) const { return buffer_.data() + (pos - base_); }
    uint64_t streamSize() const { return size_; }

private:
    uint64_t size_;
    uint64_t base_ = 0;   // stream position of buffer_[0]
    std::vector<uint8_t> buffer_;
};

class MatchFinder {
public:
    static constexpr uint32_t kMaxDistance = 0xFFFFF; // window size - 1
    static constexpr int kMaxLength = 257;
    static constexpr uint32_t kWindow = StreamWindow::kWindow;

    // Tables are sized to the whole stream (at most the window); `window`
    // must outlive the finder.
    MatchFinder(const StreamWindow &window, MatchFinderParams params);

    // Inserts positions begin..end-1 and fills out[pos - begin] for each.
    // Segments must be given in stream order, with the window advanced to
    // each before.
    void findMatches(uint64_t begin, uint64_t end, std::vector<MatchCandidate> &out);

private:
    uint32_t hash3(uint64_t pos) const;
    void insert(uint64_t pos);
    const uint8_t *at(uint64_t pos) const { return window_.at(pos); }

    const StreamWindow &window_;
    uint64_t size_;
    MatchFinderParams params_;
    uint32_t chainMask_ = 0;
    int hashBits_ = 17;
    static constexpr uint32_t kNone = 0;
    static uint32_t entry(uint64_t pos) { return uint32_t(pos) + 1; }
    // Distance back from pos to the position an entry holds (modulo 2^32).
    static uint32_t distanceTo(uint64_t pos, uint32_t stored) { return uint32_t(pos) + 1 - stored; }

    std::vector<uint32_t> head3_;
    std::vector<uint32_t> head2_;
    std::vector<uint32_t> prev_;
};

} // namespace rarwriter
