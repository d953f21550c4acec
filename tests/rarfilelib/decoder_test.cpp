// The RAR 2.0 decoder on streams written symbol by symbol, each fixture
// showing one rule: window wrap, overlapping copies, length adjustments, the
// recent-distance ring, table deltas, multimedia channels, solid members.
#include <gtest/gtest.h>

#include "ReaderTestSupport.h"

using namespace fixture;

namespace {

Extraction unpack(const StreamWriter &s, const Bytes &expected, uint32_t unpSize = 0xFFFFFFFF) {
    ArchiveWriter::File f = ArchiveWriter::compressed("m", s.finish(), expected);
    if (unpSize != 0xFFFFFFFF) f.unpSize = unpSize;
    return extract(ArchiveWriter().add(f).data, "m");
}

Bytes concat(const std::string &a, size_t zeros, const std::string &b = "") {
    Bytes r = bytesOf(a);
    r.insert(r.end(), zeros, 0);
    Bytes t = bytesOf(b);
    r.insert(r.end(), t.begin(), t.end());
    return r;
}

} // namespace

TEST(Decoder, MatchRules) {
    struct Case {
        const char *what;
        void (*write)(StreamWriter &);
        Bytes expected;
    };
    const Case cases[] = {
        {"literals only", [](StreamWriter &s) { s.literals("hello, world"); }, bytesOf("hello, world")},
        {"distance 1 length 10 repeats the byte before",
         [](StreamWriter &s) {
             s.literals("xa");
             s.match(10, 1);
         },
         bytesOf("xaaaaaaaaaaa")},
        {"overlapping copy repeats a pattern",
         [](StreamWriter &s) {
             s.literals("abc");
             s.match(7, 3);
         },
         bytesOf("abcabcabca")},
        {"distance past position 0 reads the end of the (clear) window",
         [](StreamWriter &s) {
             s.literals("ab");
             s.match(3, 5);
             s.literals("z");
         },
         concat("ab", 3, "z")},
        {"distance 0x2000 adds one to the slot length",
         [](StreamWriter &s) {
             s.literals("q");
             s.match(4, 0x2000); // slot length 3, +1
             s.literals("r");
         },
         concat("q", 4, "r")},
        {"distance 0x40000 adds two",
         [](StreamWriter &s) {
             s.literals("q");
             s.match(5, 0x40000);
             s.literals("r");
         },
         concat("q", 5, "r")},
        {"short distances (261..268) copy two bytes",
         [](StreamWriter &s) {
             s.literals("abcdefgh");
             s.shortMatch(1);
             s.shortMatch(5);
             s.shortMatch(200);
         },
         [] {
             Bytes b = bytesOf("abcdefghhh");
             b.push_back('f'); // distance 5 from position 10: "fg"
             b.push_back('g');
             b.push_back(0); // distance 200 reaches into the clear window
             b.push_back(0);
             return b;
         }()},
        {"symbol 256 repeats the latest match",
         [](StreamWriter &s) {
             s.literals("abcd");
             s.match(3, 4); // abc
             s.symbol(256); // again length 3 distance 4: "dab"
         },
         bytesOf("abcdabcdab")},
        {"recent distances: 257 takes the newest, 260 the oldest of four",
         [](StreamWriter &s) {
             s.literals("0123456789");
             s.match(3, 5);     // 567
             s.match(3, 9);     // 456 (from position 13: 4)
             s.match(3, 7);     // from position 16: 9,5,6
             s.recent(1, 3, 7); // 257: distance 7
             s.match(3, 2);     // fourth push: ring 5 9 7 7 2 -> oldest of last four is 9
             s.recent(4, 3, 9); // 260: distance 9
         },
         [] {
             std::string o = "0123456789";
             auto copy = [&o](size_t len, size_t dist) {
                 for (size_t i = 0; i < len; i++) o.push_back(o[o.size() - dist]);
             };
             copy(3, 5);
             copy(3, 9);
             copy(3, 7);
             copy(3, 7);
             copy(3, 2);
             copy(3, 9);
             return bytesOf(o);
         }()},
        {"a recent-distance match at distance >= 0x101 gets one more byte",
         [](StreamWriter &s) {
             s.literals("k");
             s.match(3, 0x180);     // zeros from the clear window
             s.recent(1, 4, 0x180); // repeat slot length 3, + 1 from distance >= 0x101
             s.literals("z");
         },
         concat("k", 7, "z")},
        {"symbol 256 pushes its distance into the ring",
         [](StreamWriter &s) {
             s.literals("abcdefgh");
             s.match(3, 3);     // ring: 3
             s.match(3, 6);     // ring: 3 6
             s.symbol(256);     // length 3 distance 6, ring: 3 6 6
             s.recent(3, 3, 3); // 259: third newest = 3
         },
         [] {
             std::string o = "abcdefgh";
             auto copy = [&o](size_t len, size_t dist) {
                 for (size_t i = 0; i < len; i++) o.push_back(o[o.size() - dist]);
             };
             copy(3, 3);
             copy(3, 6);
             copy(3, 6);
             copy(3, 3);
             return bytesOf(o);
         }()},
    };
    for (const Case &c : cases) {
        StreamWriter s;
        s.flatTables();
        c.write(s);
        Extraction e = unpack(s, c.expected);
        EXPECT_EQ(e.result, 1) << c.what;
        EXPECT_EQ(e.data, c.expected) << c.what;
    }
}

TEST(Decoder, NewTablesKeepBitCodesDifferences) {
    // Second table header with the keep bit: lengths sent as differences from
    // the first table's. The new code gives 'A' a 1-bit code, so a wrong base
    // decodes different symbols.
    StreamWriter s;
    s.flatTables();
    s.literals("ab");
    s.symbol(269);
    std::vector<int> l = StreamWriter::flatLz();
    l['A'] = 1;
    for (int i = 0; i < 256; i++)
        if (i != 'A') l[i] = 10; // Kraft: 1/2 + 255/1024 + 42/512 < 1
    s.tables(l, false, 1, true);
    s.literals("AAbA");
    Extraction e = unpack(s, bytesOf("abAAbA"));
    EXPECT_EQ(e.result, 1);
    EXPECT_EQ(e.data, bytesOf("abAAbA"));

    // The same lengths sent without the keep bit are absolute.
    StreamWriter t;
    t.flatTables();
    t.literals("ab");
    t.symbol(269);
    t.tables(l, false, 1, false);
    t.literals("AAbA");
    EXPECT_EQ(unpack(t, bytesOf("abAAbA")).result, 1);
}

TEST(Decoder, RunCodeSixteenFirstRepeatsLengthZero) {
    // A table whose first code is 16 (repeat the previous length) has nothing
    // to repeat: the reader takes length 0, so symbols 0..2 get no code.
    std::vector<int> l = StreamWriter::flatLz();
    l[0] = l[1] = l[2] = 0;
    std::vector<std::pair<uint32_t, int>> raw = {{16, 5}, {0, 2}};
    for (size_t i = 3; i < l.size(); i++) raw.push_back({uint32_t(l[i]), 5});
    StreamWriter s;
    s.tables(l, false, 1, false, &raw);
    s.literals("run");
    Extraction e = unpack(s, bytesOf("run"));
    EXPECT_EQ(e.result, 1);
    EXPECT_EQ(e.data, bytesOf("run"));
}

TEST(Decoder, MultimediaChannelsInterleave) {
    // Three channels, each a different ramp; the block then switches back to
    // an ordinary block (symbol 256 and new tables) for the last bytes.
    Bytes audio;
    for (int i = 0; i < 300; i++) audio.push_back(uint8_t((i % 3) * 80 + (i / 3) * (i % 3 + 1)));
    StreamWriter s;
    s.flatAudioTables(3);
    s.audioBytes(audio);
    s.audioNewTables();
    s.flatTables();
    s.literals("end");
    Bytes expected = audio;
    for (char c : std::string("end")) expected.push_back(uint8_t(c));
    Extraction e = unpack(s, expected);
    EXPECT_EQ(e.result, 1);
    EXPECT_EQ(e.data, expected);
}

TEST(Decoder, MultimediaMemberEndsExactlyAtItsSize) {
    // The member's last byte comes out of a multimedia block, with more
    // packed data after it (as in a solid archive): the decoder must stop at
    // the member's size, not decode one byte more.
    for (int size : {1, 7, 640, 5000}) {
        Bytes audio;
        for (int i = 0; i < size; i++) audio.push_back(uint8_t(100 + (i % 4) * 20 + (i / 4) % 9));
        StreamWriter s;
        s.flatAudioTables(4);
        s.audioBytes(audio);
        Bytes stream = s.finish();
        stream.insert(stream.end(), 6000, 0);
        Extraction e = extract(ArchiveWriter().add(ArchiveWriter::compressed("m", stream, audio)).data, "m");
        EXPECT_EQ(e.result, 1) << size;
        EXPECT_EQ(e.data, audio) << size;
    }
}

TEST(Decoder, OutputOverrunIsRefused) {
    // A 10-byte match in a member of 5 bytes: the last flush would pass the
    // unpacked size.
    StreamWriter s;
    s.flatTables();
    s.literals("ab");
    s.match(10, 1);
    Extraction e = unpack(s, bytesOf("abbbb"), 5);
    EXPECT_EQ(e.result, 0);
    EXPECT_TRUE(e.nullData);
    EXPECT_EQ(e.size, 0u);
    std::vector<std::string> expected = {"Fatal! Buffer overrun during decompression!",
                                         "CRC32 error - file couldn't be decompressed correctly!"};
    EXPECT_EQ(e.causes(), expected);
}

TEST(Decoder, LongMemberWrapsTheWindow) {
    // 1.5 MiB through the 1 MiB window: flushes before the writer overtakes
    // unflushed bytes, and matches across the wrap.
    StreamWriter s;
    s.flatTables();
    std::string seed = "0123456789abcdefghij";
    s.literals(seed);
    Bytes expected = bytesOf(seed);
    uint32_t total = 1536 * 1024;
    while (expected.size() < total) {
        uint32_t len = std::min<uint32_t>(250, total - uint32_t(expected.size()));
        if (len < 3) {
            s.literals(std::string(len, 'z'));
            expected.insert(expected.end(), len, 'z');
            continue;
        }
        s.match(len, 20);
        for (uint32_t i = 0; i < len; i++) expected.push_back(expected[expected.size() - 20]);
    }
    Extraction e = unpack(s, expected);
    EXPECT_EQ(e.result, 1);
    EXPECT_EQ(e.size, total);
    EXPECT_TRUE(e.data == expected);
}

TEST(Decoder, SolidMemberContinuesWindowDistancesAndCodes) {
    // Member 2 has no table header of its own and copies from member 1.
    StreamWriter s1;
    s1.flatTables();
    s1.literals("solid state ");
    s1.match(3, 12); // "sol"
    Bytes m1 = bytesOf("solid state sol");
    StreamWriter s2 = s1;
    s2.w = BitWriter();
    s2.recent(1, 5, 12); // ring still holds 12: "id st"
    s2.literals("!");
    Bytes m2 = bytesOf("id st!");
    ArchiveWriter::File f1 = ArchiveWriter::compressed("one", s1.finish(), m1);
    ArchiveWriter::File f2 = ArchiveWriter::compressed("two", s2.finish(), m2);
    f2.flags = 0x0010;
    Extraction e = extract(ArchiveWriter(0x0008).add(f1).add(f2).data, "two");
    EXPECT_EQ(e.result, 1);
    EXPECT_EQ(e.data, m2);
    EXPECT_EQ(extract(ArchiveWriter(0x0008).add(f1).add(f2).data, "one").data, m1);
    // Without the archive's solid flag the first member is skipped, and the
    // second cannot stand alone.
    EXPECT_EQ(extract(ArchiveWriter(0).add(f1).add(f2).data, "two").result, 0);
}
