// The archive writer: code construction, archive layout, and round trips of
// every kind of member through our reader and through unar.
#include <gtest/gtest.h>

#include <cstring>

#include "rarfilelib/Crc32.h"
#include "tools/rarwriter/ArchiveWriter.h"
#include "tools/rarwriter/HuffmanBuilder.h"
#include "tools/rarwriter/MatchFinder.h"
#include "tools/rarwriter/Rar20Encoder.h"
#include "rarwriter/WriterTestData.h"
#include "support/TestArchive.h"

using rarwriter::ArchiveMemberInput;
using rarwriter::ArchiveOptions;
using rarwriter::MemberReport;

namespace {

uint32_t le16(const Bytes &b, size_t at) { return b[at] | b[at + 1] << 8; }
uint32_t le32(const Bytes &b, size_t at) { return le16(b, at) | le16(b, at + 2) << 16; }

// Kraft sum of a code in units of 2^-15: exactly 2^15 for a complete code.
uint32_t kraft(const std::vector<uint8_t> &lengths) {
    uint32_t sum = 0;
    for (uint8_t l : lengths)
        if (l) sum += 1u << (15 - l);
    return sum;
}

TEST(HuffmanBuilder, CodesAreCompleteAndLimitedTo15Bits) {
    struct Case {
        const char *what;
        std::vector<uint32_t> freqs;
    };
    std::vector<uint32_t> fibonacci(40);
    fibonacci[0] = fibonacci[1] = 1;
    for (size_t i = 2; i < fibonacci.size(); i++) fibonacci[i] = fibonacci[i - 1] + fibonacci[i - 2];
    std::vector<uint32_t> wide(298, 1);
    wide[0] = 1u << 30;
    std::vector<uint32_t> sparse(257, 0);
    sparse[3] = 5;
    sparse[200] = 1;
    sparse[256] = 9;
    const Case cases[] = {{"fibonacci (unlimited depth 38)", fibonacci},
                          {"one dominant symbol among 298", wide},
                          {"three used symbols among 257", sparse},
                          {"two equal", {7, 7}}};
    for (const Case &c : cases) {
        std::vector<uint8_t> lengths(c.freqs.size());
        rarwriter::buildCodeLengths(c.freqs.data(), int(c.freqs.size()), 15, lengths.data());
        EXPECT_EQ(kraft(lengths), 1u << 15) << c.what;
        for (size_t i = 0; i < lengths.size(); i++) {
            EXPECT_LE(lengths[i], 15) << c.what;
            EXPECT_EQ(lengths[i] != 0, c.freqs[i] != 0) << c.what << " symbol " << i;
        }
    }
}

TEST(HuffmanBuilder, SingleSymbolIsPairedAndCodesAreCanonical) {
    uint32_t one[5] = {0, 0, 4, 0, 0};
    uint8_t lengths[5];
    rarwriter::buildCodeLengths(one, 5, 15, lengths);
    EXPECT_EQ(std::vector<uint8_t>(lengths, lengths + 5), (std::vector<uint8_t>{1, 0, 1, 0, 0}));

    // Shorter codes first; equal lengths in symbol order.
    const uint8_t canonical[5] = {2, 1, 3, 0, 3};
    uint16_t codes[5];
    rarwriter::assignCanonicalCodes(canonical, 5, codes);
    EXPECT_EQ(codes[1], 0b0);
    EXPECT_EQ(codes[0], 0b10);
    EXPECT_EQ(codes[2], 0b110);
    EXPECT_EQ(codes[4], 0b111);
}

TEST(ArchiveWriter, HeadersCarryTheFieldsAndCrcs) {
    std::vector<ArchiveMemberInput> members = {{"dir/a.txt", makeText(5000, 1), 0x5A8C6BD2u},
                                               {"b.bin", makeRandom(300, 2), 0},
                                               {"c.txt", makeText(4000, 3), 0},
                                               {"empty", {}, 0}};
    ArchiveOptions options;
    options.solid = true;
    options.level = 4;
    options.password = "pw";
    Bytes a;
    std::string error;
    ASSERT_TRUE(rarwriter::buildArchive(members, options, a, error));
    const uint8_t marker[7] = {0x52, 0x61, 0x72, 0x21, 0x1A, 0x07, 0x00};
    ASSERT_EQ(std::memcmp(a.data(), marker, 7), 0);
    EXPECT_EQ(a[9], 0x73);
    EXPECT_EQ(le16(a, 10), 0x0008u); // solid
    EXPECT_EQ(le16(a, 12), 13u);
    EXPECT_EQ(le16(a, 7), crc32(&a[9], 11) & 0xFFFF);

    size_t at = 20;
    for (size_t k = 0; k < members.size(); k++) {
        SCOPED_TRACE(members[k].name);
        const uint32_t headerSize = le16(a, at + 5), packed = le32(a, at + 7);
        EXPECT_EQ(a[at + 2], 0x74);
        EXPECT_EQ(le16(a, at), crc32(&a[at + 2], headerSize - 2) & 0xFFFF);
        const uint32_t flags = le16(a, at + 3);
        EXPECT_EQ(flags & 0x8000, 0x8000u);
        EXPECT_EQ(flags & 0x0010, (k == 1 || k == 2) ? 0x0010u : 0u); // continues the stream
        EXPECT_EQ(flags & 0x0004, members[k].data.empty() ? 0u : 0x0004u);
        EXPECT_EQ(packed % 16, 0u);
        EXPECT_EQ(le32(a, at + 11), members[k].data.size());
        EXPECT_EQ(le32(a, at + 16), crc32(members[k].data.data(), members[k].data.size()));
        EXPECT_EQ(le32(a, at + 20), members[k].dosTime ? members[k].dosTime : 0x00210000u); // 1980-01-01
        EXPECT_EQ(a[at + 24], 20);
        EXPECT_EQ(a[at + 25], members[k].data.empty() ? 0x30 : 0x34);
        std::string name(a.begin() + long(at) + 32, a.begin() + long(at) + 32 + le16(a, at + 26));
        std::string expected = members[k].name;
        if (k == 0) expected = "dir\\a.txt";
        EXPECT_EQ(name, expected);
        at += headerSize + packed;
    }
    EXPECT_EQ(at, a.size());
    ScopedWorkDir dir;
    expectRoundTrip(members, options, "headers.rar");
}

TEST(ArchiveWriter, RefusesNamesTheReaderCannotMatch) {
    Bytes a;
    std::string error;
    EXPECT_FALSE(rarwriter::buildArchive({{std::string(260, 'x'), {1}, 0}}, {}, a, error));
    EXPECT_NE(error.find("259"), std::string::npos);
    EXPECT_FALSE(rarwriter::buildArchive({{"", {1}, 0}}, {}, a, error));
}

struct RoundTripCase {
    const char *name;
    Bytes data;
    int level;
    uint8_t method; // expected method byte
};

TEST(ArchiveWriterRoundTrip, SingleMembersOfEveryKind) {
    ScopedWorkDir dir;
    const std::vector<RoundTripCase> cases = {
        {"empty", {}, 3, 0x30},
        {"one-byte", {0x41}, 5, 0x30},
        {"random", makeRandom(70000, 5), 3, 0x30}, // stored fallback
        {"text-m0", makeText(20000, 6), 0, 0x30},
        {"text-m1", makeText(150000, 7), 1, 0x31},
        {"text-m2", makeText(150000, 8), 2, 0x32},
        {"text-m3", makeText(150000, 9), 3, 0x33},
        {"text-m4", makeText(150000, 10), 4, 0x34},
        {"text-m5", makeText(150000, 11), 5, 0x35},
        {"runs", Bytes(100000, 0x55), 3, 0x33},
        {"picture24.tga", makePicture(96, 80, 24, 12), 3, 0x33},
        {"picture32.tga", makePicture(64, 64, 32, 13), 5, 0x35},
    };
    for (const RoundTripCase &c : cases) {
        SCOPED_TRACE(c.name);
        ArchiveOptions options;
        options.level = c.level;
        std::vector<MemberReport> reports;
        expectRoundTrip({{c.name, c.data, 0}}, options, std::string(c.name) + ".rar", &reports);
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_EQ(reports[0].method, c.method);
        if (c.method != 0x30) { EXPECT_LT(reports[0].packedSize, c.data.size() / 2); }
    }
}

TEST(ArchiveWriterRoundTrip, MultimediaBlocksOfOneToFourChannels) {
    ScopedWorkDir dir;
    const Bytes picture = makePicture(80, 60, 24, 21);
    for (int channels = 1; channels <= 4; channels++) {
        SCOPED_TRACE(channels);
        ArchiveOptions options;
        options.audioChannels = channels;
        options.ordinaryBlocks = false;
        // Odd sizes end the member on every channel.
        Bytes data(picture.begin(), picture.end() - channels);
        std::vector<MemberReport> reports;
        expectRoundTrip({{"mm.tga", data, 0}}, options, "mm.rar", &reports);
        EXPECT_EQ(reports[0].audioChannels, channels);
        // Solid: the second member continues the predictors and the channel.
        options.solid = true;
        expectRoundTrip({{"mm.tga", data, 0}, {"mm2.tga", makePicture(30, 20, 32, 22), 0}}, options, "mm-solid.rar",
                        &reports);
        EXPECT_EQ(reports[1].audioChannels, channels);
    }
}

TEST(ArchiveWriterRoundTrip, PicturesChooseMultimediaAndTextChoosesOrdinaryBlocks) {
    ScopedWorkDir dir;
    std::vector<MemberReport> reports;
    expectRoundTrip({{"p.tga", makePicture(128, 96, 24, 31), 0}, {"t.txt", makeText(30000, 32), 0}}, ArchiveOptions(),
                    "choice.rar", &reports);
    EXPECT_EQ(reports[0].audioChannels, 3);
    EXPECT_EQ(reports[1].audioChannels, 0);
}

TEST(ArchiveWriterRoundTrip, SolidArchiveOfManyMembers) {
    ScopedWorkDir dir;
    std::vector<ArchiveMemberInput> members;
    for (int i = 0; i < 36; i++) {
        Bytes data;
        switch (i % 6) {
            case 0: data = makeText(3000 + size_t(i) * 100, uint32_t(i)); break;
            case 1: data = makePicture(16 + i, 16, i % 4 ? 24 : 32, uint32_t(i)); break;
            case 2: // empty members end a chain: only two of them
                if (i != 2 && i != 26) data = makePicture(8, 8, 24, uint32_t(i));
                break;
            case 3: data = {uint8_t(i)}; break;
            case 4: data = makeRandom(700, uint32_t(i)); break;
            default: data = makeText(20000, 99); break; // repeats an earlier member whole
        }
        members.push_back({"m" + std::to_string(i), data, 0});
    }
    for (bool encrypted : {false, true}) {
        SCOPED_TRACE(encrypted);
        ArchiveOptions options;
        options.solid = true;
        if (encrypted) options.password = "solid secret";
        std::vector<MemberReport> reports;
        expectRoundTrip(members, options, encrypted ? "solid-enc.rar" : "solid.rar", &reports);
        // The repeated member costs next to nothing once the stream has seen it
        // (m5 and m11 are in one chain).
        EXPECT_LT(reports[11].packedSize, 100u);
    }
}

TEST(ArchiveWriterRoundTrip, EncipheredMembers) {
    ScopedWorkDir dir;
    ArchiveOptions options;
    options.password = "password"; // even length
    std::vector<ArchiveMemberInput> members = {{"t.txt", makeText(40000, 41), 0},
                                               {"r.bin", makeRandom(1000, 42), 0},
                                               {"e", {}, 0},
                                               {"o", {7}, 0},
                                               {"s.tga", makePicture(32, 32, 32, 43), 0}};
    expectRoundTrip(members, options, "enc.rar");
    options.password = "odd"; // pairs its last character with the terminating zero
    options.level = 0;
    expectRoundTrip(members, options, "enc-stored.rar");
}

// The compressor reads and codes a stream in segments (a megabyte; 4 KiB
// here, so that small members span many): tables, the choice of multimedia
// or ordinary blocks and the stored fallback all cross segment boundaries,
// and matches reach back into earlier segments.
TEST(ArchiveWriterRoundTrip, MembersLongerThanASegment) {
    ScopedWorkDir dir;
    Bytes mixed = makeText(9000, 71);
    const Bytes picture = makePicture(64, 48, 24, 72), noise = makeRandom(7000, 73);
    mixed.insert(mixed.end(), picture.begin(), picture.end());
    mixed.insert(mixed.end(), noise.begin(), noise.end());
    mixed.insert(mixed.end(), mixed.begin(), mixed.begin() + 9000); // the text again, segments later
    const std::vector<ArchiveMemberInput> members = {{"mixed", mixed, 0},
                                                     {"random", makeRandom(20000, 74), 0}, // stored fallback
                                                     {"short", makeText(700, 75), 0},
                                                     {"picture.tga", makePicture(100, 70, 32, 76), 0}};
    for (int variant = 0; variant < 4; variant++) {
        SCOPED_TRACE(variant);
        ArchiveOptions options;
        options.segmentBytes = 4096;
        options.solid = variant & 1;
        if (variant & 2) options.password = "segments";
        options.level = variant == 3 ? 5 : 3;
        std::vector<MemberReport> reports;
        expectRoundTrip(members, options, "segments.rar", &reports);
        ASSERT_EQ(reports.size(), members.size());
        // Without the match back over three segments the repeated text would
        // cost about a third of its 9000 bytes again.
        Bytes once(mixed.begin(), mixed.end() - 9000);
        std::vector<MemberReport> onceReports;
        expectRoundTrip({{"mixed", once, 0}}, options, "once.rar", &onceReports);
        EXPECT_LT(reports[0].packedSize, onceReports[0].packedSize + 200);
        if (!options.solid) { EXPECT_EQ(reports[1].method, 0x30); }
    }
}

TEST(ArchiveWriter, UsesTheWholeSymbolAlphabetOnChangingData) {
    Bytes data = makeText(60000, 51);
    const Bytes noise = makeRandom(60000, 52);
    data.insert(data.end(), noise.begin(), noise.end());
    const Bytes more = makeText(60000, 53);
    data.insert(data.end(), more.begin(), more.end());
    // Records that differ from the one before in their first byte only: the
    // same match (length 23, distance 24) again and again.
    const Bytes record = makeRandom(24, 54);
    for (int r = 0; r < 2000; r++) {
        data.push_back(uint8_t(r * 7));
        data.insert(data.end(), record.begin() + 1, record.end());
    }
    rarwriter::CompressOptions options;
    options.level = 4;
    auto packed = rarwriter::compressStream({{data.data(), data.size()}}, options);
    ASSERT_EQ(packed.size(), 1u);
    EXPECT_GE(packed[0].blocks, 3);
    EXPECT_GE(packed[0].newTables, 2u);
    EXPECT_GT(packed[0].repeatLast, 0u);
    EXPECT_GT(packed[0].recentDistance, 0u);
    EXPECT_GT(packed[0].shortDistance, 0u);
}

// The match finder's tables keep the low 32 bits of a position, so past 4 GiB
// of one solid stream an entry can be 2^32 bytes older than its distance
// says. The window jumps there instead of reading 4 GiB. Every candidate the
// finder offers must be the bytes it claims; a pair seen only 2^32 + 40 bytes
// back (the "QZ") is no candidate, one seen 40 bytes back across the
// 2^32 boundary is.
TEST(MatchFinder, EveryCandidateIsTheBytesItClaimsPastFourGiB) {
    constexpr uint64_t k4G = uint64_t(1) << 32;
    struct Case {
        const char *what;
        uint64_t jump;   // where the second segment starts
        uint64_t pairAt; // its "QZ"
        uint16_t expectedShort;
    };
    const Case cases[] = {
        {"a pair 2^32 + 40 bytes back", k4G + 100, k4G + 140, 0},
        {"a pair 2^33 + 40 bytes back", 2 * k4G + 60, 2 * k4G + 140, 0},
        {"a pair 40 bytes back across 2^32", k4G - 50, k4G + 5, 40},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Bytes from 'a' to 'p' (many 2- and 3-byte repeats, never Q or Z).
        auto fill = [](Bytes &b, uint32_t seed) {
            for (uint8_t &x : b) x = uint8_t('a' + ((seed = seed * 1103515245u + 12345u) >> 16) % 16);
        };
        Bytes first(4096 + rarwriter::StreamWindow::kLookAhead), second(4096);
        fill(first, 1);
        fill(second, 2);
        std::memcpy(&first[100], "QZ", 2);
        std::memcpy(&second[c.pairAt - c.jump], "QZ", 2);
        if (c.expectedShort) std::memcpy(&second[c.pairAt - c.jump - c.expectedShort], "QZ", 2);
        rarwriter::StreamWindow window(c.jump + second.size(), 4096);
        rarwriter::MatchFinder finder(window, {48, 64});
        auto reader = [](const Bytes &from) {
            return [&from](uint8_t *to, size_t size) {
                std::memcpy(to, from.data(), std::min(size, from.size()));
                return size <= from.size();
            };
        };
        std::vector<rarwriter::MatchCandidate> out;
        ASSERT_TRUE(window.advance(0, 4096, reader(first)));
        finder.findMatches(0, 4096, out);
        window.jumpTo(c.jump);
        ASSERT_TRUE(window.advance(c.jump, c.jump + second.size(), reader(second)));
        finder.findMatches(c.jump, c.jump + second.size(), out);
        size_t shorts = 0, longs = 0;
        for (size_t i = 0; i + 2 < out.size(); i++) {
            const uint64_t pos = c.jump + i;
            const uint8_t *cur = window.at(pos);
            if (out[i].shortDistance) {
                shorts++;
                ASSERT_EQ(std::memcmp(cur, window.at(pos - out[i].shortDistance), 2), 0) << "short, at +" << i;
            }
            if (out[i].distance) {
                longs++;
                ASSERT_LE(out[i].length, out.size() - i);
                ASSERT_EQ(std::memcmp(cur, window.at(pos - out[i].distance), out[i].length), 0) << "long, at +" << i;
            }
        }
        EXPECT_GT(shorts, 500u);
        EXPECT_GT(longs, 500u);
        EXPECT_EQ(out[c.pairAt - c.jump].shortDistance, c.expectedShort);
    }
}

} // namespace
