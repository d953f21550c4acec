// taa create: packs files into a RAR 2.0 archive.
//
//   taa create [-s] [-m0..5] [-p PASSWORD] [-f] [-v] ARCHIVE FILE...
//
// Every input is read before anything is written, so a missing or unreadable
// input leaves no archive behind; the archive is written to a temporary file
// beside it and renamed into place. An existing archive is replaced only
// with -f.
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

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
    "Member names are the FILE arguments as given, with '/' stored as '\\'.\n";

bool readWholeFile(const char *path, std::vector<uint8_t> &data, int64_t &mtime,
                   std::string &error) {
    struct stat st;
    if (stat(path, &st) != 0) {
        error = std::string("cannot read '") + path + "': " + std::strerror(errno);
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        error = std::string("cannot read '") + path + "': not a regular file";
        return false;
    }
    FILE *f = std::fopen(path, "rb");
    if (!f) {
        error = std::string("cannot read '") + path + "': " + std::strerror(errno);
        return false;
    }
    data.clear();
    uint8_t buffer[65536];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) data.insert(data.end(), buffer, buffer + n);
    bool failed = std::ferror(f) != 0;
    std::fclose(f);
    if (failed) {
        error = std::string("cannot read '") + path + "': read error";
        return false;
    }
    mtime = int64_t(st.st_mtime);
    return true;
}

bool writeArchiveFile(const std::string &path, const std::vector<uint8_t> &bytes,
                      std::string &error) {
    std::string temp = path + ".tmp";
    FILE *f = std::fopen(temp.c_str(), "wb");
    if (!f) {
        error = "cannot write '" + temp + "': " + std::strerror(errno);
        return false;
    }
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    ok = (std::fclose(f) == 0) && ok;
    if (!ok) {
        error = "cannot write '" + temp + "': " + std::strerror(errno);
        std::remove(temp.c_str());
        return false;
    }
    if (std::rename(temp.c_str(), path.c_str()) != 0) {
        error = "cannot write '" + path + "': " + std::strerror(errno);
        std::remove(temp.c_str());
        return false;
    }
    return true;
}

}  // namespace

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
    if (options.password.size() > 254) {
        std::fprintf(stderr, "taa create: password longer than 254 bytes\n");
        return 2;
    }
    const std::string archivePath = argv[i++];
    struct stat st;
    if (!force && stat(archivePath.c_str(), &st) == 0) {
        std::fprintf(stderr, "taa create: '%s' exists (use -f to replace it)\n", archivePath.c_str());
        return 1;
    }

    std::vector<rarwriter::ArchiveMemberInput> members;
    std::string error;
    for (; i < argc; i++) {
        rarwriter::ArchiveMemberInput m;
        int64_t mtime = 0;
        if (!readWholeFile(argv[i], m.data, mtime, error)) {
            std::fprintf(stderr, "taa create: %s\n", error.c_str());
            return 1;
        }
        m.name = argv[i];
        m.dosTime = rarwriter::dosTimeFromUnix(mtime);
        members.push_back(std::move(m));
    }

    std::vector<uint8_t> archive;
    std::vector<rarwriter::MemberReport> reports;
    if (!rarwriter::buildArchive(members, options, archive, error, &reports) ||
        !writeArchiveFile(archivePath, archive, error)) {
        std::fprintf(stderr, "taa create: %s\n", error.c_str());
        return 1;
    }
    if (verbose) {
        for (size_t k = 0; k < reports.size(); k++) {
            const rarwriter::MemberReport &r = reports[k];
            std::printf("%-40s %10zu -> %10u  %s", r.storedName.c_str(), members[k].data.size(),
                        r.packedSize, r.method == rarformat::kMethodStored ? "stored" : "compressed");
            if (r.audioChannels) std::printf(", multimedia %d channels", r.audioChannels);
            std::printf("\n");
        }
        std::printf("%s: %zu bytes\n", archivePath.c_str(), archive.size());
    }
    return 0;
}
