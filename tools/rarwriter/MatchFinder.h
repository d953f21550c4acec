// Hash-chain match finder over one compressed stream (all members of a solid
// archive, or one member). For every position of a member it records the
// longest earlier match (3 bytes or more, within the 1 MiB window, not
// reaching before the stream start nor past the member end) and the nearest
// 2-byte match within 256 bytes, for the parser to choose from.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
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

struct MatchCandidate {
    uint32_t distance; // 0: no match of 3 bytes or more
    uint16_t length;
    uint16_t shortDistance; // nearest 2-byte match at distance 1..256, 0: none
};

struct MatchFinderParams {
    int chainDepth; // chain entries examined per position
    int niceLength; // a match this long ends the search
};

class MatchFinder {
public:
    static constexpr uint32_t kMaxDistance = 0xFFFFF; // window size - 1
    static constexpr int kMaxLength = 257;
    static constexpr uint32_t kWindow = 0x100000;

    // `data` is the whole stream; it must outlive the finder.
    MatchFinder(const uint8_t *data, size_t size, MatchFinderParams params);

    // Inserts positions begin..end-1 and fills out[pos - begin] for each.
    // Members must be given in stream order.
    void findMatches(size_t begin, size_t end, std::vector<MatchCandidate> &out);

private:
    uint32_t hash3(size_t pos) const;
    void insert(size_t pos);

    const uint8_t *data_;
    size_t size_;
    MatchFinderParams params_;
    uint32_t chainMask_ = 0;
    int hashBits_ = 17;
    std::vector<int32_t> head3_;
    std::vector<int32_t> head2_;
    std::vector<int32_t> prev_;
};

} // namespace rarwriter
