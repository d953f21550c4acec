// Mixing and mastering: per-instrument level, pan, reverb and delay sends and
// side-chain ducking under the kick; a Freeverb-style reverb and a ping-pong
// delay of three quarters of a beat; then the master fade, normalisation to
// the score's integrated loudness and a look-ahead peak limiter.
#include <algorithm>
#include <cmath>
#include <deque>

#include "Synth.h"

namespace {

// width: the bus's side signal is scaled by it. Voices whose two sides are
// independent (noise, detuned oscillators per side) are uncorrelated, and
// the master's widening (shapeImage) would turn them out of phase; at 0.5
// they stay a wide image with the sides in phase.
struct BusSettings {
    float gain, pan, reverb, delay, duck, width = 1.0f;
};

// Indexed by Instrument.
const BusSettings kBus[] = {
    /* kick   */ {0.95f, 0.0f, 0.02f, 0.0f, 0.0f},
    /* snare  */ {0.55f, 0.0f, 0.20f, 0.0f, 0.0f, 0.5f},
    /* clap   */ {0.45f, 0.1f, 0.22f, 0.0f, 0.0f},
    /* hat    */ {0.30f, 0.6f, 0.05f, 0.0f, 0.25f},
    /* ohat   */ {0.22f, -0.6f, 0.08f, 0.0f, 0.3f},
    /* crash  */ {0.55f, 0.0f, 0.18f, 0.0f, 0.0f, 0.5f},
    /* sleigh */ {0.32f, 0.45f, 0.15f, 0.08f, 0.0f},
    /* bass   */ {0.62f, 0.0f, 0.0f, 0.0f, 0.65f},
    /* pad    */ {0.55f, 0.0f, 0.35f, 0.0f, 0.5f, 0.55f},
    /* lead   */ {0.72f, 0.0f, 0.22f, 0.28f, 0.05f},
    /* pluck  */ {0.30f, -0.7f, 0.20f, 0.35f, 0.35f},
    /* bell   */ {0.42f, 0.4f, 0.45f, 0.22f, 0.0f},
    /* riser  */ {0.30f, 0.0f, 0.30f, 0.0f, 0.0f, 0.5f},
    /* boom   */ {0.80f, 0.0f, 0.10f, 0.0f, 0.0f},
    /* stab   */ {0.40f, 0.0f, 0.30f, 0.15f, 0.0f},
    /* swell  */ {0.35f, 0.0f, 0.10f, 0.0f, 0.0f, 0.5f},
    /* shaker */ {0.20f, -0.45f, 0.06f, 0.0f, 0.2f, 0.5f},
    /* rim    */ {0.22f, 0.4f, 0.12f, 0.0f, 0.0f},
};
static_assert(sizeof kBus / sizeof kBus[0] == static_cast<size_t>(Instrument::Count), "one bus setting per instrument");

struct Comb {
    std::vector<float> line;
    size_t pos = 0;
    float store = 0;
    explicit Comb(size_t n) : line(n, 0.0f) {}
    float run(float x, float feedback, float damp) {
        float y = line[pos];
        store = y * (1 - damp) + store * damp;
        line[pos] = x + store * feedback;
        if (++pos == line.size()) pos = 0;
        return y;
    }
};

struct Allpass {
    std::vector<float> line;
    size_t pos = 0;
    explicit Allpass(size_t n) : line(n, 0.0f) {}
    float run(float x) {
        float b = line[pos];
        line[pos] = x + b * 0.5f;
        if (++pos == line.size()) pos = 0;
        return b - x;
    }
};

// The two sides' tails are decorrelated; each side takes a share of the
// other's (kReverbWidth 1 would keep them apart), so that a quiet passage
// carried by the tails stays a wide image and not an out-of-phase one.
constexpr float kReverbWidth = 0.55f;

void reverb(const std::vector<float> &in, Stereo &out, float wet) {
    const size_t combs[] = {1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617};
    const size_t allpasses[] = {556, 441, 341, 225};
    std::vector<float> tail[2];
    for (int side = 0; side < 2; ++side) {
        const size_t spread = side ? 23 : 0;
        std::vector<Comb> c;
        std::vector<Allpass> a;
        for (size_t n : combs) c.emplace_back(n + spread);
        for (size_t n : allpasses) a.emplace_back(n + spread);
        tail[side].resize(in.size());
        for (size_t f = 0; f < in.size(); ++f) {
            float x = in[f] * 0.015f, y = 0;
            for (Comb &comb : c) y += comb.run(x, 0.86f, 0.3f);
            for (Allpass &ap : a) y = ap.run(y);
            tail[side][f] = y;
        }
    }
    const float same = wet * (1 + kReverbWidth) / 2, other = wet * (1 - kReverbWidth) / 2;
    for (size_t f = 0; f < in.size(); ++f) {
        out.samples[2 * f] += tail[0][f] * same + tail[1][f] * other;
        out.samples[2 * f + 1] += tail[1][f] * same + tail[0][f] * other;
    }
}

void pingPong(const std::vector<float> &in, Stereo &out, int64_t delayFrames) {
    std::vector<float> l(static_cast<size_t>(delayFrames), 0.0f), r(l);
    size_t pos = 0;
    float lowL = 0, lowR = 0;
    for (size_t f = 0; f < in.size(); ++f) {
        float el = l[pos], er = r[pos];
        lowL += 0.35f * (el - lowL);
        lowR += 0.35f * (er - lowR);
        l[pos] = in[f] + lowR * 0.42f; // the echo crosses sides at every repeat
        r[pos] = lowL;
        if (++pos == l.size()) pos = 0;
        out.samples[2 * f] += el * 0.45f + er * 0.12f; // each echo mostly on its side
        out.samples[2 * f + 1] += er * 0.45f + el * 0.12f;
    }
}

// Side-chain gain: dips under each kick and recovers in about 150 ms.
// Frames [from, from + frames) of the piece.
std::vector<float> duckCurve(const Score &score, int64_t from, int64_t frames) {
    std::vector<float> depth(static_cast<size_t>(frames), 0.0f);
    for (const NoteEvent &e : score.events) {
        if (e.instrument != Instrument::Kick) continue;
        for (int64_t i = 0; i < kSampleRate / 2 && e.start + i < from + frames; ++i) {
            if (e.start + i < from) continue;
            double t = static_cast<double>(i) / kSampleRate;
            float d = static_cast<float>(e.velocity * std::min(1.0, t / 0.004) * std::exp(-t / 0.12));
            float &slot = depth[static_cast<size_t>(e.start + i - from)];
            slot = std::max(slot, d);
        }
    }
    return depth;
}

// The largest of the sample and the three values between it and the next
// that a 4x band-limited interpolation gives (BS.1770's true peak).
float truePeakAt(const std::vector<float> &x, int64_t f, int side) {
    constexpr int kHalf = 6;
    static const std::vector<double> taps = [] {
        std::vector<double> t;
        for (int p = 1; p < 4; ++p)
            for (int m = -kHalf + 1; m <= kHalf; ++m) {
                double u = p / 4.0 - m;
                double sinc = std::sin(M_PI * u) / (M_PI * u);
                double window = 0.5 + 0.5 * std::cos(M_PI * u / kHalf);
                t.push_back(sinc * window);
            }
        return t;
    }();
    const int64_t n = static_cast<int64_t>(x.size() / 2);
    float peak = std::fabs(x[2 * f + side]);
    if (f - kHalf + 1 < 0 || f + kHalf >= n) return peak;
    size_t k = 0;
    for (int p = 1; p < 4; ++p) {
        double v = 0;
        for (int m = -kHalf + 1; m <= kHalf; ++m) v += x[2 * (f + m) + side] * taps[k++];
        peak = std::max(peak, static_cast<float>(std::fabs(v)));
    }
    return peak;
}

void limit(Stereo &s, double ceilingDb) {
    const float ceiling = static_cast<float>(std::pow(10.0, ceilingDb / 20.0));
    const int64_t n = s.frames(), look = kSampleRate / 500; // 2 ms
    std::vector<float> need(static_cast<size_t>(n));
    for (int64_t f = 0; f < n; ++f) {
        float p = std::max(std::fabs(s.samples[2 * f]), std::fabs(s.samples[2 * f + 1]));
        if (p > ceiling * 0.7f) p = std::max(truePeakAt(s.samples, f, 0), truePeakAt(s.samples, f, 1));
        need[f] = p > ceiling ? ceiling / p : 1.0f;
    }
    // Minimum of the requirements from `look` frames back to `look` frames
    // ahead, then a moving average over `look` frames: the averaged gain never
    // exceeds what any frame needs.
    std::vector<float> ahead(static_cast<size_t>(n));
    std::deque<int64_t> window;
    for (int64_t f = n - 1; f >= 0; --f) {
        while (!window.empty() && need[window.back()] >= need[f]) window.pop_back();
        window.push_back(f);
        while (window.front() > f + look) window.pop_front();
        ahead[f] = need[window.front()];
    }
    double sum = 0, gain = 1.0;
    const double release = 1.0 / (0.12 * kSampleRate);
    for (int64_t f = 0; f < n; ++f) {
        sum += ahead[f];
        if (f >= look) sum -= ahead[f - look];
        double avg = f >= look ? sum / look : std::min<double>(ahead[f], sum / (f + 1));
        gain = std::min(avg, gain + (1.0 - gain) * release);
        s.samples[2 * f] = static_cast<float>(s.samples[2 * f] * gain);
        s.samples[2 * f + 1] = static_cast<float>(s.samples[2 * f + 1] * gain);
    }
    for (float &x : s.samples) x = std::clamp(x, -ceiling, ceiling);
}

// Two biquads of the BS.1770 K-weighting, designed for the sample rate.
struct Biquad {
    double b0, b1, b2, a1, a2, z1 = 0, z2 = 0;
    double run(double x) {
        double y = b0 * x + z1;
        z1 = b1 * x - a1 * y + z2;
        z2 = b2 * x - a2 * y;
        return y;
    }
};

void kWeighting(Biquad &shelf, Biquad &highPass) {
    double f0 = 1681.974450955533, gainDb = 3.999843853973347, q = 0.7071752369554196;
    double k = std::tan(M_PI * f0 / kSampleRate);
    double vh = std::pow(10.0, gainDb / 20.0), vb = std::pow(vh, 0.4996667741545416);
    double a0 = 1.0 + k / q + k * k;
    shelf = {(vh + vb * k / q + k * k) / a0, 2.0 * (k * k - vh) / a0, (vh - vb * k / q + k * k) / a0,
             2.0 * (k * k - 1.0) / a0, (1.0 - k / q + k * k) / a0};
    f0 = 38.13547087602444;
    q = 0.5003270373238773;
    k = std::tan(M_PI * f0 / kSampleRate);
    a0 = 1.0 + k / q + k * k;
    highPass = {1.0, -2.0, 1.0, 2.0 * (k * k - 1.0) / a0, (1.0 - k / q + k * k) / a0};
}

} // namespace

double integratedLoudness(const Stereo &piece) {
    const int64_t n = piece.frames(), block = kSampleRate * 4 / 10, hop = block / 4;
    std::vector<double> power(static_cast<size_t>(n));
    for (int side = 0; side < 2; ++side) {
        Biquad shelf, highPass;
        kWeighting(shelf, highPass);
        for (int64_t f = 0; f < n; ++f) {
            double y = highPass.run(shelf.run(piece.samples[2 * f + side]));
            power[f] += y * y;
        }
    }
    std::vector<double> blocks;
    double sum = 0;
    std::vector<double> prefix(static_cast<size_t>(n) + 1, 0.0);
    for (int64_t f = 0; f < n; ++f) prefix[f + 1] = prefix[f] + power[f];
    for (int64_t s = 0; s + block <= n; s += hop) blocks.push_back((prefix[s + block] - prefix[s]) / block);
    auto lufs = [](double p) { return -0.691 + 10.0 * std::log10(std::max(p, 1e-20)); };
    std::vector<double> kept;
    for (double p : blocks)
        if (lufs(p) > -70.0) kept.push_back(p);
    if (kept.empty()) return -70.0;
    sum = 0;
    for (double p : kept) sum += p;
    double relative = lufs(sum / kept.size()) - 10.0;
    double total = 0;
    size_t count = 0;
    for (double p : kept)
        if (lufs(p) > relative) {
            total += p;
            ++count;
        }
    return lufs(total / count);
}

Stereo mixEvents(const Score &score, int64_t from, int64_t frames, const std::function<bool(const NoteEvent &)> &keep,
                 std::vector<Stereo> *stems) {
    const int64_t n = frames;
    Stereo out(n);
    std::vector<float> reverbSend(static_cast<size_t>(n), 0.0f), delaySend(reverbSend);
    std::vector<float> duck = duckCurve(score, from, n);
    if (stems) stems->assign(static_cast<size_t>(Instrument::Count), Stereo(0));
    for (size_t b = 0; b < static_cast<size_t>(Instrument::Count); ++b) {
        // One instrument's bus at a time keeps memory to a few copies of the piece.
        Stereo bus(n);
        bool any = false;
        for (const NoteEvent &e : score.events) {
            if (static_cast<size_t>(e.instrument) != b || e.start >= from + n || !keep(e)) continue;
            if (e.start + e.length + 8 * kSampleRate < from) continue; // long over
            NoteEvent local = e;
            local.start -= from;
            renderNote(local, bus);
            any = true;
        }
        if (!any) continue;
        const BusSettings &s = kBus[b];
        float left = s.gain * std::min(1.0f, 1.0f - s.pan), right = s.gain * std::min(1.0f, 1.0f + s.pan);
        std::vector<float> busReverb, busDelay;
        if (stems) busReverb.assign(static_cast<size_t>(n), 0.0f), busDelay = busReverb;
        std::vector<float> &toReverb = stems ? busReverb : reverbSend;
        std::vector<float> &toDelay = stems ? busDelay : delaySend;
        Stereo &dry = stems ? (*stems)[b] : out;
        if (stems) dry = Stereo(n);
        const std::vector<float> &in = bus.samples;
        for (int64_t f = 0; f < n; ++f) {
            float g = 1.0f - s.duck * duck[f];
            float l = in[2 * f] * g, r = in[2 * f + 1] * g;
            if (s.width != 1.0f) {
                float mid = (l + r) * 0.5f, side = (l - r) * 0.5f * s.width;
                l = mid + side;
                r = mid - side;
            }
            dry.samples[2 * f] += l * left;
            dry.samples[2 * f + 1] += r * right;
            float mono = (l + r) * 0.5f * s.gain;
            toReverb[f] += mono * s.reverb;
            toDelay[f] += mono * s.delay;
        }
        if (stems) {
            if (s.reverb > 0) reverb(busReverb, dry, 1.0f);
            if (s.delay > 0) pingPong(busDelay, dry, score.framesPerBeat * 3 / 4);
            for (size_t i = 0; i < out.samples.size(); ++i) out.samples[i] += dry.samples[i];
        }
    }
    if (!stems) {
        reverb(reverbSend, out, 1.0f);
        pingPong(delaySend, out, score.framesPerBeat * 3 / 4);
    }
    return out;
}

namespace {

// Second-order Butterworth high-pass (RBJ), one channel.
Biquad highPass(double hz, double q) {
    double w = 2.0 * M_PI * hz / kSampleRate, alpha = std::sin(w) / (2.0 * q), c = std::cos(w);
    double a0 = 1.0 + alpha;
    return {(1.0 + c) / 2.0 / a0, -(1.0 + c) / a0, (1.0 + c) / 2.0 / a0, -2.0 * c / a0, (1.0 - alpha) / a0};
}

// The master's tone and image: nothing under 28 Hz (a fourth-order high-pass,
// which also takes out any DC), the side signal only above 150 Hz so the bass
// is mono, and widened there by kWidth.
void shapeImage(Stereo &s) {
    constexpr double kWidth = 1.7;
    Biquad lowCut[2][2] = {{highPass(28.0, 0.5412), highPass(28.0, 1.3066)},
                           {highPass(28.0, 0.5412), highPass(28.0, 1.3066)}};
    Biquad sideCut[2] = {highPass(150.0, 0.5412), highPass(150.0, 1.3066)};
    for (int64_t f = 0; f < s.frames(); ++f) {
        double l = lowCut[0][1].run(lowCut[0][0].run(s.samples[2 * f]));
        double r = lowCut[1][1].run(lowCut[1][0].run(s.samples[2 * f + 1]));
        double mid = (l + r) * 0.5, side = sideCut[1].run(sideCut[0].run((l - r) * 0.5)) * kWidth;
        s.samples[2 * f] = static_cast<float>(mid + side);
        s.samples[2 * f + 1] = static_cast<float>(mid - side);
    }
}

} // namespace

double master(const Score &score, Stereo &out) {
    const int64_t n = out.frames();
    if (score.fadeToBeat > score.fadeFromBeat) {
        int64_t from = score.frameOfBeat(score.fadeFromBeat), to = score.frameOfBeat(score.fadeToBeat);
        for (int64_t f = std::max<int64_t>(0, from); f < n; ++f) {
            double u = f >= to ? 1.0 : static_cast<double>(f - from) / (to - from);
            float g = static_cast<float>((1.0 - u) * (1.0 - u));
            out.samples[2 * f] *= g;
            out.samples[2 * f + 1] *= g;
        }
    }
    shapeImage(out);
    // Normalise, limit, and correct once more for what the limiter took away.
    Stereo mastered = out;
    double gainDb = score.targetLufs - integratedLoudness(out);
    for (int pass = 0; pass < 3; ++pass) {
        mastered = out;
        float g = static_cast<float>(std::pow(10.0, gainDb / 20.0));
        for (float &x : mastered.samples) x *= g;
        limit(mastered, score.ceilingDb);
        double error = score.targetLufs - integratedLoudness(mastered);
        if (std::fabs(error) < 0.05) break;
        gainDb += error;
    }
    out = std::move(mastered);
    return gainDb;
}

Stereo mixPiece(const Score &score) {
    Stereo out = mixEvents(score, 0, score.totalFrames, [](const NoteEvent &) { return true; });
    master(score, out);
    return out;
}
