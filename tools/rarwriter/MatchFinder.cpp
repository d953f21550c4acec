// Chains link every position to the previous one with the same 3-byte hash;
// prev_ is indexed modulo the window, so entries older than the window are
// overwritten and the distance check ends the walk there. Entries hold the
// low 32 bits of a position (plus one; 0 is none): the tables stay half the
// size, and a stream beyond 4 GiB can offer a stale entry, one 2^32 bytes
// (or a multiple) older than its distance says. So no candidate is offered
// on its entry alone: its bytes are compared with the current ones, the
// 2-byte candidate's as the chain's, and a stale entry is no match. Inside a long
// match the next position inherits the match one byte shorter instead of
// walking its chain again: repetitive data (flat picture areas, runs) would
// otherwise cost a full chain walk per byte.
#include "tools/rarwriter/MatchFinder.h"

#include <algorithm>

namespace rarwriter {

StreamWindow::StreamWindow(uint64_t streamSize, size_t maxSegment) : size_(streamSize) {
    buffer_.reserve(size_t(std::min<uint64_t>(streamSize, kWindow + maxSegment + kLookAhead)));
}

// The window moves by whole segments: what lies more than kWindow before the
// new segment is dropped, what follows is read.
void StreamWindow::jumpTo(uint64_t pos) {
    base_ = pos > kWindow ? pos - kWindow : 0;
    buffer_.assign(size_t(pos - base_), 0);
}

bool StreamWindow::advance(uint64_t begin, uint64_t end, const StreamRead &read) {
    const uint64_t loaded = base_ + buffer_.size();
    const uint64_t newBase = begin > kWindow ? begin - kWindow : 0;
    if (newBase > base_) {
        const size_t drop = size_t(std::min(newBase, loaded) - base_);
        buffer_.erase(buffer_.begin(), buffer_.begin() + std::ptrdiff_t(drop));
        base_ += drop;
    }
    const uint64_t target = std::min<uint64_t>(end + kLookAhead, size_);
    if (target <= loaded) return true;
    const size_t have = buffer_.size();
    buffer_.resize(have + size_t(target - loaded));
    return read(buffer_.data() + have, size_t(target - loaded));
}

// Tables are sized to the stream (at most the window), so small members do
// not pay for clearing megabytes of chain entries.
MatchFinder::MatchFinder(const StreamWindow &window, MatchFinderParams params)
    : window_(window), size_(window.streamSize()), params_(params) {
    uint32_t chain = 1024;
    while (chain < kWindow && chain < size_) chain <<= 1;
    chainMask_ = chain - 1;
    hashBits_ = 10;
    while (hashBits_ < 17 && (size_t(1) << hashBits_) < size_) hashBits_++;
    head3_.assign(size_t(1) << hashBits_, kNone);
    head2_.assign(65536, kNone);
    prev_.assign(chain, kNone);
}

uint32_t MatchFinder::hash3(uint64_t pos) const {
    const uint8_t *p = at(pos);
    uint32_t v = uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
    return (v * 2654435761u) >> (32 - hashBits_);
}

void MatchFinder::insert(uint64_t pos) {
    if (pos + 2 < size_) {
        uint32_t h = hash3(pos);
        prev_[pos & chainMask_] = head3_[h];
        head3_[h] = entry(pos);
    }
    if (pos + 1 < size_) head2_[uint32_t(at(pos)[0]) << 8 | at(pos)[1]] = entry(pos);
}

void MatchFinder::findMatches(uint64_t begin, uint64_t end, std::vector<MatchCandidate> &out) {
    out.assign(size_t(end - begin), MatchCandidate{0, 0, 0});
    uint32_t inheritedDistance = 0;
    int inheritedLength = 0;
    for (uint64_t pos = begin; pos < end; pos++) {
        MatchCandidate &c = out[size_t(pos - begin)];
        const int maxLength = int(std::min<uint64_t>(kMaxLength, end - pos));
        if (maxLength >= 2) {
            const uint8_t *cur = at(pos);
            const uint32_t p2 = head2_[uint32_t(cur[0]) << 8 | cur[1]];
            const uint32_t d2 = distanceTo(pos, p2);
            if (p2 != kNone && d2 > 0 && d2 <= 256 && d2 <= pos) {
                const uint8_t *ref = at(pos - d2);
                if (ref[0] == cur[0] && ref[1] == cur[1]) c.shortDistance = uint16_t(d2);
            }
        }
        if (inheritedLength > params_.niceLength / 2 && inheritedLength - 1 >= 3) {
            // Still inside a long match: it continues one byte shorter.
            inheritedLength = std::min(inheritedLength - 1, maxLength);
            c.distance = inheritedDistance;
            c.length = uint16_t(inheritedLength);
        } else if (maxLength >= 3) {
            const uint8_t *cur = at(pos);
            int bestLength = 2;
            uint32_t bestDistance = 0;
            uint32_t stored = head3_[hash3(pos)];
            for (int depth = params_.chainDepth; stored != kNone && depth > 0; depth--) {
                const uint32_t distance = distanceTo(pos, stored);
                if (distance == 0 || distance > kMaxDistance || distance > pos) break;
                const uint64_t candidate = pos - distance;
                const uint8_t *ref = at(candidate);
                if (ref[bestLength] == cur[bestLength] && ref[0] == cur[0] && ref[1] == cur[1]) {
                    int length = 2 + int(commonLength(cur + 2, ref + 2, uint32_t(maxLength - 2)));
                    if (length > bestLength) {
                        bestLength = length;
                        bestDistance = uint32_t(distance);
                        if (length >= params_.niceLength || length == maxLength) break;
                    }
                }
                const uint32_t next = prev_[candidate & chainMask_];
                if (next == kNone || distanceTo(pos, next) <= distance) break; // slot reused by a newer position
                stored = next;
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
