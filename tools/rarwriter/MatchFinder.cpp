// Chains link every position to the previous one with the same 3-byte hash;
// prev_ is indexed modulo the window, so entries older than the window are
// overwritten and the distance check ends the walk there. Inside a long
// match the next position inherits the match one byte shorter instead of
// walking its chain again: repetitive data (flat picture areas, runs) would
// otherwise cost a full chain walk per byte.
#include "tools/rarwriter/MatchFinder.h"

#include <algorithm>

namespace rarwriter {
// Tables are sized to the stream (at most the window), so small members do
// not pay for clearing megabytes of chain entries.
MatchFinder::MatchFinder(const uint8_t *data, size_t size, MatchFinderParams params)
    : data_(data), size_(size), params_(params) {
    uint32_t chain = 1024;
    while (chain < kWindow && chain < size) chain <<= 1;
    chainMask_ = chain - 1;
    hashBits_ = 10;
    while (hashBits_ < 17 && (size_t(1) << hashBits_) < size) hashBits_++;
    head3_.assign(size_t(1) << hashBits_, -1);
    head2_.assign(65536, -1);
    prev_.assign(chain, -1);
}

uint32_t MatchFinder::hash3(size_t pos) const {
    uint32_t v = uint32_t(data_[pos]) << 16 | uint32_t(data_[pos + 1]) << 8 | data_[pos + 2];
    return (v * 2654435761u) >> (32 - hashBits_);
}

void MatchFinder::insert(size_t pos) {
    if (pos + 2 < size_) {
        uint32_t h = hash3(pos);
        prev_[pos & chainMask_] = head3_[h];
        head3_[h] = int32_t(pos);
    }
    if (pos + 1 < size_) head2_[uint32_t(data_[pos]) << 8 | data_[pos + 1]] = int32_t(pos);
}

void MatchFinder::findMatches(size_t begin, size_t end, std::vector<MatchCandidate> &out) {
    out.assign(end - begin, MatchCandidate{0, 0, 0});
    uint32_t inheritedDistance = 0;
    int inheritedLength = 0;
    for (size_t pos = begin; pos < end; pos++) {
        MatchCandidate &c = out[pos - begin];
        const int maxLength = int(std::min<size_t>(kMaxLength, end - pos));
        if (maxLength >= 2) {
            int32_t p2 = head2_[uint32_t(data_[pos]) << 8 | data_[pos + 1]];
            if (p2 >= 0 && pos - size_t(p2) <= 256) c.shortDistance = uint16_t(pos - size_t(p2));
        }
        if (inheritedLength > params_.niceLength / 2 && inheritedLength - 1 >= 3) {
            // Still inside a long match: it continues one byte shorter.
            inheritedLength = std::min(inheritedLength - 1, maxLength);
            c.distance = inheritedDistance;
            c.length = uint16_t(inheritedLength);
        } else if (maxLength >= 3) {
            const uint8_t *cur = data_ + pos;
            int bestLength = 2;
            uint32_t bestDistance = 0;
            int32_t candidate = head3_[hash3(pos)];
            for (int depth = params_.chainDepth; candidate >= 0 && depth > 0; depth--) {
                size_t distance = pos - size_t(candidate);
                if (distance > kMaxDistance) break;
                const uint8_t *ref = data_ + candidate;
                if (ref[bestLength] == cur[bestLength] && ref[0] == cur[0] && ref[1] == cur[1]) {
                    int length = 2 + int(commonLength(cur + 2, ref + 2, uint32_t(maxLength - 2)));
                    if (length > bestLength) {
                        bestLength = length;
                        bestDistance = uint32_t(distance);
                        if (length >= params_.niceLength || length == maxLength) break;
                    }
                }
                int32_t next = prev_[size_t(candidate) & chainMask_];
                if (next >= candidate) break; // slot reused by a newer position
                candidate = next;
            }
            if (bestLength >= 3) {
                c.distance = bestDistance;
                c.length = uint16_t(bestLength);
            }
            inheritedDistance = bestDistance;
            inheritedLength = bestLength >= 3 ? bestLength : 0;
        } else {
            inheritedLength = 0;
        }
        insert(pos);
    }
}

} // namespace rarwriter
