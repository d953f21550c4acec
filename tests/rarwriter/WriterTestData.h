// Deterministic inputs for the archive writer's tests and benchmark: text,
// pictures, random bytes, and a round trip through both readers (our
// extractMember and the independent unar).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/rarwriter/ArchiveWriter.h"

using Bytes = std::vector<uint8_t>;

// Word salad over a fixed vocabulary with punctuation and line breaks.
Bytes makeText(size_t size, uint32_t seed);
// Uniformly random bytes.
Bytes makeRandom(size_t size, uint32_t seed);
// A TGA file (18-byte header, type 2, bottom-up) of a smooth picture with
// soft shapes and a little noise; bits 24 or 32.
Bytes makePicture(int width, int height, int bits, uint32_t seed);

// Builds the archive, writes it to `path`, extracts every member with
// extractMember and with unar, and compares the bytes. Failures are reported
// through gtest (non-fatal) with the member's name.
void expectRoundTrip(const std::vector<rarwriter::ArchiveMemberInput> &members,
                     const rarwriter::ArchiveOptions &options, const std::string &path,
                     std::vector<rarwriter::MemberReport> *reports = nullptr);
