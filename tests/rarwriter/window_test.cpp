// Streams longer than the 1 MiB window: matches reach back almost a whole
// window and the window position wraps past its end.
#include <gtest/gtest.h>

#include "rarwriter/WriterTestData.h"
#include "support/TestArchive.h"

TEST(ArchiveWriterRoundTrip, LargerThanTheWindow) {
    ScopedWorkDir dir;
    // 1.6 MB: text, with a 64 KiB random chunk repeated 0xFF000 bytes later,
    // so the copy straddles window position 0xFFFFF -> 0.
    Bytes data = makeText(1600000, 61);
    const Bytes chunk = makeRandom(65536, 62);
    std::copy(chunk.begin(), chunk.end(), data.begin() + 0x8000);
    std::copy(chunk.begin(), chunk.end(), data.begin() + 0x8000 + 0xFF000);
    std::vector<rarwriter::MemberReport> reports;
    rarwriter::ArchiveOptions options;
    expectRoundTrip({{"big.txt", data, 0}}, options, "big.rar", &reports);
    // Text codes to about a third; the repeated random chunk must be a match.
    EXPECT_LT(reports[0].packedSize, data.size() * 4 / 10);

    options.solid = true;
    const Bytes second(data.begin() + 0x9000, data.begin() + 0x9000 + 200000);
    expectRoundTrip({{"big.txt", data, 0}, {"tail.txt", second, 0}}, options, "big-solid.rar", &reports);
}
