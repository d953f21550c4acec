// taa create: packs files into a RAR 2.0 archive.
//
//   taa create [-s] [-m0..5] [-p PASSWORD] [-f] [-v] ARCHIVE FILE...
//
// Every input is checked (a regular file below the size limit) before
// anything is written, then read in pieces while the archive is written, so
// memory stays bounded whatever the inputs' size. The archive goes to a
// temporary file beside it and is renamed into place only when complete
// (tools/common/OutputFile.h): a failure, Ctrl-C or a termination signal
// leaves nothing behind. An existing archive is replaced only with -f.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/files.h"

#include "rarfilelib/RARFileLib.h"
#include "tools/common/OutputFile.h"
#include "tools/common/WindowsNames.h"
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
    "(letter case and / \\ _ do not count). Passwords are UTF-8 text of at most 127\n"
    "bytes, and the key is made from those bytes on every system.\n";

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

struct CreateOptions {
    rarwriter::ArchiveOptions archive;
    bool force = false, verbose = false;
};

// Options up to the archive name; `next` is set to the first argument after
// them. Returns -1 to go on, else the exit status.
int parseOptions(int argc, char **argv, CreateOptions &o, int &next) {
    int i = 1;
    for (; i < argc && argv[i][0] == '-' && argv[i][1] != '\0'; i++) {
        const char *a = argv[i];
        if (std::strcmp(a, "--") == 0) {
            i++;
            break;
        } else if (std::strcmp(a, "-s") == 0) {
            o.archive.solid = true;
        } else if (std::strcmp(a, "-f") == 0) {
            o.force = true;
        } else if (std::strcmp(a, "-v") == 0) {
            o.verbose = true;
        } else if (a[1] == 'm' && a[2] >= '0' && a[2] <= '5' && a[3] == '\0') {
            o.archive.level = a[2] - '0';
        } else if (std::strcmp(a, "-p") == 0 && i + 1 < argc) {
            o.archive.password = argv[++i];
        } else if (std::strncmp(a, "-p", 2) == 0 && a[2] != '\0') {
            o.archive.password = a + 2;
        } else if (std::strcmp(a, "-h") == 0 || std::strcmp(a, "--help") == 0) {
            std::fputs(kUsage, stdout);
            return 0;
        } else {
            std::fprintf(stderr, "taa create: unknown option '%s'\n%s", a, kUsage);
            return 2;
        }
    }
    next = i;
    if (argc - i < 2) {
        std::fprintf(stderr, "taa create: need an archive name and at least one file\n%s", kUsage);
        return 2;
    }
    // The password's UTF-8 bytes are the key, on every platform (the
    // arguments are UTF-8 on Windows too), as the member names are UTF-8.
    if (!tools::isUtf8(o.archive.password)) {
        std::fprintf(stderr,
                     "taa create: the password is not UTF-8 text (set a UTF-8 locale in the terminal): "
                     "the archive could not be opened with the same password elsewhere\n");
        return 2;
    }
    if (o.archive.password.size() > kMaxPasswordBytes) {
        std::fprintf(stderr,
                     "taa create: password longer than %zu bytes (other RAR readers use only "
                     "the first %zu)\n",
                     kMaxPasswordBytes, kMaxPasswordBytes);
        return 2;
    }
    return -1;
}

// Every name valid and none the same as another to the reader.
bool checkMemberNames(int count, char **names) {
    std::string error;
    for (int k = 0; k < count; k++) {
        if (!checkMemberName(names[k], error)) {
            std::fprintf(stderr, "taa create: %s\n", error.c_str());
            return false;
        }
        for (int before = 0; before < k; before++)
            if (namesMatch(names[before], names[k])) {
                std::fprintf(stderr,
                             "taa create: '%s' and '%s' are the same member name to the reader "
                             "(letter case and / \\ _ do not count)\n",
                             names[before], names[k]);
                return false;
            }
    }
    return true;
}

// An input file, opened for each pass over it and read in pieces. Its size
// is the one it had when checked: a file that grows is cut there, one that
// shrinks is an error.
class FileSource : public rarwriter::MemberSource {
public:
    explicit FileSource(std::string path) : path_(std::move(path)) {}
    ~FileSource() override { close(); }

    bool rewind(std::string &error) override {
        close();
        fd_ = platform::openRegularFile(path_.c_str(), error);
        return fd_ >= 0;
    }

    bool read(uint8_t *to, size_t size, std::string &error) override {
        while (size > 0) {
            const ssize_t n = ::read(fd_, to, size);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                error =
                    path_ + (n == 0 ? ": became shorter while being read" : ": " + std::string(std::strerror(errno)));
                return false;
            }
            to += n;
            size -= size_t(n);
        }
        return true;
    }

private:
    void close() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

    std::string path_;
    int fd_ = -1;
};

// The archive's temporary file as the writer's sink.
class OutputSink : public rarwriter::ArchiveSink {
public:
    explicit OutputSink(tools::OutputFile &out) : out_(out) {}

    bool append(const uint8_t *data, size_t size, std::string &error) override {
        if (!out_.write(data, size)) return fail(error);
        size_ += size;
        return true;
    }
    bool overwrite(uint64_t offset, const uint8_t *data, size_t size, std::string &error) override {
        return out_.writeAt(offset, data, size) || fail(error);
    }
    bool truncate(uint64_t size, std::string &error) override {
        if (!out_.truncate(size)) return fail(error);
        size_ = size;
        return true;
    }
    uint64_t size() const override { return size_; }

private:
    bool fail(std::string &error) {
        error = out_.failure();
        return false;
    }

    tools::OutputFile &out_;
    uint64_t size_ = 0;
};

// Checks every input (a regular file below the member limit) without
// reading it, and describes it for the writer.
bool describeInputs(int count, char **paths, std::vector<std::unique_ptr<FileSource>> &sources,
                    std::vector<rarwriter::ArchiveMemberSource> &members) {
    for (int k = 0; k < count; k++) {
        std::string error;
        const int fd = platform::openRegularFile(paths[k], error);
        struct stat st;
        if (fd >= 0 && ::fstat(fd, &st) != 0) error = std::string(paths[k]) + ": " + std::strerror(errno);
        else if (fd >= 0 && uint64_t(st.st_size) > kMaxMemberBytes)
            error = std::string(paths[k]) + " is too large (" + std::to_string(st.st_size) + " bytes; at most " +
                    std::to_string(kMaxMemberBytes) + ")";
        if (fd >= 0) ::close(fd);
        if (!error.empty()) {
            std::fprintf(stderr, "taa create: cannot read %s\n", error.c_str());
            return false;
        }
        sources.push_back(std::make_unique<FileSource>(paths[k]));
        members.push_back(
            {paths[k], uint64_t(st.st_size), rarwriter::dosTimeFromUnix(int64_t(st.st_mtime)), sources.back().get()});
    }
    return true;
}

void printReports(const std::vector<rarwriter::ArchiveMemberSource> &members,
                  const std::vector<rarwriter::MemberReport> &reports, const std::string &archivePath,
                  uint64_t archiveSize) {
    for (size_t k = 0; k < reports.size(); k++) {
        const rarwriter::MemberReport &r = reports[k];
        std::printf("%-40s %10llu -> %10u  %s", r.storedName.c_str(), (unsigned long long)members[k].size, r.packedSize,
                    r.method == rarformat::kMethodStored ? "stored" : "compressed");
        if (r.audioChannels) std::printf(", multimedia %d channels", r.audioChannels);
        std::printf("\n");
    }
    std::printf("%s: %llu bytes\n", archivePath.c_str(), (unsigned long long)archiveSize);
}

} // namespace

int runCreate(int argc, char **argv) {
    CreateOptions o;
    int i = 0;
    const int status = parseOptions(argc, argv, o, i);
    if (status >= 0) return status;
    const std::string archivePath = argv[i++];
    if (!checkMemberNames(argc - i, argv + i)) return 2;
    // The target is checked (and claimed by a temporary file) before any
    // input is read, so a refusal costs nothing.
    std::string error;
    tools::OutputFile out;
    if (!out.open(archivePath, o.force ? tools::Existing::replace : tools::Existing::refuse, error)) {
        if (out.targetExists() && !o.force) error += " (use -f to replace it)";
        std::fprintf(stderr, "taa create: %s\n", error.c_str());
        return 1;
    }
    std::vector<std::unique_ptr<FileSource>> sources;
    std::vector<rarwriter::ArchiveMemberSource> members;
    if (!describeInputs(argc - i, argv + i, sources, members)) return 1;

    OutputSink sink(out);
    std::vector<rarwriter::MemberReport> reports;
    if (!rarwriter::writeArchive(members, o.archive, sink, error, &reports) || !out.commit(error)) {
        std::fprintf(stderr, "taa create: %s\n", error.c_str());
        return 1;
    }
    if (o.verbose) printReports(members, reports, archivePath, sink.size());
    return 0;
}
