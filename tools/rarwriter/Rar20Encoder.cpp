// Compression runs in two stages per stream.
//
// Planning, member by member: the LZ parser turns the member into symbols
// (tokens) against a mirror of the decoder's match history, and the member is
// also coded as multimedia deltas for 1 to 4 channels; the smallest coding
// wins and its state (history, predictor, channel) is kept. Token runs are
// cut into blocks where new tables pay for themselves.
//
// Levels: 1 greedy, short chains; 2 lazy matching; 3 (the default) lazy with
// a second pass priced by the first pass's codes; 4 and 5 longer chains and
// the price-optimal parser. Up to level 3 only the channel count that codes
// a sample of the member smallest is tried for multimedia blocks; 4 and 5 try
// all four.
//
// Writing: tables are emitted in the order the decoder reads them: the first
// table of a fresh member at its start, and a switch symbol (269, or 256 in a
// multimedia block) followed by the next header between blocks. A member that
// continues a solid stream opens with such a switch, coded with the last
// tables of the member before. (The decoder would also take the switch at the
// very end of the member before, but unar does not: it starts each member's
// bits afresh and never looks past the last symbol, so the switch goes at
// the start, which every reader accepts.)
#include "tools/rarwriter/Rar20Encoder.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "rarfilelib/AudioPredictor.h"
#include "rarfilelib/Unpack20Tables.h"
#include "tools/rarwriter/BitWriter.h"
#include "tools/rarwriter/HuffmanBuilder.h"
#include "tools/rarwriter/MatchFinder.h"
#include "tools/rarwriter/TableHeader.h"

namespace rarwriter {
namespace {

using namespace unpack20;

constexpr int kDistOffset = kLiteralCount;                 // 298
constexpr int kRepOffset = kLiteralCount + kDistanceCount; // 346

// One coded symbol with its extra bits, in stream order:
// sym, [lenExtra], [sub symbol, subExtra].
struct Token {
    uint16_t sym;
    uint8_t channel; // multimedia: channel whose code codes sym; 0xFF: ordinary
    uint8_t lenBits;
    uint16_t lenExtra;
    int16_t sub; // distance symbol (sym >= 270) or repeat-length symbol (257..260)
    uint8_t subBits;
    uint32_t subExtra;
};

// The decoder's match history, which the match symbols depend on.
struct MatchHistory {
    uint32_t recent[4] = {0, 0, 0, 0};
    uint32_t recentIndex = 0;
    uint32_t lastDistance = 0;
    uint32_t lastLength = 0;

    void pushMatch(uint32_t length, uint32_t distance) {
        lastDistance = distance;
        lastLength = length;
        recent[recentIndex & 3] = distance;
        recentIndex++;
    }
};

// All decoder state that the symbols depend on.
struct Mirror : MatchHistory {
    int currentChannel = 0;
    AudioPredictor predictor;
};

// Estimated bits per symbol of the three ordinary codes.
struct Prices {
    uint8_t main[kLiteralCount];
    uint8_t dist[kDistanceCount];
    uint8_t rep[kRepeatLengthCount];
};

struct Block {
    bool audio = false;
    int channels = 0;
    size_t begin = 0, end = 0; // token range
    int endChannel = 0;        // multimedia: channel of the byte after the block
    std::vector<uint8_t> lengths;
};

struct MemberPlan {
    std::vector<Token> tokens;
    std::vector<Block> blocks;
    int channels = 0;
    uint64_t bits = 0;
};

struct SlotTables {
    uint8_t lengthSlot[256];
    SlotTables() {
        for (int i = 0; i < 28; i++)
            for (int v = lengthBase[i]; v < lengthBase[i] + (1 << lengthBits[i]) && v < 256; v++)
                lengthSlot[v] = uint8_t(i);
    }
};
const SlotTables kSlots;

int distanceSlot(uint32_t value) { // value = distance - 1
    return int(std::upper_bound(distanceBase, distanceBase + 48, value) - distanceBase) - 1;
}

int shortSlot(uint32_t value) { // value = distance - 1, 0..255
    int i = 7;
    while (shortDistanceBase[i] > value) i--;
    return i;
}

// Best coding of a match (length, distance) given the history; price in
// bits, or -1 when no symbol can code it.
int codeMatch(const MatchHistory &m, const Prices &p, uint32_t length, uint32_t distance, Token *out) {
    int best = -1;
    Token t{};
    if (length == m.lastLength && distance == m.lastDistance && length > 0) {
        best = p.main[kSymbolRepeatLast];
        t = Token{uint16_t(kSymbolRepeatLast), 0xFF, 0, 0, -1, 0, 0};
    }
    for (int j = 1; j <= 4; j++) {
        if (m.recent[(m.recentIndex - j) & 3] != distance) continue;
        int adjust = (distance >= 0x101) + (distance >= 0x2000) + (distance >= 0x40000);
        int v = int(length) - 2 - adjust;
        if (v >= 0 && v <= 255) {
            int r = kSlots.lengthSlot[v];
            int price = p.main[256 + j] + p.rep[r] + lengthBits[r];
            if (best < 0 || price < best) {
                best = price;
                t = Token{uint16_t(256 + j), 0xFF, 0, 0, int16_t(r), lengthBits[r], uint32_t(v - lengthBase[r])};
            }
        }
        break; // the most recent slot holding this distance
    }
    if (length == 2 && distance <= 256) {
        int i = shortSlot(distance - 1);
        int price = p.main[kSymbolShortFirst + i] + shortDistanceBits[i];
        if (best < 0 || price < best) {
            best = price;
            t = Token{uint16_t(kSymbolShortFirst + i),
                      0xFF,
                      shortDistanceBits[i],
                      uint16_t(distance - 1 - shortDistanceBase[i]),
                      -1,
                      0,
                      0};
        }
    }
    {
        int adjust = (distance >= 0x2000) + (distance >= 0x40000);
        int v = int(length) - 3 - adjust;
        if (v >= 0 && v <= 255) {
            int slot = kSlots.lengthSlot[v];
            int ds = distanceSlot(distance - 1);
            int price = p.main[kSymbolMatchFirst + slot] + lengthBits[slot] + p.dist[ds] + distanceBits[ds];
            if (best < 0 || price < best) {
                best = price;
                t = Token{uint16_t(kSymbolMatchFirst + slot), 0xFF,        lengthBits[slot],
                          uint16_t(v - lengthBase[slot]),     int16_t(ds), distanceBits[ds],
                          distance - 1 - distanceBase[ds]};
            }
        }
    }
    if (out && best >= 0) *out = t;
    return best;
}

struct LevelParams {
    MatchFinderParams finder;
    bool lazy;
    int passes;
    bool optimal; // passes after the first use the price-optimal parser
};

LevelParams levelParams(int level) {
    switch (level) {
        case 1: return {{4, 16}, false, 1, false};
        case 2: return {{16, 32}, true, 1, false};
        case 3: return {{48, 64}, true, 2, false};
        case 4: return {{192, 128}, true, 2, true};
        default: return {{1024, 257}, true, 3, true};
    }
}

void pricesFromLengths(const uint8_t *lengths374, Prices &p) {
    auto price = [](uint8_t l) { return uint8_t(l ? l : 16); };
    for (int i = 0; i < kLiteralCount; i++) p.main[i] = price(lengths374[i]);
    for (int i = 0; i < kDistanceCount; i++) p.dist[i] = price(lengths374[kDistOffset + i]);
    for (int i = 0; i < kRepeatLengthCount; i++) p.rep[i] = price(lengths374[kRepOffset + i]);
}

void initialPrices(const uint8_t *data, size_t size, Prices &p) {
    uint32_t freqs[kLzTableSize] = {0};
    for (size_t i = 0; i < size; i++) freqs[data[i]]++;
    uint8_t lengths[kLzTableSize];
    buildCodeLengths(freqs, 256, 15, lengths);
    for (int i = 0; i < 256; i++) p.main[i] = lengths[i] ? lengths[i] : 12;
    p.main[kSymbolRepeatLast] = 6;
    for (int i = 257; i <= 260; i++) p.main[i] = 6;
    for (int i = 261; i <= 268; i++) p.main[i] = 8;
    p.main[kSymbolNewTables] = 15;
    for (int i = 270; i < kLiteralCount; i++) p.main[i] = uint8_t(6 + (i - 270) / 6);
    for (int i = 0; i < kDistanceCount; i++) p.dist[i] = 5;
    for (int i = 0; i < kRepeatLengthCount; i++) p.rep[i] = uint8_t(2 + i / 6);
}

void countToken(const Token &t, uint32_t *freqs) {
    freqs[t.sym]++;
    if (t.sub >= 0) freqs[(t.sym >= kSymbolMatchFirst ? kDistOffset : kRepOffset) + t.sub]++;
}

uint64_t extraBits(const Token &t) { return uint64_t(t.lenBits) + t.subBits; }

// The LZ parser: at each position the candidate with the largest saving over
// literals wins (repeat of the last match, the four recent distances, the
// finder's longest match, a 2-byte short match); with lazy matching a
// literal is taken when the next position saves more. Every match emitted
// is one whose bytes were compared: the history's distances here, the
// finder's candidates by the finder (MatchCandidate), at any stream length.
class LzParser {
public:
    LzParser(const StreamWindow &window, const Prices &prices, bool lazy)
        : window_(window), prices_(prices), lazy_(lazy) {}

    void parse(size_t begin, size_t end, const std::vector<MatchCandidate> &matches, Mirror &m,
               std::vector<Token> &out) {
        literalPrefix_.assign(end - begin + 1, 0);
        for (size_t i = begin; i < end; i++)
            literalPrefix_[i - begin + 1] = literalPrefix_[i - begin] + prices_.main[*window_.at(i)];
        begin_ = begin;
        end_ = end;
        Choice next{};
        bool haveNext = false;
        for (size_t pos = begin; pos < end;) {
            Choice here = haveNext ? next : evaluate(pos, matches, m);
            haveNext = false;
            if (here.gain > 0 && lazy_ && here.length < 64 && pos + 1 < end) {
                next = evaluate(pos + 1, matches, m);
                haveNext = true;
                if (next.gain > here.gain) here.gain = 0;
            }
            if (here.gain <= 0) {
                out.push_back(Token{*window_.at(pos), 0xFF, 0, 0, -1, 0, 0});
                pos++;
                continue;
            }
            haveNext = false;
            out.push_back(here.token);
            m.pushMatch(here.length, here.distance);
            pos += here.length;
        }
    }

private:
    struct Choice {
        int gain;
        uint32_t length, distance;
        Token token;
    };

    uint32_t matchLength(size_t pos, uint32_t distance, uint32_t limit) const {
        return commonLength(window_.at(pos), window_.at(pos - distance), limit);
    }

    void consider(Choice &best, const Mirror &m, size_t pos, uint32_t length, uint32_t distance) {
        Token t;
        int price = codeMatch(m, prices_, length, distance, &t);
        if (price < 0) return;
        int gain = int(literalPrefix_[pos - begin_ + length] - literalPrefix_[pos - begin_]) - price;
        if (gain > best.gain || (gain == best.gain && length > best.length)) {
            best = Choice{gain, length, distance, t};
        }
    }

    Choice evaluate(size_t pos, const std::vector<MatchCandidate> &matches, const Mirror &m) {
        Choice best{0, 0, 0, Token{}};
        const uint32_t limit = uint32_t(std::min<size_t>(MatchFinder::kMaxLength, end_ - pos));
        const size_t available = std::min<size_t>(pos, MatchFinder::kMaxDistance);
        if (limit < 2) return best;
        if (m.lastLength > 0 && m.lastLength <= limit && m.lastDistance <= available &&
            matchLength(pos, m.lastDistance, m.lastLength) == m.lastLength)
            consider(best, m, pos, m.lastLength, m.lastDistance);
        for (int j = 1; j <= 4; j++) {
            uint32_t d = m.recent[(m.recentIndex - j) & 3];
            if (d == 0 || d > available) continue;
            uint32_t n = matchLength(pos, d, limit);
            if (n >= 2) consider(best, m, pos, n, d);
        }
        const MatchCandidate &c = matches[pos - begin_];
        if (c.distance) consider(best, m, pos, c.length, c.distance);
        if (c.shortDistance) consider(best, m, pos, 2, c.shortDistance);
        return best;
    }

    const StreamWindow &window_;
    const Prices &prices_;
    bool lazy_;
    size_t begin_ = 0, end_ = 0;
    std::vector<uint32_t> literalPrefix_;
};

// The price-optimal parser: a shortest path over the positions of a segment,
// where each step is a literal or a match (repeat of the last match, the four
// recent distances, the finder's match at every shorter length, a 2-byte
// short match) priced with the statistics of an earlier pass. The match
// history that prices a step is the one of the cheapest path reaching its
// start, as in other optimal parsers of history-dependent formats.
class OptimalParser {
public:
    OptimalParser(const StreamWindow &window, const Prices &prices) : window_(window), prices_(prices) {}

    void parse(size_t begin, size_t end, const std::vector<MatchCandidate> &matches, Mirror &m,
               std::vector<Token> &out) {
        const size_t segment = 32768;
        for (size_t start = begin; start < end;) {
            size_t stop = std::min(end, start + segment);
            parseSegment(begin, start, stop, end, matches, m, out);
            start = stop;
        }
    }

private:
    struct Node {
        uint32_t price;
        uint32_t length; // step that reached this node: 1 and distance 0 for a literal
        uint32_t distance;
        uint32_t from;
        MatchHistory history; // on the cheapest path to this node
    };

    uint32_t matchLength(size_t pos, uint32_t distance, uint32_t limit) const {
        return commonLength(window_.at(pos), window_.at(pos - distance), limit);
    }

    void relax(size_t i, uint32_t length, uint32_t distance, int price) {
        Node &to = nodes_[i + length];
        uint32_t total = nodes_[i].price + uint32_t(price);
        if (total < to.price) {
            to.price = total;
            to.length = length;
            to.distance = distance;
            to.from = uint32_t(i);
        }
    }

    // Lengths worth trying for a match of up to n bytes: all of them for a
    // short match, only the longest for a long one (shortening a long match
    // rarely pays and would cost a price per length).
    void tryMatch(size_t i, const MatchHistory &h, uint32_t n, uint32_t distance, uint32_t minLength) {
        const uint32_t from = n >= 32 ? n : minLength;
        for (uint32_t l = from; l <= n; l++) {
            int price = codeMatch(h, prices_, l, distance, nullptr);
            if (price >= 0) relax(i, l, distance, price);
        }
    }

    void parseSegment(size_t memberBegin, size_t start, size_t stop, size_t end,
                      const std::vector<MatchCandidate> &matches, Mirror &m, std::vector<Token> &out) {
        const size_t count = stop - start;
        nodes_.assign(count + MatchFinder::kMaxLength + 1, Node{UINT32_MAX, 0, 0, 0, MatchHistory()});
        nodes_[0].price = 0;
        nodes_[0].history = m;
        for (size_t k = 0; k < count; k++) {
            Node &node = nodes_[k];
            if (node.price == UINT32_MAX) continue;
            if (k > 0) {
                const Node &prev = nodes_[node.from];
                node.history = prev.history;
                if (node.distance) node.history.pushMatch(node.length, node.distance);
            }
            const MatchHistory &h = node.history;
            const size_t pos = start + k;
            relax(k, 1, 0, prices_.main[*window_.at(pos)]);
            const uint32_t limit = uint32_t(std::min<size_t>(MatchFinder::kMaxLength, end - pos));
            const size_t available = std::min<size_t>(pos, MatchFinder::kMaxDistance);
            if (limit < 2) continue;
            if (h.lastLength > 0 && h.lastLength <= limit && h.lastDistance <= available &&
                matchLength(pos, h.lastDistance, h.lastLength) == h.lastLength) {
                int price = codeMatch(h, prices_, h.lastLength, h.lastDistance, nullptr);
                if (price >= 0) relax(k, h.lastLength, h.lastDistance, price);
            }
            for (int j = 1; j <= 4; j++) {
                uint32_t d = h.recent[(h.recentIndex - j) & 3];
                if (d == 0 || d > available) continue;
                uint32_t n = matchLength(pos, d, limit);
                if (n >= 2) tryMatch(k, h, n, d, 2);
            }
            const MatchCandidate &c = matches[pos - memberBegin];
            if (c.distance) tryMatch(k, h, c.length, c.distance, 3);
            if (c.shortDistance) {
                int price = codeMatch(h, prices_, 2, c.shortDistance, nullptr);
                if (price >= 0) relax(k, 2, c.shortDistance, price);
            }
        }
        // Paths that jump over the segment end are not taken: the segment
        // ends at `stop` exactly, reached at the latest by a literal.
        std::vector<std::pair<uint32_t, uint32_t>> steps;
        for (size_t k = count; k > 0; k = nodes_[k].from) steps.push_back({nodes_[k].length, nodes_[k].distance});
        size_t pos = start;
        for (size_t s = steps.size(); s-- > 0;) {
            auto [length, distance] = steps[s];
            Token t{};
            if (distance == 0 || codeMatch(m, prices_, length, distance, &t) < 0) {
                for (uint32_t b = 0; b < length; b++) out.push_back(Token{*window_.at(pos + b), 0xFF, 0, 0, -1, 0, 0});
            } else {
                out.push_back(t);
                m.pushMatch(length, distance);
            }
            pos += length;
        }
    }

    const StreamWindow &window_;
    const Prices &prices_;
    std::vector<Node> nodes_;
};

// Sizes of the codes and their place in a block's length array.
int tableSize(bool audio, int channels) { return audio ? kAudioCount * channels : kLzTableSize; }

uint64_t blockBits(const uint32_t *freqs, bool audio, int channels) {
    const int size = tableSize(audio, channels);
    uint8_t lengths[kMaxTableSize];
    uint64_t bits = 0;
    if (audio) {
        for (int c = 0; c < channels; c++) {
            buildCodeLengths(freqs + c * kAudioCount, kAudioCount, 15, lengths + c * kAudioCount);
            bits += codedBits(freqs + c * kAudioCount, lengths + c * kAudioCount, kAudioCount);
        }
    } else {
        buildCodeLengths(freqs, kLiteralCount, 15, lengths);
        buildCodeLengths(freqs + kDistOffset, kDistanceCount, 15, lengths + kDistOffset);
        buildCodeLengths(freqs + kRepOffset, kRepeatLengthCount, 15, lengths + kRepOffset);
        bits = codedBits(freqs, lengths, kLzTableSize);
    }
    return bits + tableHeaderBits(lengths, size, audio);
}

void countRange(const std::vector<Token> &tokens, size_t b, size_t e, bool audio, uint32_t *freqs) {
    for (size_t i = b; i < e; i++) {
        if (audio) freqs[tokens[i].channel * kAudioCount + tokens[i].sym]++;
        else countToken(tokens[i], freqs);
    }
}

// Greedy block layout: tokens are taken in chunks; a chunk joins the current
// block unless coding it with tables of its own (plus the switch symbol and
// the new header) is smaller.
std::vector<std::pair<size_t, size_t>> splitBlocks(const std::vector<Token> &tokens, bool audio, int channels,
                                                   size_t chunk, uint64_t *bitsOut) {
    const int size = tableSize(audio, channels);
    std::vector<std::pair<size_t, size_t>> blocks;
    std::vector<uint32_t> current(size, 0), candidate(size), merged(size);
    size_t start = 0, pos = std::min(chunk, tokens.size());
    countRange(tokens, 0, pos, audio, current.data());
    uint64_t currentBits = blockBits(current.data(), audio, channels);
    uint64_t total = 0;
    while (pos < tokens.size()) {
        size_t next = std::min(pos + chunk, tokens.size());
        std::fill(candidate.begin(), candidate.end(), 0);
        countRange(tokens, pos, next, audio, candidate.data());
        for (int i = 0; i < size; i++) merged[i] = current[i] + candidate[i];
        uint64_t mergedBits = blockBits(merged.data(), audio, channels);
        uint64_t candidateBits = blockBits(candidate.data(), audio, channels);
        if (currentBits + candidateBits + 8 < mergedBits) {
            blocks.push_back({start, pos});
            total += currentBits;
            start = pos;
            current = candidate;
            currentBits = candidateBits;
        } else {
            current = merged;
            currentBits = mergedBits;
        }
        pos = next;
    }
    blocks.push_back({start, tokens.size()});
    total += currentBits;
    for (const Token &t : tokens) total += extraBits(t);
    if (bitsOut) *bitsOut = total;
    return blocks;
}

} // namespace

// Plans and writes one stream segment by segment (see StreamCompressor).
class StreamEncoder {
public:
    StreamEncoder(const std::vector<uint64_t> &memberSizes, const CompressOptions &options, StreamRead read)
        : sizes_(memberSizes), options_(options), params_(levelParams(options.level)), read_(std::move(read)),
          window_(total(memberSizes), segmentBytes()), finder_(window_, params_.finder) {}

    // The next member, segment by segment: each is planned, its tables
    // finished and its bits written before the next is read.
    bool next(const PackedWrite &write, PackedMember &result) {
        result = PackedMember();
        const uint64_t end = offset_ + sizes_[member_];
        BitWriter out;
        if (member_ > 0) {
            writeSwitch(out, codes_); // coded with the last tables of the member before
            result.newTables++;
        }
        std::vector<uint8_t> bytes;
        for (uint64_t begin = offset_; begin < end;) {
            const uint64_t stop = std::min<uint64_t>(end, begin + segmentBytes());
            if (!window_.advance(begin, stop, read_)) return false;
            MemberPlan plan = planMember(begin, stop);
            finishTables(plan, stop < window_.streamSize());
            writeSegment(out, plan, begin > offset_, result);
            out.takeBytes(bytes);
            if (!bytes.empty() && !write(bytes.data(), bytes.size())) return false;
            begin = stop;
        }
        writePadding(out, codes_, options_.padToBlocks ? 16 : 1);
        bytes = out.finish();
        if (!bytes.empty() && !write(bytes.data(), bytes.size())) return false;
        offset_ = end;
        member_++;
        return true;
    }

private:
    MemberPlan planLz(size_t begin, size_t end, const std::vector<MatchCandidate> &matches, Mirror &m) {
        Prices prices;
        initialPrices(window_.at(begin), end - begin, prices);
        MemberPlan plan;
        Mirror start = m;
        for (int pass = 0; pass < params_.passes; pass++) {
            Mirror trial = start;
            MemberPlan attempt;
            if (pass > 0 && params_.optimal) {
                OptimalParser parser(window_, prices);
                parser.parse(begin, end, matches, trial, attempt.tokens);
            } else {
                LzParser parser(window_, prices, params_.lazy);
                parser.parse(begin, end, matches, trial, attempt.tokens);
            }
            auto ranges = splitBlocks(attempt.tokens, false, 0, 4096, &attempt.bits);
            for (auto &r : ranges) {
                Block b;
                b.begin = r.first;
                b.end = r.second;
                attempt.blocks.push_back(b);
            }
            if (pass == 0 || attempt.bits < plan.bits) {
                plan = std::move(attempt);
                m = trial;
            }
            if (pass + 1 < params_.passes) {
                uint32_t freqs[kLzTableSize] = {0};
                for (const Token &t : plan.tokens) countToken(t, freqs);
                uint8_t lengths[kLzTableSize];
                buildCodeLengths(freqs, kLiteralCount, 15, lengths);
                buildCodeLengths(freqs + kDistOffset, kDistanceCount, 15, lengths + kDistOffset);
                buildCodeLengths(freqs + kRepOffset, kRepeatLengthCount, 15, lengths + kRepOffset);
                pricesFromLengths(lengths, prices);
            }
        }
        return plan;
    }

    MemberPlan planAudio(size_t begin, size_t end, int channels, Mirror &m) {
        MemberPlan plan;
        plan.channels = channels;
        plan.tokens.reserve(end - begin);
        int ch = m.currentChannel >= channels ? 0 : m.currentChannel;
        for (size_t i = begin; i < end; i++) {
            int predicted = m.predictor.predict(ch);
            unsigned delta = unsigned(predicted - *window_.at(i)) & 0xFF;
            m.predictor.decode(ch, delta);
            plan.tokens.push_back(Token{uint16_t(delta), uint8_t(ch), 0, 0, -1, 0, 0});
            if (++ch == channels) ch = 0;
        }
        m.currentChannel = ch;
        auto ranges = splitBlocks(plan.tokens, true, channels, 16384, &plan.bits);
        for (auto &r : ranges) {
            Block b;
            b.audio = true;
            b.channels = channels;
            b.begin = r.first;
            b.end = r.second;
            plan.blocks.push_back(b);
        }
        return plan;
    }

    // The channel count whose deltas code smallest on a sample of the member
    // (eight slices spread over it, each a multiple of 12 bytes from the
    // start so that every count sees the same channel phase). Full multimedia
    // coding is then tried for that count only.
    int guessChannels(size_t begin, size_t end) {
        const size_t size = end - begin;
        const size_t slice = 4096 - 4096 % 12;
        if (size <= 8 * slice) return 0;
        uint64_t bestBits = 0;
        int best = 1;
        for (int n = 1; n <= 4; n++) {
            AudioPredictor predictor = mirror_.predictor;
            std::vector<uint32_t> freqs(kAudioCount * n, 0);
            for (int k = 0; k < 8; k++) {
                size_t start = begin + (size - slice) * k / 7 / 12 * 12;
                for (size_t i = start; i < start + slice; i++) {
                    int ch = int((i - begin) % n);
                    unsigned delta = unsigned(predictor.predict(ch) - *window_.at(i)) & 0xFF;
                    predictor.decode(ch, delta);
                    freqs[ch * kAudioCount + delta]++;
                }
            }
            uint64_t bits = 0;
            uint8_t lengths[kAudioCount];
            for (int c = 0; c < n; c++) {
                buildCodeLengths(freqs.data() + c * kAudioCount, kAudioCount, 15, lengths);
                bits += codedBits(freqs.data() + c * kAudioCount, lengths, kAudioCount);
            }
            if (n == 1 || bits < bestBits) {
                bestBits = bits;
                best = n;
            }
        }
        return best;
    }

    MemberPlan planMember(size_t begin, size_t end) {
        std::vector<MatchCandidate> matches;
        finder_.findMatches(begin, end, matches);
        MemberPlan best;
        Mirror bestMirror;
        bool have = false;
        if (options_.allowOrdinary) {
            Mirror m = mirror_;
            best = planLz(begin, end, matches, m);
            bestMirror = m;
            have = true;
        }
        if (options_.allowAudio) {
            const int only = options_.forceChannels ? options_.forceChannels
                             : options_.level <= 3  ? guessChannels(begin, end)
                                                    : 0;
            for (int n = 1; n <= 4; n++) {
                if (only && n != only) continue;
                Mirror m = mirror_;
                MemberPlan plan = planAudio(begin, end, n, m);
                if (!have || plan.bits < best.bits) {
                    best = std::move(plan);
                    bestMirror = m;
                    have = true;
                }
            }
        }
        // The winner's history, predictors and channel carry into the next member.
        mirror_ = bestMirror;
        return best;
    }

    // Final code lengths of every block: the statistics plus the symbols
    // that the writer adds (the switch to the next tables when more of the
    // stream follows, a padding symbol).
    void finishTables(MemberPlan &plan, bool followed) {
        for (size_t b = 0; b < plan.blocks.size(); b++) {
            Block &block = plan.blocks[b];
            const bool switches = b + 1 < plan.blocks.size() || followed;
            const int size = tableSize(block.audio, block.channels);
            std::vector<uint32_t> freqs(size, 0);
            countRange(plan.tokens, block.begin, block.end, block.audio, freqs.data());
            if (block.audio) {
                // Channel of the byte after the block.
                const Token &last = plan.tokens[block.end - 1];
                block.endChannel = (last.channel + 1) % block.channels;
                uint32_t *endTable = freqs.data() + block.endChannel * kAudioCount;
                if (switches) endTable[kAudioSymbolNewTables]++;
                bool any = false;
                for (int s = 0; s < 256; s++) any = any || endTable[s];
                if (!any) endTable[0]++; // a padding symbol for the end
            } else if (switches) {
                freqs[kSymbolNewTables]++;
            }
            block.lengths.assign(size, 0);
            if (block.audio) {
                for (int c = 0; c < block.channels; c++)
                    buildCodeLengths(freqs.data() + c * kAudioCount, kAudioCount, 15,
                                     block.lengths.data() + c * kAudioCount);
            } else {
                buildCodeLengths(freqs.data(), kLiteralCount, 15, block.lengths.data());
                buildCodeLengths(freqs.data() + kDistOffset, kDistanceCount, 15, block.lengths.data() + kDistOffset);
                buildCodeLengths(freqs.data() + kRepOffset, kRepeatLengthCount, 15, block.lengths.data() + kRepOffset);
            }
        }
    }

    struct Codes {
        Block block; // a copy: the switch and padding after it outlive the plan
        std::vector<uint16_t> codes;
    };

    void setCodes(Codes &c, const Block &block) {
        c.block = block;
        c.codes.assign(block.lengths.size(), 0);
        if (block.audio) {
            for (int ch = 0; ch < block.channels; ch++)
                assignCanonicalCodes(block.lengths.data() + ch * kAudioCount, kAudioCount,
                                     c.codes.data() + ch * kAudioCount);
        } else {
            assignCanonicalCodes(block.lengths.data(), kLiteralCount, c.codes.data());
            assignCanonicalCodes(block.lengths.data() + kDistOffset, kDistanceCount, c.codes.data() + kDistOffset);
            assignCanonicalCodes(block.lengths.data() + kRepOffset, kRepeatLengthCount, c.codes.data() + kRepOffset);
        }
    }

    static void putSymbol(BitWriter &out, const Codes &c, int index) {
        out.put(c.codes[index], c.block.lengths[index]);
    }

    static void writeToken(BitWriter &out, const Codes &c, const Token &t) {
        if (c.block.audio) {
            putSymbol(out, c, t.channel * kAudioCount + t.sym);
            return;
        }
        putSymbol(out, c, t.sym);
        out.put(t.lenExtra, t.lenBits);
        if (t.sub >= 0) {
            putSymbol(out, c, (t.sym >= kSymbolMatchFirst ? kDistOffset : kRepOffset) + t.sub);
            // Distance extra bits may be 16 wide: put() takes up to 24.
            out.put(t.subExtra, t.subBits);
        }
    }

    static void writeSwitch(BitWriter &out, const Codes &c) {
        const Block &b = c.block;
        putSymbol(out, c, b.audio ? b.endChannel * kAudioCount + kAudioSymbolNewTables : kSymbolNewTables);
    }

    // Every member ends with at least 16 bits of padding (unar's bit reader
    // looks that far ahead of the last symbol) up to a byte boundary, or to
    // a 16-byte boundary for an enciphered member. The padding repeats the
    // code of a symbol other than the table switch, so a reader that decodes
    // one symbol past the end of a member never finds new tables there.
    static void writePadding(BitWriter &out, const Codes &c, size_t bytesAlign) {
        const Block &b = c.block;
        int index = -1;
        const int base = b.audio ? b.endChannel * kAudioCount : 0;
        const int count = b.audio ? 256 : kLiteralCount;
        for (int s = 0; s < count && index < 0; s++)
            if (s != kSymbolNewTables && b.lengths[base + s]) index = base + s;
        uint32_t code = index >= 0 ? c.codes[index] : 0;
        int length = index >= 0 ? b.lengths[index] : 1;
        const uint64_t minimum = out.bitCount() + 16;
        auto done = [&]() {
            return out.bitCount() >= minimum && out.bitsToByteBoundary() == 0 && (out.bitCount() / 8) % bytesAlign == 0;
        };
        for (int bit = length - 1; !done(); bit = bit == 0 ? length - 1 : bit - 1) out.put((code >> bit) & 1, 1);
    }

    // A segment's blocks, each after a switch from the tables before
    // (`continues`: the segment follows another of the same member).
    void writeSegment(BitWriter &out, const MemberPlan &plan, bool continues, PackedMember &result) {
        for (size_t bi = 0; bi < plan.blocks.size(); bi++) {
            const Block &b = plan.blocks[bi];
            if (bi > 0 || continues) {
                writeSwitch(out, codes_);
                result.newTables++;
            }
            writeTableHeader(out, b.lengths.data(), int(b.lengths.size()), b.audio, b.channels, previous_);
            setCodes(codes_, b);
            result.blocks++;
            for (size_t t = b.begin; t < b.end; t++) writeToken(out, codes_, plan.tokens[t]);
        }
        for (const Token &t : plan.tokens) {
            if (t.channel != 0xFF) continue;
            result.repeatLast += t.sym == kSymbolRepeatLast;
            result.recentDistance += t.sym >= 257 && t.sym <= 260;
            result.shortDistance += t.sym >= kSymbolShortFirst && t.sym < kSymbolNewTables;
        }
        // The member's coding as reported: multimedia when its last segment is.
        result.audioChannels = plan.channels;
    }

    static uint64_t total(const std::vector<uint64_t> &sizes) {
        uint64_t sum = 0;
        for (uint64_t size : sizes) sum += size;
        return sum;
    }
    size_t segmentBytes() const { return options_.segmentBytes ? options_.segmentBytes : kSegmentBytes; }

    std::vector<uint64_t> sizes_;
    CompressOptions options_;
    LevelParams params_;
    StreamRead read_;
    StreamWindow window_;
    MatchFinder finder_;
    Mirror mirror_;
    PreviousLengths previous_;
    Codes codes_;
    size_t member_ = 0;
    uint64_t offset_ = 0; // stream position of the next member
};

StreamCompressor::StreamCompressor(const std::vector<uint64_t> &memberSizes, const CompressOptions &options,
                                   StreamRead read)
    : encoder_(std::make_unique<StreamEncoder>(memberSizes, options, std::move(read))) {}

StreamCompressor::~StreamCompressor() = default;

bool StreamCompressor::next(const PackedWrite &write, PackedMember &result) { return encoder_->next(write, result); }

std::vector<PackedMember> compressStream(const std::vector<MemberInput> &members, const CompressOptions &options) {
    if (members.empty()) return {};
    std::vector<uint64_t> sizes;
    for (const MemberInput &m : members) sizes.push_back(m.size);
    size_t member = 0, done = 0;
    StreamRead read = [&](uint8_t *to, size_t size) {
        while (size > 0) {
            const size_t n = std::min(size, members[member].size - done);
            std::memcpy(to, members[member].data + done, n);
            to += n;
            size -= n;
            done += n;
            if (done == members[member].size) member++, done = 0;
        }
        return true;
    };
    StreamCompressor compressor(sizes, options, read);
    std::vector<PackedMember> result(members.size());
    for (PackedMember &packed : result) {
        std::vector<uint8_t> bytes;
        compressor.next(
            [&](const uint8_t *data, size_t size) {
                bytes.insert(bytes.end(), data, data + size);
                return true;
            },
            packed);
        packed.bytes = std::move(bytes);
    }
    return result;
}

} // namespace rarwriter
