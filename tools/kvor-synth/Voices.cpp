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
  float next() {  // uniform in [-1, 1)
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return static_cast<float>(state) * (2.0f / 4294967296.0f) - 1.0f;
  }
};

double polyBlep(double t, double dt) {
  if (t < dt) { t /= dt; return t + t - t * t - 1.0; }
  if (t > 1.0 - dt) { t = (t - 1.0) / dt; return t * t + t + t + 1.0; }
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
    double v = (phase < 0.5 ? 1.0 : -1.0) + polyBlep(phase, dt) -
               polyBlep(std::fmod(phase + 0.5, 1.0), dt);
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

struct Writer {
  Stereo& bus;
  int64_t start;
  void add(int64_t i, double l, double r) {
    int64_t f = start + i;
    if (f < 0 || f >= bus.frames()) return;
    bus.samples[2 * f] += static_cast<float>(l);
    bus.samples[2 * f + 1] += static_cast<float>(r);
  }
};

int64_t frames(double seconds) { return static_cast<int64_t>(seconds * kSampleRate); }

void kick(const NoteEvent& n, Writer& w) {
  double phase = 0;
  Noise noise(n.seed);
  for (int64_t i = 0, end = frames(0.5); i < end; ++i) {
    double t = i * kDt;
    double hz = 44.0 + 120.0 * std::exp(-t / 0.03) + 40.0 * std::exp(-t / 0.004);
    phase += hz * kDt;
    double body = std::sin(2 * kPi * phase) * std::exp(-t / 0.24);
    double click = noise.next() * std::exp(-t / 0.0015) * 0.35;
    double v = std::tanh(1.8 * (body + click)) * n.velocity;
    w.add(i, v, v);
  }
}

void snare(const NoteEvent& n, Writer& w) {
  Noise noise(n.seed);
  Svf hp;
  double phase = 0;
  for (int64_t i = 0, end = frames(0.35); i < end; ++i) {
    double t = i * kDt;
    phase += (180.0 + 60.0 * std::exp(-t / 0.01)) * kDt;
    double tone = std::sin(2 * kPi * phase) * std::exp(-t / 0.05) * 0.55;
    hp.run(noise.next(), 1800.0, 0.7);
    double rattle = hp.high * std::exp(-t / 0.11) * 0.8;
    double v = (tone + rattle) * n.velocity;
    w.add(i, v, v);
  }
}

void clap(const NoteEvent& n, Writer& w) {
  Noise noise(n.seed);
  Svf bp;
  for (int64_t i = 0, end = frames(0.3); i < end; ++i) {
    double t = i * kDt;
    double env = 0;
    for (double b : {0.0, 0.011, 0.022}) {
      if (t >= b) env = std::max(env, std::exp(-(t - b) / (b < 0.02 ? 0.006 : 0.09)));
    }
    bp.run(noise.next(), 1400.0, 1.4);
    double v = bp.band * env * 1.6 * n.velocity;
    w.add(i, v, v);
  }
}

void hat(const NoteEvent& n, Writer& w, double decay, double length) {
  Noise noise(n.seed);
  Svf hp1, hp2;
  for (int64_t i = 0, end = frames(length); i < end; ++i) {
    double t = i * kDt;
    hp1.run(noise.next(), 7000.0, 0.8);
    hp2.run(hp1.high, 9000.0, 0.9);
    double v = hp2.high * std::exp(-t / decay) * 0.55 * n.velocity;
    w.add(i, v, v);
  }
}

void crash(const NoteEvent& n, Writer& w) {
  Noise left(n.seed), right(n.seed ^ 0xa5a5a5a5u);
  Svf hl, hr;
  for (int64_t i = 0, end = frames(3.0); i < end; ++i) {
    double t = i * kDt;
    double env = std::exp(-t / 0.9) * (0.7 + 0.3 * std::exp(-t / 0.05));
    hl.run(left.next(), 3500.0, 0.6);
    hr.run(right.next(), 3500.0, 0.6);
    w.add(i, hl.high * env * 0.5 * n.velocity, hr.high * env * 0.5 * n.velocity);
  }
}

void sleigh(const NoteEvent& n, Writer& w) {
  // A cluster of tiny bells: high band-passed noise with a fast shimmer.
  Noise noise(n.seed);
  Svf a, b;
  for (int64_t i = 0, end = frames(0.22); i < end; ++i) {
    double t = i * kDt;
    double x = noise.next();
    a.run(x, 6200.0, 12.0);
    b.run(x, 8300.0, 12.0);
    double shimmer = 0.6 + 0.4 * std::sin(2 * kPi * 38.0 * t);
    double v = (a.band + b.band * 0.8) * shimmer * std::exp(-t / 0.06) * 1.3 * n.velocity;
    w.add(i, v * 0.8, v);
  }
}

void bass(const NoteEvent& n, Writer& w) {
  Saw saw;
  Square sub;
  Svf lp;
  double held = n.length * kDt;
  for (int64_t i = 0, end = n.length + frames(0.08); i < end; ++i) {
    double t = i * kDt;
    double x = saw.next(n.frequency) * 0.7 + sub.next(n.frequency * 0.5) * 0.45;
    lp.run(x, 160.0 + 1700.0 * std::exp(-t / 0.09) * n.velocity, 1.3);
    double v = lp.low * gate(t, held, 0.003, 0.025) * n.velocity;
    w.add(i, v, v);
  }
}

void pad(const NoteEvent& n, Writer& w) {
  Saw s[4];
  const double detune[4] = {-0.011, -0.004, 0.005, 0.012};
  for (int k = 0; k < 4; ++k) s[k].phase = (n.seed >> (k * 8) & 255) / 256.0;
  Svf lpL, lpR;
  double held = n.length * kDt;
  for (int64_t i = 0, end = n.length + frames(1.4); i < end; ++i) {
    double t = i * kDt;
    double a = s[0].next(n.frequency * (1 + detune[0])), b = s[1].next(n.frequency * (1 + detune[1]));
    double c = s[2].next(n.frequency * (1 + detune[2])), d = s[3].next(n.frequency * (1 + detune[3]));
    double cutoff = 900.0 + 500.0 * std::sin(2 * kPi * 0.11 * t + n.frequency * 0.01);
    lpL.run(a + c * 0.6 + b * 0.4, cutoff, 0.8);
    lpR.run(d + b * 0.6 + c * 0.4, cutoff, 0.8);
    double g = gate(t, held, 0.35, 0.45) * n.velocity * 0.22;
    w.add(i, lpL.low * g, lpR.low * g);
  }
}

void lead(const NoteEvent& n, Writer& w) {
  Saw a, b;
  Square c;
  Svf lp;
  double held = n.length * kDt;
  for (int64_t i = 0, end = n.length + frames(0.25); i < end; ++i) {
    double t = i * kDt;
    double vib = 1.0 + 0.006 * std::sin(2 * kPi * 5.4 * t) * std::min(1.0, std::max(0.0, (t - 0.18) / 0.25));
    double hz = n.frequency * vib;
    double x = a.next(hz * 1.004) * 0.5 + b.next(hz * 0.996) * 0.5 + c.next(hz * 0.5) * 0.25;
    lp.run(x, 1800.0 + 3200.0 * std::exp(-t / 0.18), 1.1);
    double env = gate(t, held, 0.006, 0.08) * (0.8 + 0.2 * std::exp(-t / 0.15));
    double v = lp.low * env * n.velocity * 0.5;
    w.add(i, v, v);
  }
}

void pluck(const NoteEvent& n, Writer& w) {
  Saw a, b;
  Svf lp;
  for (int64_t i = 0, end = frames(0.6); i < end; ++i) {
    double t = i * kDt;
    double x = a.next(n.frequency) + b.next(n.frequency * 1.007) * 0.6;
    lp.run(x, 350.0 + 4200.0 * std::exp(-t / 0.07), 1.6);
    double v = lp.low * std::exp(-t / 0.16) * n.velocity * 0.4;
    w.add(i, v, v);
  }
}

void bell(const NoteEvent& n, Writer& w) {
  // Two-operator FM with an inharmonic modulator: a glassy bell.
  for (int64_t i = 0, end = frames(3.0); i < end; ++i) {
    double t = i * kDt;
    double index = 2.2 * std::exp(-t / 0.35) + 0.3;
    double mod = std::sin(2 * kPi * n.frequency * 3.51 * t) * index;
    double v = std::sin(2 * kPi * n.frequency * t + mod) * std::exp(-t / 0.9) *
               std::min(1.0, t / 0.002) * n.velocity * 0.32;
    double shimmer = std::sin(2 * kPi * n.frequency * 2.0 * t) * std::exp(-t / 0.3) * 0.08 * n.velocity;
    w.add(i, v + shimmer, v - shimmer);
  }
}

void riser(const NoteEvent& n, Writer& w) {
  Noise noise(n.seed);
  Svf bpL, bpR;
  double len = n.length * kDt;
  for (int64_t i = 0; i < n.length; ++i) {
    double t = i * kDt, u = t / len;
    double hz = 250.0 * std::pow(40.0, u);
    bpL.run(noise.next(), hz, 2.5);
    bpR.run(noise.next(), hz * 1.03, 2.5);
    double env = u * u * n.velocity * 0.9;
    w.add(i, bpL.band * env, bpR.band * env);
  }
}

void boom(const NoteEvent& n, Writer& w) {
  double phase = 0;
  for (int64_t i = 0, end = frames(2.0); i < end; ++i) {
    double t = i * kDt;
    phase += (32.0 + 40.0 * std::exp(-t / 0.25)) * kDt;
    double v = std::tanh(1.5 * std::sin(2 * kPi * phase)) * std::exp(-t / 0.6) * n.velocity * 0.8;
    w.add(i, v, v);
  }
}

}  // namespace

void renderNote(const NoteEvent& n, Stereo& bus) {
  Writer w{bus, n.start};
  switch (n.instrument) {
    case Instrument::Kick: kick(n, w); break;
    case Instrument::Snare: snare(n, w); break;
    case Instrument::Clap: clap(n, w); break;
    case Instrument::Hat: hat(n, w, 0.03, 0.12); break;
    case Instrument::OpenHat: hat(n, w, 0.16, 0.6); break;
    case Instrument::Crash: crash(n, w); break;
    case Instrument::Sleigh: sleigh(n, w); break;
    case Instrument::Bass: bass(n, w); break;
    case Instrument::Pad: pad(n, w); break;
    case Instrument::Lead: lead(n, w); break;
    case Instrument::Pluck: pluck(n, w); break;
    case Instrument::Bell: bell(n, w); break;
    case Instrument::Riser: riser(n, w); break;
    case Instrument::Boom: boom(n, w); break;
    case Instrument::Count: break;
  }
}
