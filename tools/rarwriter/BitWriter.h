// Bit output in the order the RAR 2.0 decoder reads: most significant bit of
// each byte first, values written most significant bit first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace rarwriter {

class BitWriter {
public:
    // Appends the low `count` bits of value (count 0..24).
    void put(uint32_t value, int count) {
        if (count == 0) return;
        accumulator_ = (accumulator_ << count) | (value & ((1u << count) - 1));
        pending_ += count;
        while (pending_ >= 8) {
            pending_ -= 8;
            bytes_.push_back(uint8_t(accumulator_ >> pending_));
        }
        accumulator_ &= (1u << pending_) - 1;
    }

    // Bits written so far (those already taken included).
    uint64_t bitCount() const { return (taken_ + uint64_t(bytes_.size())) * 8 + pending_; }
    // Bits still missing to the next byte boundary.
    int bitsToByteBoundary() const { return pending_ ? 8 - pending_ : 0; }

    // Hands over the whole bytes written so far (replacing `into`'s
    // contents); the bits of an unfinished byte stay.
    void takeBytes(std::vector<uint8_t> &into) {
        into.clear();
        into.swap(bytes_);
        taken_ += into.size();
    }

    // Pads the last byte with zero bits and hands the bytes not taken over.
    std::vector<uint8_t> finish() {
        if (pending_) put(0, 8 - pending_);
        return std::move(bytes_);
    }

private:
    std::vector<uint8_t> bytes_;
    uint64_t taken_ = 0;
    uint32_t accumulator_ = 0;
    int pending_ = 0;
};

} // namespace rarwriter
