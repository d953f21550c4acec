// schedule-table FILE: writes the show's schedule as tab-separated rows with
// a header line, rising by position:
//   position  beat  second  kind  name  part
// kind is "cue" (the music marks it), "turn" (the picture turns, the music
// marks a cue near it), "part" (a part of the show starts: name is the
// part's) or "end" (the show exits). part is the part that runs from there.
// Positions are bytes of the decoded music; beats are on the music's grid.
#include <cstdio>
#include <vector>

#include "timeline/Schedule.h"

namespace {

using namespace schedule;

struct Row {
    int32_t position;
    const char *kind;
    const char *name;
};

} // namespace

int main(int argc, char **argv) {
    if (argc != 2 || argv[1][0] == '-') {
        std::fprintf(stderr, "usage: schedule-table FILE\n");
        return 2;
    }
    std::vector<Row> rows;
    for (const Cue &cue : kCues) rows.push_back({cue.position, cue.marked ? "cue" : "turn", cue.name});
    for (const ShowPart &part : kShowParts) rows.push_back({part.from, "part", part.name});
    rows.push_back({kShowEnd, "end", "kShowEnd"});
    // Stable by position: at one position a part's start comes after the cues.
    std::vector<Row> sorted;
    while (!rows.empty()) {
        size_t first = 0;
        for (size_t i = 1; i < rows.size(); ++i)
            if (rows[i].position < rows[first].position) first = i;
        sorted.push_back(rows[first]);
        rows.erase(rows.begin() + (long)first);
    }
    FILE *out = std::fopen(argv[1], "w");
    if (!out) {
        std::perror(argv[1]);
        return 1;
    }
    std::fprintf(out, "position\tbeat\tsecond\tkind\tname\tpart\n");
    for (const Row &row : sorted)
        std::fprintf(out, "%d\t%g\t%.3f\t%s\t%s\t%s\n", (int)row.position, beatOf(row.position),
                     (double)row.position / kBytesPerSecond, row.kind, row.name, kShowParts[partAt(row.position)].name);
    if (std::fclose(out) != 0) {
        std::perror(argv[1]);
        return 1;
    }
    return 0;
}
