// The show's pictures as assets/pictures.list gives them (member name, size,
// role), for the content tests and the makers of test data: one list for the
// build, the tests and the docs.
#pragma once

#include <string>
#include <vector>

struct ShowPicture {
    std::string member; // the name the show loads it by
    int width = 0, height = 0;
    std::string role; // one the list declares in its header (declaredRoles)

    // The size a test archive draws it at: the listed size, but the large
    // glows at 32 x 32 (the star scene draws every sprite at its own size,
    // whatever the picture's, and small glows keep test archives small).
    int testWidth() const { return role == "glow" ? 32 : width; }
    int testHeight() const { return role == "glow" ? 32 : height; }
    bool isTitle() const { return role == "title" || role == "dot"; }
};

// Reads the list at `path` in load order, by the rules of
// cmake/PictureList.cmake (the build's reader). False with a message in
// `error` (naming the file and the line) when it cannot be read, a line is
// not "member WxH role ..." or a member is not a plain .tga file name.
bool readShowPictures(const std::string &path, std::vector<ShowPicture> &pictures, std::string &error);

// The roles that the list at `path` declares in its header (the block under
// "role", one "NAME  meaning" a line); empty when it declares none.
std::vector<std::string> declaredRoles(const std::string &path);

// The source tree's list, read once; empty (after a message on stderr) when
// it cannot be read.
const std::vector<ShowPicture> &showPictures();
