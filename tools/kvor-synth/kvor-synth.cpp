// kvor-synth: renders a score to a 16-bit stereo WAV at 44,100 Hz.
//
//   kvor-synth SCORE OUT.wav [--cues TABLE.tsv] [--lead TABLE.tsv] [--form TABLE.tsv]
//              [--arrivals TABLE.tsv] [--stems DIR]
//
// Prints the piece's length, integrated loudness, sample peak, DC, low end,
// stereo width and the level at the close. --cues writes the table of the
// score's cues (how each stands out of the mix and turns the music; see
// Measure.h) and says how many are not marked. --lead writes the table of
// the stretches where the lead carries the tune (how far it stands over the
// other buses in its main octave) and says how many have it under. --form
// writes the table of the piece's form (stretches of drums and bass, stops,
// statements of the motif, the lead's bars and repeats; see Measure.h) and
// sums it up. --arrivals writes how much arrives at every half beat from
// beat 4 to the close (Measure.h), with the half beat's level, and names
// the half beat where the most arrives. --stems writes each
// instrument's bus (dry, reverb and delay, before the master's shaping and
// limiter, at its gain) as DIR/INSTRUMENT.wav. Exit status 0 on success; 1
// with a message (file, or score line) on any error; 2 for a usage error.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include "Measure.h"
#include "Synth.h"
#include "tools/common/OutputFile.h"

namespace {

void put16(std::vector<unsigned char> &b, unsigned v) {
    b.push_back(v & 255);
    b.push_back(v >> 8 & 255);
}
void put32(std::vector<unsigned char> &b, uint32_t v) {
    put16(b, v & 0xffff);
    put16(b, v >> 16);
}

bool writeWav(const std::string &path, const Stereo &piece, std::string &error, float gain = 1.0f) {
    const uint32_t dataBytes = static_cast<uint32_t>(piece.samples.size() * 2);
    std::vector<unsigned char> b;
    b.reserve(44 + dataBytes);
    for (char c : std::string("RIFF")) b.push_back(c);
    put32(b, 36 + dataBytes);
    for (char c : std::string("WAVEfmt ")) b.push_back(c);
    put32(b, 16);
    put16(b, 1); // PCM
    put16(b, 2);
    put32(b, kSampleRate);
    put32(b, kSampleRate * 4);
    put16(b, 4);
    put16(b, 16);
    for (char c : std::string("data")) b.push_back(c);
    put32(b, dataBytes);
    for (float x : piece.samples) {
        long v = std::lround(x * gain * 32767.0f);
        v = v > 32767 ? 32767 : v < -32768 ? -32768 : v;
        put16(b, static_cast<unsigned>(v) & 0xffff);
    }
    return tools::writeWholeFile(path.c_str(), tools::Existing::replace, b.data(), b.size(), error);
}

const char *const kStemNames[] = {"kick", "snare", "clap",  "hat",  "ohat",  "crash", "sleigh", "bass",
                                  "pad",  "lead",  "pluck", "bell", "riser", "boom",  "stab",   "swell",
                                  "shaker", "rim"};
static_assert(sizeof kStemNames / sizeof kStemNames[0] == static_cast<size_t>(Instrument::Count), "a stem name each");

// A score is text of a few kilobytes; anything this large is not one.
constexpr uint64_t kMaxScoreBytes = 16u << 20;

// Every sample a number: one that is not (a value out of every voice's
// range) would be written as full scale. Sets `frame` to the first that is not.
bool finiteSamples(const Stereo &s, int64_t &frame) {
    for (size_t i = 0; i < s.samples.size(); ++i)
        if (!std::isfinite(s.samples[i])) {
            frame = static_cast<int64_t>(i / 2);
            return false;
        }
    return true;
}

int usage() {
    std::fprintf(stderr, "usage: kvor-synth SCORE OUT.wav [--cues TABLE.tsv] [--lead TABLE.tsv] [--form TABLE.tsv] "
                         "[--arrivals TABLE.tsv] [--stems DIR]\n");
    return 2;
}

struct Options {
    std::string score, out, cues, lead, form, arrivals, stemsDir;
};

bool parseOptions(int argc, char **argv, Options &o) {
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--cues") && i + 1 < argc) o.cues = argv[++i];
        else if (!std::strcmp(argv[i], "--lead") && i + 1 < argc) o.lead = argv[++i];
        else if (!std::strcmp(argv[i], "--form") && i + 1 < argc) o.form = argv[++i];
        else if (!std::strcmp(argv[i], "--arrivals") && i + 1 < argc) o.arrivals = argv[++i];
        else if (!std::strcmp(argv[i], "--stems") && i + 1 < argc) o.stemsDir = argv[++i];
        else if (argv[i][0] == '-' && argv[i][1]) return false;
        else if (o.score.empty()) o.score = argv[i];
        else if (o.out.empty()) o.out = argv[i];
        else return false;
    }
    return !o.out.empty();
}

bool loadScore(const std::string &path, Score &score) {
    std::vector<uint8_t> text;
    std::string error;
    if (!tools::readWholeFile(path.c_str(), kMaxScoreBytes, text, error)) {
        std::fprintf(stderr, "kvor-synth: cannot read %s\n", error.c_str());
        return false;
    }
    if (!parseScore(std::string(text.begin(), text.end()), score, error)) {
        std::fprintf(stderr, "kvor-synth: %s: %s\n", path.c_str(), error.c_str());
        return false;
    }
    return true;
}

bool failed(const std::string &error) {
    std::fprintf(stderr, "kvor-synth: %s\n", error.c_str());
    return false;
}

// The mastered piece to OUT.wav, with its figures on standard output.
bool writePiece(const Options &o, const Score &score, const Stereo &piece) {
    int64_t bad = 0;
    if (!finiteSamples(piece, bad)) {
        std::fprintf(stderr, "kvor-synth: %s: the mix is not a number from frame %lld on: nothing written\n",
                     o.score.c_str(), static_cast<long long>(bad));
        return false;
    }
    float peak = 0;
    for (float x : piece.samples) peak = std::max(peak, std::fabs(x));
    std::string error;
    if (!writeWav(o.out, piece, error)) return failed(error);
    std::printf("kvor-synth: %lld frames (%.3f s), %zu notes, %.2f LUFS, peak %.2f dBFS\n",
                static_cast<long long>(score.totalFrames), static_cast<double>(score.totalFrames) / kSampleRate,
                score.events.size(), integratedLoudness(piece), 20.0 * std::log10(std::max(peak, 1e-9f)));
    const double endBeat = score.showEndBeat > 0 ? score.showEndBeat : 0;
    PieceFigures fig = measurePiece(score, piece, endBeat);
    std::printf("kvor-synth: DC %.1f dBFS, under 30 Hz %.1f dB, side/mid above 150 Hz %.1f dB", fig.dcDb,
                fig.lowShareDb, fig.widthDb);
    if (endBeat > 0) std::printf(", the half beat before beat %g %.1f dB under the mean", endBeat, -fig.closeDb);
    std::printf("\n");
    return true;
}

// Each bus's stem, at the master's gain, so that the stems add up to the piece.
bool writeStems(const std::string &dir, const std::vector<Stereo> &stems, double gainDb) {
    std::string error;
    for (size_t b = 0; b < stems.size(); ++b) {
        if (stems[b].frames() == 0) continue;
        std::string path = dir + "/" + kStemNames[b] + ".wav";
        if (!writeWav(path, stems[b], error, static_cast<float>(std::pow(10.0, gainDb / 20.0)))) return failed(error);
    }
    return true;
}

bool writeCues(const std::string &path, const Score &score, const Stereo &mix, const Stereo &piece) {
    std::vector<CueRow> rows = cueTable(score, mix, piece);
    std::string error;
    if (!writeCueTable(path, rows, error)) return failed(error);
    long unmarked = std::count_if(rows.begin(), rows.end(), [](const CueRow &r) { return !r.marked(); });
    std::printf("kvor-synth: %zu cues, %ld not marked (table in %s)\n", rows.size(), unmarked, path.c_str());
    return true;
}

bool writeLead(const std::string &path, const Score &score) {
    std::vector<LeadRow> rows = leadTable(score);
    std::string error;
    if (!writeLeadTable(path, rows, error)) return failed(error);
    long under = std::count_if(rows.begin(), rows.end(), [](const LeadRow &r) { return !r.onTop(); });
    std::printf("kvor-synth: the lead in %zu stretches, %ld not on top (table in %s)\n", rows.size(), under,
                path.c_str());
    return true;
}

bool writeForm(const std::string &path, const Score &score, const Stereo &piece) {
    std::vector<FormRow> rows = formTable(score, piece);
    std::string error;
    if (!writeFormTable(path, rows, error)) return failed(error);
    double longest = 0;
    long stops = 0, motifs = 0, repeats = 0;
    for (const FormRow &r : rows) {
        if (r.kind == "stretch") longest = std::max(longest, r.beats);
        stops += r.kind == "stop";
        motifs += r.kind == "motif";
        repeats += r.kind == "repeat";
    }
    std::printf("kvor-synth: %ld stops, drums and bass together at most %g beats, %ld statements of the motif, "
                "%ld repeated lead bars (table in %s)\n",
                stops, longest, motifs, repeats, path.c_str());
    return true;
}

bool writeArrivals(const std::string &path, const Score &score, const Stereo &piece) {
    std::vector<ArrivalRow> rows = arrivalTable(score, piece);
    std::string error;
    if (!writeArrivalTable(path, rows, error)) return failed(error);
    auto most = std::max_element(rows.begin(), rows.end(),
                                 [](const ArrivalRow &a, const ArrivalRow &b) { return a.arrivalDb < b.arrivalDb; });
    if (most != rows.end())
        std::printf("kvor-synth: %zu half beats, the most arrives at beat %g (%.1f dB) (table in %s)\n", rows.size(),
                    most->beat, most->arrivalDb, path.c_str());
    return true;
}

} // namespace

int run(int argc, char **argv) {
    Options o;
    if (!parseOptions(argc, argv, o)) return usage();
    Score score;
    if (!loadScore(o.score, score)) return 1;
    std::vector<Stereo> stems;
    const Stereo mix = mixEvents(
        score, 0, score.totalFrames, [](const NoteEvent &) { return true; }, o.stemsDir.empty() ? nullptr : &stems);
    Stereo piece = mix;
    const double gainDb = master(score, piece);
    bool ok = writePiece(o, score, piece) && writeStems(o.stemsDir, stems, gainDb);
    ok = ok && (o.cues.empty() || writeCues(o.cues, score, mix, piece));
    ok = ok && (o.lead.empty() || writeLead(o.lead, score));
    ok = ok && (o.form.empty() || writeForm(o.form, score, piece));
    ok = ok && (o.arrivals.empty() || writeArrivals(o.arrivals, score, piece));
    return ok ? 0 : 1;
}

int main(int argc, char **argv) {
    try {
        return run(argc, argv);
    } catch (const std::exception &e) {
        std::fprintf(stderr, "kvor-synth: %s\n", e.what());
        return 1;
    }
}
