// Archive layout: the 7-byte marker, a 13-byte main header (flag 0x0008 for a
// solid archive), then per member a 32-byte file header and its name, then the
// packed data. No end-of-archive block (the 2.0 format has none). Headers
// carry the low 16 bits of the CRC-32 of the header from its type byte on.
//
// Policy: a member is stored when the level is 0, when it is empty, or (in a
// non-solid archive) when compression would not make it smaller. In a solid
// archive every non-empty member is compressed, because a stored member does
// not pass through the decoder's window and would break the chain; empty
// members are stored there, and the member after one starts a new chain.
#include "rarfilelib/writer/ArchiveWriter.h"

#include <ctime>

#include "rarfilelib/Cipher20.h"
#include "rarfilelib/Crc32.h"
#include "rarfilelib/writer/Rar20Encoder.h"

namespace rarwriter {
namespace {

constexpr uint16_t kFlagEncrypted = 0x0004;
constexpr uint16_t kFlagSolidContinue = 0x0010;
constexpr uint16_t kFlagWindow1M = 0x0080;  // dictionary size field: 1024 KB
constexpr uint16_t kFlagLongBlock = 0x8000;
constexpr uint8_t kHostWin32 = 2;
constexpr uint32_t kAttributeArchive = 0x20;
constexpr uint32_t kDos1980 = (1u << 21) | (1u << 16);  // 1980-01-01 00:00

void put16(std::vector<uint8_t> &out, uint32_t v) {
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}
void put32(std::vector<uint8_t> &out, uint32_t v) {
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}

void finishHeaderCrc(std::vector<uint8_t> &out, size_t start) {
    uint32_t crc = crc32(out.data() + start + 2, out.size() - start - 2);
    out[start] = uint8_t(crc);
    out[start + 1] = uint8_t(crc >> 8);
}

void encipher(std::vector<uint8_t> &bytes, const std::string &password) {
    while (bytes.size() % 16) bytes.push_back(0);
    Cipher20 cipher;
    cipher.setCryptKeys(password.c_str());
    for (size_t i = 0; i < bytes.size(); i += 16) cipher.encryptBlock(&bytes[i]);
}

struct Packed {
    std::vector<uint8_t> bytes;
    uint8_t method = 0x30;
    uint16_t flags = 0;
    int audioChannels = 0;
};

CompressOptions compressOptions(const ArchiveOptions &options, int level) {
    CompressOptions co;
    co.level = level;
    co.padToBlocks = !options.password.empty();
    co.allowOrdinary = options.ordinaryBlocks;
    co.allowAudio = options.audioBlocks || options.audioChannels > 0;
    co.forceChannels = options.audioChannels;
    return co;
}

}  // namespace

uint32_t dosTimeFromUnix(int64_t seconds) {
    time_t t = time_t(seconds);
    struct tm local;
    if (!localtime_r(&t, &local) || local.tm_year < 80) return kDos1980;
    if (local.tm_year > 207) local.tm_year = 207;
    return uint32_t(local.tm_year - 80) << 25 | uint32_t(local.tm_mon + 1) << 21 |
           uint32_t(local.tm_mday) << 16 | uint32_t(local.tm_hour) << 11 |
           uint32_t(local.tm_min) << 5 | uint32_t(local.tm_sec / 2);
}

bool buildArchive(const std::vector<ArchiveMemberInput> &members, const ArchiveOptions &options,
                  std::vector<uint8_t> &archive, std::string &error,
                  std::vector<MemberReport> *reports) {
    for (const ArchiveMemberInput &m : members) {
        if (m.name.empty() || m.name.size() > 259) {
            error = "member name must be 1 to 259 bytes long: '" + m.name + "'";
            return false;
        }
        if (m.data.size() >= 0xFFFFFFF0u) {
            error = "member too large (4 GiB or more): '" + m.name + "'";
            return false;
        }
    }
    const int level = options.level < 0 ? 0 : options.level > 5 ? 5 : options.level;
    const bool encrypt = !options.password.empty();
    std::vector<Packed> packed(members.size());

    if (level > 0 && options.solid) {
        // One stream per run of non-empty members: an empty member between
        // two others ends the chain (unar loses the stream state across it),
        // and the member after it starts afresh.
        size_t i = 0;
        while (i < members.size()) {
            std::vector<MemberInput> inputs;
            std::vector<size_t> index;
            for (; i < members.size() && !members[i].data.empty(); i++) {
                inputs.push_back({members[i].data.data(), members[i].data.size()});
                index.push_back(i);
            }
            for (; i < members.size() && members[i].data.empty(); i++) {
            }
            std::vector<PackedMember> out = compressStream(inputs, compressOptions(options, level));
            for (size_t k = 0; k < out.size(); k++) {
                Packed &p = packed[index[k]];
                p.bytes = std::move(out[k].bytes);
                p.method = uint8_t(0x30 + level);
                p.flags = k > 0 ? kFlagSolidContinue : 0;
                p.audioChannels = out[k].audioChannels;
            }
        }
    } else if (level > 0) {
        for (size_t i = 0; i < members.size(); i++) {
            if (members[i].data.empty()) continue;
            std::vector<PackedMember> out = compressStream(
                {{members[i].data.data(), members[i].data.size()}}, compressOptions(options, level));
            size_t storedSize = members[i].data.size();
            if (encrypt) storedSize = (storedSize + 15) & ~size_t(15);
            if (out[0].bytes.size() < storedSize) {
                packed[i].bytes = std::move(out[0].bytes);
                packed[i].method = uint8_t(0x30 + level);
                packed[i].audioChannels = out[0].audioChannels;
            }
        }
    }

    archive.assign({0x52, 0x61, 0x72, 0x21, 0x1A, 0x07, 0x00});
    size_t start = archive.size();
    put16(archive, 0);
    archive.push_back(0x73);
    put16(archive, options.solid && level > 0 ? 0x0008 : 0);
    put16(archive, 13);
    put16(archive, 0);
    put32(archive, 0);
    finishHeaderCrc(archive, start);

    if (reports) reports->clear();
    for (size_t i = 0; i < members.size(); i++) {
        const ArchiveMemberInput &m = members[i];
        Packed &p = packed[i];
        if (p.method == 0x30) p.bytes = m.data;
        uint16_t flags = kFlagLongBlock | kFlagWindow1M | p.flags;
        if (encrypt && !m.data.empty()) {
            flags |= kFlagEncrypted;
            encipher(p.bytes, options.password);
        }
        std::string name = m.name;
        for (char &c : name)
            if (c == '/') c = '\\';
        start = archive.size();
        put16(archive, 0);
        archive.push_back(0x74);
        put16(archive, flags);
        put16(archive, uint32_t(32 + name.size()));
        put32(archive, uint32_t(p.bytes.size()));
        put32(archive, uint32_t(m.data.size()));
        archive.push_back(kHostWin32);
        put32(archive, crc32(m.data.data(), m.data.size()));
        put32(archive, m.dosTime ? m.dosTime : kDos1980);  // 0 is no valid date
        archive.push_back(20);
        archive.push_back(p.method);
        put16(archive, uint32_t(name.size()));
        put32(archive, kAttributeArchive);
        archive.insert(archive.end(), name.begin(), name.end());
        finishHeaderCrc(archive, start);
        archive.insert(archive.end(), p.bytes.begin(), p.bytes.end());
        if (reports) reports->push_back({name, p.method, uint32_t(p.bytes.size()), p.audioChannels});
    }
    return true;
}

}  // namespace rarwriter
