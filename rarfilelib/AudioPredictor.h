// The multimedia byte predictor of the RAR 2.0 format, shared by the decoder
// and the encoder so that both run exactly the same prediction.
//
// Bytes of a multimedia block are interleaved over 1 to 4 channels. For each
// byte the current channel predicts the next value from its history with five
// adaptive weights; the block stores delta = (prediction - byte) & 0xFF.
//   decoder: byte = predictor.decode(channel, delta)
//   encoder: delta = (predictor.predict(channel) - byte) & 0xFF;
//            predictor.decode(channel, delta)   // same state update
// Every 32 bytes of a channel, one weight moves one step towards the candidate
// predictor with the smallest sum of absolute errors.
#pragma once

#include <cstdint>
#include <cstring>

struct AudioChannelState {
    int32_t weight[5];     // kept within -17 .. 16
    int32_t prevDelta[4];  // the channel's last four deltas, newest first
    int32_t lastDelta;     // delta produced by the channel's last byte
    uint32_t errorSum[11]; // running absolute errors of the candidates
    uint32_t byteCount;    // bytes decoded on this channel
    int32_t lastValue;     // last value before truncation to a byte
};

struct AudioPredictor {
    AudioChannelState channels[4];
    int32_t channelDelta; // delta of the byte decoded last, on any channel

    AudioPredictor() { reset(); }
    void reset() { std::memset(this, 0, sizeof *this); }

    // The predicted byte (0..255) for the next byte of `channel`, without
    // changing any state.
    int predict(int channel) const {
        const AudioChannelState &v = channels[channel];
        int32_t d1 = v.lastDelta - v.prevDelta[0];
        return predictWith(v, v.lastDelta, d1, v.prevDelta[1], v.prevDelta[2]);
    }

    // Decodes the delta symbol (0..255) of the next byte of `channel` and
    // updates the state. The low 8 bits of the result are the byte.
    int decode(int channel, unsigned delta) {
        AudioChannelState &v = channels[channel];
        v.byteCount++;
        v.prevDelta[3] = v.prevDelta[2];
        v.prevDelta[2] = v.prevDelta[1];
        v.prevDelta[1] = v.lastDelta - v.prevDelta[0];
        v.prevDelta[0] = v.lastDelta;
        int32_t p = predictWith(v, v.prevDelta[0], v.prevDelta[1], v.prevDelta[2], v.prevDelta[3]);
        int32_t c = p - int32_t(delta);
        int32_t e = int32_t(int8_t(uint8_t(delta))) * 8;
        addErrors(v, e);
        int32_t newDelta = int8_t(uint8_t((c & 0xFF) - (v.lastValue & 0xFF)));
        v.lastDelta = newDelta;
        channelDelta = newDelta;
        v.lastValue = c;
        if ((v.byteCount & 0x1F) == 0) adapt(v);
        return c;
    }

private:
    // Values are bounded (deltas in -255..255, weights in -17..16), so the
    // 32-bit sums cannot overflow.
    int predictWith(const AudioChannelState &v, int32_t p0, int32_t p1, int32_t p2, int32_t p3) const {
        int32_t sum = 8 * v.lastValue + v.weight[0] * p0 + v.weight[1] * p1 + v.weight[2] * p2 + v.weight[3] * p3 +
                      v.weight[4] * channelDelta;
        return (sum >> 3) & 0xFF;
    }

    static uint32_t absInt(int32_t x) { return uint32_t(x < 0 ? -x : x); }

    // errorSum[0] += |e|; candidate 2k+1 adds |e - x_k| and 2k+2 adds
    // |e + x_k| for x = prevDelta[0..3], channelDelta. The eight history
    // candidates are summed four at a time (this runs for every byte).
    void addErrors(AudioChannelState &v, int32_t e) const {
        typedef int32_t V4 __attribute__((vector_size(16)));
        V4 x, sums[2];
        std::memcpy(&x, v.prevDelta, sizeof x);
        V4 ev = {e, e, e, e};
        V4 m = ev - x, p = ev + x;
        m = (m ^ (m >> 31)) - (m >> 31); // |m|
        p = (p ^ (p >> 31)) - (p >> 31);
#if defined(__clang__)
        V4 lo = __builtin_shufflevector(m, p, 0, 4, 1, 5), hi = __builtin_shufflevector(m, p, 2, 6, 3, 7);
#else
        V4 lo = __builtin_shuffle(m, p, V4{0, 4, 1, 5}), hi = __builtin_shuffle(m, p, V4{2, 6, 3, 7});
#endif
        std::memcpy(sums, v.errorSum + 1, sizeof sums);
        sums[0] += lo;
        sums[1] += hi;
        std::memcpy(v.errorSum + 1, sums, sizeof sums);
        v.errorSum[0] += absInt(e);
        v.errorSum[9] += absInt(e - channelDelta);
        v.errorSum[10] += absInt(e + channelDelta);
    }

    static void adapt(AudioChannelState &v) {
        int best = 0;
        uint32_t bestSum = v.errorSum[0];
        for (int i = 1; i < 11; i++) {
            if (v.errorSum[i] < bestSum) {
                bestSum = v.errorSum[i];
                best = i;
            }
        }
        std::memset(v.errorSum, 0, sizeof v.errorSum);
        if (best == 0) return;
        int w = (best - 1) / 2;
        if (best & 1) {
            if (v.weight[w] >= -16) v.weight[w]--;
        } else {
            if (v.weight[w] < 16) v.weight[w]++;
        }
    }
};
