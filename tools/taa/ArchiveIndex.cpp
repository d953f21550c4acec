#include "tools/taa/ArchiveIndex.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "rarfilelib/Crc32.h"

namespace {

uint16_t le16(const unsigned char *p) { return uint16_t(p[0] | p[1] << 8); }
uint32_t le32(const unsigned char *p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

struct File {
    FILE *f;
    explicit File(const char *path) : f(std::fopen(path, "rb")) {}
    ~File() {
        if (f) std::fclose(f);
    }
};

}  // namespace

bool readArchiveIndex(const char *path, ArchiveIndex &index, std::string &error) {
    File file(path);
    if (!file.f) {
        error = std::string("cannot open ") + path + ": " + std::strerror(errno);
        return false;
    }
    unsigned char mark[7];
    if (std::fread(mark, 1, 7, file.f) < 7) {
        error = "not a RAR archive (file shorter than the 7-byte marker)";
        return false;
    }
    static const unsigned char kRar[7] = {0x52, 0x61, 0x72, 0x21, 0x1A, 0x07, 0x00};
    if (std::memcmp(mark, kRar, 7) != 0 && std::memcmp(mark, "Orvane!", 7) != 0) {
        if (mark[0] == 0x52 && mark[1] == 0x45 && mark[2] == 0x7E && mark[3] == 0x5E)
            error = "archive of the old RAR format (before 1.5), not supported";
        else
            error = "not a RAR 1.5-2.0 archive (unknown marker)";
        return false;
    }
    unsigned char mh[13];
    if (std::fread(mh, 1, 13, file.f) < 13) {
        error = "not a RAR archive (main header cut short)";
        return false;
    }
    index.mainFlags = le16(mh + 3);
    index.mainHeadSize = le16(mh + 5);
    int64_t pos = 20 + (index.mainHeadSize > 13 ? index.mainHeadSize - 13 : 0);
    for (;;) {
        if (fseeko(file.f, off_t(pos), SEEK_SET) != 0) break;
        unsigned char b[32] = {};
        size_t n = std::fread(b, 1, 32, file.f);
        if (n == 0) break;
        BlockInfo info;
        info.offset = pos;
        info.type = b[2];
        info.flags = le16(b + 3);
        info.headSize = le16(b + 5);
        if (n < 7 || info.headSize < 7) {
            index.problem = "block header at offset " + std::to_string(pos) + " is damaged or cut short";
            break;
        }
        if (info.flags & 0x8000) info.packSize = le32(b + 7);
        if (info.type == 0x74) {
            if (n < 32) {
                index.problem = "file header at offset " + std::to_string(pos) + " is cut short";
                break;
            }
            info.unpSize = le32(b + 11);
            info.fileCrc = le32(b + 16);
            info.unpVer = b[24];
            info.method = b[25];
            size_t nameSize = le16(b + 26);
            if (nameSize > 259) nameSize = 259;
            char name[260] = {};
            size_t got = std::fread(name, 1, nameSize, file.f);
            info.name.assign(name, strnlen(name, got));
            uint32_t c = crc32Update(0xFFFFFFFFu, b + 2, 30);
            c = crc32Update(c, name, got);
            info.headerCrcOk = (~c & 0xFFFF) == le16(b);
        }
        index.blocks.push_back(info);
        pos += int64_t(info.headSize) + ((info.flags & 0x8000) ? int64_t(info.packSize) : 0);
    }
    return true;
}

std::string describeArchiveFlags(uint16_t flags) {
    static const struct {
        uint16_t bit;
        const char *name;
    } kNames[] = {{0x0001, "volume"}, {0x0002, "comment"},      {0x0004, "locked"},
                  {0x0008, "solid"},  {0x0020, "authenticity"}, {0x0040, "recovery record"}};
    std::string s;
    for (const auto &n : kNames) {
        if (flags & n.bit) s += std::string(s.empty() ? "" : ", ") + n.name;
    }
    return s.empty() ? "none" : s;
}

const char *describeBlockType(uint8_t type) {
    switch (type) {
        case 0x74: return "file";
        case 0x75: return "comment";
        case 0x76: return "av";
        case 0x77: return "sub-block";
        case 0x78: return "protect";
        case 0x79: return "sign";
        case 0x7A: return "subhead";
        case 0x7B: return "end";
        default: return "other";
    }
}
