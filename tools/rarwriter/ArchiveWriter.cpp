// Archive layout (rarfilelib/ArchiveFormat.h): the marker, a main header
// (flagged solid for a solid archive), then per member a file header and its
// name, then the packed data. No end-of-archive block (the 2.0 format has
// none).
//
// Policy: a member is stored when the level is 0, when it is empty, or (in a
// non-solid archive) when compression would not make it smaller. In a solid
// archive every non-empty member is compressed, because a stored member does
// not pass through the decoder's window and would break the chain; empty
// members are stored there, and the member after one starts a new chain.
#include "tools/rarwriter/ArchiveWriter.h"

#include <ctime>
#include <iterator>

#include "rarfilelib/ArchiveFormat.h"
#include "rarfilelib/Cipher20.h"
#include "rarfilelib/Crc32.h"
#include "tools/rarwriter/Rar20Encoder.h"

namespace rarwriter {
namespace {

using namespace rarformat;

constexpr uint32_t kAttributeArchive = 0x20;
constexpr uint32_t kDos1980 = (1u << 21) | (1u << 16); // 1980-01-01 00:00

void appendMainHeader(std::vector<uint8_t> &out, uint16_t flags) {
    MainHeader h;
    h.flags = flags;
    uint8_t b[kMainHeaderSize];
    writeMainHeader(h, b);
    sealHeaderCrc(b, sizeof b);
    out.insert(out.end(), b, b + sizeof b);
}

// A file block's header and name, with its header CRC.
void appendFileHeader(std::vector<uint8_t> &out, const BlockHeader &h, const std::string &name) {
    size_t start = out.size();
    out.resize(start + kFileHeaderSize);
    writeBlockHeader(h, &out[start]);
    out.insert(out.end(), name.begin(), name.end());
    sealHeaderCrc(&out[start], out.size() - start);
}

void encipher(std::vector<uint8_t> &bytes, const std::string &password) {
    while (bytes.size() % 16) bytes.push_back(0);
    Cipher20 cipher;
    cipher.setCryptKeys(password.c_str());
    for (size_t i = 0; i < bytes.size(); i += 16) cipher.encryptBlock(&bytes[i]);
}

struct Packed {
    std::vector<uint8_t> bytes;
    uint8_t method = kMethodStored;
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

bool checkMembers(const std::vector<ArchiveMemberInput> &members, std::string &error) {
    for (const ArchiveMemberInput &m : members) {
        if (m.name.empty() || m.name.size() > kMaxNameSize) {
            error = "member name must be 1 to 259 bytes long: '" + m.name + "'";
            return false;
        }
        if (m.data.size() >= 0xFFFFFFF0u) {
            error = "member too large (4 GiB or more): '" + m.name + "'";
            return false;
        }
    }
    return true;
}

// One stream per run of non-empty members: an empty member between two others
// ends the chain (unar loses the stream state across it), and the member after
// it starts afresh.
void packSolid(const std::vector<ArchiveMemberInput> &members, const CompressOptions &co, std::vector<Packed> &packed) {
    size_t i = 0;
    while (i < members.size()) {
        std::vector<MemberInput> inputs;
        std::vector<size_t> index;
        for (; i < members.size() && !members[i].data.empty(); i++) {
            inputs.push_back({members[i].data.data(), members[i].data.size()});
            index.push_back(i);
        }
        for (; i < members.size() && members[i].data.empty(); i++) {}
        std::vector<PackedMember> out = compressStream(inputs, co);
        for (size_t k = 0; k < out.size(); k++) {
            Packed &p = packed[index[k]];
            p.bytes = std::move(out[k].bytes);
            p.method = uint8_t(kMethodStored + co.level);
            p.flags = k > 0 ? kFileSolid : 0;
            p.audioChannels = out[k].audioChannels;
        }
    }
}

// Each member compressed alone, and kept only when smaller than stored.
void packEach(const std::vector<ArchiveMemberInput> &members, const CompressOptions &co, bool encrypt,
              std::vector<Packed> &packed) {
    for (size_t i = 0; i < members.size(); i++) {
        if (members[i].data.empty()) continue;
        std::vector<PackedMember> out = compressStream({{members[i].data.data(), members[i].data.size()}}, co);
        size_t storedSize = members[i].data.size();
        if (encrypt) storedSize = (storedSize + 15) & ~size_t(15);
        if (out[0].bytes.size() < storedSize) {
            packed[i].bytes = std::move(out[0].bytes);
            packed[i].method = uint8_t(kMethodStored + co.level);
            packed[i].audioChannels = out[0].audioChannels;
        }
    }
}

// One file block: header, name ('/' written as '\') and packed data.
MemberReport appendMember(std::vector<uint8_t> &archive, const ArchiveMemberInput &m, Packed &p,
                          const std::string &password) {
    if (p.method == kMethodStored) p.bytes = m.data;
    BlockHeader h;
    h.flags = uint16_t(kHasData | kFileWindow1M | p.flags);
    if (!password.empty() && !m.data.empty()) {
        h.flags |= kFileEncrypted;
        encipher(p.bytes, password);
    }
    std::string name = m.name;
    for (char &c : name)
        if (c == '/') c = '\\';
    h.headSize = uint16_t(kFileHeaderSize + name.size());
    h.packSize = uint32_t(p.bytes.size());
    h.unpSize = uint32_t(m.data.size());
    h.hostOs = kHostWin32;
    h.fileCrc = crc32(m.data.data(), m.data.size());
    h.fileTime = m.dosTime ? m.dosTime : kDos1980; // 0 is no valid date
    h.unpVer = kVersionMax;
    h.method = p.method;
    h.nameSize = uint16_t(name.size());
    h.attributes = kAttributeArchive;
    appendFileHeader(archive, h, name);
    archive.insert(archive.end(), p.bytes.begin(), p.bytes.end());
    return {name, p.method, uint32_t(p.bytes.size()), p.audioChannels};
}

} // namespace

uint32_t dosTimeFromUnix(int64_t seconds) {
    time_t t = time_t(seconds);
    struct tm local;
    if (!localtime_r(&t, &local) || local.tm_year < 80) return kDos1980;
    if (local.tm_year > 207) local.tm_year = 207;
    return uint32_t(local.tm_year - 80) << 25 | uint32_t(local.tm_mon + 1) << 21 | uint32_t(local.tm_mday) << 16 |
           uint32_t(local.tm_hour) << 11 | uint32_t(local.tm_min) << 5 | uint32_t(local.tm_sec / 2);
}

bool buildArchive(const std::vector<ArchiveMemberInput> &members, const ArchiveOptions &options,
                  std::vector<uint8_t> &archive, std::string &error, std::vector<MemberReport> *reports) {
    if (!checkMembers(members, error)) return false;
    const int level = options.level < 0 ? 0 : options.level > 5 ? 5 : options.level;
    std::vector<Packed> packed(members.size());
    if (level > 0 && options.solid) {
        packSolid(members, compressOptions(options, level), packed);
    } else if (level > 0) {
        packEach(members, compressOptions(options, level), !options.password.empty(), packed);
    }

    archive.assign(std::begin(kRarMarker), std::end(kRarMarker));
    appendMainHeader(archive, options.solid && level > 0 ? kMainSolid : 0);
    if (reports) reports->clear();
    for (size_t i = 0; i < members.size(); i++) {
        MemberReport r = appendMember(archive, members[i], packed[i], options.password);
        if (reports) reports->push_back(r);
    }
    return true;
}

} // namespace rarwriter
