// Internal to the archive reader: the one state record shared by the walk,
// the decoder, the block decryption and the debug log. Not for other folders.
#pragma once

#include <cstdint>
#include <cstdio>

#include "rarfilelib/ArchiveFormat.h"
#include "rarfilelib/AudioPredictor.h"
#include "rarfilelib/Cipher20.h"
#include "rarfilelib/RARFileLib.h"
#include "rarfilelib/Unpack20Tables.h"

namespace rarfile {

constexpr int kInputSize = 8192;
// Slack after the input buffer: a damaged stream may peek a few bytes past
// the last refill point; these bytes stay zero and inside the allocation.
constexpr int kInputSlack = 64;

// The current block's header and, for a file block, its name (NUL-terminated).
struct FileHeader : rarformat::BlockHeader {
    char name[rarformat::kMaxNameSize + 1];
};

// One Huffman code. decodeLen/decodePos/decodeNum are the canonical limits,
// first positions and sorted symbols; quickLen/quickNum resolve codes of up
// to kQuickBits bits with one look-up (0 in quickLen: take the limit search).
constexpr int kQuickBits = 10;
struct DecodeTable {
    uint32_t count;
    uint32_t decodeLen[16];
    uint32_t decodePos[16];
    uint16_t decodeNum[unpack20::kLiteralCount];
    uint8_t quickLen[1 << kQuickBits];
    uint16_t quickNum[1 << kQuickBits];
};

struct UnpackState {
    uint32_t windowPos;
    uint32_t flushedPos;
    int64_t bytesLeft;

    unsigned char input[kInputSize + kInputSlack];
    int inputPos;
    int inputBit;
    int inputEnd;
    int inputValidEnd; // bytes of real packed data in `input` (exhaustion check)

    uint32_t recentDistances[4];
    uint32_t recentIndex;
    uint32_t lastDistance;
    uint32_t lastLength;

    DecodeTable literalTable;
    DecodeTable distanceTable;
    DecodeTable repeatLengthTable;
    DecodeTable bitLengthTable;
    DecodeTable audioTables[4];
    uint8_t previousLengths[unpack20::kMaxTableSize];
    bool audioMode;
    int channelCount;
    int currentChannel;
    AudioPredictor predictor;

    // True once a member of the current walk started fresh: only then may a
    // member continue the decoder state (a continuation flag on the first
    // decoded member of a walk starts it fresh instead).
    bool primed;
    // Bytes written into the window since it was last all zero (it is
    // allocated zeroed); a fresh member clears only these.
    uint64_t windowWritten;
};

struct LogState {
    bool opened; // false until the first extractMember of the run
    bool active;
    uint32_t startTick;
    char path[4096];
    bool pathDisabled;
    DebugLogListener listener;
    void *listenerContext;
};

struct ArchiveReaderState {
    char memberName[260];
    char archivePath[256];
    bool archivePathTooLong; // the caller's path did not fit: never opened
    char password[255];

    FILE *archive;
    int64_t archiveSize; // bytes in the archive file, for plausibility checks
    rarformat::MainHeader mainHeader;
    FileHeader fileHeader;
    uint8_t lastBlockType;
    int64_t blockStart;
    int64_t nextBlockPos;

    bool found;
    unsigned char *outputBuffer;
    uint32_t outputCount;
    uint32_t packedRemaining;
    uint32_t bytesToProduce;
    int cryptMethod;
    unsigned char *window; // kept from the first walk on (1 MiB)

    Cipher20 cipher;
    UnpackState unpack;
    LogState log;
};

extern ArchiveReaderState state;

// Packed data of the current member (the only way they are read): up to n
// bytes, deciphered when the crypt method asks for it. -1 on a read error.
long readPackedData(unsigned char *buffer, uint32_t n);

// Decodes the current compressed member (RAR 2.0 coding) into the window and,
// when it is the wanted one, into the output buffer.
void unpackMember(unsigned char *window);

// Log opening at the first call of a run, and one entry per message.
void openDebugLog();
void debugLogAt(unsigned line, const char *file, const char *format, ...) __attribute__((format(printf, 3, 4)));

} // namespace rarfile

#define DEBUG_LOG(...) ::rarfile::debugLogAt(__LINE__, __FILE__, __VA_ARGS__)
