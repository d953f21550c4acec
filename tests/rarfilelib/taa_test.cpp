// The taa tool as a person uses it: exit status, the one-line reason on
// standard error, no partial output file, listing and test reports.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "ReaderTestSupport.h"

using namespace fixture;

namespace {

// status is the tool's exit code, or -1 if the shell did not exit normally. out and err hold
// everything the run wrote to each stream.
struct TaaRun {
    int status = -1;
    std::string out, err;
};

// A file that cannot be opened gives an empty string, because nothing is copied from its buffer.
std::string slurp(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Each run overwrites the same out, err and debug log files in testDir, so a check must read them
// before the next call. TAA_DEBUG_LOG is set for this one command only, and args reach the shell
// unquoted, where they are split at spaces.
TaaRun taa(const std::string &args) {
    const std::string out = testDir() + "/taa.out", err = testDir() + "/taa.err";
    std::string cmd = "TAA_DEBUG_LOG=" + testDir() + "/taa-debug.txt " + std::string(TAA_PATH) + " " + args + " >" +
                      out + " 2>" + err;
    int raw = std::system(cmd.c_str());
    TaaRun r;
    // On POSIX, system returns a wait status, and WEXITSTATUS is meaningful only after a normal
    // exit.
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    r.out = slurp(out);
    r.err = slurp(err);
    return r;
}

// Only '\n' characters are counted, so a last line without a newline does not count.
int lineCount(const std::string &s) {
    int n = 0;
    for (char c : s) n += c == '\n';
    return n;
}

// One good stored member, one solid-continuation compressed member, one
// encrypted member, and one with a wrong CRC.
std::string sampleArchive() {
    StreamWriter s;
    s.flatTables();
    s.literals("packed text");
    ArchiveWriter::File good = ArchiveWriter::stored("dir\\good.txt", bytesOf("good bytes"));
    ArchiveWriter::File packed = ArchiveWriter::compressed("packed.txt", s.finish(), bytesOf("packed text"));
    ArchiveWriter::File bad = ArchiveWriter::stored("bad.txt", bytesOf("bad bytes"));
    // Flipping the low 8 bits of the stored CRC means the intact data no longer match it.
    bad.crc ^= 0xFF;
    ArchiveWriter::File locked = ArchiveWriter::stored("locked.txt", bytesOf("x"));
    // 0x0004 is the encrypted flag, as the listing test shows.
    locked.flags = 0x0004;
    // The altered CRC makes the plain bytes fail the check when no password is given.
    locked.crc ^= 1;
    std::string path = testDir() + "/sample.rar";
    EXPECT_TRUE(writeFile(path, ArchiveWriter(0x0000).add(good).add(packed).add(bad).add(locked).data));
    return path;
}

} // namespace

TEST(Taa, HelpAndUsage) {
    TaaRun help = taa("--help");
    EXPECT_EQ(help.status, 0);
    // Every phrase must appear on standard output; the failing phrase is printed with the error.
    for (const char *word : {"taa list ARCHIVE", "taa extract ARCHIVE MEMBER", "taa test ARCHIVE", "taa create",
                             "-p PASSWORD", "-o FILE", "Exit status"})
        EXPECT_NE(help.out.find(word), std::string::npos) << word;
    // Usage mistakes exit with 2, which keeps them apart from the exit status 1 used for archive
    // failures.
    EXPECT_EQ(taa("frobnicate").status, 2);
    EXPECT_EQ(taa("extract only-one-arg").status, 2);
    EXPECT_EQ(taa("").status, 2);
}

TEST(Taa, WritesTheReaderLogWhereAsked) {
    TaaRun r = taa("test " + corpusPath("rar2-unix-owner.rar"));
    EXPECT_EQ(r.status, 0) << r.err;
    std::string log = slurp(testDir() + "/taa-debug.txt");
    // rfind(x, 0) == 0 tests that the log starts with this line.
    EXPECT_EQ(log.rfind("Debug log of Orvane's RARFileLib\n", 0), 0u);
    EXPECT_NE(log.find("- Extracted 4 Bytes."), std::string::npos) << log;
}

TEST(Taa, ListShowsEveryBlockAndTheArchiveFlags) {
    ArchiveWriter::File a = ArchiveWriter::stored("a.tga", bytesOf("abc"));
    ArchiveWriter::File b = ArchiveWriter::stored("b.tga", bytesOf("def"));
    // These two flags are listed as "solid,encrypted" in the last block line.
    b.flags = 0x0010 | 0x0004;
    std::string path = testDir() + "/list.rar";
    // Archive flag 0x0008 is shown as "(solid)", and the 0x7A block between the members is listed
    // as "subhead".
    ASSERT_TRUE(writeFile(path, ArchiveWriter(0x0008).add(a).block(0x7A, 0, bytesOf("sub")).add(b).data));
    TaaRun r = taa("list " + path);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("flags 0x0008 (solid)"), std::string::npos) << r.out;
    EXPECT_EQ(lineCount(r.out), 2 + 3); // archive line, heading, three blocks
    std::istringstream lines(r.out);
    std::string line, all[5];
    // Missing lines stay empty, so the find checks below fail instead of reading out of range.
    for (int i = 0; i < 5 && std::getline(lines, line); i++) all[i] = line;
    EXPECT_NE(all[2].find("a.tga"), std::string::npos);
    EXPECT_NE(all[2].find("352441c2"), std::string::npos); // CRC-32 of "abc"
    EXPECT_NE(all[3].find("subhead"), std::string::npos);
    EXPECT_NE(all[4].find("solid,encrypted"), std::string::npos);
    EXPECT_NE(all[4].find("stored"), std::string::npos);
    EXPECT_EQ(taa("list " + testDir() + "/absent.rar").status, 1);

    // As in the reader, a main header shorter than its 13 bytes ends the listing.
    ASSERT_TRUE(writeFile(path, ArchiveWriter(0, -1).add(a).data));
    TaaRun shortMain = taa("list " + path);
    EXPECT_EQ(shortMain.status, 1);
    EXPECT_NE(shortMain.err.find("main header size 12 is below its 13 bytes"), std::string::npos) << shortMain.err;
    // The archive line and the heading are still printed before the failure.
    EXPECT_EQ(lineCount(shortMain.out), 2) << shortMain.out; // no block listed
}

TEST(Taa, ExtractWritesTheMemberOrNothing) {
    std::string archive = sampleArchive();
    std::string out = testDir() + "/extracted.txt";
    // The member is asked for as DIR/GOOD.TXT but stored as dir\good.txt; the reader's name match
    // folds case and treats '/' like '\\'.
    TaaRun ok = taa("extract " + archive + " DIR/GOOD.TXT -o " + out);
    EXPECT_EQ(ok.status, 0) << ok.err;
    EXPECT_EQ(slurp(out), "good bytes");
    EXPECT_EQ(ok.err, "");
    // With "-o -" the member goes to standard output.
    TaaRun packed = taa("extract " + archive + " packed.txt -o -");
    EXPECT_EQ(packed.status, 0);
    EXPECT_EQ(packed.out, "packed text");

    // Failures: one line with the reader's reason, and no file at all.
    struct Case {
        const char *member;
        const char *reason;
    } cases[] = {{"bad.txt", "CRC32 error - file couldn't be decompressed correctly!"},
                 {"missing.txt", "Couldn't read next filename from archive (I/O error). (the archive has no member"}};
    for (const Case &c : cases) {
        std::string target = testDir() + "/never-" + c.member;
        TaaRun r = taa("extract " + archive + " " + c.member + " -o " + target);
        EXPECT_EQ(r.status, 1) << c.member;
        EXPECT_EQ(lineCount(r.err), 1) << r.err;
        EXPECT_NE(r.err.find(c.reason), std::string::npos) << r.err;
        // A nonzero access result with F_OK means the target file was never created.
        EXPECT_NE(access(target.c_str(), F_OK), 0) << c.member;
    }
    // A file already at the target is left as it was.
    std::string existing = testDir() + "/existing.txt";
    ASSERT_TRUE(writeFile(existing, bytesOf("old contents")));
    EXPECT_EQ(taa("extract " + archive + " bad.txt -o " + existing).status, 1);
    EXPECT_EQ(slurp(existing), "old contents");
    // No temporary files (dot files) are left in the folder.
    EXPECT_NE(std::system(("ls -A " + testDir() + " | grep -q '^[.]'").c_str()), 0);
    // A non-archive: the reader's reason, not a crash.
    std::string notRar = testDir() + "/not.rar";
    ASSERT_TRUE(writeFile(notRar, bytesOf("PK\x03\x04 zip, not rar")));
    TaaRun z = taa("extract " + notRar + " x -o " + testDir() + "/x");
    EXPECT_EQ(z.status, 1);
    EXPECT_NE(z.err.find("unknown archive type"), std::string::npos) << z.err;
    EXPECT_NE(z.err.find("Not a RAR file"), std::string::npos) << z.err;
}

TEST(Taa, TestReportsEveryMember) {
    std::string archive = sampleArchive();
    TaaRun r = taa("test " + archive);
    // The exit status is 1 as soon as any member fails.
    EXPECT_EQ(r.status, 1);
    // lineOf returns the first stdout line that contains two spaces followed by the name, or an
    // empty string, which makes the prefix checks fail.
    auto lineOf = [&r](const std::string &name) {
        std::istringstream in(r.out);
        std::string line;
        while (std::getline(in, line))
            if (line.find("  " + name) != std::string::npos) return line;
        return std::string();
    };
    EXPECT_EQ(lineOf("dir\\good.txt").rfind("OK ", 0), 0u) << r.out;
    EXPECT_EQ(lineOf("packed.txt").rfind("OK ", 0), 0u) << r.out;
    EXPECT_EQ(lineOf("bad.txt").rfind("FAILED ", 0), 0u) << r.out;
    EXPECT_NE(lineOf("bad.txt").find("CRC32 error"), std::string::npos) << r.out;
    EXPECT_EQ(lineOf("locked.txt").rfind("FAILED ", 0), 0u) << r.out;
    EXPECT_NE(r.out.find("2 members OK, 2 failed"), std::string::npos) << r.out;
    // Even with two members failing, standard error gets a single line.
    EXPECT_EQ(lineCount(r.err), 1) << r.err;

    TaaRun pw = taa("test " + corpusPath("rar20-password-stored.rar") + " -p password");
    EXPECT_EQ(pw.status, 0) << pw.out << pw.err;
    EXPECT_NE(pw.out.find("1 members OK, 0 failed"), std::string::npos);
    // Without -p, the encrypted member fails its check.
    EXPECT_EQ(taa("test " + corpusPath("rar20-password-stored.rar")).status, 1);
    TaaRun old = taa("test " + corpusPath("rar14-solid.rar"));
    EXPECT_EQ(old.status, 1);
    EXPECT_NE(old.err.find("Attention: format as OLD detected!"), std::string::npos) << old.err;
}
