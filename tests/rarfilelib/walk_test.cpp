// The archive walk: each failure of the catalogue on a small archive of its
// own, name matching, and the edge cases of blocks and headers.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>

#include "ReaderTestSupport.h"

using namespace fixture;

namespace {

const char *kIoError = "Couldn't read next filename from archive (I/O error).";
const char *kCrcError = "CRC32 error - file couldn't be decompressed correctly!";
const char *kNotRar = "Not a RAR file";

Bytes content(const char *s) { return bytesOf(s); }

} // namespace

TEST(Walk, FailuresLogTheirCause) {
    using File = ArchiveWriter::File;
    File plain = ArchiveWriter::stored("pic.tga", content("picture bytes"));
    File v29 = plain;
    v29.version = 29;
    File v12 = plain;
    v12.version = 12;
    File badCrc = plain;
    badCrc.crc ^= 1;
    File huge = plain; // claims far more than its packed data can give
    huge.unpSize = 0xFFFFFFF0u;
    File hugeCompressed = huge;
    hugeCompressed.method = 0x35;
    hugeCompressed.unpSize = 13 * 8 * 260 + (16u << 20) + 1;
    File oldCrypt = plain;
    oldCrypt.version = 15;
    oldCrypt.flags = 0x0004;
    oldCrypt.crc ^= 1; // the data would be enciphered
    struct Case {
        const char *what;
        Bytes archive;
        const char *password;
        std::vector<std::string> causes;
    };
    const Case cases[] = {
        {"shorter than the marker", content("Rar!"), nullptr, {kNotRar}},
        {"marker without a whole main header",
         [] {
             Bytes m = ArchiveWriter().data;
             m.resize(15);
             return m;
         }(),
         nullptr,
         {kNotRar}},
        {"old format",
         Bytes{'R', 'E', '~', '^', 7, 0, 0x88, 'o', 'l', 'd', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
         nullptr,
         {"Attention: format as OLD detected! Can't handel archive!", kNotRar}},
        {"unknown marker (zip)",
         content("PK\x03\x04 not a rar at all"),
         nullptr,
         {"unknown archive type (only plain RAR supported (normal and solid archives), SFX and Volumes "
          "are NOT supported!)",
          kNotRar}},
        {"member absent",
         ArchiveWriter().add(ArchiveWriter::stored("other.tga", content("x"))).data,
         nullptr,
         {kIoError}},
        {"empty archive", ArchiveWriter().data, nullptr, {kIoError}},
        {"header size below 7", ArchiveWriter().block(0x7A, 0, {}, 5).add(plain).data, nullptr, {kIoError}},
        {"main header size 12, below its 13 bytes", ArchiveWriter(0, -1).add(plain).data, nullptr, {kIoError}},
        {"sub-block before the member",
         ArchiveWriter().block(0x77, 0, content("owner")).add(plain).data,
         nullptr,
         {"Sorry, sub-headers not supported."}},
        {"version needed 29", ArchiveWriter().add(v29).data, nullptr, {"unknown compression method"}},
        {"version needed 12", ArchiveWriter().add(v12).data, nullptr, {"unknown compression method"}},
        {"CRC differs", ArchiveWriter().add(badCrc).data, nullptr, {kCrcError}},
        {"unpacked size beyond what the packed data hold",
         ArchiveWriter().add(huge).data,
         nullptr,
         {"can't allocate memory for the file decompression"}},
        {"compressed: more than 260 bytes a packed bit",
         ArchiveWriter().add(hugeCompressed).data,
         nullptr,
         {"can't allocate memory for the file decompression"}},
        {"packed size beyond the end of the file",
         [&plain] {
             File big = plain; // 20 MiB claimed: plausible only for the packed size claimed
             big.unpSize = 20u << 20;
             Bytes a = ArchiveWriter().add(big).data;
             a[20 + 10] = 0xFF; // packed size: 4 GiB claimed, 13 bytes there
             return a;
         }(),
         nullptr,
         {"file header broken", "can't allocate memory for the file decompression"}},
        {"RAR 1.5 cipher", ArchiveWriter().add(oldCrypt).data, "password", {"Old Crypt() not supported!", kCrcError}},
        {"file header cut short",
         [] {
             Bytes a = ArchiveWriter().add(ArchiveWriter::stored("pic.tga", content("x"))).data;
             a.resize(20 + 20);
             return a;
         }(),
         nullptr,
         {kIoError}},
    };
    for (const Case &c : cases) {
        Extraction e = extract(c.archive, "pic.tga", c.password);
        EXPECT_EQ(e.result, 0) << c.what;
        EXPECT_TRUE(e.nullData) << c.what;
        EXPECT_EQ(e.size, 0u) << c.what;
        EXPECT_EQ(e.causes(), c.causes) << c.what;
        ASSERT_FALSE(e.messages.empty());
        EXPECT_EQ(e.messages.back().rfind("Error - couldn't extract >pic.tga< and allocated ", 0), 0u) << c.what;
    }
}

// Archive paths the reader must not open: each fails at once with the
// opening error, never blocking and never reading another file.
TEST(Walk, OpensOnlyTheRegularFileNamed) {
    const Bytes archive = ArchiveWriter().add(ArchiveWriter::stored("pic.tga", content("decoy"))).data;
    // A path of 300 bytes whose first 255 name a real archive.
    std::string longPath = testDir() + "/";
    longPath += std::string(255 - longPath.size() - 4, 'd') + ".rar";
    ASSERT_EQ(longPath.size(), 255u);
    ASSERT_TRUE(writeFile(longPath, archive));
    longPath += std::string(45, 'x');
    const std::string fifo = testDir() + "/archive-fifo.rar";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string folder = testDir() + "/archive-folder.rar";
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    for (const std::string &path :
         {testDir() + "/no-such-archive.rar", longPath, fifo, folder, std::string("/dev/zero")}) {
        Extraction e = extractFrom(path, "pic.tga");
        EXPECT_EQ(e.result, 0) << path;
        EXPECT_TRUE(e.nullData) << path;
        EXPECT_EQ(e.causes(), std::vector<std::string>{"Error opening file."}) << path;
    }
}

// testEveryMember in one walk gives each member the result its own
// extraction gives, and goes on past a member that fails.
TEST(Walk, TestingEveryMemberMatchesExtractingEach) {
    StreamWriter s1;
    s1.flatTables();
    s1.literals("first packed");
    StreamWriter s2 = s1; // the solid stream goes on with the same tables
    s2.w = BitWriter();
    s2.literals(" second");
    ArchiveWriter::File bad = ArchiveWriter::stored("bad.txt", content("bad bytes"));
    bad.crc ^= 1;
    ArchiveWriter::File second = ArchiveWriter::compressed("second.txt", s2.finish(), content(" second"));
    second.flags |= 0x0010; // continues the solid stream
    ArchiveWriter::File dir = ArchiveWriter::stored("folder", {});
    dir.flags |= 0xE0;
    const Bytes archive = ArchiveWriter(0x0008)
                              .add(ArchiveWriter::compressed("first.txt", s1.finish(), content("first packed")))
                              .add(bad)
                              .add(dir)
                              .add(second)
                              .data;
    const std::string path = testDir() + "/every-member.rar";
    ASSERT_TRUE(writeFile(path, archive));
    struct Result {
        std::string name;
        uint32_t size;
        int ok;
    };
    std::vector<Result> results;
    auto onMember = [](const char *name, uint32_t size, int ok, void *out) {
        static_cast<std::vector<Result> *>(out)->push_back({name, size, ok});
    };
    ASSERT_EQ(testEveryMember(path.c_str(), nullptr, onMember, &results), 1);
    ASSERT_EQ(results.size(), 4u); // the folder entry too: the name match takes it like any member
    for (const Result &r : results) {
        Extraction e = extractFrom(path, r.name);
        EXPECT_EQ(r.ok, e.result) << r.name;
        EXPECT_EQ(r.size, e.size) << r.name;
    }
    EXPECT_EQ(results[1].ok, 0);
    EXPECT_EQ(results[2].ok, 1);
    // A walk that cannot go on (a sub-block) reports what came before it.
    results.clear();
    const std::string cut = testDir() + "/every-member-sub.rar";
    ASSERT_TRUE(writeFile(cut, ArchiveWriter()
                                   .add(ArchiveWriter::stored("a.txt", content("a")))
                                   .block(0x77, 0, content("owner"))
                                   .add(ArchiveWriter::stored("b.txt", content("b")))
                                   .data));
    EXPECT_EQ(testEveryMember(cut.c_str(), nullptr, onMember, &results), 0);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].name, "a.txt");
}

TEST(Walk, ErrorEntryCarriesTheBytesProduced) {
    ArchiveWriter::File f = ArchiveWriter::stored("pic.tga", content("twenty-seven bytes of data!"));
    f.crc ^= 0x80;
    Extraction e = extract(ArchiveWriter().add(f).data, "pic.tga");
    EXPECT_EQ(e.result, 0);
    EXPECT_EQ(e.messages.back(), "Error - couldn't extract >pic.tga< and allocated 27 Bytes of unused memory!");
}

TEST(Walk, SuccessCases) {
    using File = ArchiveWriter::File;
    File a = ArchiveWriter::stored("dir\\Cow1.TGA", content("first"));
    File b = ArchiveWriter::stored("dir/cow1.tga", content("second, same folded name"));
    File empty = ArchiveWriter::stored("empty.bin", {});
    File v29 = ArchiveWriter::stored("new.bin", content("v29"));
    v29.version = 29;
    File brokenHeader = ArchiveWriter::stored("broken.txt", content("still used"));
    brokenHeader.breakHeaderCrc = true;
    // A name size of 300 with 259 name bytes in the header: the stored header
    // CRC (over 300 bytes in a real archive) cannot match.
    File longName = ArchiveWriter::stored(std::string(259, 'n'), content("after 259 name bytes"));
    longName.nameSizeField = 300;
    longName.breakHeaderCrc = true;
    StreamWriter s;
    s.flatTables();
    s.literals("stored or not");
    File packed = ArchiveWriter::compressed("packed.txt", s.finish(), content("stored or not"));
    File same = ArchiveWriter::stored("same.txt", content("stored or not"));
    struct Case {
        const char *what;
        Bytes archive;
        std::string member;
        Bytes expected;
        std::vector<std::string> causes;
    };
    const Case cases[] = {
        {"capitals and '_' for '\\'", ArchiveWriter().add(a).data, "DIR_COW1.tga", content("first"), {}},
        {"'/' for '\\'", ArchiveWriter().add(a).data, "dir/cow1.tga", content("first"), {}},
        {"two names that fold alike: the first wins",
         ArchiveWriter().add(a).add(b).data,
         "dir/cow1.tga",
         content("first"),
         {}},
        {"comment, other blocks and a v29 member before it are stepped over",
         ArchiveWriter().block(0x75, 0, content("comment")).block(0x7A, 0).add(v29).add(same).data,
         "same.txt",
         content("stored or not"),
         {}},
        {"main header of 20 bytes", ArchiveWriter(0, 7).add(same).data, "same.txt", content("stored or not"), {}},
        {"'Orvane!' marker", ArchiveWriter(0, 0, false).add(same).data, "same.txt", content("stored or not"), {}},
        {"compressed equals stored", ArchiveWriter().add(packed).data, "packed.txt", content("stored or not"), {}},
        {"header CRC broken: logged, block used",
         ArchiveWriter().add(brokenHeader).data,
         "broken.txt",
         content("still used"),
         {"file header broken"}},
        {"name size 300: 259 bytes read, data follow them",
         ArchiveWriter().add(longName).data,
         std::string(259, 'n'),
         content("after 259 name bytes"),
         {"file header broken"}},
    };
    for (const Case &c : cases) {
        Extraction e = extract(c.archive, c.member);
        EXPECT_EQ(e.result, 1) << c.what;
        EXPECT_EQ(e.data, c.expected) << c.what;
        EXPECT_EQ(e.size, c.expected.size()) << c.what;
        EXPECT_EQ(e.causes(), c.causes) << c.what;
        EXPECT_EQ(e.messages.back(), "Extracted " + std::to_string(c.expected.size()) + " Bytes.") << c.what;
    }
    // Zero bytes: success with a buffer the caller still frees.
    Extraction z = extract(ArchiveWriter().add(empty).data, "EMPTY.BIN");
    EXPECT_EQ(z.result, 1);
    EXPECT_FALSE(z.nullData);
    EXPECT_EQ(z.size, 0u);
}

TEST(Walk, NameMatchRules) {
    struct Case {
        const char *wanted, *stored;
        bool match;
    };
    const Case cases[] = {
        {"cow1_256x256.tga", "cow1_256x256.tga", true},
        {"COW1.TGA", "cow1.tga", true},
        {"a/b\\c_d", "a_b_c\\d", true},
        {"a.tga", "a.tga ", false},
        {"dir\\a.tga", "a.tga", false},
        {"a*.tga", "ab.tga", false},
        {"\xe4.tga", "\xc4.tga", false},
        {"", "", true},
    };
    for (const Case &c : cases) EXPECT_EQ(namesMatch(c.wanted, c.stored), c.match) << c.wanted << " / " << c.stored;
}

TEST(Walk, DamagedSizesStayInsideTheFile) {
    // Packed size far past the end of the file, and a stored member shorter
    // than it claims: both end in a clean failure.
    ArchiveWriter::File f = ArchiveWriter::stored("x", content("abc"));
    Bytes a = ArchiveWriter().add(f).data;
    a[20 + 7] = 0xFF;  // packed size low byte
    a[20 + 10] = 0x7F; // packed size high byte
    Extraction e = extract(a, "x");
    EXPECT_EQ(e.result, 1); // the data are still the first bytes after the name
    Bytes b = ArchiveWriter().add(f).data;
    b.resize(b.size() - 1); // data cut short
    EXPECT_EQ(extract(b, "x").causes(), std::vector<std::string>{kCrcError});
    // After a failed call the next one succeeds: nothing carries over.
    EXPECT_EQ(extract(ArchiveWriter().add(f).data, "x").result, 1);
}

TEST(Walk, EncryptedMembers) {
    // The corpus' compressed, enciphered members, with the embedded file
    // comments (fields after the name, which the reader does not support)
    // taken out of their headers.
    Bytes src = readFile(corpusPath("rar202-comment-psw.rar"));
    ASSERT_EQ(src.size(), 254u);
    Bytes a(src.begin(), src.begin() + 58); // marker and main header with its comment
    for (size_t off : {58u, 156u}) {
        Bytes h(src.begin() + long(off), src.begin() + long(off) + 32 + 9);
        h[3] &= uint8_t(~0x08); // no file comment
        h[5] = 32 + 9;
        h[6] = 0;
        uint32_t crc = crc32(h.data() + 2, h.size() - 2);
        h[0] = uint8_t(crc);
        h[1] = uint8_t(crc >> 8);
        a.insert(a.end(), h.begin(), h.end());
        a.insert(a.end(), src.begin() + long(off) + 66, src.begin() + long(off) + 66 + 32);
    }
    Extraction e1 = extract(a, "FILE1.TXT", "password");
    EXPECT_EQ(e1.result, 1);
    EXPECT_EQ(crc32(e1.data.data(), e1.data.size()), 0x7A197DBAu);
    Extraction e2 = extract(a, "file2.txt", "password");
    EXPECT_EQ(e2.result, 1);
    EXPECT_EQ(crc32(e2.data.data(), e2.data.size()), 0x785FC3E3u);
    // No password, or an empty one: read as plain, CRC fails.
    for (const char *pw : {static_cast<const char *>(nullptr), ""}) {
        Extraction n = extract(a, "FILE1.TXT", pw);
        EXPECT_EQ(n.result, 0);
        EXPECT_EQ(n.causes(), std::vector<std::string>{kCrcError});
    }
    EXPECT_EQ(extract(a, "FILE1.TXT", "wrong").result, 0);
}

TEST(Walk, StoredEncryptedMemberOfOddSizeDeciphersItsLastBlock) {
    // 87 bytes in 96 bytes of cipher blocks: the read of 87 bytes completes
    // the last block from the padding without writing past the buffer.
    Extraction e = extractFrom(corpusPath("rar20-password-stored.rar"), "secret.txt", "password");
    EXPECT_EQ(e.result, 1);
    ASSERT_EQ(e.size, 87u);
    EXPECT_EQ(crc32(e.data.data(), e.data.size()), 0x967E05A2u);
}
