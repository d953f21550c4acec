// The instruments. Each renders one note into its bus, starting at the
// note's first frame; drums ignore the note's length, held instruments play
// for its length and then release. Oscillators are band-limited (PolyBLEP),
// filters are zero-delay state-variable filters, noise is a seeded xorshift.
#include <algorithm>
#include <cmath>

#include "Synth.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kDt = 1.0 / kSampleRate;

struct Noise {
    uint32_t state;
    explicit Noise(uint32_t seed) : state(seed ? seed : 1u) {}
    float next() { // uniform in [-1, 1)
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return static_cast<float>(state) * (2.0f / 4294967296.0f) - 1.0f;
    }
};

double polyBlep(double t, double dt) {
    if (t < dt) {
        t /= dt;
        return t + t - t * t - 1.0;
    }
    if (t > 1.0 - dt) {
        t = (t - 1.0) / dt;
        return t * t + t + t + 1.0;
    }
    return 0.0;
}

struct Saw {
    double phase = 0;
    double next(double hz) {
        double dt = hz * kDt;
        double v = 2.0 * phase - 1.0 - polyBlep(phase, dt);
        phase += dt;
        if (phase >= 1.0) phase -= 1.0;
        return v;
    }
};

struct Square {
    double phase = 0;
    double next(double hz) {
        double dt = hz * kDt;
        double v = (phase < 0.5 ? 1.0 : -1.0) + polyBlep(phase, dt) - polyBlep(std::fmod(phase + 0.5, 1.0), dt);
        phase += dt;
        if (phase >= 1.0) phase -= 1.0;
        return v;
    }
};

// Zero-delay-feedback state-variable filter; low, band and high outputs.
struct Svf {
    double ic1 = 0, ic2 = 0, low = 0, band = 0, high = 0;
    void run(double x, double hz, double q) {
        hz = std::clamp(hz, 10.0, kSampleRate * 0.45);
        double g = std::tan(kPi * hz * kDt), k = 1.0 / q;
        double a1 = 1.0 / (1.0 + g * (g + k)), a2 = g * a1, a3 = g * a2;
        double v3 = x - ic2;
        double v1 = a1 * ic1 + a2 * v3;
        double v2 = ic2 + a2 * ic1 + a3 * v3;
        ic1 = 2 * v1 - ic1;
        ic2 = 2 * v2 - ic2;
        low = v2;
        band = v1;
        high = x - k * v1 - v2;
    }
};

// Attack-release gate for held notes: rises over `attack` s, holds while
// t < held, then falls exponentially with time constant `release`.
double gate(double t, double held, double attack, double release) {
    double a = attack > 0 ? std::min(1.0, t / attack) : 1.0;
    if (t < held) return a;
    double aEnd = attack > 0 ? std::min(1.0, held / attack) : 1.0;
    return aEnd * std::exp(-(t - held) / release);
}

// Every voice ends with a release: the last frames it writes are faded out
// over kFadeFrames (a raised cosine), so no note stops with a jump, whatever
// level its own envelope has reached by then.
constexpr int64_t kFadeFrames = 441; // 10 ms
// A band stop (a note's `cut`) lets it go the same way, over 30 ms.
constexpr int64_t kCutFrames = 1323;

struct Writer {
    Stereo &bus;
    int64_t start;
    int64_t end; // frames the voice writes
    int64_t cut; // frame of the band stop, or -1
    void add(int64_t i, double l, double r) {
        int64_t f = start + i;
        if (f < 0 || f >= bus.frames()) return;
        int64_t left = end - i;
        if (cut >= 0 && i >= cut) {
            if (i >= cut + kCutFrames) return;
            double g = 0.5 + 0.5 * std::cos(kPi * static_cast<double>(i - cut) / kCutFrames);
            l *= g;
            r *= g;
        }
        if (left < kFadeFrames) {
            double g = 0.5 - 0.5 * std::cos(kPi * static_cast<double>(std::max<int64_t>(left, 0)) / kFadeFrames);
            l *= g;
            r *= g;
        }
        bus.samples[2 * f] += static_cast<float>(l);
        bus.samples[2 * f + 1] += static_cast<float>(r);
    }
};

int64_t frames(double seconds) { return static_cast<int64_t>(seconds * kSampleRate); }

// Six square waves at inharmonic ratios: the metal of hats and cymbals
// (brighter and less hissy than white noise alone).
struct Metal {
    Square sq[6];
    double base;
    explicit Metal(double baseHz, uint32_t seed) : base(baseHz) {
        for (int k = 0; k < 6; ++k) sq[k].phase = (seed >> (k * 5) & 31) / 32.0;
    }
    double next() {
        static const double ratio[6] = {1.0, 1.4826, 1.8003, 2.5459, 2.6303, 3.8968};
        double v = 0;
        for (int k = 0; k < 6; ++k) v += sq[k].next(base * ratio[k]);
        return v / 6.0;
    }
};

void kick(const NoteEvent &n, Writer &w) {
    double phase = 0;
    Noise noise(n.seed);
    w.end = frames(0.8);
    for (int64_t i = 0; i < w.end; ++i) {
        double t = i * kDt;
        double hz = 48.0 + 110.0 * std::exp(-t / 0.03) + 40.0 * std::exp(-t / 0.004);
        phase += hz * kDt;
        double body = std::sin(2 * kPi * phase) * std::exp(-t / 0.2);
        double click = noise.next() * std::exp(-t / 0.0015) * 0.3 * std::min(1.0, t / 0.0003);
        double v = std::tanh(1.8 * (body + click)) * n.velocity;
        w.add(i, v, v);
    }
}

void snare(const NoteEvent &n, Writer &w) {
    Noise noise(n.seed), noiseR(n.seed ^ 0x5bd1e995u);
    Svf hp, hpR, lp, lpR;
    double phase = 0;
    w.end = frames(0.6);
    for (int64_t i = 0; i < w.end; ++i) {
        double t = i * kDt;
        phase += (185.0 + 60.0 * std::exp(-t / 0.01)) * kDt;
        double tone = std::sin(2 * kPi * phase) * std::exp(-t / 0.05) * 0.55;
        hp.run(noise.next(), 1500.0, 0.7);
        hpR.run(noiseR.next(), 1500.0, 0.7);
        lp.run(hp.high, 9000.0, 0.7);
        lpR.run(hpR.high, 9000.0, 0.7);
        double env = std::exp(-t / 0.11) * 0.8;
        w.add(i, (tone + lp.low * env) * n.velocity, (tone + lpR.low * env) * n.velocity);
    }
}

void clap(const NoteEvent &n, Writer &w) {
    Noise noise(n.seed);
    Svf bp;
    w.end = frames(0.5);
    for (int64_t i = 0; i < w.end; ++i) {
        double t = i * kDt;
        double env = 0;
        for (double b : {0.0, 0.011, 0.022}) {
            if (t >= b) env = std::max(env, std::exp(-(t - b) / (b < 0.02 ? 0.006 : 0.09)));
        }
        bp.run(noise.next(), 1400.0, 1.4);
        double v = bp.band * env * 1.6 * n.velocity;
        w.add(i, v * 0.9, v);
    }
}

// Hats: metal and a little noise in a band around 8 kHz with its top rolled
// off, a soft 1 ms attack: a tick, not a hiss.
void hat(const NoteEvent &n, Writer &w, double decay, double length) {
    Noise noise(n.seed);
    Metal metal(420.0, n.seed);
    Svf bp, lp;
    w.end = frames(length);
    for (int64_t i = 0; i < w.end; ++i) {
        double t = i * kDt;
        bp.run(metal.next() * 0.8 + noise.next() * 0.35, 8200.0, 1.1);
        lp.run(bp.band, 12000.0, 0.6);
        double v = lp.low * std::exp(-t / decay) * std::min(1.0, t / 0.001) * 0.7 * n.velocity;
        w.add(i, v, v);
    }
}

// Crash: two sides of metal and noise, a bright splash that settles into a
// long shimmering wash; a low body band gives it weight under the mix.
void crash(const NoteEvent &n, Writer &w) {
    Noise nl(n.seed), nr(n.seed ^ 0xa5a5a5a5u);
    Metal ml(540.0, n.seed), mr(553.0, n.seed >> 3);
    Svf hl, hr, bl, br;
    w.end = frames(5.0);
    for (int64_t i = 0; i < w.end; ++i) {
        double t = i * kDt;
        double splash = std::exp(-t / 0.07);
        double env = (std::exp(-t / 1.3) * 0.65 + splash * 0.6) * std::min(1.0, t / 0.0008);
        double xl = ml.next() * 0.7 + nl.next() * 0.6, xr = mr.next() * 0.7 + nr.next() * 0.6;
        hl.run(xl, 2600.0, 0.6);
        hr.run(xr, 2600.0, 0.6);
        bl.run(xl, 700.0, 0.8);
        br.run(xr, 700.0, 0.8);
        double body = splash * 0.5;
        w.add(i, (hl.high + bl.band * body) * env * 0.6 * n.velocity,
              (hr.high + br.band * body) * env * 0.6 * n.velocity);
    }
}

void sleigh(const NoteEvent &n, Writer &w) {
    // A cluster of tiny bells: high band-passed noise with a fast shimmer.
    Noise noise(n.seed);
    Svf a, b;
    w.end = frames(0.3);
    for (int64_t i = 0; i < w.end; ++i) {
        double t = i * kDt;
        double x = noise.next();
        a.run(x, 6200.0, 12.0);
        b.run(x, 8300.0, 12.0);
        double shimmer = 0.6 + 0.4 * std::sin(2 * kPi * 38.0 * t);
        double v = (a.band + b.band * 0.8) * shimmer * std::exp(-t / 0.06) * 1.3 * n.velocity;
        w.add(i, v * 0.8, v);
    }
}

// Bass: a filtered saw over a sine at the note's own fundamental (so nothing
// sounds below the written note).
void bass(const NoteEvent &n, Writer &w) {
    Saw saw;
    double subPhase = 0;
    Svf lp;
    double held = n.length * kDt;
    w.end = n.length + frames(0.2);
    for (int64_t i = 0; i < w.end; ++i) {
        double t = i * kDt;
        subPhase += n.frequency * kDt;
        double x = saw.next(n.frequency) * 0.7 + std::sin(2 * kPi * subPhase) * 0.55;
        lp.run(x, 300.0 + 1700.0 * std::exp(-t / 0.09) * n.velocity, 1.3);
        double v = std::tanh(2.2 * lp.low) * 0.7 * gate(t, held, 0.003, 0.03) * n.velocity;
        w.add(i, v, v);
    }
}

// Pad: six saws spread over +-2 %, each drifting slowly in pitch (a chorus),
// with a breath of filtered noise and soft saturation, so the chord is a
// band of beating partials rather than a row of pure tones.
void pad(const NoteEvent &n, Writer &w) {
    Saw s[6];
    const double detune[6] = {-0.029, -0.015, -0.005, 0.006, 0.016, 0.027};
    const double drift[6] = {0.31, 0.47, 0.23, 0.39, 0.53, 0.27}; // Hz
    for (int k = 0; k < 6; ++k) s[k].phase = (n.seed >> (k * 5) & 31) / 32.0;
    Noise noise(n.seed);
    Svf lpL, lpR, air;
    double held = n.length * kDt;
    w.end = n.length + frames(2.4);
    for (int64_t i = 0; i < w.end; ++i) {
        double t = i * kDt;
        double v[6];
        for (int k = 0; k < 6; ++k)
            v[k] = s[k].next(n.frequency * (1 + detune[k] + 0.007 * std::sin(2 * kPi * drift[k] * t + k)));
        double cutoff = 1500.0 + 700.0 * std::sin(2 * kPi * 0.11 * t + n.frequency * 0.01);
        air.run(noise.next(), n.frequency * 2.0, 0.5);
        lpL.run(v[0] + v[2] * 0.8 + v[4] * 0.6 + v[1] * 0.2 + air.band * 0.6, cutoff, 0.9);
        lpR.run(v[5] + v[3] * 0.8 + v[1] * 0.6 + v[4] * 0.2 + air.band * 0.6, cutoff * 1.06, 0.9);
        double g = gate(t, held, 0.3, 0.45) * n.velocity * 0.16;
        w.add(i, std::tanh(1.4 * lpL.low) * g, std::tanh(1.4 * lpR.low) * g);
    }
}

// Lead: three detuned saws and a square an octave down, driven into soft
// saturation: a thick, slightly rough line that carries over the mix.
void lead(const NoteEvent &n, Writer &w) {
    Saw a, b, d;
    Square c;
    Svf lp;
    double held = n.length * kDt;
    w.end = n.length + frames(0.6);
    for (int64_t i = 0; i < w.end; ++i) {
        double t = i * kDt;
        double vib = 1.0 + 0.006 * std::sin(2 * kPi * 5.4 * t) * std::min(1.0, std::max(0.0, (t - 0.18) / 0.25));
        double hz = n.frequency * vib;
        double x = a.next(hz * 1.007) * 0.45 + b.next(hz * 0.993) * 0.45 + d.next(hz) * 0.35 + c.next(hz * 0.5) * 0.25;
        lp.run(x, 2400.0 + 3200.0 * std::exp(-t / 0.18), 1.1);
        double env = gate(t, held, 0.006, 0.09) * (0.8 + 0.2 * std::exp(-t / 0.15));
        double v = std::tanh(1.3 * lp.low) * env * n.velocity * 0.5;
        w.add(i, v, v);
    }
}

void pluck(const NoteEvent &n, Writer &w) {
    Saw a, b, c;
    Svf lp;
    w.end = frames(1.1);
    for (int64_t i = 0; i < w.end; ++i) {
        double t = i * kDt;
        double x = a.next(n.frequency) + b.next(n.frequency * 1.009) * 0.6 + c.next(n.frequency * 0.992) * 0.5;
        lp.run(x, 350.0 + 4200.0 * std::exp(-t / 0.07), 1.6);
        double v = lp.low * std::exp(-t / 0.16) * n.velocity * 0.4;
        w.add(i, v, v);
    }
}

void bell(const NoteEvent &n, Writer &w) {
    // Two-operator FM with an inharmonic modulator, doubled by a carrier a
    // few cents off (the pair beats) and struck with a tick of noise: a
    // bell that speaks and fades rather than a sine left ringing.
    Noise noise(n.seed);
    Svf strike;
    w.end = frames(3.0);
    const double f2 = n.frequency * 1.0035;
    for (int64_t i = 0; i < w.end; ++i) {
        double t = i * kDt;
        double index = 2.6 * std::exp(-t / 0.3) + 0.5;
        double mod = std::sin(2 * kPi * n.frequency * 3.51 * t) * index;
        double mod2 = std::sin(2 * kPi * f2 * 3.49 * t) * index;
        double env = std::exp(-t / 0.5) * std::min(1.0, t / 0.002) * n.velocity * 0.3;
        double a = std::sin(2 * kPi * n.frequency * t + mod) * env;
        double b = std::sin(2 * kPi * f2 * t + mod2) * env;
        strike.run(noise.next(), n.frequency * 4.0, 1.5);
        double tick = strike.band * std::exp(-t / 0.02) * n.velocity * 0.5;
        w.add(i, a * 0.8 + b * 0.4 + tick, b * 0.8 + a * 0.4 + tick);
    }
}

// Shaker: a short burst of high noise with a soft attack, a little wider on
// one side: the sixteenths that keep the groove moving under the hats.
void shaker(const NoteEvent &n, Writer &w) {
    Noise nl(n.seed), nr(n.seed ^ 0x27d4eb2fu);
    Svf bl, br;
    w.end = frames(0.12);
    for (int64_t i = 0; i < w.end; ++i) {
        double t = i * kDt;
        bl.run(nl.next(), 6500.0, 0.9);
        br.run(nr.next() * 0.6 + nl.next() * 0.4, 7000.0, 0.9);
        double env = std::min(1.0, t / 0.006) * std::exp(-t / 0.025) * n.velocity * 0.9;
        w.add(i, bl.band * env, br.band * env);
    }
}

// Rim: a woody click, a damped tone at 1.7 kHz over a tick of noise; the
// ghost notes between the snares.
void rim(const NoteEvent &n, Writer &w) {
    Noise noise(n.seed);
    Svf body, tick;
    w.end = frames(0.15);
    for (int64_t i = 0; i < w.end; ++i) {
        double t = i * kDt;
        double x = noise.next();
        body.run(x * std::exp(-t / 0.002), 1700.0, 12.0);
        tick.run(x, 4000.0, 1.0);
        double v = (body.band * 3.0 * std::exp(-t / 0.03) + tick.band * std::exp(-t / 0.004)) * n.velocity;
        w.add(i, v * 0.8, v);
    }
}

void riser(const NoteEvent &n, Writer &w) {
    Noise noise(n.seed);
    Svf bpL, bpR;
    double len = n.length * kDt;
    w.end = n.length + frames(0.06);
    for (int64_t i = 0; i < w.end; ++i) {
        double t = i * kDt, u = std::min(1.0, t / len);
        double hz = 250.0 * std::pow(40.0, u);
        bpL.run(noise.next(), hz, 2.5);
        bpR.run(noise.next(), hz * 1.03, 2.5);
        double env = u * u * n.velocity * 0.9;
        w.add(i, bpL.band * env, bpR.band * env);
    }
}

// Impact: a falling sine thump that settles on 46 Hz, saturated, with a
// burst of low noise for its blow.
void boom(const NoteEvent &n, Writer &w) {
    double phase = 0;
    Noise noise(n.seed);
    Svf lp;
    w.end = frames(2.5);
    for (int64_t i = 0; i < w.end; ++i) {
        double t = i * kDt;
        phase += (46.0 + 80.0 * std::exp(-t / 0.12)) * kDt;
        double body = std::tanh(1.6 * std::sin(2 * kPi * phase)) * std::exp(-t / 0.55);
        lp.run(noise.next(), 1800.0, 0.7);
        double blow = lp.low * std::exp(-t / 0.09) * 0.9;
        double v = (body + blow) * std::min(1.0, t / 0.0005) * n.velocity * 0.8;
        w.add(i, v, v);
    }
}

// Stab: a bright chord hit, two detuned saws per note through a filter that
// closes within a tenth of a second; the cue's accent above the mix.
void stab(const NoteEvent &n, Writer &w) {
    Saw a, b;
    Svf lpL, lpR;
    w.end = frames(1.0);
    for (int64_t i = 0; i < w.end; ++i) {
        double t = i * kDt;
        double x = a.next(n.frequency * 1.006), y = b.next(n.frequency * 0.994);
        double cutoff = 700.0 + 6000.0 * std::exp(-t / 0.08);
        lpL.run(x + y * 0.4, cutoff, 1.2);
        lpR.run(y + x * 0.4, cutoff, 1.2);
        double env = std::exp(-t / 0.22) * std::min(1.0, t / 0.002) * n.velocity * 0.5;
        w.add(i, lpL.low * env, lpR.low * env);
    }
}

// Swell: a cymbal played backwards, rising over the note's length into the
// beat where it ends, then let go within 30 ms.
void swell(const NoteEvent &n, Writer &w) {
    Noise nl(n.seed), nr(n.seed ^ 0x3c6ef372u);
    Metal ml(510.0, n.seed), mr(527.0, n.seed >> 2);
    Svf hl, hr;
    const double len = n.length * kDt;
    w.end = n.length + frames(0.03);
    for (int64_t i = 0; i < w.end; ++i) {
        double t = i * kDt, u = std::min(1.0, t / len);
        hl.run(ml.next() * 0.6 + nl.next() * 0.7, 3000.0, 0.6);
        hr.run(mr.next() * 0.6 + nr.next() * 0.7, 3000.0, 0.6);
        double env = u * u * u * n.velocity * 0.7;
        w.add(i, hl.high * env, hr.high * env);
    }
}

} // namespace

void renderNote(const NoteEvent &n, Stereo &bus) {
    Writer w{bus, n.start, 0, n.cut};
    switch (n.instrument) {
        case Instrument::Kick: kick(n, w); break;
        case Instrument::Snare: snare(n, w); break;
        case Instrument::Clap: clap(n, w); break;
        case Instrument::Hat: hat(n, w, 0.03, 0.16); break;
        case Instrument::OpenHat: hat(n, w, 0.16, 0.9); break;
        case Instrument::Crash: crash(n, w); break;
        case Instrument::Sleigh: sleigh(n, w); break;
        case Instrument::Bass: bass(n, w); break;
        case Instrument::Pad: pad(n, w); break;
        case Instrument::Lead: lead(n, w); break;
        case Instrument::Pluck: pluck(n, w); break;
        case Instrument::Bell: bell(n, w); break;
        case Instrument::Riser: riser(n, w); break;
        case Instrument::Boom: boom(n, w); break;
        case Instrument::Stab: stab(n, w); break;
        case Instrument::Swell: swell(n, w); break;
        case Instrument::Shaker: shaker(n, w); break;
        case Instrument::Rim: rim(n, w); break;
        case Instrument::Count: break;
    }
}
