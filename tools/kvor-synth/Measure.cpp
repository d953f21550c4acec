// Spectra are averaged over 4096-frame Hann windows with half overlap (a
// half beat holds five), summed into third-octave bands.
#include "Measure.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <map>

namespace {

// This is both the FFT length and the Hann window length; at half overlap, windows step 2048
// frames.
constexpr int kFft = 4096;
constexpr double kPi = 3.14159265358979323846;

// An in-place iterative radix-2 FFT; a.size() must be a power of two. The first loop puts the
// array in bit-reversed order, with j counting in reversed bits. Stages of length 2, 4, ... n then
// combine the two halves of each block with twiddle factors exp(-2πik/len).
void fft(std::vector<std::complex<double>> &a) {
    const size_t n = a.size();
    for (size_t i = 1, j = 0; i < n; ++i) {
        size_t bit = n >> 1;
        for (; j & bit; bit >>= 1) j ^= bit;
        j ^= bit;
        if (i < j) std::swap(a[i], a[j]);
    }
    for (size_t len = 2; len <= n; len <<= 1) {
        std::complex<double> step = std::polar(1.0, -2.0 * kPi / static_cast<double>(len));
        for (size_t i = 0; i < n; i += len) {
            std::complex<double> w = 1.0;
            for (size_t k = 0; k < len / 2; ++k, w *= step) {
                std::complex<double> u = a[i + k], v = a[i + k + len / 2] * w;
                a[i + k] = u + v;
                a[i + k + len / 2] = u - v;
            }
        }
    }
}

// The window is built once, on the first call. It divides by kFft rather than kFft-1, so w[0] is 0
// and w[2048] is 1.
const std::vector<double> &hann() {
    static const std::vector<double> w = [] {
        std::vector<double> v(kFft);
        for (int i = 0; i < kFft; ++i) v[i] = 0.5 - 0.5 * std::cos(2.0 * kPi * i / kFft);
        return v;
    }();
    return w;
}

// Power per FFT bin (0 .. kFft/2) of frames [from, from + frames), averaged
// over the windows; `pick` turns a frame's (left, right) into one signal.
template <class Pick>
std::vector<double> spectrum(const Stereo &s, int64_t from, int64_t frames, Pick pick) {
    std::vector<double> power(kFft / 2 + 1, 0.0);
    std::vector<std::complex<double>> buf(kFft);
    int windows = 0;
    // At least one window is always taken, even when frames is under kFft or is zero. After that,
    // windows advance by half a window while one still fits wholly inside the range. For example,
    // frames 8192 takes windows at from, from+2048 and from+4096: three in all.
    for (int64_t at = from; windows == 0 || at + kFft <= from + frames; at += kFft / 2) {
        for (int i = 0; i < kFft; ++i) {
            int64_t f = at + i;
            // Frames before 0 or past the piece's end read as zero. A range shorter than one
            // window is still measured over a full window starting at `from`, so it reads the
            // frames that follow the range.
            double x = (f >= 0 && f < s.frames() && f < from + std::max<int64_t>(frames, kFft))
                           ? pick(s.samples[2 * f], s.samples[2 * f + 1])
                           : 0.0;
            buf[i] = x * hann()[i];
        }
        fft(buf);
        for (int k = 0; k <= kFft / 2; ++k) power[k] += std::norm(buf[k]);
        ++windows;
    }
    // Dividing by the window count gives an average rather than a sum, so ranges of different
    // lengths compare.
    for (double &p : power) p /= windows;
    return power;
}

// Each bin spans kSampleRate/4096 Hz; bin 0 is DC.
double binHz(int k) { return static_cast<double>(k) * kSampleRate / kFft; }

// The A-weighting curve R_A(f), with its corner frequencies in Hz, squared so that it scales power
// rather than amplitude.
double aWeight(double f) {
    double f2 = f * f;
    double ra =
        12194.0 * 12194.0 * f2 * f2 /
        ((f2 + 20.6 * 20.6) * std::sqrt((f2 + 107.7 * 107.7) * (f2 + 737.9 * 737.9)) * (f2 + 12194.0 * 12194.0));
    return ra * ra / (0.7943 * 0.7943); // power, 0 dB at 1 kHz
}

// Takes the bands by value and returns a weighted copy. Each band is scaled at its centre
// frequency, so the vector must hold kBands entries.
std::vector<double> weighted(std::vector<double> bands) {
    for (int b = 0; b < kBands; ++b) bands[b] *= aWeight(bandCentre(b));
    return bands;
}

// Floors power at 1e-30, which is -300 dB, so zero or negative power never reaches log10.
double db(double power) { return 10.0 * std::log10(std::max(power, 1e-30)); }

// The array is indexed by the enum's value, so its order must follow Instrument; the static_assert
// checks only the count.
const char *instrumentName(Instrument i) {
    static const char *names[] = {"kick", "snare", "clap",  "hat",  "ohat",  "crash", "sleigh", "bass",
                                  "pad",  "lead",  "pluck", "bell", "riser", "boom",  "stab",   "swell",
                                  "shaker", "rim"};
    static_assert(sizeof names / sizeof names[0] == static_cast<size_t>(Instrument::Count), "a name each");
    return names[static_cast<int>(i)];
}

} // namespace

// Third-octave centres on a base-2 grid: band 15 is 1 kHz, band 12 is 500 Hz and band 18 is 2 kHz,
// each step a factor of 2^(1/3).
double bandCentre(int band) { return 1000.0 * std::pow(2.0, (band - 15) / 3.0); }

// Left and right are transformed separately and their powers summed, so anti-phase content is not
// cancelled as it would be in a mono sum.
std::vector<double> bandEnergies(const Stereo &s, int64_t from, int64_t frames) {
    std::vector<double> l = spectrum(s, from, frames, [](float a, float) { return a; });
    std::vector<double> r = spectrum(s, from, frames, [](float, float b) { return b; });
    std::vector<double> bands(kBands, 0.0);
    // Starts at bin 1 because bin 0 at 0 Hz would give log2 of 0.
    for (int k = 1; k <= kFft / 2; ++k) {
        // Each bin goes to the band whose centre is nearest on the log scale. A bin at 1100 Hz
        // gives 3·log2(1.1) ≈ 0.41, which rounds to 0, so it lands in band 15. Bins that land
        // outside 0..kBands-1 are dropped.
        double band = std::round(3.0 * std::log2(binHz(k) / 1000.0)) + 15;
        if (band >= 0 && band < kBands) bands[static_cast<size_t>(band)] += l[k] + r[k];
    }
    return bands;
}

// Averages, over the same half beat one to four beats earlier, the RMS across bands of the dB
// difference from now. Levels are raised to floorEnergy first, so changes among inaudible bands
// count as zero.
double novelty(const Stereo &piece, int64_t at, int64_t framesPerBeat, double floorEnergy) {
    // Integer halving, so an odd framesPerBeat loses one frame.
    const int64_t slot = framesPerBeat / 2;
    std::vector<double> now = weighted(bandEnergies(piece, at, slot));
    double total = 0;
    for (int k = 1; k <= 4; ++k) {
        std::vector<double> before = weighted(bandEnergies(piece, at - k * framesPerBeat, slot));
        double sum = 0;
        for (int b = 0; b < kBands; ++b) {
            double d = db(std::max(now[b], floorEnergy)) - db(std::max(before[b], floorEnergy));
            sum += d * d;
        }
        total += std::sqrt(sum / kBands);
    }
    return total / 4.0;
}

namespace {

// The arrival of a half beat with A-weighted band levels `now` after the same
// slot of the four beats before, `slots` (see arrival()).
double arrivalOver(const std::vector<double> &now, const std::vector<double> *const slots[4], double floorEnergy,
                   int *band) {
    // Per band, the median of the four slots (the mean of the middle two):
    // one hit among them does not hide what arrives now.
    std::vector<double> before(kBands);
    for (int b = 0; b < kBands; ++b) {
        double v[4] = {(*slots[0])[b], (*slots[1])[b], (*slots[2])[b], (*slots[3])[b]};
        std::sort(v, v + 4);
        before[b] = (v[1] + v[2]) / 2;
    }
    // A half beat that falls more than 6 dB under those slots is a stop: what
    // sounds in it is heard against what went away, and arrives only by
    // bringing the level back. Its arrival is that fall.
    double sumNow = 0, sumBefore = 0;
    for (int b = 0; b < kBands; ++b) sumNow += now[b], sumBefore += before[b];
    // In this branch the result is negative and *band is left as the caller set it.
    if (sumNow < sumBefore * 0.25) return db(std::max(sumNow, floorEnergy)) - db(std::max(sumBefore, floorEnergy));
    // A band counts only if its level now is no more than 10 dB under the loudest earlier median
    // band. This keeps large rises in nearly silent bands from winning.
    const double top = *std::max_element(before.begin(), before.end());
    // If no band passes, -99 is returned and *band is left unset.
    double best = -99;
    for (int b = 0; b < kBands; ++b) {
        if (now[b] < top * 0.1) continue;
        double rise = db(std::max(now[b], floorEnergy)) - db(std::max(before[b], floorEnergy));
        if (rise > best) {
            best = rise;
            if (band) *band = b;
        }
    }
    return best;
}

} // namespace

// Measures now and the four slots one to four beats back afresh on each call; arrivalTable takes
// the same slots from levels it measures only once.
double arrival(const Stereo &piece, int64_t at, int64_t framesPerBeat, double floorEnergy, int *band) {
    const int64_t slot = framesPerBeat / 2;
    const std::vector<double> now = weighted(bandEnergies(piece, at, slot));
    std::vector<double> before[4];
    const std::vector<double> *slots[4];
    for (int k = 1; k <= 4; ++k) {
        before[k - 1] = weighted(bandEnergies(piece, at - k * framesPerBeat, slot));
        slots[k - 1] = &before[k - 1];
    }
    return arrivalOver(now, slots, floorEnergy, band);
}

namespace {

// Uses showEndBeat when it is positive; otherwise counts the beats from the first beat to the last
// frame.
double endBeatOf(const Score &score) {
    return score.showEndBeat > 0 ? score.showEndBeat
                                 : static_cast<double>(score.totalFrames - score.firstBeatFrame) / score.framesPerBeat;
}

// The test is strict, so a half-beat grid point exactly 0.5 beats from a cue is not near it.
bool nearCue(const Score &score, double beat) {
    for (const Cue &c : score.cues)
        if (std::fabs(beat - c.beat) < 0.5) return true;
    return false;
}

// The ordinary half beats: those from beat 4 to the close that hold no cue.
std::vector<int64_t> ordinaryHalfBeats(const Score &score) {
    std::vector<int64_t> ordinary;
    // Starts at beat 4, the first half beat whose four beats back all lie at or after beat 0. The
    // 1e-9 lets a last half beat ending exactly at the close count despite rounding.
    for (double beat = 4.0; beat + 0.5 <= endBeatOf(score) + 1e-9; beat += 0.5)
        if (!nearCue(score, beat)) ordinary.push_back(score.frameOfBeat(beat));
    return ordinary;
}

// A floor 50 dB under the loudest band (A-weighted) of any ordinary half
// beat: what lies under it is not heard in this music.
constexpr double kFloorUnderLoudest = 1e-5;
// Each ordinary half beat is measured again here. An empty list gives a floor of 0, which leaves
// only db's own 1e-30 limit.
double quietFloor(const Score &score, const Stereo &piece, const std::vector<int64_t> &ordinary) {
    double loudest = 0;
    for (int64_t at : ordinary)
        for (double e : weighted(bandEnergies(piece, at, score.framesPerBeat / 2))) loudest = std::max(loudest, e);
    return loudest * kFloorUnderLoudest;
}

} // namespace

std::vector<ArrivalRow> arrivalTable(const Score &score, const Stereo &piece) {
    // The band levels of every half beat from beat 0, each measured once: a
    // half beat's four slots before it lie on the same grid, and so do the
    // ordinary half beats that set the floor (as quietFloor() does).
    std::vector<std::vector<double>> levels;
    // levels[i] is the half beat at beat i/2, running from beat 0 to the close.
    for (double beat = 0; beat + 0.5 <= endBeatOf(score) + 1e-9; beat += 0.5)
        levels.push_back(weighted(bandEnergies(piece, score.frameOfBeat(beat), score.framesPerBeat / 2)));
    double floorEnergy = 0;
    // Starts at index 8, beat 4, as ordinaryHalfBeats does, and skips half beats near a cue.
    for (size_t i = 8; i < levels.size(); ++i)
        if (!nearCue(score, static_cast<double>(i) / 2))
            floorEnergy = std::max(floorEnergy, *std::max_element(levels[i].begin(), levels[i].end()));
    floorEnergy *= kFloorUnderLoudest;
    std::vector<ArrivalRow> rows;
    double loudest = -300;
    // Rows start at beat 4 so that levels[i-8], four beats back, exists.
    for (size_t i = 8; i < levels.size(); ++i) {
        ArrivalRow row;
        row.beat = static_cast<double>(i) / 2;
        // Two, four, six and eight half beats back are the same half beat one to four beats
        // earlier, matching arrival().
        const std::vector<double> *slots[4] = {&levels[i - 2], &levels[i - 4], &levels[i - 6], &levels[i - 8]};
        row.arrivalDb = arrivalOver(levels[i], slots, floorEnergy, &row.band);
        double sum = 0;
        for (double e : levels[i]) sum += e;
        // The half beat's total A-weighted level; the pass after this loop makes it relative, so
        // the loudest row reads 0 dB.
        row.levelDb = db(sum);
        loudest = std::max(loudest, row.levelDb);
        rows.push_back(row);
    }
    // loudest starts at -300, db's own minimum, so it is at least every row's level.
    for (ArrivalRow &row : rows) row.levelDb -= loudest;
    return rows;
}

// For each cue, this records the instruments of its accented notes in its half beat, and how far
// those notes stand over the rest of `mix` in their best band. It also records how the cue's
// novelty in `piece` ranks among the ordinary half beats, and the cue's arrival in `piece`.
std::vector<CueRow> cueTable(const Score &score, const Stereo &mix, const Stereo &piece) {
    const int64_t slot = score.framesPerBeat / 2;
    const std::vector<int64_t> ordinary = ordinaryHalfBeats(score);
    const double floorEnergy = quietFloor(score, piece, ordinary);
    std::vector<double> ordinaryNovelty;
    for (int64_t at : ordinary) ordinaryNovelty.push_back(novelty(piece, at, score.framesPerBeat, floorEnergy));

    std::vector<CueRow> rows;
    for (const Cue &cue : score.cues) {
        CueRow row;
        row.cue = cue;
        const int64_t at = score.frameOfBeat(cue.beat);
        // A cue's own notes are the accented notes that start within its half beat.
        auto own = [&](const NoteEvent &e) { return e.accent && e.start >= at && e.start < at + slot; };
        bool seen[static_cast<int>(Instrument::Count)] = {};
        for (const NoteEvent &e : score.events) {
            if (!own(e) || seen[static_cast<int>(e.instrument)]) continue;
            seen[static_cast<int>(e.instrument)] = true;
        }
        // Names come out in Instrument order, each once, not in event order, e.g. "kick+snare".
        for (int i = 0; i < static_cast<int>(Instrument::Count); ++i)
            if (seen[i])
                row.events += (row.events.empty() ? "" : "+") + std::string(instrumentName(static_cast<Instrument>(i)));
        Stereo mine = mixEvents(score, at, slot, own);
        // rest is the mix minus the cue's own notes, rendered by mixEvents with the same filter,
        // sample by sample. Frames past the mix's end are left as constructed.
        Stereo whole(slot), rest(slot);
        for (int64_t f = 0; f < slot && at + f < mix.frames(); ++f)
            for (int c = 0; c < 2; ++c) {
                float w = mix.samples[2 * (at + f) + c];
                whole.samples[2 * f + c] = w;
                rest.samples[2 * f + c] = w - mine.samples[2 * f + c];
            }
        std::vector<double> eMine = bandEnergies(mine, 0, slot), eRest = bandEnergies(rest, 0, slot),
                            eWhole = bandEnergies(whole, 0, slot);
        // top is the loudest A-weighted band of the whole half beat.
        double top = 0;
        for (int b = 0; b < kBands; ++b) top = std::max(top, eWhole[b] * aWeight(bandCentre(b)));
        for (int b = 0; b < kBands; ++b) {
            // A band counts only where the cue's notes reach within 20 dB of top, A-weighted. The
            // margin is taken unweighted because both of its terms share one band, so the weight
            // would cancel.
            if (eMine[b] <= 0 || eMine[b] * aWeight(bandCentre(b)) < top * 0.01) continue;
            double margin = db(eMine[b]) - db(eRest[b]);
            // The comma keeps the band with the margin; a band replaces row's starting value only
            // by exceeding it.
            if (margin > row.marginDb) row.marginDb = margin, row.band = b;
        }
        double n = novelty(piece, at, score.framesPerBeat, floorEnergy);
        size_t below = 0;
        // The percentile is the share of ordinary half beats strictly below: a cue above all of
        // them gets 100, and one tied with all gets 0.
        for (double o : ordinaryNovelty) below += o < n;
        row.noveltyPercentile = ordinaryNovelty.empty() ? 0 : 100.0 * below / ordinaryNovelty.size();
        row.arrivalDb = arrival(piece, at, score.framesPerBeat, floorEnergy, &row.arrivalBand);
        rows.push_back(row);
    }
    return rows;
}

// Groups the lead's notes into stretches. For each stretch it finds the lead's loudest octave and
// how far the lead stands there over the other stems.
std::vector<LeadRow> leadTable(const Score &score) {
    std::vector<const NoteEvent *> notes;
    for (const NoteEvent &e : score.events)
        if (e.instrument == Instrument::Lead) notes.push_back(&e);
    std::sort(notes.begin(), notes.end(), [](const NoteEvent *a, const NoteEvent *b) { return a->start < b->start; });
    std::vector<std::pair<int64_t, int64_t>> stretches;
    for (const NoteEvent *e : notes) {
        int64_t end = e->start + e->length;
        // A note that starts less than a beat after the stretch's end so far joins it, so a rest
        // shorter than a beat does not split a stretch.
        if (!stretches.empty() && e->start < stretches.back().second + score.framesPerBeat)
            stretches.back().second = std::max(stretches.back().second, end);
        else stretches.push_back({e->start, end});
    }
    std::vector<LeadRow> rows;
    const int64_t leadIn = 2 * score.framesPerBeat; // the reverb and delay already running at the start
    for (auto [from, to] : stretches) {
        LeadRow row;
        row.fromBeat = static_cast<double>(from - score.firstBeatFrame) / score.framesPerBeat;
        row.toBeat = static_cast<double>(to - score.firstBeatFrame) / score.framesPerBeat;
        std::vector<Stereo> stems;
        // Rendering starts two beats early, clamped at frame 0, and measuring begins at from -
        // start inside the stems.
        const int64_t start = std::max<int64_t>(0, from - leadIn);
        mixEvents(
            score, start, to - start, [](const NoteEvent &) { return true; }, &stems);
        std::vector<std::vector<double>> bands(stems.size());
        for (size_t i = 0; i < stems.size(); ++i)
            if (stems[i].frames() > 0) bands[i] = bandEnergies(stems[i], from - start, to - from);
        // stems is indexed by Instrument value. A stretch whose lead stem came out empty gives no
        // row.
        const std::vector<double> &lead = bands[static_cast<size_t>(Instrument::Lead)];
        if (lead.empty()) continue;
        // Three adjacent third-octave bands make one octave around mid. Since mid runs from 1 to
        // kBands-2, both neighbours always exist.
        auto octave = [](const std::vector<double> &e, int mid) { return e[mid - 1] + e[mid] + e[mid + 1]; };
        row.band = 1;
        for (int b = 2; b + 1 < kBands; ++b)
            if (octave(lead, b) > octave(lead, row.band)) row.band = b;
        double loudest = 0, rest = 0;
        for (size_t i = 0; i < bands.size(); ++i) {
            if (i == static_cast<size_t>(Instrument::Lead) || bands[i].empty()) continue;
            double e = octave(bands[i], row.band);
            rest += e;
            if (e > loudest) loudest = e, row.loudestBus = instrumentName(static_cast<Instrument>(i));
        }
        // The lead is compared against the single loudest other stem and against all the others
        // together. Since rest is at least loudest, overRestDb is never above overBusDb.
        row.overBusDb = db(octave(lead, row.band)) - db(loudest);
        row.overRestDb = db(octave(lead, row.band)) - db(rest);
        rows.push_back(row);
    }
    return rows;
}

namespace {

bool isKit(Instrument i) {
    return i == Instrument::Kick || i == Instrument::Snare || i == Instrument::Clap || i == Instrument::Hat ||
           i == Instrument::OpenHat;
}

// The nearest MIDI note: 440 Hz is 69 and each doubling adds 12, so 880 Hz gives 81.
int midiOf(const NoteEvent &e) { return static_cast<int>(std::lround(69.0 + 12.0 * std::log2(e.frequency / 440.0))); }

// Frames a note is heard for: its length, or up to its cut.
int64_t heardFrames(const NoteEvent &e) { return e.cut >= 0 ? std::min(e.length, e.cut) : e.length; }


// What the kit and the bass play in each half beat of the show.
struct Band {
    std::vector<bool> hit;     // a kit hit starts in the half beat
    std::vector<bool> bassNow; // a bass note sounds in it
    std::vector<bool> groove;  // kit and bass both carry it
};

// Onsets of the kit and bass heard in each half beat; for the groove, each
// lasts a beat longer (a hit or a syncopated bass line carries the groove
// over its rests).
Band bandOf(const Score &score, int slots) {
    auto beatOf = [&](int64_t frame) { return static_cast<double>(frame - score.firstBeatFrame) / score.framesPerBeat; };
    auto slotOf = [](double beat) { return static_cast<int>(std::floor(beat * 2 + 1e-9)); };
    Band band{std::vector<bool>(slots, false), std::vector<bool>(slots, false), std::vector<bool>(slots)};
    std::vector<bool> kit(slots, false), bass(slots, false);
    for (const NoteEvent &e : score.events) {
        const int first = slotOf(beatOf(e.start));
        if (isKit(e.instrument)) {
            // A kit onset marks its own half beat and the two after it, one beat in all, for the
            // groove.
            for (int s = std::max(0, first); s < std::min(slots, first + 3); ++s) kit[s] = true;
            if (first >= 0 && first < slots) band.hit[first] = true;
        } else if (e.instrument == Instrument::Bass) {
            const double end = beatOf(e.start + heardFrames(e));
            // A bass note marks bass from its onset to one beat past its end. Only the half beats
            // that begin before the note ends go into bassNow. A note from beat 2 to beat 3 sets
            // slots 4–5 in bassNow and slots 4–7 in bass.
            for (int s = std::max(0, first); s < slots && s * 0.5 < end + 1.0 - 1e-9; ++s) {
                bass[s] = true;
                if (s * 0.5 < end - 1e-9) band.bassNow[s] = true;
            }
        }
    }
    for (int s = 0; s < slots; ++s) band.groove[s] = kit[s] && bass[s];
    return band;
}

// The instruments that start a note between two frames, "+"-joined.
std::string instrumentsBetween(const Score &score, int64_t from, int64_t to) {
    std::string names;
    bool seen[static_cast<int>(Instrument::Count)] = {};
    for (const NoteEvent &n : score.events)
        if (n.start >= from && n.start < to) seen[static_cast<int>(n.instrument)] = true;
    for (int i = 0; i < static_cast<int>(Instrument::Count); ++i)
        if (seen[i]) names += (names.empty() ? "" : "+") + std::string(instrumentName(static_cast<Instrument>(i)));
    return names.empty() ? "nothing" : names;
}

// Stops and gaps: the kit and bass silent after a groove, back within eight
// beats. A stretch ends where the band rests, so their half beats leave the
// groove.
void addRests(const Score &score, const Stereo &piece, Band &band, std::vector<FormRow> &rows) {
    const int slots = static_cast<int>(band.groove.size());
    // The mix's A-weighted level of each half beat.
    std::vector<double> level(slots);
    for (int s = 0; s < slots; ++s) {
        double sum = 0;
        for (double e : weighted(bandEnergies(piece, score.frameOfBeat(s * 0.5), score.framesPerBeat / 2))) sum += e;
        level[s] = db(sum);
    }
    const std::vector<bool> &hit = band.hit, &bassNow = band.bassNow;
    std::vector<bool> &groove = band.groove;
    // A rest starts at s when the two half beats before it are groove, and neither s nor s+1 has a
    // kit onset or a sounding bass.
    for (int s = 2; s + 1 < slots; ++s) {
        if (!groove[s - 1] || !groove[s - 2] || hit[s] || hit[s + 1] || bassNow[s] || bassNow[s + 1]) continue;
        int e = s + 2;
        while (e < slots && !(groove[e] && (hit[e] || hit[e - 1]))) ++e;
        // More than 16 half beats (eight beats), or running to the end, does not count as a stop;
        // the scan jumps past it.
        if (e - s > 16 || e == slots) { // a break between sections, or the end
            s = e;
            continue;
        }
        const int64_t from = score.frameOfBeat(s * 0.5), to = score.frameOfBeat(e * 0.5);
        // Compares the power mean of the two half beats before the rest with the quieter of its
        // first two. Levels of -10 and -10 dB before and -16 and -14 after give 6 dB, a stop;
        // under 3 dB would be a gap.
        const double fall = db((std::pow(10.0, level[s - 2] / 10) + std::pow(10.0, level[s - 1] / 10)) / 2) -
                            std::min(level[s], level[s + 1]);
        rows.push_back({fall >= 3.0 ? "stop" : "gap", s * 0.5, (e - s) * 0.5, fall, instrumentsBetween(score, from, to)});
        // Clearing groove here keeps addStretches, which runs later, from counting the rest inside
        // a stretch.
        for (int k = s; k < e; ++k) groove[k] = false;
        s = e;
    }
}

// Stretches: runs of half beats where drums and bass play together.
void addStretches(const Band &band, std::vector<FormRow> &rows) {
    const int slots = static_cast<int>(band.groove.size());
    for (int s = 0; s < slots;) {
        if (!band.groove[s]) {
            ++s;
            continue;
        }
        int e = s;
        while (e < slots && band.groove[e]) ++e;
        // The scan resumes at the groove run's real end, not at the trimmed one.
        const int next = e;
        while (e > s && !band.hit[e - 1] && !band.bassNow[e - 1]) --e; // the beat that a last hit carries over
        rows.push_back({"stretch", s * 0.5, (e - s) * 0.5, 0, "-"});
        s = next;
    }
}

// Statements of the motif in the lead and the bells: onsets in time, the top
// note of a chord; a note, a fourth up, a tone down, each within two beats.
void addMotifs(const Score &score, double endBeat, std::vector<FormRow> &rows) {
    auto beatOf = [&](int64_t frame) { return static_cast<double>(frame - score.firstBeatFrame) / score.framesPerBeat; };
    for (Instrument line : {Instrument::Lead, Instrument::Bell}) {
        // One pitch is kept per onset frame: the highest note of a chord that starts together.
        std::map<int64_t, int> top;
        for (const NoteEvent &e : score.events)
            if (e.instrument == line && e.start < score.frameOfBeat(endBeat))
                top[e.start] = std::max(top.count(e.start) ? top[e.start] : 0, midiOf(e));
        std::vector<std::pair<int64_t, int>> notes(top.begin(), top.end());
        for (size_t i = 0; i + 2 < notes.size(); ++i) {
            // Semitone steps of +5 and then -2, e.g. 60, 65, 63.
            if (notes[i + 1].second - notes[i].second != 5 || notes[i + 2].second - notes[i + 1].second != -2) continue;
            if (notes[i + 1].first - notes[i].first > 2 * score.framesPerBeat ||
                notes[i + 2].first - notes[i + 1].first > 2 * score.framesPerBeat)
                continue;
            rows.push_back({"motif", beatOf(notes[i].first), 0, 0, instrumentName(line)});
        }
    }
}

// The lead's bars: each bar's median pitch, and the bars that repeat an
// earlier one note for note.
void addLeadBars(const Score &score, double endBeat, std::vector<FormRow> &rows) {
    struct Note {
        int64_t offset, length;
        int midi;
        bool operator==(const Note &o) const { return offset == o.offset && length == o.length && midi == o.midi; }
    };
    std::vector<std::pair<double, std::vector<Note>>> bars;
    // Bars are four beats long from beat 0. A bar with fewer than three lead notes gives no row
    // and is never matched later.
    for (double bar = 0; bar < endBeat; bar += 4) {
        const int64_t from = score.frameOfBeat(bar), to = score.frameOfBeat(bar + 4);
        std::vector<Note> notes;
        for (const NoteEvent &e : score.events)
            if (e.instrument == Instrument::Lead && e.start >= from && e.start < to)
                notes.push_back({e.start - from, heardFrames(e), midiOf(e)});
        if (notes.size() < 3) continue;
        // Sorting by onset and then by pitch lets two bars compare equal whatever the order of
        // score.events.
        std::sort(notes.begin(), notes.end(), [](const Note &a, const Note &b) {
            return a.offset != b.offset ? a.offset < b.offset : a.midi < b.midi;
        });
        std::vector<int> pitches;
        for (const Note &n : notes) pitches.push_back(n.midi);
        std::sort(pitches.begin(), pitches.end());
        // value is the median pitch, taking the upper middle for an even count: {60, 62, 64, 67}
        // gives 64.
        rows.push_back({"bar", bar, 4, static_cast<double>(pitches[pitches.size() / 2]), "lead"});
        // Only the first matching earlier bar is reported, with its beat placed in the beats
        // column.
        for (const auto &[earlier, was] : bars)
            if (was == notes) {
                rows.push_back({"repeat", bar, earlier, 0, "lead"});
                break;
            }
        bars.push_back({bar, notes});
    }
}

} // namespace

// The order matters: addRests clears groove in band before addStretches reads it.
std::vector<FormRow> formTable(const Score &score, const Stereo &piece) {
    const double endBeat = endBeatOf(score);
    // The 1e-9 keeps an end beat computed as just under a whole half beat from losing its last
    // slot.
    Band band = bandOf(score, static_cast<int>(std::floor(endBeat * 2 + 1e-9)));
    std::vector<FormRow> rows;
    addRests(score, piece, band, rows);
    addStretches(band, rows);
    addMotifs(score, endBeat, rows);
    addLeadBars(score, endBeat, rows);
    return rows;
}

// Reports four figures. One is the DC offset of the channel with the larger mean, in dB of full
// scale. Another is the power under 30 Hz against the rest. The third is side over mid above 150
// Hz. The last is the final half beat's mean power against the whole show's.
PieceFigures measurePiece(const Score &score, const Stereo &piece, double endBeat) {
    PieceFigures out{};
    const int64_t n = piece.frames();
    double mean[2] = {0, 0};
    for (int64_t f = 0; f < n; ++f) mean[0] += piece.samples[2 * f], mean[1] += piece.samples[2 * f + 1];
    // 1e-12 floors the DC figure at -240 dB.
    out.dcDb = 20.0 * std::log10(std::max({std::fabs(mean[0] / n), std::fabs(mean[1] / n), 1e-12}));
    std::vector<double> l = spectrum(piece, 0, n, [](float a, float) { return a; });
    std::vector<double> r = spectrum(piece, 0, n, [](float, float b) { return b; });
    std::vector<double> mid = spectrum(piece, 0, n, [](float a, float b) { return (a + b) * 0.5; });
    std::vector<double> side = spectrum(piece, 0, n, [](float a, float b) { return (a - b) * 0.5; });
    double low = 0, rest = 0, m = 0, s = 0;
    for (int k = 1; k <= kFft / 2; ++k) {
        (binHz(k) < 30.0 ? low : rest) += l[k] + r[k];
        if (binHz(k) >= 150.0) m += mid[k], s += side[k];
    }
    out.lowShareDb = db(low) - db(rest);
    out.widthDb = db(s) - db(m);
    // Mean power per frame over [from, to), both channels summed. Only frames inside the piece add
    // power, but the divisor is the whole requested length, so a range running past the end reads
    // quieter.
    auto power = [&](int64_t from, int64_t to) {
        double e = 0;
        for (int64_t f = std::max<int64_t>(0, from); f < std::min(to, n); ++f)
            e += piece.samples[2 * f] * piece.samples[2 * f] + piece.samples[2 * f + 1] * piece.samples[2 * f + 1];
        return e / static_cast<double>(std::max<int64_t>(1, to - from));
    };
    out.closeDb = db(power(score.frameOfBeat(endBeat - 0.5), score.frameOfBeat(endBeat))) -
                  db(power(score.frameOfBeat(0), score.frameOfBeat(endBeat)));
    return out;
}

namespace {

// printf into a growing text.
template <typename... Args> void appendf(std::string &text, const char *format, Args... args) {
    // Each line is cut at 1023 characters; a formatting error (n negative) appends nothing.
    char line[1024];
    const int n = std::snprintf(line, sizeof line, format, args...);
    if (n > 0) text.append(line, std::min<size_t>(size_t(n), sizeof line - 1));
}

} // namespace

std::string cueTableText(const std::vector<CueRow> &rows) {
    std::string text =
        "beat\tcue\tevents\tband_hz\tmargin_db\tnovelty_percentile\tarrival_db\tarrival_hz\tmarked\n";
    // A band of -1 is printed as 0 Hz, and empty events as "-".
    for (const CueRow &r : rows)
        appendf(text, "%g\t%s\t%s\t%.0f\t%.1f\t%.1f\t%.1f\t%.0f\t%s\n", r.cue.beat, r.cue.name.c_str(),
                r.events.empty() ? "-" : r.events.c_str(), r.band >= 0 ? bandCentre(r.band) : 0.0, r.marginDb,
                r.noveltyPercentile, r.arrivalDb, r.arrivalBand >= 0 ? bandCentre(r.arrivalBand) : 0.0,
                r.marked() ? "yes" : "no");
    return text;
}

std::string leadTableText(const std::vector<LeadRow> &rows) {
    std::string text = "from_beat\tto_beat\tband_hz\tloudest_other\tover_it_db\tover_rest_db\ton_top\n";
    for (const LeadRow &r : rows)
        appendf(text, "%g\t%g\t%.0f\t%s\t%.1f\t%.1f\t%s\n", r.fromBeat, r.toBeat, bandCentre(r.band),
                r.loudestBus.empty() ? "-" : r.loudestBus.c_str(), r.overBusDb, r.overRestDb,
                r.onTop() ? "yes" : "no");
    return text;
}

std::string arrivalTableText(const std::vector<ArrivalRow> &rows) {
    std::string text = "beat\tarrival_db\tarrival_hz\tlevel_db\n";
    for (const ArrivalRow &r : rows)
        appendf(text, "%g\t%.1f\t%.0f\t%.1f\n", r.beat, r.arrivalDb, r.band >= 0 ? bandCentre(r.band) : 0.0,
                r.levelDb);
    return text;
}

std::string formTableText(const std::vector<FormRow> &rows) {
    std::string text = "kind\tbeat\tbeats\tvalue\tdetail\n";
    for (const FormRow &r : rows)
        appendf(text, "%s\t%g\t%g\t%.1f\t%s\n", r.kind.c_str(), r.beat, r.beats, r.value, r.detail.c_str());
    return text;
}
