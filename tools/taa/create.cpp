// taa create: packs files into a RAR 2.0 archive.
//
//   taa create [-s] [-m0..5] [-p PASSWORD] [-f] [-v] ARCHIVE FILE...
//
// Every input is read before anything is written, so a missing or unreadable
// input leaves no archive behind; the archive is written to a temporary file
// beside it and renamed into place (tools/common/OutputFile.h). An existing
// archive is replaced only with -f.
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "rarfilelib/RARFileLib.h"
#include "tools/common/OutputFile.h"
#include "tools/rarwriter/ArchiveWriter.h"
#include "tools/taa/commands.h"

namespace {

const char kUsage[] =
    "usage: taa create [-s] [-m0..5] [-p PASSWORD] [-f] [-v] ARCHIVE FILE...\n"
    "  -s           solid archive: members share one compression stream\n"
    "  -m0 .. -m5   0 stores, 1 is fastest, 5 smallest (default 3)\n"
    "  -p PASSWORD  encipher the members with the RAR 2.0 cipher\n"
    "  -f           replace ARCHIVE if it exists\n"
    "  -v           print how each member was packed\n"
    "Member names are the FILE arguments as given, with '/' stored as '\\': relative\n"
    "paths without '.' or '..' components or control characters, each name once\n"
    "(letter case and / \\ _ do not count). Passwords have at most 127 bytes.\n";

// Members of 4 GiB or more cannot be described by a RAR 2.0 header; the
// writer's own bound is a little lower.
constexpr uint64_t kMaxMemberBytes = 0xFFFFFFEFu;
// The longest password that other RAR 2.x readers use whole: unar takes only
// the first 127 bytes of a longer one (the RAR format keeps passwords in a
// 128-byte field), so an archive made with more could not be opened there.
constexpr size_t kMaxPasswordBytes = 127;

// A member name as the archive will hold it: a relative path of plain
// components. Names that would climb out of the folder they are extracted
// to, absolute paths and names with control characters are refused.
bool checkMemberName(const std::string &name, std::string &error) {
    if (name.empty() || name.size() > 259) {
        error = "member name '" + name + "' must be 1 to 259 bytes long";
        return false;
    }
    for (unsigned char c : name)
        if (c < 0x20 || c == 0x7F) {
            error = "member name '" + printableName(name) + "' has a control character";
            return false;
        }
    if (name[0] == '/' || name[0] == '\\' || (name.size() > 1 && name[1] == ':')) {
        error = "member name '" + name + "' is an absolute path: give the file by a relative path";
        return false;
    }
    size_t start = 0;
    while (start <= name.size()) {
        size_t end = name.find_first_of("/\\", start);
        if (end == std::string::npos) end = name.size();
        const std::string part = name.substr(start, end - start);
        if (part.empty() || part == "." || part == "..") {
            error = "member name '" + name +
                    "' has an empty, '.' or '..' component: give the file "
                    "by a plain relative path from inside the folder above it";
            return false;
        }
        start = end + 1;
    }
    return true;
}

} // namespace

int runCreate(int argc, char **argv) {
    rarwriter::ArchiveOptions options;
    bool force = false, verbose = false;
    int i = 1;
    for (; i < argc && argv[i][0] == '-' && argv[i][1] != '\0'; i++) {
        const char *a = argv[i];
        if (std::strcmp(a, "--") == 0) {
            i++;
            break;
        } else if (std::strcmp(a, "-s") == 0) {
            options.solid = true;
        } else if (std::strcmp(a, "-f") == 0) {
            force = true;
        } else if (std::strcmp(a, "-v") == 0) {
            verbose = true;
        } else if (a[1] == 'm' && a[2] >= '0' && a[2] <= '5' && a[3] == '\0') {
            options.level = a[2] - '0';
        } else if (std::strcmp(a, "-p") == 0 && i + 1 < argc) {
            options.password = argv[++i];
        } else if (std::strncmp(a, "-p", 2) == 0 && a[2] != '\0') {
            options.password = a + 2;
        } else if (std::strcmp(a, "-h") == 0 || std::strcmp(a, "--help") == 0) {
            std::fputs(kUsage, stdout);
            return 0;
        } else {
            std::fprintf(stderr, "taa create: unknown option '%s'\n%s", a, kUsage);
            return 2;
        }
    }
    if (argc - i < 2) {
        std::fprintf(stderr, "taa create: need an archive name and at least one file\n%s", kUsage);
        return 2;
    }
    if (options.password.size() > kMaxPasswordBytes) {
        std::fprintf(stderr,
                     "taa create: password longer than %zu bytes (other RAR readers use only "
                     "the first %zu)\n",
                     kMaxPasswordBytes, kMaxPasswordBytes);
        return 2;
    }
    const std::string archivePath = argv[i++];
    std::string error;
    std::vector<std::string> names;
    for (int k = i; k < argc; k++) {
        if (!checkMemberName(argv[k], error)) {
            std::fprintf(stderr, "taa create: %s\n", error.c_str());
            return 2;
        }
        for (const std::string &before : names)
            if (namesMatch(before.c_str(), argv[k])) {
                std::fprintf(stderr,
                             "taa create: '%s' and '%s' are the same member name to the reader "
                             "(letter case and / \\ _ do not count)\n",
                             before.c_str(), argv[k]);
                return 2;
            }
        names.push_back(argv[k]);
    }
    // The target is checked (and claimed by a temporary file) before any
    // input is read, so a refusal costs nothing.
    tools::OutputFile out;
    if (!out.open(archivePath, force ? tools::Existing::replace : tools::Existing::refuse, error)) {
        if (out.targetExists() && !force) error += " (use -f to replace it)";
        std::fprintf(stderr, "taa create: %s\n", error.c_str());
        return 1;
    }

    std::vector<rarwriter::ArchiveMemberInput> members;
    for (; i < argc; i++) {
        rarwriter::ArchiveMemberInput m;
        struct stat st;
        if (!tools::readWholeFile(argv[i], kMaxMemberBytes, m.data, error)) {
            std::fprintf(stderr, "taa create: cannot read %s\n", error.c_str());
            return 1;
        }
        m.name = argv[i];
        m.dosTime = rarwriter::dosTimeFromUnix(stat(argv[i], &st) == 0 ? int64_t(st.st_mtime) : 0);
        members.push_back(std::move(m));
    }

    std::vector<uint8_t> archive;
    std::vector<rarwriter::MemberReport> reports;
    if (!rarwriter::buildArchive(members, options, archive, error, &reports) ||
        !(out.write(archive.data(), archive.size()), out.commit(error))) {
        std::fprintf(stderr, "taa create: %s\n", error.c_str());
        return 1;
    }
    if (verbose) {
        for (size_t k = 0; k < reports.size(); k++) {
            const rarwriter::MemberReport &r = reports[k];
            std::printf("%-40s %10zu -> %10u  %s", r.storedName.c_str(), members[k].data.size(), r.packedSize,
                        r.method == rarformat::kMethodStored ? "stored" : "compressed");
            if (r.audioChannels) std::printf(", multimedia %d channels", r.audioChannels);
            std::printf("\n");
        }
        std::printf("%s: %zu bytes\n", archivePath.c_str(), archive.size());
    }
    return 0;
}
