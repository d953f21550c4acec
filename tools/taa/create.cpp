// Placeholder until the archive writer lands.
#include <cstdio>

#include "tools/taa/commands.h"

int runCreate(int, char **) {
    std::fprintf(stderr, "taa create: not built yet\n");
    return 1;
}
