// make_named_archive ARCHIVE NAME...: writes a RAR archive of stored members
// under the names given as they are (names that taa create refuses, such as
// "C:evil.txt"), member K holding "member K\n". For the Windows tests of
// hostile member names.
#include <string>

#include "rarfilelib/ArchiveFixture.h"

int main(int argc, char **argv) {
    if (argc < 3) return 2;
    fixture::ArchiveWriter archive;
    for (int k = 2; k < argc; k++)
        archive.add(fixture::ArchiveWriter::stored(argv[k], fixture::bytesOf("member " + std::to_string(k - 1) + "\n")));
    return fixture::writeFile(argv[1], archive.data) ? 0 : 1;
}
