// Length-limited Huffman codes. The tree is built with the two-queue method
// over symbols sorted by count; when the deepest leaf exceeds the limit, the
// length histogram is repaired (every leaf over the limit is pulled up to it,
// and the Kraft sum is restored by splitting the deepest shorter leaves), then
// lengths are handed out again by count, so frequent symbols keep short codes.
#include "tools/rarwriter/HuffmanBuilder.h"

#include <algorithm>
#include <vector>

namespace rarwriter {

void buildCodeLengths(const uint32_t *freqs, int count, int maxLength, uint8_t *lengths) {
    std::vector<int> used;
    used.reserve(count);
    for (int i = 0; i < count; i++) {
        lengths[i] = 0;
        if (freqs[i] > 0) used.push_back(i);
    }
    if (used.empty()) return;
    if (used.size() == 1) {
        lengths[used[0]] = 1;
        lengths[used[0] == 0 ? 1 : 0] = 1;
        return;
    }
    // Ascending by count; ties by symbol so the result is deterministic.
    std::sort(used.begin(), used.end(),
              [&](int a, int b) { return freqs[a] != freqs[b] ? freqs[a] < freqs[b] : a < b; });
    const int n = int(used.size());
    // Nodes 0..n-1 are leaves (in sorted order), n..2n-2 inner nodes.
    std::vector<uint64_t> weight(2 * n - 1);
    std::vector<int> parent(2 * n - 1, -1);
    for (int i = 0; i < n; i++) weight[i] = freqs[used[i]];
    int leaf = 0, inner = n, next = n;
    auto takeSmallest = [&]() {
        if (leaf < n && (inner >= next || weight[leaf] <= weight[inner])) return leaf++;
        return inner++;
    };
    while (next < 2 * n - 1) {
        int a = takeSmallest();
        int b = takeSmallest();
        weight[next] = weight[a] + weight[b];
        parent[a] = parent[b] = next;
        next++;
    }
    // Depths: the root is the last node; parents always come after children.
    std::vector<int> depth(2 * n - 1, 0);
    for (int i = 2 * n - 3; i >= 0; i--) depth[i] = depth[parent[i]] + 1;

    std::vector<int> lengthCount(64, 0);
    int deepest = 0;
    for (int i = 0; i < n; i++) {
        lengthCount[depth[i]]++;
        deepest = std::max(deepest, depth[i]);
    }
    if (deepest > maxLength) {
        for (int l = maxLength + 1; l <= deepest; l++) {
            lengthCount[maxLength] += lengthCount[l];
            lengthCount[l] = 0;
        }
        // Kraft sum in units of 2^-maxLength must come back to 2^maxLength.
        uint64_t kraft = 0;
        for (int l = 1; l <= maxLength; l++) kraft += uint64_t(lengthCount[l]) << (maxLength - l);
        const uint64_t full = uint64_t(1) << maxLength;
        while (kraft > full) {
            // Move one leaf from the longest length below the limit down one
            // level and give it a sibling taken from maxLength: the leaf count
            // stays, the Kraft sum drops by one unit.
            int l = maxLength - 1;
            while (l > 0 && lengthCount[l] == 0) l--;
            lengthCount[l]--;
            lengthCount[l + 1] += 2;
            lengthCount[maxLength]--;
            kraft -= 1;
        }
    }
    // Hand out lengths: the rarest symbols (front of `used`) get the longest.
    int pos = 0;
    for (int l = 63; l >= 1; l--) {
        for (int k = 0; k < lengthCount[l]; k++) lengths[used[pos++]] = uint8_t(l);
    }
}

void assignCanonicalCodes(const uint8_t *lengths, int count, uint16_t *codes) {
    int lengthCount[16] = {0};
    for (int i = 0; i < count; i++) lengthCount[lengths[i] & 15]++;
    lengthCount[0] = 0;
    uint32_t nextCode[16] = {0};
    uint32_t code = 0;
    for (int l = 1; l < 16; l++) {
        code = (code + lengthCount[l - 1]) << 1;
        nextCode[l] = code;
    }
    for (int i = 0; i < count; i++) { codes[i] = lengths[i] ? uint16_t(nextCode[lengths[i]]++) : 0; }
}

uint64_t codedBits(const uint32_t *freqs, const uint8_t *lengths, int count) {
    uint64_t bits = 0;
    for (int i = 0; i < count; i++) bits += uint64_t(freqs[i]) * lengths[i];
    return bits;
}

} // namespace rarwriter
