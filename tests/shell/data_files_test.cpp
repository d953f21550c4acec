// What start-up says about data files it cannot read (shell/DataFiles.h):
// one line on stderr for the pictures, naming demo.taa, the folder and the
// reason; one for music that cannot play. Driven through the real loader
// (Image::loadTga, which needs no GL) on small archives of our own.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "audio/MusicPlayer.h"
#include "gfx/Image.h"
#include "platform/audio_fixtures.h"
#include "shell/DataFiles.h"
#include "support/TestArchive.h"

namespace {

const Bytes kPicture = makeTga(1, 1, 24, {1, 2, 3});

// Loads `members` as start-up does, with the archive as `setUp` left it;
// what the report printed on stderr.
std::string reportFor(const std::vector<const char *> &members) {
    ::testing::internal::CaptureStderr();
    watchPictureLoads();
    for (const char *member : members) Image().loadTga(member);
    reportPictureLoads();
    return ::testing::internal::GetCapturedStderr();
}

TEST(DataFiles, OneLineNamesTheArchiveTheFolderAndWhy) {
    const struct {
        const char *name;
        void (*setUp)();
        std::vector<const char *> members;
        const char *tail; // after "velmora: cannot read demo.taa in FOLDER: "
    } cases[] = {
        {"missing", [] {}, {"a.tga", "b.tga"}, "No such file or directory; the show goes on without its pictures\n"},
        {"a folder",
         [] { mkdir("demo.taa", 0755); },
         {"a.tga"},
         "not a regular file; the show goes on without its pictures\n"},
        {"not an archive",
         [] { writeFile("demo.taa", Bytes(100, 'x')); },
         {"a.tga"},
         "a.tga: Not a RAR file; the show goes on without its pictures\n"},
        {"a damaged member and an absent one",
         [] {
             ArchiveMember bad{"b.tga", kPicture};
             bad.corruptFileCrc = true;
             writeArchive("demo.taa", {{"a.tga", kPicture}, bad});
         },
         {"a.tga", "b.tga", "c.tga"},
         "b.tga: CRC32 error - file couldn't be decompressed correctly! (2 of 3 pictures); the show goes on "
         "without them\n"},
        {"an absent member",
         [] {
             writeArchive("demo.taa", {{"a.tga", kPicture}});
         },
         {"x.tga", "a.tga"},
         "x.tga: not in the archive, or the archive ends early (1 of 2 pictures); the show goes on without them\n"},
    };
    for (const auto &c : cases) {
        ScopedWorkDir dir;
        c.setUp();
        EXPECT_EQ(reportFor(c.members), "velmora: cannot read demo.taa in " + dir.path() + ": " + c.tail) << c.name;
    }
    // Every picture read: nothing said.
    ScopedWorkDir dir;
    writeArchive("demo.taa", {{"a.tga", kPicture}});
    EXPECT_EQ(reportFor({"a.tga", "A.TGA"}), "");
}

TEST(DataFiles, MusicThatCannotPlaySaysTheShowWillNotEnd) {
    ScopedWorkDir dir;
    ASSERT_NE(BASS_Init(-2, 44100, 0, nullptr), 0);
    ASSERT_TRUE(fixtures::run("cp " + fixtures::makeWav("tone.wav", 4410) + " kvor.wav"));
    const struct {
        const char *file;
        bool said;
    } cases[] = {{"kvor.mp3", true}, {"kvor.wav", false}};
    for (const auto &c : cases) {
        MusicPlayer player;
        ::testing::internal::CaptureStdout();
        player.load(c.file, 0);
        ::testing::internal::GetCapturedStdout();
        ::testing::internal::CaptureStderr();
        reportMusic(player, c.file);
        const std::string err = ::testing::internal::GetCapturedStderr();
        if (c.said)
            EXPECT_EQ(err, std::string("velmora: no music: ") + c.file + " in " + dir.path() +
                               " cannot be played (the line above says why); the scenes wait for it, so the screen "
                               "stays black and the show does not end by itself: Escape ends it\n");
        else EXPECT_EQ(err, "") << c.file;
    }
    BASS_Free();
}

} // namespace
