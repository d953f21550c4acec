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

#include <algorithm>
#include <cstring>
#include <ctime>

#include "rarfilelib/ArchiveFormat.h"
#include "rarfilelib/Cipher20.h"
#include "rarfilelib/Crc32.h"
#include "tools/rarwriter/Rar20Encoder.h"

namespace rarwriter {
namespace {

using namespace rarformat;

constexpr uint32_t kAttributeArchive = 0x20;
constexpr uint32_t kDos1980 = (1u << 21) | (1u << 16); // 1980-01-01 00:00

// A member's packed bytes on their way to the sink: enciphered 16 at a time
// when a password is set (the last block padded with zeros), and counted.
class PackedOutput {
public:
    PackedOutput(ArchiveSink &sink, const std::string &password, std::string &error)
        : sink_(sink), encrypt_(!password.empty()), error_(error) {
        if (encrypt_) cipher_.setCryptKeys(password.c_str());
    }

    bool put(const uint8_t *data, size_t size) {
        count_ += size;
        if (!encrypt_) return sink_.append(data, size, error_);
        while (size > 0) {
            const size_t n = std::min(size, sizeof block_ - pending_);
            std::memcpy(block_ + pending_, data, n);
            pending_ += n;
            data += n;
            size -= n;
            if (pending_ == sizeof block_ && !flushBlock()) return false;
        }
        return true;
    }

    // Pads an enciphered member's last block.
    bool finish() {
        if (!encrypt_ || pending_ == 0) return true;
        count_ += sizeof block_ - pending_;
        std::memset(block_ + pending_, 0, sizeof block_ - pending_);
        return flushBlock();
    }

    uint64_t count() const { return count_; }

private:
    bool flushBlock() {
        cipher_.encryptBlock(block_);
        pending_ = 0;
        return sink_.append(block_, sizeof block_, error_);
    }

    ArchiveSink &sink_;
    bool encrypt_;
    std::string &error_;
    Cipher20 cipher_;
    uint8_t block_[16];
    size_t pending_ = 0;
    uint64_t count_ = 0;
};

CompressOptions compressOptions(const ArchiveOptions &options, int level) {
    CompressOptions co;
    co.level = level;
    co.padToBlocks = !options.password.empty();
    co.allowOrdinary = options.ordinaryBlocks;
    co.allowAudio = options.audioBlocks || options.audioChannels > 0;
    co.forceChannels = options.audioChannels;
    co.segmentBytes = options.segmentBytes;
    return co;
}

bool checkMembers(const std::vector<ArchiveMemberSource> &members, std::string &error) {
    for (const ArchiveMemberSource &m : members) {
        if (m.name.empty() || m.name.size() > kMaxNameSize) {
            error = "member name must be 1 to 259 bytes long: '" + m.name + "'";
            return false;
        }
        if (m.size >= 0xFFFFFFF0u) {
            error = "member too large (4 GiB or more): '" + m.name + "'";
            return false;
        }
    }
    return true;
}

std::string storedName(const std::string &name) {
    std::string stored = name;
    for (char &c : stored)
        if (c == '/') c = '\\';
    return stored;
}

// How one member's data went into the archive.
struct Packed {
    uint8_t method = kMethodStored;
    uint16_t flags = 0; // kFileSolid when it continues the member before
    uint64_t size = 0;
    uint32_t crc = 0;
    int audioChannels = 0;
};

// Writes one member: its header (a placeholder until the data is known),
// then the data through `writeData`, then the header again, complete.
class MemberWriter {
public:
    MemberWriter(ArchiveSink &sink, const ArchiveOptions &options, std::string &error)
        : sink_(sink), options_(options), error_(error) {}

    template <typename WriteData>
    bool write(const ArchiveMemberSource &m, WriteData writeData, std::vector<MemberReport> *reports) {
        const std::string name = storedName(m.name);
        const uint64_t headerAt = sink_.size();
        std::vector<uint8_t> header(kFileHeaderSize + name.size(), 0);
        if (!sink_.append(header.data(), header.size(), error_)) return false;
        Packed p;
        if (!writeData(p)) return false;
        if (p.size > 0xFFFFFFFFu) {
            error_ = "member '" + m.name + "' does not fit in the archive once packed (4 GiB or more)";
            return false;
        }
        BlockHeader h;
        h.flags = uint16_t(kHasData | kFileWindow1M | p.flags);
        if (!options_.password.empty() && m.size > 0) h.flags |= kFileEncrypted;
        h.headSize = uint16_t(header.size());
        h.packSize = uint32_t(p.size);
        h.unpSize = uint32_t(m.size);
        h.hostOs = kHostWin32;
        h.fileCrc = p.crc;
        h.fileTime = m.dosTime ? m.dosTime : kDos1980; // 0 is no valid date
        h.unpVer = kVersionMax;
        h.method = p.method;
        h.nameSize = uint16_t(name.size());
        h.attributes = kAttributeArchive;
        writeBlockHeader(h, header.data());
        std::memcpy(header.data() + kFileHeaderSize, name.data(), name.size());
        sealHeaderCrc(header.data(), header.size());
        if (!sink_.overwrite(headerAt, header.data(), header.size(), error_)) return false;
        if (reports) reports->push_back({name, p.method, uint32_t(p.size), p.audioChannels});
        return true;
    }

    // The member's bytes as they are.
    bool stored(const ArchiveMemberSource &m, Packed &p) {
        p = Packed();
        if (m.size == 0) return true;
        PackedOutput out(sink_, options_.password, error_);
        if (!m.source->rewind(error_)) return false;
        std::vector<uint8_t> buffer(size_t(std::min<uint64_t>(m.size, 1 << 20)));
        uint32_t crc = 0xFFFFFFFFu;
        for (uint64_t left = m.size; left > 0;) {
            const size_t n = size_t(std::min<uint64_t>(left, buffer.size()));
            if (!m.source->read(buffer.data(), n, error_)) return false;
            crc = crc32Update(crc, buffer.data(), n);
            if (!out.put(buffer.data(), n)) return false;
            left -= n;
        }
        if (!out.finish()) return false;
        p.size = out.count();
        p.crc = crc ^ 0xFFFFFFFFu;
        return true;
    }

    ArchiveSink &sink() { return sink_; }

private:
    ArchiveSink &sink_;
    const ArchiveOptions &options_;
    std::string &error_;
};

// Reads a run of members as one stream, each from its own source, keeping
// each member's CRC.
class ChainReader {
public:
    ChainReader(const std::vector<ArchiveMemberSource> &members, size_t first, size_t count, std::string &error)
        : members_(members), first_(first), crcs_(count, 0xFFFFFFFFu), error_(error) {}

    bool read(uint8_t *to, size_t size) {
        while (size > 0) {
            if (left_ == 0) {
                next_++;
                const ArchiveMemberSource &m = members_[first_ + next_ - 1];
                if (!m.source->rewind(error_)) return false;
                left_ = m.size;
            }
            const size_t n = size_t(std::min<uint64_t>(size, left_));
            if (!members_[first_ + next_ - 1].source->read(to, n, error_)) return false;
            crcs_[next_ - 1] = crc32Update(crcs_[next_ - 1], to, n);
            to += n;
            size -= n;
            left_ -= n;
        }
        return true;
    }

    uint32_t crc(size_t k) const { return crcs_[k] ^ 0xFFFFFFFFu; }

private:
    const std::vector<ArchiveMemberSource> &members_;
    size_t first_;
    std::vector<uint32_t> crcs_;
    std::string &error_;
    size_t next_ = 0;  // members started
    uint64_t left_ = 0; // bytes left of the member being read
};

// One stream per run of non-empty members: an empty member between two others
// ends the chain (unar loses the stream state across it), and the member after
// it starts afresh. In a solid archive every non-empty member is compressed.
bool writeSolid(const std::vector<ArchiveMemberSource> &members, const CompressOptions &co,
                const std::string &password, MemberWriter &writer, std::vector<MemberReport> *reports,
                std::string &error) {
    for (size_t i = 0; i < members.size();) {
        if (members[i].size == 0) {
            if (!writer.write(members[i], [&](Packed &p) { return writer.stored(members[i], p); }, reports))
                return false;
            i++;
            continue;
        }
        size_t end = i;
        std::vector<uint64_t> sizes;
        for (; end < members.size() && members[end].size > 0; end++) sizes.push_back(members[end].size);
        ChainReader reader(members, i, end - i, error);
        StreamCompressor compressor(sizes, co, [&](uint8_t *to, size_t size) { return reader.read(to, size); });
        for (size_t k = i; k < end; k++) {
            auto data = [&](Packed &p) {
                PackedOutput out(writer.sink(), password, error);
                PackedMember result;
                if (!compressor.next([&](const uint8_t *d, size_t n) { return out.put(d, n); }, result) ||
                    !out.finish())
                    return false;
                p.method = uint8_t(kMethodStored + co.level);
                p.flags = k > i ? kFileSolid : 0;
                p.size = out.count();
                p.crc = reader.crc(k - i);
                p.audioChannels = result.audioChannels;
                return true;
            };
            if (!writer.write(members[k], data, reports)) return false;
        }
        i = end;
    }
    return true;
}

// Each member compressed alone, and kept only when smaller than stored: the
// compression stops as soon as it is not, and the member is written stored.
bool writeEach(const std::vector<ArchiveMemberSource> &members, const CompressOptions *co, const std::string &password,
               MemberWriter &writer, std::vector<MemberReport> *reports, std::string &error) {
    for (const ArchiveMemberSource &m : members) {
        auto data = [&](Packed &p) {
            if (!co || m.size == 0) return writer.stored(m, p);
            const uint64_t dataAt = writer.sink().size();
            uint64_t storedSize = m.size;
            if (!password.empty()) storedSize = (storedSize + 15) & ~uint64_t(15);
            ChainReader reader(members, size_t(&m - members.data()), 1, error);
            StreamCompressor compressor({m.size}, *co, [&](uint8_t *to, size_t size) { return reader.read(to, size); });
            PackedOutput out(writer.sink(), password, error);
            PackedMember result;
            bool larger = false;
            const bool done = compressor.next(
                [&](const uint8_t *d, size_t n) {
                    if (out.count() + n >= storedSize) return !(larger = true);
                    return out.put(d, n);
                },
                result);
            if (done && out.finish()) {
                p.method = uint8_t(kMethodStored + co->level);
                p.size = out.count();
                p.crc = reader.crc(0);
                p.audioChannels = result.audioChannels;
                return true;
            }
            if (!larger) return false;
            return writer.sink().truncate(dataAt, error) && writer.stored(m, p);
        };
        if (!writer.write(m, data, reports)) return false;
    }
    return true;
}

// Memory as source and sink, for buildArchive.
class BytesSource : public MemberSource {
public:
    explicit BytesSource(const std::vector<uint8_t> &data) : data_(data) {}
    bool rewind(std::string &) override {
        at_ = 0;
        return true;
    }
    bool read(uint8_t *to, size_t size, std::string &error) override {
        if (size > data_.size() - at_) {
            error = "read past the end of a member";
            return false;
        }
        std::memcpy(to, data_.data() + at_, size);
        at_ += size;
        return true;
    }

private:
    const std::vector<uint8_t> &data_;
    size_t at_ = 0;
};

class BytesSink : public ArchiveSink {
public:
    explicit BytesSink(std::vector<uint8_t> &bytes) : bytes_(bytes) { bytes_.clear(); }
    bool append(const uint8_t *data, size_t size, std::string &) override {
        bytes_.insert(bytes_.end(), data, data + size);
        return true;
    }
    bool overwrite(uint64_t offset, const uint8_t *data, size_t size, std::string &) override {
        std::memcpy(bytes_.data() + offset, data, size);
        return true;
    }
    bool truncate(uint64_t size, std::string &) override {
        bytes_.resize(size_t(size));
        return true;
    }
    uint64_t size() const override { return bytes_.size(); }

private:
    std::vector<uint8_t> &bytes_;
};

} // namespace

uint32_t dosTimeFromUnix(int64_t seconds) {
    time_t t = time_t(seconds);
    struct tm local;
    if (!localtime_r(&t, &local) || local.tm_year < 80) return kDos1980;
    if (local.tm_year > 207) local.tm_year = 207;
    return uint32_t(local.tm_year - 80) << 25 | uint32_t(local.tm_mon + 1) << 21 | uint32_t(local.tm_mday) << 16 |
           uint32_t(local.tm_hour) << 11 | uint32_t(local.tm_min) << 5 | uint32_t(local.tm_sec / 2);
}

bool writeArchive(const std::vector<ArchiveMemberSource> &members, const ArchiveOptions &options, ArchiveSink &sink,
                  std::string &error, std::vector<MemberReport> *reports) {
    if (!checkMembers(members, error)) return false;
    const int level = options.level < 0 ? 0 : options.level > 5 ? 5 : options.level;
    if (reports) reports->clear();
    uint8_t main[sizeof kRarMarker + kMainHeaderSize];
    std::memcpy(main, kRarMarker, sizeof kRarMarker);
    MainHeader h;
    h.flags = options.solid && level > 0 ? kMainSolid : 0;
    writeMainHeader(h, main + sizeof kRarMarker);
    sealHeaderCrc(main + sizeof kRarMarker, kMainHeaderSize);
    if (!sink.append(main, sizeof main, error)) return false;
    MemberWriter writer(sink, options, error);
    const CompressOptions co = compressOptions(options, level);
    if (level > 0 && options.solid) return writeSolid(members, co, options.password, writer, reports, error);
    return writeEach(members, level > 0 ? &co : nullptr, options.password, writer, reports, error);
}

bool buildArchive(const std::vector<ArchiveMemberInput> &members, const ArchiveOptions &options,
                  std::vector<uint8_t> &archive, std::string &error, std::vector<MemberReport> *reports) {
    std::vector<BytesSource> sources;
    sources.reserve(members.size());
    std::vector<ArchiveMemberSource> inputs;
    for (const ArchiveMemberInput &m : members) {
        sources.emplace_back(m.data);
        inputs.push_back({m.name, m.data.size(), m.dosTime, &sources.back()});
    }
    BytesSink sink(archive);
    return writeArchive(inputs, options, sink, error, reports);
}

} // namespace rarwriter
