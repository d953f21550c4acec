// taa create from the command line: options, refusals, member names.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "rarfilelib/RARFileLib.h"
#include "rarwriter/WriterTestData.h"
#include "support/TestArchive.h"

namespace {

struct TaaRun {
    int status;
    std::string output; // stdout and stderr
};

// Runs the built tool's create command through the shell with stderr merged into the captured
// text; the status is the tool's exit code, or -1 when popen fails or the child does not exit
// normally.
TaaRun taa(const std::string &args) {
    std::string command = std::string(TAA_PATH) + " create " + args + " 2>&1";
    FILE *p = popen(command.c_str(), "r");
    std::string out;
    char buffer[256];
    while (p && std::fgets(buffer, sizeof buffer, p)) out += buffer;
    // pclose returns a wait status, not the exit code, so it is decoded with WIFEXITED and
    // WEXITSTATUS on the next line.
    int status = p ? pclose(p) : -1;
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
}

Bytes readAll(const std::string &path) {
    std::ifstream f(path, std::ios::binary);
    // The extra parentheses around the first iterator keep this from parsing as a function
    // declaration.
    return Bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

bool exists(const std::string &path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

TEST(TaaCreate, PacksFilesUnderTheirGivenNames) {
    ScopedWorkDir dir;
    mkdir("pics", 0755);
    const Bytes picture = makePicture(40, 30, 32, 1), text = makeText(9000, 2);
    ASSERT_TRUE(writeFile("pics/a.tga", picture));
    ASSERT_TRUE(writeFile("notes.txt", text));
    TaaRun r = taa("-s -m5 -p 'two words' out.taa pics/a.tga notes.txt");
    ASSERT_EQ(r.status, 0) << r.output;
    // Names are stored with a backslash as the separator, so "pics/a.tga" is looked up as
    // "pics\\a.tga"; unar turns it back into a directory.
    for (auto [name, data] : {std::pair{"pics\\a.tga", picture}, std::pair{"notes.txt", text}}) {
        unsigned char *out = nullptr;
        uint32_t size = 0;
        // extractMember returns 1 on success and hands over a malloc'd buffer, released with free
        // below.
        ASSERT_EQ(extractMember(&out, &size, name, "out.taa", "two words"), 1) << name;
        EXPECT_TRUE(Bytes(out, out + size) == data) << name;
        free(out);
    }
    ASSERT_EQ(std::system("unar -q -D -p 'two words' -o unar out.taa >/dev/null 2>&1"), 0);
    EXPECT_TRUE(readAll("unar/pics/a.tga") == picture);
    EXPECT_TRUE(readAll("unar/notes.txt") == text);
    // -m0 stores; the method byte of the first member is '0'.
    ASSERT_EQ(taa("-m0 stored.taa notes.txt").status, 0);
    Bytes a = readAll("stored.taa");
    // 20 is the 7-byte marker plus the 13-byte main header, so the first member's header starts
    // there; its fixed part is 32 bytes before the name.
    ASSERT_GT(a.size(), 20u + 32);
    // Offset 25 in the member header is the method byte; 0x30 is '0', meaning stored.
    EXPECT_EQ(a[20 + 25], 0x30);
    ASSERT_EQ(std::system("unar -q -D -o unar-stored stored.taa >/dev/null 2>&1"), 0);
    EXPECT_TRUE(readAll("unar-stored/notes.txt") == text);
}

// A password's key is made from its UTF-8 bytes (the names' character set):
// our reader and unar told to read the password as UTF-8 open the archive,
// and unar needs no option where a member name shows it the archive's UTF-8.
// A password that is not UTF-8 would give other bytes on another system: it
// is refused.
TEST(TaaCreate, PasswordsAreUtf8) {
    ScopedWorkDir dir;
    const Bytes text = makeText(3000, 4);
    ASSERT_TRUE(writeFile("notes.txt", text));
    ASSERT_TRUE(writeFile("pr\xC3\xBC" "fung.txt", text));
    const std::string password = "p\xC3\xA4ssw\xC3\xB6rd \xCE\xA9";
    // The password sits in single quotes for the shell; it holds no quote of its own.
    ASSERT_EQ(taa("-p '" + password + "' ascii.taa notes.txt").status, 0);
    ASSERT_EQ(taa("-p '" + password + "' named.taa pr\xC3\xBC" "fung.txt").status, 0);
    unsigned char *out = nullptr;
    uint32_t size = 0;
    ASSERT_EQ(extractMember(&out, &size, "notes.txt", "ascii.taa", password.c_str()), 1);
    EXPECT_TRUE(Bytes(out, out + size) == text);
    free(out);
    ASSERT_EQ(std::system(("unar -q -D -E UTF-8 -p '" + password + "' -o u1 ascii.taa >/dev/null 2>&1").c_str()), 0);
    EXPECT_TRUE(readAll("u1/notes.txt") == text);
    ASSERT_EQ(std::system(("unar -q -D -p '" + password + "' -o u2 named.taa >/dev/null 2>&1").c_str()), 0);
    EXPECT_TRUE(readAll("u2/pr\xC3\xBC" "fung.txt") == text);

    // 0xE4 and 0xF6 are Latin-1 bytes that are not valid UTF-8 on their own.
    const TaaRun latin1 = taa("-p 'p\xE4ssw\xF6rd' latin1.taa notes.txt");
    // Exit status 2 marks a refusal, and the check below shows no archive was written.
    EXPECT_EQ(latin1.status, 2);
    EXPECT_NE(latin1.output.find("the password is not UTF-8 text"), std::string::npos) << latin1.output;
    EXPECT_FALSE(exists("latin1.taa"));
}

TEST(TaaCreate, RefusalsLeaveFilesAlone) {
    ScopedWorkDir dir;
    ASSERT_TRUE(writeFile("a.txt", makeText(100, 3)));
    ASSERT_TRUE(writeFile("old.taa", {1, 2, 3}));

    // Without -f an existing archive is refused, and its three bytes stay as they were.
    TaaRun r = taa("old.taa a.txt");
    EXPECT_NE(r.status, 0);
    EXPECT_NE(r.output.find("old.taa"), std::string::npos) << r.output;
    EXPECT_TRUE(readAll("old.taa") == (Bytes{1, 2, 3}));

    // A missing input stops the run before anything is kept: neither the archive nor its .tmp file
    // remains.
    r = taa("new.taa a.txt missing.txt");
    EXPECT_NE(r.status, 0);
    EXPECT_NE(r.output.find("missing.txt"), std::string::npos) << r.output;
    EXPECT_FALSE(exists("new.taa"));
    EXPECT_FALSE(exists("new.taa.tmp"));

    // An unknown level and a run with no input files are both refused without creating the
    // archive.
    EXPECT_NE(taa("-m9 x.taa a.txt").status, 0);
    EXPECT_NE(taa("x.taa").status, 0);
    EXPECT_FALSE(exists("x.taa"));

    // -f allows the existing file to be replaced by a real archive.
    r = taa("-f old.taa a.txt");
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_GT(readAll("old.taa").size(), 3u);
}

} // namespace
