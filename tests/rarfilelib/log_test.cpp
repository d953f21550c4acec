// The debug log: header, entry format, truncation by a new run, the masked
// password, and the ways the log stays off (missing folder, planted symbolic
// or hard link, a file of another user's, a path too long to keep whole).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <fstream>
#include <regex>
#include <sstream>

#include "ReaderTestSupport.h"
#include "platform/virtual_time.h"

using namespace fixture;

namespace {

std::vector<std::string> lines(const std::string &path) {
    std::ifstream in(path);
    std::vector<std::string> out;
    std::string line;
    while (std::getline(in, line)) out.push_back(line);
    return out;
}

std::string text(const std::string &path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

Bytes archiveWith512() {
    Bytes data(512);
    for (size_t i = 0; i < data.size(); i++) data[i] = uint8_t(i * 31);
    return ArchiveWriter().add(ArchiveWriter::stored("pic.tga", data)).data;
}

} // namespace

TEST(DebugLog, HeaderEntriesAndNewRun) {
    platform::enableVirtualTime();
    double t0 = std::ceil(platform::virtualTime()) + 1;
    platform::setVirtualTime(t0);
    const std::string path = testDir() + "/log-format.txt";
    const std::string archive = testDir() + "/log-format.rar";
    ASSERT_TRUE(writeFile(archive, archiveWith512()));
    setDebugLogPath(path.c_str());
    ASSERT_EQ(extractFrom(archive, "pic.tga").result, 1);
    platform::setVirtualTime(t0 + 1.2345); // 1234.5 ms: no rounding at the edge
    ASSERT_EQ(extractFrom(archive, "missing.tga", "hunter2").result, 0);

    std::vector<std::string> l = lines(path);
    ASSERT_EQ(l.size(), 4u + 2 * 5);
    EXPECT_EQ(l[0], "Debug log of Orvane's RARFileLib");
    EXPECT_EQ(l[1], "~^~~~~~~~~~~~~~~~~~~~~~~~~~~~~^~");
    EXPECT_EQ(l[1].size(), l[0].size());
    EXPECT_TRUE(std::regex_match(
        l[2],
        std::regex(R"(\(executable compiled on [A-Z][a-z]{2} [ 0-9][0-9] [0-9]{4} at [0-9]{2}:[0-9]{2}:[0-9]{2}\))")))
        << l[2];
    EXPECT_EQ(l[3], "");
    const std::regex head(R"( ([ 0-9]{8}) ms \(line ([0-9]+) in (.*RARFileLib\.cpp|.*Unpack20\.cpp)\):)");
    const std::string expectedTimes[] = {"       0", "       0", "    1234", "    1234", "    1234"};
    const std::string expectedMessages[] = {
        "Extracting >pic.tga< from >" + archive + "< (password is >(none)<)...",
        "Extracted 512 Bytes.",
        "Extracting >missing.tga< from >" + archive + "< (password is >********<)...",
        "Couldn't read next filename from archive (I/O error).",
        "Error - couldn't extract >missing.tga< and allocated 0 Bytes of unused memory!",
    };
    for (int i = 0; i < 5; i++) {
        std::smatch m;
        ASSERT_TRUE(std::regex_match(l[4 + 2 * i], m, head)) << l[4 + 2 * i];
        EXPECT_EQ(m[1].str(), expectedTimes[i]);
        EXPECT_GT(std::stoi(m[2].str()), 0);
        EXPECT_EQ(l[5 + 2 * i], "              - " + expectedMessages[i]);
    }
    EXPECT_EQ(text(path).find("hunter2"), std::string::npos);

    // A new run truncates the file: only its own entries remain.
    setDebugLogPath(path.c_str());
    ASSERT_EQ(extractFrom(archive, "pic.tga").result, 1);
    l = lines(path);
    ASSERT_EQ(l.size(), 4u + 2 * 2);
    EXPECT_EQ(l[0], "Debug log of Orvane's RARFileLib");
    EXPECT_EQ(l[7], "              - Extracted 512 Bytes.");
}

TEST(DebugLog, StaysOffWithoutItsFolderOrBehindALink) {
    const std::string archive = testDir() + "/log-off.rar";
    ASSERT_TRUE(writeFile(archive, archiveWith512()));

    const std::string nowhere = testDir() + "/no/such/folder/debug_unrar.txt";
    setDebugLogPath(nowhere.c_str());
    Extraction e = extractFrom(archive, "pic.tga");
    EXPECT_EQ(e.result, 1);
    EXPECT_EQ(e.size, 512u);
    EXPECT_NE(access(nowhere.c_str(), F_OK), 0);

    // Someone plants a link at the log path: the file it names is not touched.
    const std::string victim = testDir() + "/victim.txt";
    const std::string link = testDir() + "/planted-link.txt";
    ASSERT_TRUE(writeFile(victim, bytesOf("keep me")));
    ASSERT_EQ(symlink(victim.c_str(), link.c_str()), 0);
    setDebugLogPath(link.c_str());
    EXPECT_EQ(extractFrom(archive, "pic.tga").result, 1);
    EXPECT_EQ(text(victim), "keep me");
    // A link to a file that does not exist yet is not followed either.
    const std::string dangling = testDir() + "/dangling-link.txt";
    const std::string target = testDir() + "/created-through-link.txt";
    ASSERT_EQ(symlink(target.c_str(), dangling.c_str()), 0);
    setDebugLogPath(dangling.c_str());
    EXPECT_EQ(extractFrom(archive, "pic.tga").result, 1);
    EXPECT_NE(access(target.c_str(), F_OK), 0);

    // A hard link planted at the path: the file it shares is not emptied.
    const std::string hard = testDir() + "/planted-hard-link.txt";
    ASSERT_EQ(::link(victim.c_str(), hard.c_str()), 0);
    setDebugLogPath(hard.c_str());
    EXPECT_EQ(extractFrom(archive, "pic.tga").result, 1);
    EXPECT_EQ(text(victim), "keep me");

    // A file another user created at the path, writable by anybody: left
    // alone (needs root to plant it as another user).
    if (geteuid() == 0) {
        const std::string planted = testDir() + "/planted-by-another-user.txt";
        ASSERT_TRUE(writeFile(planted, bytesOf("theirs")));
        ASSERT_EQ(chown(planted.c_str(), 65534, 65534), 0);
        ASSERT_EQ(chmod(planted.c_str(), 0666), 0);
        setDebugLogPath(planted.c_str());
        EXPECT_EQ(extractFrom(archive, "pic.tga").result, 1);
        EXPECT_EQ(text(planted), "theirs");
    }

    // A path too long for the log is refused whole, never cut to a shorter
    // path (here: the victim's, followed by more folders).
    const std::string tooLong = victim + std::string(4096, '/') + "x";
    EXPECT_FALSE(setDebugLogPath(tooLong.c_str()));
    EXPECT_EQ(extractFrom(archive, "pic.tga").result, 1);
    EXPECT_EQ(text(victim), "keep me");
    EXPECT_TRUE(setDebugLogPath((testDir() + "/debug_unrar.txt").c_str()));
}
