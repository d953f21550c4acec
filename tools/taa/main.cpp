// taa: list, extract, test and create the RAR archives that hold the show's
// pictures. Extraction goes through the show's own reader (extractMember), so
// what `taa test` accepts is what the show can load.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "VelmoraVersion.h"
#include "rarfilelib/RARFileLib.h"
#include "tools/taa/commands.h"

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
        "      CRC-32 checked: a failure leaves no partial file behind.\n"
        "\n"
        "  taa test ARCHIVE [-p PASSWORD]\n"
        "      Extracts every member in memory and reports each as OK or FAILED.\n"
        "\n"
        "  taa create ...\n"
        "      Makes an archive; see 'taa create --help'.\n"
        "\n"
        "  taa --help\n"
        "      This text.\n"

        "\n"
        "Exit status: 0 on full success, 1 when anything failed, 2 on a usage error.\n"
        "A failure prints one line on standard error with the reason, taken from the\n"
        "reader's own log messages of that extraction. The reader also writes its\n"
        "debug log (on this system /tmp/debug_unrar.txt unless built otherwise); the\n"
        "environment variable TAA_DEBUG_LOG names another file for it.\n",
        static_cast<FILE *>(out));
}

int main(int argc, char **argv) {
    if (answerVersion("taa", argc, argv)) return 0;
    const char *log = std::getenv("TAA_DEBUG_LOG");
    if (log && *log) setDebugLogPath(log);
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
    std::fprintf(stderr, "taa: unknown command '%s' (try 'taa --help')\n", cmd);
    return 2;
}
