// taa list, taa extract and taa test.
//
// Exit statuses: 0 full success, 1 a failure, 2 a usage error, 3 success
// with a warning (file headers whose header CRC does not match: the reader
// uses them all the same, as the show does, but the archive is damaged).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#ifdef _WIN32
#include <io.h>
#endif

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "rarfilelib/RARFileLib.h"
#include "tools/common/OutputFile.h"
#include "tools/common/WindowsNames.h"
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

// The reader's limits, checked here so that nothing is ever cut short.
bool checkReaderLimits(const char *command, const char *archive, const char *member, const char *password) {
    const char *what = nullptr;
    size_t limit = 0;
    if (std::strlen(archive) > 255) {
        what = "archive path", limit = 255;
    } else if (member && std::strlen(member) > 259) {
        what = "member name", limit = 259;
    } else if (password && std::strlen(password) > 254) {
        what = "password", limit = 254;
    }
    if (!what) return true;
    std::fprintf(stderr, "taa %s: the %s is longer than %zu bytes, the reader's limit%s\n", command, what, limit,
                 limit == 255 ? " (give a shorter path, e.g. from a folder nearer the archive)" : "");
    return false;
}

// The warning for members whose header CRC does not match: the reader uses
// such headers all the same (as the show does), but the archive is damaged.
constexpr int kExitHeaderWarning = 3;
void warnBrokenHeaders(const char *command, const char *archive, int count) {
    std::fprintf(stderr,
                 "taa %s: warning: %s: %d file header%s with a wrong header CRC (used all "
                 "the same; the archive is damaged)\n",
                 command, archive, count, count == 1 ? "" : "s");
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
int extract(const char *archive, const char *member, const char *password, unsigned char **data, uint32_t *size,
            std::string &reason) {
    MessageLog log;
    setDebugLogListener(&MessageLog::listen, &log);
    int ok = extractMember(data, size, member, archive, password);
    setDebugLogListener(nullptr, nullptr);
    if (!ok) reason = failureReason(log);
    return ok;
}

// The results of testEveryMember, printed as they come.
struct TestReport {
    MessageLog *log = nullptr;
    size_t results = 0;
    int passed = 0, failed = 0;
    std::string firstFailure;
    static void onMember(const char *name, uint32_t size, int ok, void *self) {
        TestReport &r = *static_cast<TestReport *>(self);
        const std::string shown = printableName(name);
        r.results++;
        bool headerBroken = false;
        for (const std::string &m : r.log->messages) headerBroken = headerBroken || m == "file header broken";
        if (ok) {
            std::printf("OK      %10u  %s%s\n", size, shown.c_str(),
                        headerBroken ? "  (warning: wrong header CRC)" : "");
            r.passed++;
        } else {
            const std::string reason = failureReason(*r.log);
            std::printf("FAILED  %10u  %s: %s\n", size, shown.c_str(), reason.c_str());
            if (r.firstFailure.empty()) r.firstFailure = shown + ": " + reason;
            r.failed++;
        }
        r.log->messages.clear();
    }
};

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

std::string baseName(const char *member) {
    const char *base = member;
    for (const char *p = member; *p; p++)
        if (*p == '/' || *p == '\\') base = p + 1;
    return base;
}

} // namespace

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
    std::printf("archive %s: flags 0x%04x (%s), main header %u bytes\n", printableName(opt.positional[0]).c_str(),
                index.mainFlags, describeArchiveFlags(index.mainFlags).c_str(), index.mainHeadSize);
    std::printf("%10s  %-9s  %10s  %10s  %-8s  %3s  %-11s  %-16s  %s\n", "offset", "type", "unpacked", "packed",
                "crc32", "ver", "method", "flags", "name");
    for (const BlockInfo &b : index.blocks) {
        if (b.type == rarformat::kBlockFile) {
            std::printf("%10lld  %-9s  %10u  %10u  %08x  %3u  0x%02x %-6s  %-16s  %s\n",
                        static_cast<long long>(b.offset), "file", b.unpSize, b.packSize, b.fileCrc, b.unpVer, b.method,
                        methodName(b.method), fileFlags(b).c_str(), printableName(b.name).c_str());
        } else {
            std::printf("%10lld  %-9s  %10s  %10u  %-8s  %3s  %-11s  0x%04x\n", static_cast<long long>(b.offset),
                        describeBlockType(b.type), "-", b.packSize, "-", "-", "-", b.flags);
        }
    }
    if (!index.problem.empty()) {
        std::fprintf(stderr, "taa list: %s\n", index.problem.c_str());
        return 1;
    }
    int broken = 0;
    for (const BlockInfo &b : index.blocks) broken += b.type == rarformat::kBlockFile && !b.headerCrcOk;
    if (broken) {
        warnBrokenHeaders("list", opt.positional[0], broken);
        return kExitHeaderWarning;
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
    if (!checkReaderLimits("extract", archive, member, opt.password)) return 2;
    std::string out = opt.output ? opt.output : baseName(member);
    bool named = !out.empty() && out != "." && out != "..";
#ifdef _WIN32
    // The member's name as a name of a file in this folder by Windows' rules
    // (no drive, stream or device); what was changed is said.
    std::string safe;
    if (named && !opt.output) named = tools::windowsFileName(out, safe);
    if (named && !opt.output && safe != out) {
        std::fprintf(stderr, "taa extract: '%s' is written as '%s' (a name Windows cannot hold as it is)\n",
                     printableName(member).c_str(), printableName(safe).c_str());
        out = safe;
    }
#endif
    if (!named) {
        std::fprintf(stderr, "taa extract: member name '%s' names no file%s; give -o FILE\n",
                     printableName(member).c_str(),
#ifdef _WIN32
                     " that Windows can hold"
#else
                     ""
#endif
        );
        return 2;
    }
    // The target is checked before the extraction, which may take long.
    tools::OutputFile file;
    std::string error;
    const bool toStdout = out == "-";
    if (!toStdout && !file.open(out, tools::Existing::replace, error)) {
        std::fprintf(stderr, "taa extract: %s\n", error.c_str());
        return 1;
    }
    unsigned char *data = nullptr;
    uint32_t size = 0;
    std::string reason;
    const bool extracted = extract(archive, member, opt.password, &data, &size, reason);
    ArchiveIndex index;
    std::string ignored;
    const bool indexed = readArchiveIndex(archive, index, ignored);
    const BlockInfo *block = nullptr;
    for (const BlockInfo &b : index.blocks)
        if (!block && b.type == rarformat::kBlockFile && namesMatch(member, b.name.c_str())) block = &b;
    if (!extracted) {
        if (indexed && !block) reason += " (the archive has no member of that name)";
        std::fprintf(stderr, "taa extract: cannot extract '%s' from %s: %s\n", printableName(member).c_str(), archive,
                     reason.c_str());
        return 1;
    }
    bool ok;
    if (toStdout) {
#ifdef _WIN32
        // The member's bytes as they are: Windows opens standard output in
        // text mode, which would write every line feed as CR LF.
        _setmode(STDOUT_FILENO, _O_BINARY);
#endif
        ok = writeWhole(STDOUT_FILENO, data, size);
        if (!ok) error = std::string("cannot write to standard output: ") + std::strerror(errno);
    } else {
        file.write(data, size);
        ok = file.commit(error);
    }
    std::free(data);
    if (!ok) {
        std::fprintf(stderr, "taa extract: %s\n", error.c_str());
        return 1;
    }
    if (block && !block->headerCrcOk) {
        warnBrokenHeaders("extract", archive, 1);
        return kExitHeaderWarning;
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
    if (!checkReaderLimits("test", archive, nullptr, opt.password)) return 2;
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
    // One walk through the whole archive, each member reported as it is
    // checked; members the walk did not reach fail with the walk's reason.
    TestReport report;
    MessageLog log;
    report.log = &log;
    setDebugLogListener(&MessageLog::listen, &log);
    const bool walked = testEveryMember(archive, opt.password, &TestReport::onMember, &report) != 0;
    setDebugLogListener(nullptr, nullptr);
    std::string walkFailure = walked ? std::string() : failureReason(log);
    size_t reported = 0;
    for (const BlockInfo &b : index.blocks) {
        if (b.type != rarformat::kBlockFile || b.isDirectory()) continue;
        if (reported++ < report.results) continue;
        std::printf("FAILED  %10u  %s: not reached: %s\n", b.unpSize, printableName(b.name).c_str(),
                    walkFailure.c_str());
        if (report.firstFailure.empty()) report.firstFailure = printableName(b.name) + ": " + walkFailure;
        report.failed++;
    }
    // A walk that stopped after the last member (at a sub-block, as extracting
    // each member would) costs no member; a damaged block list is a failure.
    if (!index.problem.empty()) {
        report.failed++;
        if (report.firstFailure.empty()) report.firstFailure = index.problem;
    }
    std::printf("%d members OK, %d failed\n", report.passed, report.failed);
    if (report.failed) {
        std::fprintf(stderr, "taa test: %s: %d failed, first: %s\n", archive, report.failed,
                     report.firstFailure.c_str());
        return 1;
    }
    int broken = 0;
    for (const BlockInfo &b : index.blocks) broken += b.type == rarformat::kBlockFile && !b.headerCrcOk;
    if (broken) {
        warnBrokenHeaders("test", archive, broken);
        return kExitHeaderWarning;
    }
    return 0;
}
