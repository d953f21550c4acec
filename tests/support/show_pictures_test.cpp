// The list of the show's pictures: the source tree's list is well formed, and
// a malformed one is refused with the file and line named.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "support/ShowPictures.h"

namespace {

std::string writeList(const std::string &text) {
    char path[] = "/tmp/velmora-pictures-XXXXXX";
    const int fd = mkstemp(path);
    EXPECT_GE(fd, 0);
    EXPECT_EQ(write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    close(fd);
    return path;
}

} // namespace

TEST(ShowPictures, TheShowsListNamesEachMemberOnceWithARoleItDeclares) {
    const std::vector<std::string> declared = declaredRoles(VELMORA_SOURCE_DIR "/assets/pictures.list");
    const std::set<std::string> roles(declared.begin(), declared.end());
    // The roles the test data makers draw by (ShowPicture's tests, CaptureData) are among them.
    for (const char *known : {"title", "dot", "tunnel", "sprite", "glow", "cow", "greetings", "logo"})
        EXPECT_TRUE(roles.count(known)) << "the list's header does not declare the role " << known;
    std::set<std::string> members;
    ASSERT_FALSE(showPictures().empty());
    for (const ShowPicture &p : showPictures()) {
        EXPECT_TRUE(members.insert(p.member).second) << p.member << " twice";
        EXPECT_TRUE(roles.count(p.role)) << p.member << ": role " << p.role << " is not declared in the list's header";
        EXPECT_EQ(p.member.substr(p.member.size() - 4), ".tga") << p.member;
    }
}

TEST(ShowPictures, ReadsMembersInOrderAndRefusesMalformedLines) {
    std::vector<ShowPicture> pictures;
    std::string error;
    const std::string good = writeList(
        "# a comment\n\n  t.tga 128x64 title title.svg show=t\n"
        "s.tga 16x16 sprite\n");
    ASSERT_TRUE(readShowPictures(good, pictures, error)) << error;
    ASSERT_EQ(pictures.size(), 2u);
    EXPECT_EQ(pictures[0].member, "t.tga");
    EXPECT_EQ(pictures[0].width, 128);
    EXPECT_EQ(pictures[0].height, 64);
    EXPECT_EQ(pictures[0].role, "title");
    EXPECT_EQ(pictures[1].member, "s.tga");
    std::remove(good.c_str());

    const struct {
        const char *text, *message;
    } bad[] = {
        {"t.tga 128x64\n", ":1: want"},         // no role
        {"# x\nt.tga 128 title\n", ":2: want"}, // no height
        {"t.tga 0x64 title\n", ":1: want"},     // empty
        {"t.tga 12x12px title\n", ":1: want"},  // trailing text
        {"# only comments\n", "lists no pictures"},
        {"../up.tga 4x4 title\n", ":1: member \"../up.tga\" is not a plain"},
        {"sub/t.tga 4x4 title\n", ":1: member"},
        {"t.png 4x4 title\n", ":1: member"},
    };
    for (const auto &c : bad) {
        const std::string path = writeList(c.text);
        EXPECT_FALSE(readShowPictures(path, pictures, error)) << c.text;
        EXPECT_NE(error.find(path + (c.message[0] == ':' ? "" : " ") + c.message), std::string::npos) << error;
        std::remove(path.c_str());
    }
    EXPECT_FALSE(readShowPictures("/nonexistent/pictures.list", pictures, error));
    EXPECT_EQ(error, "cannot read /nonexistent/pictures.list");
}

// The build's reader (cmake/PictureList.cmake, run as a script) and the
// tests' reader agree on every line: blank or indented lines, comments,
// sizes of 0, names that would leave the build's folder.
TEST(ShowPictures, TheBuildAndTheTestsReadTheListAlike) {
    const struct {
        const char *text;
        bool valid;
    } cases[] = {
        {"# c\n   \n\t\n  # indented comment\nt.tga 2x2 title t.svg\n", true},
        {"t.tga 0x0 title t.svg\n", false},
        {"t.tga 2x0 title t.svg\n", false},
        {"../t.tga 2x2 title t.svg\n", false},
        {"a/../../t.tga 2x2 title t.svg\n", false},
        {"t.tga 2x2\n", false},
        {"   \n", false}, // no pictures
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        const std::string path = writeList(c.text);
        std::vector<ShowPicture> pictures;
        std::string error;
        EXPECT_EQ(readShowPictures(path, pictures, error), c.valid) << error;
        const std::string cmake =
            std::string(CMAKE_COMMAND) + " -DPICTURE_LIST=" + path + " -P " + PICTURE_LIST_MODULE + " >/dev/null 2>&1";
        EXPECT_EQ(std::system(cmake.c_str()) == 0, c.valid);
        std::remove(path.c_str());
    }
}
