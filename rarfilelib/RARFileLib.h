// RARFileLib: extraction of one member of a RAR 1.5-2.0 archive into memory.
#pragma once

#include <cstdint>

// Extracts `memberName` from the archive at `archivePath` (password: null for
// none). Returns 1 when the member was found, produced and its CRC-32 matched;
// then *outData holds a malloc'ed buffer of *outSize bytes that the caller
// frees. Returns 0 otherwise, with *outData null and *outSize 0. Diagnostics
// go only to the reader's debug log. Not reentrant: calls must not overlap.
int extractMember(unsigned char **outData, uint32_t *outSize, const char *memberName,
                  const char *archivePath, const char *password);
