/*
 * Reads the show's picture list and checks it. readShowPictures parses each "member WxH role" line
 * and uses plainMemberName to vet the member. declaredRoles scans only the file's leading '#'
 * header for the names under the "role" heading. showPictures reads the source tree's list once
 * and hands every caller the same cached vector.
 */
#include "support/ShowPictures.h"

#include <cctype>
#include <cstdio>
#include <fstream>
#include <sstream>

namespace {

// A plain file name ending in ".tga" (as cmake/PictureList.cmake wants it):
// letters, digits, '_', '-' and '.', not starting with '.' or '-'.
bool plainMemberName(const std::string &name) {
    // The size check rejects ".tga" on its own. For example, "a.tga" passes, while "-a.tga" and
    // "a.TGA" fail.
    if (name.size() <= 4 || name.compare(name.size() - 4, 4, ".tga") != 0 || name[0] == '.' || name[0] == '-')
        return false;
    for (char c : name)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' || c == '.')) return false;
    return true;
}

} // namespace

bool readShowPictures(const std::string &path, std::vector<ShowPicture> &pictures, std::string &error) {
    // Cleared first so the results come only from this file; when a line fails, the entries read
    // before it stay in the vector.
    pictures.clear();
    std::ifstream in(path);
    if (!in) {
        error = "cannot read " + path;
        return false;
    }
    std::string line;
    // The counter advances on every line, including blank and comment lines, so error messages
    // give real file line numbers.
    for (int number = 1; std::getline(in, line); ++number) {
        std::istringstream fields(line);
        ShowPicture p;
        std::string size;
        // Skips blank lines, where no word can be read, and lines whose first word starts with
        // '#'.
        if (!(fields >> p.member) || p.member[0] == '#') continue;
        char rest = 0;
        // sscanf returns 2 only when nothing follows the height. "64x64px" fills rest and returns
        // 3, and "64x" returns 1, so both are rejected.
        if (!(fields >> size >> p.role) || std::sscanf(size.c_str(), "%dx%d%c", &p.width, &p.height, &rest) != 2 ||
            p.width <= 0 || p.height <= 0) {
            error = path + ":" + std::to_string(number) + ": want \"member WxH role ...\", got \"" + line + "\"";
            return false;
        }
        if (!plainMemberName(p.member)) {
            error = path + ":" + std::to_string(number) + ": member \"" + p.member +
                    "\" is not a plain file name ending in .tga";
            return false;
        }
        pictures.push_back(p);
    }
    // A file that holds only comments is an error too.
    if (pictures.empty()) {
        error = path + " lists no pictures";
        return false;
    }
    return true;
}

std::vector<std::string> declaredRoles(const std::string &path) {
    std::vector<std::string> roles;
    std::ifstream in(path);
    std::string line;
    bool inRoles = false;
    // Reads only the unbroken run of '#' lines at the top and stops at the first blank or
    // uncommented line.
    while (std::getline(in, line) && !line.empty() && line[0] == '#') {
        std::istringstream words(line.substr(1));
        std::string first, second;
        words >> first >> second;
        // Exactly three spaces after '#' and then a non-space mark a field heading. Only a heading
        // whose first word is "role" switches role collection on; any other heading switches it
        // off.
        if (line.compare(0, 4, "#   ") == 0 && line[4] != ' ') {
            inRoles = first == "role"; // a field's heading: "role" opens the block
            continue;
        }
        // A role's line: "#", deep indent, NAME, at least two spaces, meaning.
        const size_t at = line.find(first);
        // A role name must start past column 8 and be followed by two spaces. For example, "#
        // glow  soft light" yields "glow".
        if (inRoles && !first.empty() && at > 8 && line.compare(at + first.size(), 2, "  ") == 0)
            roles.push_back(first);
    }
    return roles;
}

const std::vector<ShowPicture> &showPictures() {
    // Initialised once, on the first call. When reading fails, the message is printed only that
    // once and every call returns the empty list.
    static const std::vector<ShowPicture> pictures = [] {
        std::vector<ShowPicture> list;
        std::string error;
        if (!readShowPictures(VELMORA_PICTURE_LIST, list, error))
            std::fprintf(stderr, "show pictures: %s\n", error.c_str());
        return list;
    }();
    return pictures;
}
