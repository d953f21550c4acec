// taa list, taa extract and taa test.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "rarfilelib/RARFileLib.h"
#include "tools/taa/ArchiveIndex.h"
#include "tools/taa/commands.h"

namespace {

struct Options {
    std::vector<const char *> positional;
    const char *output = nullptr;
    const char *password = nullptr;
    bool help = false;
};

// Parses "-o FILE" (when allowOutput), "-p PASSWORD" and positionals.
bool parseOptions(int argc, char **argv, bool allowOutput, Options &opt) {
    for (int i = 1; i < argc; i++) {
        const char *a = argv[i];
        if (!std::strcmp(a, "--help") || !std::strcmp(a, "-h")) {
            opt.help = true;
        } else if (!std::strcmp(a, "-p") || (allowOutput && !std::strcmp(a, "-o"))) {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "taa %s: option %s needs a value\n", argv[0], a);
                return false;
            }
            (a[1] == 'p' ? opt.password : opt.output) = argv[++i];
        } else if (a[0] == '-' && a[1] != 0) {
            std::fprintf(stderr, "taa %s: unknown option '%s' (try 'taa --help')\n", argv[0], a);
            return false;
        } else {
            opt.positional.push_back(a);
        }
    }
    return true;
}

// Collects the reader's messages of one extraction.
struct MessageLog {
    std::vector<std::string> messages;
    static void listen(const char *message, void *self) {
        static_cast<MessageLog *>(self)->messages.push_back(message);
    }
};

// The reason for a failed extraction: the reader's messages of that call, less
// the opening "Extracting" and the closing "Error - couldn't extract" entries.
std::string failureReason(const MessageLog &log) {
    std::string reason;
    for (const std::string &m : log.messages) {
        if (m.rfind("Extracting >", 0) == 0 || m.rfind("Error - couldn't extract", 0) == 0) continue;
        if (!reason.empty()) reason += "; ";
        reason += m;
    }
    return reason.empty() ? "unknown reason" : reason;
}

// Runs extractMember with the reader's messages captured.
int extract(const char *archive, const char *member, const char *password, unsigned char **data,
            uint32_t *size, std::string &reason) {
    MessageLog log;
    setDebugLogListener(&MessageLog::listen, &log);
    int ok = extractMember(data, size, member, archive, password);
    setDebugLogListener(nullptr, nullptr);
    if (!ok) reason = failureReason(log);
    return ok;
}

const char *methodName(uint8_t method) {
    static const char *const kNames[] = {"stored", "fastest", "fast", "normal", "good", "best"};
    unsigned level = unsigned(method) - rarformat::kMethodStored;
    return level < sizeof kNames / sizeof *kNames ? kNames[level] : "unknown";
}

std::string fileFlags(const BlockInfo &b) {
    std::string s;
    auto add = [&s](const char *t) { s += std::string(s.empty() ? "" : ",") + t; };
    using namespace rarformat;
    if (b.flags & kFileSolid) add("solid");
    if (b.flags & kFileEncrypted) add("encrypted");
    if (b.isDirectory()) add("dir");
    if (b.flags & kFileSplitBefore) add("split-before");
    if (b.flags & kFileSplitAfter) add("split-after");
    if (b.flags & kFileComment) add("comment");
    if (b.flags & kFileUnicode) add("unicode");
    if (b.flags & kFileExtTime) add("exttime");
    if (!b.headerCrcOk) add("BAD-HEADER-CRC");
    return s.empty() ? "-" : s;
}

bool writeWhole(int fd, const unsigned char *data, size_t size) {
    while (size > 0) {
        ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        size -= size_t(n);
    }
    return true;
}

// Writes the member to `path`: standard output for "-", straight into an
// existing non-regular file (a device such as /dev/null), otherwise through a
// temporary file in the same folder renamed over the target, so that a
// failure never leaves a partial file.
bool writeOutput(const char *path, const unsigned char *data, size_t size, std::string &error) {
    if (!std::strcmp(path, "-")) {
        if (!writeWhole(STDOUT_FILENO, data, size)) {
            error = std::string("cannot write to standard output: ") + std::strerror(errno);
            return false;
        }
        return true;
    }
    struct stat st;
    if (::stat(path, &st) == 0 && !S_ISREG(st.st_mode)) {
        if (S_ISDIR(st.st_mode)) {
            error = std::string(path) + " is a folder";
            return false;
        }
        int fd = ::open(path, O_WRONLY | O_CLOEXEC);
        bool ok = fd >= 0 && writeWhole(fd, data, size);
        int err = errno;
        if (fd >= 0) ::close(fd);
        if (!ok) error = std::string("cannot write ") + path + ": " + std::strerror(err);
        return ok;
    }
    std::string tmp = std::string(path) + ".taa-XXXXXX";
    int fd = ::mkstemp(&tmp[0]);
    if (fd < 0) {
        error = std::string("cannot create ") + path + ": " + std::strerror(errno);
        return false;
    }
    bool ok = writeWhole(fd, data, size);
    int err = errno;
    mode_t mask = ::umask(0);
    ::umask(mask);
    if (ok && ::fchmod(fd, 0666 & ~mask) != 0) {
        ok = false;
        err = errno;
    }
    if (::close(fd) != 0 && ok) {
        ok = false;
        err = errno;
    }
    if (ok && ::rename(tmp.c_str(), path) != 0) {
        ok = false;
        err = errno;
    }
    if (!ok) {
        ::unlink(tmp.c_str());
        error = std::string("cannot write ") + path + ": " + std::strerror(err);
    }
    return ok;
}

std::string baseName(const char *member) {
    const char *base = member;
    for (const char *p = member; *p; p++)
        if (*p == '/' || *p == '\\') base = p + 1;
    return base;
}

}  // namespace

int runList(int argc, char **argv) {
    Options opt;
    if (!parseOptions(argc, argv, false, opt)) return 2;
    if (opt.help) {
        printTaaHelp(stdout);
        return 0;
    }
    if (opt.positional.size() != 1) {
        std::fprintf(stderr, "usage: taa list ARCHIVE\n");
        return 2;
    }
    ArchiveIndex index;
    std::string error;
    if (!readArchiveIndex(opt.positional[0], index, error)) {
        std::fprintf(stderr, "taa list: %s\n", error.c_str());
        return 1;
    }
    std::printf("archive %s: flags 0x%04x (%s), main header %u bytes\n", opt.positional[0],
                index.mainFlags, describeArchiveFlags(index.mainFlags).c_str(), index.mainHeadSize);
    std::printf("%10s  %-9s  %10s  %10s  %-8s  %3s  %-11s  %-16s  %s\n", "offset", "type", "unpacked",
                "packed", "crc32", "ver", "method", "flags", "name");
    for (const BlockInfo &b : index.blocks) {
        if (b.type == rarformat::kBlockFile) {
            std::printf("%10lld  %-9s  %10u  %10u  %08x  %3u  0x%02x %-6s  %-16s  %s\n",
                        static_cast<long long>(b.offset), "file", b.unpSize, b.packSize, b.fileCrc,
                        b.unpVer, b.method, methodName(b.method), fileFlags(b).c_str(), b.name.c_str());
        } else {
            std::printf("%10lld  %-9s  %10s  %10u  %-8s  %3s  %-11s  0x%04x\n",
                        static_cast<long long>(b.offset), describeBlockType(b.type), "-", b.packSize,
                        "-", "-", "-", b.flags);
        }
    }
    if (!index.problem.empty()) {
        std::fprintf(stderr, "taa list: %s\n", index.problem.c_str());
        return 1;
    }
    return 0;
}

int runExtract(int argc, char **argv) {
    Options opt;
    if (!parseOptions(argc, argv, true, opt)) return 2;
    if (opt.help) {
        printTaaHelp(stdout);
        return 0;
    }
    if (opt.positional.size() != 2) {
        std::fprintf(stderr, "usage: taa extract ARCHIVE MEMBER [-o FILE] [-p PASSWORD]\n");
        return 2;
    }
    const char *archive = opt.positional[0], *member = opt.positional[1];
    std::string out = opt.output ? opt.output : baseName(member);
    if (out.empty()) {
        std::fprintf(stderr, "taa extract: member name '%s' names no file; give -o FILE\n", member);
        return 2;
    }
    unsigned char *data = nullptr;
    uint32_t size = 0;
    std::string reason;
    if (!extract(archive, member, opt.password, &data, &size, reason)) {
        ArchiveIndex index;
        std::string ignored;
        if (readArchiveIndex(archive, index, ignored)) {
            bool listed = false;
            for (const BlockInfo &b : index.blocks) listed = listed || (b.type == rarformat::kBlockFile && namesMatch(member, b.name.c_str()));
            if (!listed) reason += " (the archive has no member of that name)";
        }
        std::fprintf(stderr, "taa extract: cannot extract '%s' from %s: %s\n", member, archive,
                     reason.c_str());
        return 1;
    }
    std::string error;
    bool ok = writeOutput(out.c_str(), data, size, error);
    std::free(data);
    if (!ok) {
        std::fprintf(stderr, "taa extract: %s\n", error.c_str());
        return 1;
    }
    return 0;
}

int runTest(int argc, char **argv) {
    Options opt;
    if (!parseOptions(argc, argv, false, opt)) return 2;
    if (opt.help) {
        printTaaHelp(stdout);
        return 0;
    }
    if (opt.positional.size() != 1) {
        std::fprintf(stderr, "usage: taa test ARCHIVE [-p PASSWORD]\n");
        return 2;
    }
    const char *archive = opt.positional[0];
    ArchiveIndex index;
    std::string error;
    if (!readArchiveIndex(archive, index, error)) {
        // Let the reader say why, as it would for the show.
        unsigned char *data = nullptr;
        uint32_t size = 0;
        std::string reason;
        extract(archive, "", opt.password, &data, &size, reason);
        std::free(data);
        std::fprintf(stderr, "taa test: %s: %s (%s)\n", archive, reason.c_str(), error.c_str());
        return 1;
    }
    int passed = 0, failed = 0;
    std::string firstFailure;
    for (const BlockInfo &b : index.blocks) {
        if (b.type != rarformat::kBlockFile || b.isDirectory()) continue;
        unsigned char *data = nullptr;
        uint32_t size = 0;
        std::string reason;
        if (extract(archive, b.name.c_str(), opt.password, &data, &size, reason)) {
            std::printf("OK      %10u  %s\n", size, b.name.c_str());
            passed++;
        } else {
            std::printf("FAILED  %10u  %s: %s\n", b.unpSize, b.name.c_str(), reason.c_str());
            if (firstFailure.empty()) firstFailure = b.name + ": " + reason;
            failed++;
        }
        std::free(data);
    }
    if (!index.problem.empty()) {
        failed++;
        if (firstFailure.empty()) firstFailure = index.problem;
    }
    std::printf("%d members OK, %d failed\n", passed, failed);
    if (failed) {
        std::fprintf(stderr, "taa test: %s: %d failed, first: %s\n", archive, failed, firstFailure.c_str());
        return 1;
    }
    return 0;
}
