// taa: list, extract, test and create the RAR archives that hold the show's
// pictures. Extraction goes through the show's own reader (extractMember), so
// what `taa test` accepts is what the show can load.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>

#include "VelmoraVersion.h"
#include "platform/files.h"
#include "rarfilelib/RARFileLib.h"
#include "tools/common/OutputFile.h"
#include "tools/taa/commands.h"

// `out` is a FILE * passed as void * and cast back for fputs.
void printTaaHelp(void *out) {
    std::fputs(
        "usage: taa COMMAND ARGUMENTS\n"
        "\n"
        "Archives are RAR 1.5-2.0 archives (ordinary or solid; members stored or\n"
        "compressed with the RAR 2.0 coding, optionally enciphered with the RAR 2.0\n"
        "cipher), the format of the show's demo.taa.\n"
        "\n"
        "  taa list ARCHIVE\n"
        "      One line per block of the archive, in order: offset, type, unpacked\n"
        "      and packed size, CRC-32, version needed, method, flags (solid = the\n"
        "      member continues the compression state of the one before, encrypted,\n"
        "      directory, split, ...) and name; first the archive's own flags.\n"
        "\n"
        "  taa extract ARCHIVE MEMBER [-o FILE] [-p PASSWORD]\n"
        "      Extracts MEMBER (letter case and the separators \\ / _ do not matter)\n"
        "      with the show's reader and writes it to FILE (default: the member's\n"
        "      name without its folders, in the current folder; '-' for standard\n"
        "      output). FILE is written only after the member was produced and its\n"
        "      CRC-32 checked: a failure leaves no partial file behind. FILE must be\n"
        "      a regular file or absent (never written through a symbolic link); a\n"
        "      replaced file keeps its permissions, and one you may not write to is\n"
        "      refused.\n"
        "\n"
        "  taa test ARCHIVE [-p PASSWORD]\n"
        "      Checks every member in one walk through the archive (decoded in\n"
        "      memory, CRC-32 compared) and reports each as OK or FAILED.\n"
        "\n"
        "  taa create ...\n"
        "      Makes an archive; see 'taa create --help'.\n"
        "\n"
        "  taa --help\n"
        "      This text.\n"

        "\n"
        "Limits of the reader, refused rather than cut short: archive path 255\n"
        "bytes, member name 259, password 254. Only regular files are read.\n"
        "Names are printed with control characters as \\xNN.\n"
        "\n"
        "Exit status: 0 on full success, 1 when anything failed, 2 on a usage error,\n"
        "3 on success with a warning: file headers whose header CRC is wrong (the\n"
        "reader uses them all the same, as the show does; list, test and extract\n"
        "say so on standard error).\n"
        "A failure prints one line on standard error with the reason, taken from the\n"
        "reader's own log messages of that extraction. The reader also writes its\n"
        "debug log (on this system /tmp/debug_unrar.txt unless built otherwise); the\n"
        "environment variable TAA_DEBUG_LOG names another file for it.\n",
        static_cast<FILE *>(out));
}

// Each control byte becomes four characters in lowercase hex, e.g. a newline (0x0A) becomes
// "\x0a"; every other byte, including bytes of 0x80 and up in UTF-8 names, is copied unchanged.
std::string printableName(const std::string &name) {
    std::string out;
    for (unsigned char c : name) {
        if (c < 0x20 || c == 0x7F) {
            // "\xNN" is 4 characters plus the terminating NUL, which fits in 8.
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02x", c);
            out += hex;
        } else {
            out += char(c);
        }
    }
    return out;
}

namespace {

int dispatch(int argc, char **argv) {
    // A version request is answered before any command is looked at.
    if (answerVersion("taa", argc, argv)) return 0;
    // Without a command, help goes to stderr with the usage status 2, not to stdout as for an
    // explicit help request.
    if (argc < 2) {
        printTaaHelp(stderr);
        return 2;
    }
    const char *cmd = argv[1];
    if (!std::strcmp(cmd, "--help") || !std::strcmp(cmd, "-h") || !std::strcmp(cmd, "help")) {
        printTaaHelp(stdout);
        return 0;
    }
    if (!std::strcmp(cmd, "list")) return runList(argc - 1, argv + 1);
    if (!std::strcmp(cmd, "extract")) return runExtract(argc - 1, argv + 1);
    if (!std::strcmp(cmd, "test")) return runTest(argc - 1, argv + 1);
    if (!std::strcmp(cmd, "create")) return runCreate(argc - 1, argv + 1);
    // An unknown command is a usage error, status 2.
    std::fprintf(stderr, "taa: unknown command '%s' (try 'taa --help')\n", cmd);
    return 2;
}

} // namespace

int main(int argc, char **argv) {
    // Converted before anything reads argv, so names and passwords reach every command as UTF-8.
    platform::useUtf8Arguments(argc, argv); // names and passwords are UTF-8 everywhere
    // Installed before any command runs, so an output opened later is covered when a signal
    // arrives.
    tools::removeOutputsOnSignals();
    const char *log = std::getenv("TAA_DEBUG_LOG");
    // An empty TAA_DEBUG_LOG is ignored; a path the reader refuses prints a warning, and the
    // command still runs.
    if (log && *log && !setDebugLogPath(log))
        std::fprintf(stderr,
                     "taa: TAA_DEBUG_LOG is longer than the reader's log path allows: "
                     "no debug log is written\n");
    // An exception from any command becomes one line on stderr and exit status 1; bad_alloc is
    // caught first because it also derives from std::exception.
    try {
        return dispatch(argc, argv);
    } catch (const std::bad_alloc &) { std::fprintf(stderr, "taa: out of memory\n"); } catch (const std::exception &e) {
        std::fprintf(stderr, "taa: %s\n", e.what());
    }
    // Reached only after one of the exceptions above was caught.
    return 1;
}
