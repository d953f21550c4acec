// Small archives built in test code: a RAR block writer and a RAR 2.0 stream
// writer with explicit control of every code, for fixtures that show one
// behaviour or one fault each.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "rarfilelib/AudioPredictor.h"
#include "rarfilelib/Crc32.h"
#include "rarfilelib/Unpack20Tables.h"

namespace fixture {

using Bytes = std::vector<uint8_t>;

inline Bytes bytesOf(const std::string &s) { return Bytes(s.begin(), s.end()); }

inline void put16(Bytes &b, uint32_t v) {
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
}
inline void put32(Bytes &b, uint32_t v) {
    put16(b, v & 0xFFFF);
    put16(b, v >> 16);
}

// Bits, most significant first, as the decoder reads them.
struct BitWriter {
    Bytes bytes;
    int used = 8; // bits used in the last byte
    void put(uint32_t value, int count) {
        for (int i = count - 1; i >= 0; i--) {
            if (used == 8) {
                bytes.push_back(0);
                used = 0;
            }
            if ((value >> i) & 1) bytes.back() |= uint8_t(0x80 >> used);
            used++;
        }
    }
};

// Canonical codes from code lengths, in the order the decoder assigns them:
// shorter codes first, symbols of one length in ascending order.
struct Code {
    std::vector<uint32_t> code;
    std::vector<int> length;
    explicit Code(const std::vector<int> &lengths) : code(lengths.size()), length(lengths) {
        uint32_t next = 0;
        for (int len = 1; len <= 15; len++) {
            for (size_t s = 0; s < lengths.size(); s++)
                if (lengths[s] == len) code[s] = next++;
            next <<= 1;
        }
    }
    void put(BitWriter &w, int symbol) const { w.put(code[symbol], length[symbol]); }
};

// A RAR 2.0 compressed stream. By default the codes are flat (every literal
// symbol 9 bits, distances 6, repeat lengths 5, multimedia symbols 9), which
// makes each symbol easy to read in a failing test.
struct StreamWriter {
    BitWriter w;
    std::vector<int> lengths = std::vector<int>(unpack20::kMaxTableSize, 0); // last table sent
    Code literal{std::vector<int>(unpack20::kLiteralCount, 9)};
    Code distance{std::vector<int>(unpack20::kDistanceCount, 6)};
    Code repeatLength{std::vector<int>(unpack20::kRepeatLengthCount, 5)};
    std::vector<Code> audio;
    AudioPredictor predictor;
    int channels = 0;
    int channel = 0;

    // A table header. Code lengths are sent with a flat 5-bit bit-length code,
    // each as (new - previous) mod 16 when `keep`, else as the length itself.
    // `raw` lets a test send bit-length symbols of its own (16, 17, 18 and
    // their extra bits) as (value, bit count) pairs; `newLengths` must then
    // hold the lengths they stand for.
    void tables(const std::vector<int> &newLengths, bool audioMode = false, int channelCount = 1, bool keep = false,
                const std::vector<std::pair<uint32_t, int>> *raw = nullptr) {
        w.put(audioMode ? 1 : 0, 1);
        w.put(keep ? 1 : 0, 1);
        if (audioMode) w.put(uint32_t(channelCount - 1), 2);
        for (int i = 0; i < unpack20::kBitLengthCount; i++) w.put(5, 4);
        if (raw) {
            for (const auto &v : *raw) w.put(v.first, v.second);
        } else {
            for (size_t i = 0; i < newLengths.size(); i++) {
                int prev = keep ? lengths[i] : 0;
                w.put(uint32_t((newLengths[i] - prev) & 15), 5);
            }
        }
        for (size_t i = 0; i < newLengths.size(); i++) lengths[i] = newLengths[i];
        if (audioMode) {
            channels = channelCount;
            if (channel >= channels) channel = 0;
            audio.clear();
            for (int c = 0; c < channelCount; c++)
                audio.emplace_back(std::vector<int>(newLengths.begin() + c * 257, newLengths.begin() + (c + 1) * 257));
        } else {
            channels = 0;
            literal = Code(std::vector<int>(newLengths.begin(), newLengths.begin() + 298));
            distance = Code(std::vector<int>(newLengths.begin() + 298, newLengths.begin() + 346));
            repeatLength = Code(std::vector<int>(newLengths.begin() + 346, newLengths.begin() + 374));
        }
    }
    static std::vector<int> flatLz() {
        std::vector<int> l(374, 9);
        for (int i = 298; i < 346; i++) l[i] = 6;
        for (int i = 346; i < 374; i++) l[i] = 5;
        return l;
    }
    void flatTables(bool keep = false) { tables(flatLz(), false, 1, keep); }
    void flatAudioTables(int channelCount, bool keep = false) {
        tables(std::vector<int>(size_t(257 * channelCount), 9), true, channelCount, keep);
    }

    void symbol(int s) { literal.put(w, s); }
    void literals(const std::string &s) {
        for (unsigned char c : s) symbol(c);
    }
    static int slotFor(const uint32_t *base, const uint8_t *bits, int n, uint32_t value) {
        for (int i = n - 1; i >= 0; i--)
            if (base[i] <= value && value - base[i] < (1u << bits[i])) return i;
        return -1;
    }
    // A length-slot match (symbols 270..297); `length` is the final length,
    // at least 3 (plus one from distance 0x2000, two from 0x40000).
    void match(uint32_t length, uint32_t dist) {
        uint32_t l = length - 3 - (dist >= 0x2000) - (dist >= 0x40000);
        uint32_t lb[28];
        for (int i = 0; i < 28; i++) lb[i] = unpack20::lengthBase[i];
        int slot = slotFor(lb, unpack20::lengthBits, 28, l);
        symbol(270 + slot);
        w.put(l - lb[slot], unpack20::lengthBits[slot]);
        int d = slotFor(unpack20::distanceBase, unpack20::distanceBits, 48, dist - 1);
        distance.put(w, d);
        w.put(dist - 1 - unpack20::distanceBase[d], unpack20::distanceBits[d]);
    }
    // A recent-distance match (257..260): k = 1 for the most recent distance.
    void recent(int k, uint32_t length, uint32_t dist) {
        uint32_t l = length - 2 - (dist >= 0x101) - (dist >= 0x2000) - (dist >= 0x40000);
        uint32_t lb[28];
        for (int i = 0; i < 28; i++) lb[i] = unpack20::lengthBase[i];
        int slot = slotFor(lb, unpack20::lengthBits, 28, l);
        symbol(256 + k);
        repeatLength.put(w, slot);
        w.put(l - lb[slot], unpack20::lengthBits[slot]);
    }
    // A length-2 match at a short distance (261..268).
    void shortMatch(uint32_t dist) {
        uint32_t sb[8];
        for (int i = 0; i < 8; i++) sb[i] = unpack20::shortDistanceBase[i];
        int i = slotFor(sb, unpack20::shortDistanceBits, 8, dist - 1);
        symbol(261 + i);
        w.put(dist - 1 - sb[i], unpack20::shortDistanceBits[i]);
    }
    // Multimedia bytes, predicted with the shared predictor over the channels.
    void audioBytes(const Bytes &bytes) {
        for (uint8_t b : bytes) {
            int delta = (predictor.predict(channel) - b) & 0xFF;
            predictor.decode(channel, unsigned(delta));
            audio[size_t(channel)].put(w, delta);
            channel = (channel + 1) % channels;
        }
    }
    void audioNewTables() { audio[size_t(channel)].put(w, 256); }
    Bytes finish() const { return w.bytes; }
};

// A RAR archive assembled block by block, with correct header CRCs unless a
// test asks otherwise.
struct ArchiveWriter {
    Bytes data;
    explicit ArchiveWriter(uint16_t mainFlags = 0, int mainExtra = 0, bool rarMarker = true) {
        if (rarMarker) {
            data = {0x52, 0x61, 0x72, 0x21, 0x1A, 0x07, 0x00};
        } else {
            data = bytesOf("Orvane!");
        }
        Bytes h;
        h.push_back(0x73);
        put16(h, mainFlags);
        put16(h, uint32_t(13 + mainExtra));
        put16(h, 0);
        put32(h, 0);
        uint32_t crc = crc32(h.data(), h.size());
        put16(data, crc & 0xFFFF);
        data.insert(data.end(), h.begin(), h.end());
        for (int i = 0; i < mainExtra; i++) data.push_back(0xEE);
    }

    struct File {
        std::string name;
        Bytes packed;
        uint32_t unpSize = 0;
        uint32_t crc = 0;
        uint8_t method = 0x30;
        uint8_t version = 20;
        uint16_t flags = 0;
        int nameSizeField = -1; // -1: the name's length
        bool breakHeaderCrc = false;
        uint8_t type = 0x74;
    };

    // A stored member holding `content`.
    static File stored(const std::string &name, const Bytes &content) {
        File f;
        f.name = name;
        f.packed = content;
        f.unpSize = uint32_t(content.size());
        f.crc = crc32(content.data(), content.size());
        return f;
    }
    // A compressed member whose packed data are `stream` and unpacked bytes `content`.
    static File compressed(const std::string &name, const Bytes &stream, const Bytes &content) {
        File f = stored(name, content);
        f.packed = stream;
        f.method = 0x33;
        return f;
    }

    ArchiveWriter &add(const File &f) {
        Bytes h;
        h.push_back(f.type);
        put16(h, uint32_t(f.flags | 0x8000));
        uint32_t nameSize = f.nameSizeField >= 0 ? uint32_t(f.nameSizeField) : uint32_t(f.name.size());
        put16(h, uint32_t(32 + f.name.size()));
        put32(h, uint32_t(f.packed.size()));
        put32(h, f.unpSize);
        h.push_back(2); // host: Windows
        put32(h, f.crc);
        put32(h, 0x5A8C6000);
        h.push_back(f.version);
        h.push_back(f.method);
        put16(h, nameSize);
        put32(h, 0x20);
        h.insert(h.end(), f.name.begin(), f.name.end());
        uint32_t crc = crc32(h.data(), h.size()) ^ (f.breakHeaderCrc ? 1u : 0u);
        put16(data, crc & 0xFFFF);
        data.insert(data.end(), h.begin(), h.end());
        data.insert(data.end(), f.packed.begin(), f.packed.end());
        return *this;
    }
    // Any other block: 7-byte header (+ 4-byte data size when data are given).
    ArchiveWriter &block(uint8_t type, uint16_t flags, const Bytes &payload = {}, int headSize = -1) {
        Bytes h;
        h.push_back(type);
        bool hasData = !payload.empty();
        put16(h, uint32_t(flags | (hasData ? 0x8000 : 0)));
        put16(h, uint32_t(headSize >= 0 ? headSize : (hasData ? 11 : 7)));
        if (hasData) put32(h, uint32_t(payload.size()));
        uint32_t crc = crc32(h.data(), h.size());
        put16(data, crc & 0xFFFF);
        data.insert(data.end(), h.begin(), h.end());
        data.insert(data.end(), payload.begin(), payload.end());
        return *this;
    }
    ArchiveWriter &raw(const Bytes &b) {
        data.insert(data.end(), b.begin(), b.end());
        return *this;
    }
};

inline bool writeFile(const std::string &path, const Bytes &b) {
    FILE *f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    bool ok = std::fwrite(b.data(), 1, b.size(), f) == b.size();
    return std::fclose(f) == 0 && ok;
}

inline Bytes readFile(const std::string &path) {
    Bytes b;
    FILE *f = std::fopen(path.c_str(), "rb");
    if (!f) return b;
    int c;
    while ((c = std::fgetc(f)) != EOF) b.push_back(uint8_t(c));
    std::fclose(f);
    return b;
}

} // namespace fixture
