// show-test-data DIR SECONDS [visible|schedule]: writes a small data folder
// for the show into DIR (which must exist): demo.taa and SECONDS of silent
// kvor.mp3 (0: no music file).
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "e2e/ShowData.h"

int main(int argc, char **argv) {
    if (argc < 3) {
        fprintf(stderr, "usage: %s DIR SECONDS [visible|schedule]\n", argv[0]);
        return 2;
    }
    const ShowPalette palette =
        (argc > 3 && strcmp(argv[3], "schedule") == 0) ? ShowPalette::Schedule : ShowPalette::Visible;
    if (!writeShowArchive(argv[1], palette)) return 1;
    const double seconds = atof(argv[2]);
    if (seconds > 0 && !writeShowMusic(argv[1], seconds)) return 1;
    return 0;
}
