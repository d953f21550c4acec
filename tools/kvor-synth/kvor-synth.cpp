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
//
// Outputs are checked before the piece is rendered: none may be the score or
// another output (the same file, by identity), and each must be a file the
// run can make (tools/common/OutputFile.h), so a bad path costs no render.
// They are written through temporary files that a failure, a full disk, a
// file-size limit or a termination signal removes, leaving the old files.
#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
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

std::vector<unsigned char> wavBytes(const Stereo &piece, float gain = 1.0f) {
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
    return b;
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
    std::fprintf(stderr,
                 "usage: kvor-synth SCORE OUT.wav [--cues TABLE.tsv] [--lead TABLE.tsv] [--form TABLE.tsv] "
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

bool failed(const std::string &error) {
    std::fprintf(stderr, "kvor-synth: %s\n", error.c_str());
    return false;
}

// Which file a name stands for: its device and inode when it exists (so a
// link, a hard link or another spelling of the score is the score); for a
// file yet to be made, its folder resolved and its own name.
struct FileIdentity {
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
    std::string resolved;

    bool operator==(const FileIdentity &o) const {
        return exists == o.exists && (exists ? device == o.device && inode == o.inode : resolved == o.resolved);
    }
};

FileIdentity identify(const std::string &path) {
    FileIdentity id;
    struct stat st;
    if (::stat(path.c_str(), &st) == 0) {
        id.exists = true;
        id.device = st.st_dev;
        id.inode = st.st_ino;
        return id;
    }
    const size_t slash = path.rfind('/');
    const std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    char *real = ::realpath(dir.c_str(), nullptr);
    // A folder that cannot be resolved is reported when the output is opened.
    id.resolved = real ? std::string(real) + "/" + path.substr(slash + 1) : path;
    std::free(real);
    return id;
}

// One file the run writes, and the option that named it.
struct Target {
    std::string label, path;
};

std::vector<Target> targets(const Options &o) {
    std::vector<Target> t = {{"the output", o.out}};
    if (!o.cues.empty()) t.push_back({"--cues", o.cues});
    if (!o.lead.empty()) t.push_back({"--lead", o.lead});
    if (!o.form.empty()) t.push_back({"--form", o.form});
    if (!o.arrivals.empty()) t.push_back({"--arrivals", o.arrivals});
    if (!o.stemsDir.empty())
        for (const char *name : kStemNames) t.push_back({"--stems", o.stemsDir + "/" + name + ".wav"});
    return t;
}

// No output may be the score (written over before anyone noticed) or another
// output (one would replace the other).
bool distinctFiles(const Options &o, const std::vector<Target> &outputs) {
    const FileIdentity score = identify(o.score);
    std::vector<FileIdentity> ids;
    for (const Target &t : outputs) {
        ids.push_back(identify(t.path));
        if (score.exists && ids.back() == score)
            return failed(t.label + " " + t.path + " is the score " + o.score + ": nothing written");
        for (size_t k = 0; k + 1 < ids.size(); ++k)
            if (ids[k] == ids.back())
                return failed(t.label + " " + t.path + " is the same file as " + outputs[k].label + " " +
                              outputs[k].path + ": nothing written");
    }
    return true;
}

// The outputs of one run, each open on its temporary file from before the
// render until it is committed. Stems (up to sixteen) are only checked here
// and opened one at a time when written, so that every open temporary file
// is one a termination signal removes.
struct Outputs {
    tools::OutputFile wav, cues, lead, form, arrivals;

    bool open(const Options &o) {
        std::string error;
        const std::pair<tools::OutputFile *, const std::string *> files[] = {
            {&wav, &o.out}, {&cues, &o.cues}, {&lead, &o.lead}, {&form, &o.form}, {&arrivals, &o.arrivals}};
        for (const auto &f : files)
            if (!f.second->empty() && !f.first->open(*f.second, tools::Existing::replace, error))
                return failed(error + ": nothing written");
        if (!o.stemsDir.empty())
            for (const char *name : kStemNames) {
                tools::OutputFile stem;
                if (!stem.open(o.stemsDir + "/" + name + ".wav", tools::Existing::replace, error))
                    return failed(error + ": nothing written");
            }
        return true;
    }
};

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

// The lines that sum the piece up: length, loudness, peak, and its figures.
void reportPiece(const Score &score, const Stereo &piece, std::vector<std::string> &report) {
    char line[512];
    float peak = 0;
    for (float x : piece.samples) peak = std::max(peak, std::fabs(x));
    std::snprintf(line, sizeof line, "kvor-synth: %lld frames (%.3f s), %zu notes, %.2f LUFS, peak %.2f dBFS\n",
                  static_cast<long long>(score.totalFrames), static_cast<double>(score.totalFrames) / kSampleRate,
                  score.events.size(), integratedLoudness(piece), 20.0 * std::log10(std::max(peak, 1e-9f)));
    report.push_back(line);
    const double endBeat = score.showEndBeat > 0 ? score.showEndBeat : 0;
    PieceFigures fig = measurePiece(score, piece, endBeat);
    int n =
        std::snprintf(line, sizeof line, "kvor-synth: DC %.1f dBFS, under 30 Hz %.1f dB, side/mid above 150 Hz %.1f dB",
                      fig.dcDb, fig.lowShareDb, fig.widthDb);
    if (endBeat > 0)
        std::snprintf(line + n, sizeof line - size_t(n), ", the half beat before beat %g %.1f dB under the mean",
                      endBeat, -fig.closeDb);
    report.push_back(std::string(line) + "\n");
}

// The piece and the tables into their temporary files; the lines that say
// what they hold are added to `report`, for when all are in place. Returns
// the first file whose writing failed (a full disk, a file-size limit), or
// nullptr.
tools::OutputFile *writeAll(const Options &o, const Score &score, const Stereo &mix, const Stereo &piece, Outputs &out,
                            std::vector<std::string> &report) {
    tools::OutputFile *failedFile = nullptr;
    auto put = [&failedFile](tools::OutputFile &file, const void *data, size_t size) {
        if (!file.write(data, size) && !failedFile) failedFile = &file;
    };
    auto putText = [&put](tools::OutputFile &file, const std::string &text) { put(file, text.data(), text.size()); };
    {
        const std::vector<unsigned char> bytes = wavBytes(piece);
        put(out.wav, bytes.data(), bytes.size());
    }
    reportPiece(score, piece, report);
    char line[512];
    if (!o.cues.empty()) {
        std::vector<CueRow> rows = cueTable(score, mix, piece);
        putText(out.cues, cueTableText(rows));
        long unmarked = std::count_if(rows.begin(), rows.end(), [](const CueRow &r) { return !r.marked(); });
        std::snprintf(line, sizeof line, "kvor-synth: %zu cues, %ld not marked (table in %s)\n", rows.size(), unmarked,
                      o.cues.c_str());
        report.push_back(line);
    }
    if (!o.lead.empty()) {
        std::vector<LeadRow> rows = leadTable(score);
        putText(out.lead, leadTableText(rows));
        long under = std::count_if(rows.begin(), rows.end(), [](const LeadRow &r) { return !r.onTop(); });
        std::snprintf(line, sizeof line, "kvor-synth: the lead in %zu stretches, %ld not on top (table in %s)\n",
                      rows.size(), under, o.lead.c_str());
        report.push_back(line);
    }
    if (!o.form.empty()) {
        std::vector<FormRow> rows = formTable(score, piece);
        putText(out.form, formTableText(rows));
        double longest = 0;
        long stops = 0, motifs = 0, repeats = 0;
        for (const FormRow &r : rows) {
            if (r.kind == "stretch") longest = std::max(longest, r.beats);
            stops += r.kind == "stop";
            motifs += r.kind == "motif";
            repeats += r.kind == "repeat";
        }
        std::snprintf(line, sizeof line,
                      "kvor-synth: %ld stops, drums and bass together at most %g beats, %ld statements of the motif, "
                      "%ld repeated lead bars (table in %s)\n",
                      stops, longest, motifs, repeats, o.form.c_str());
        report.push_back(line);
    }
    if (!o.arrivals.empty()) {
        std::vector<ArrivalRow> rows = arrivalTable(score, piece);
        putText(out.arrivals, arrivalTableText(rows));
        auto most = std::max_element(rows.begin(), rows.end(), [](const ArrivalRow &a, const ArrivalRow &b) {
            return a.arrivalDb < b.arrivalDb;
        });
        if (most != rows.end()) {
            std::snprintf(line, sizeof line,
                          "kvor-synth: %zu half beats, the most arrives at beat %g (%.1f dB) (table in %s)\n",
                          rows.size(), most->beat, most->arrivalDb, o.arrivals.c_str());
            report.push_back(line);
        }
    }
    return failedFile;
}

// Each bus's stem, at the master's gain, so that the stems add up to the piece.
bool writeStems(const std::string &dir, const std::vector<Stereo> &stems, double gainDb) {
    std::string error;
    for (size_t b = 0; b < stems.size(); ++b) {
        if (stems[b].frames() == 0) continue;
        const std::vector<unsigned char> bytes = wavBytes(stems[b], static_cast<float>(std::pow(10.0, gainDb / 20.0)));
        if (!tools::writeWholeFile(dir + "/" + kStemNames[b] + ".wav", tools::Existing::replace, bytes.data(),
                                   bytes.size(), error))
            return failed(error);
    }
    return true;
}

// A file-size limit (ulimit -f) is a failed write like a full disk: reported,
// and the temporary file removed. Left alone when it is already handled.
void fileSizeLimitFailsWrites() {
    struct sigaction current;
    if (::sigaction(SIGXFSZ, nullptr, &current) == 0 && current.sa_handler == SIG_DFL) ::signal(SIGXFSZ, SIG_IGN);
}

} // namespace

int run(int argc, char **argv) {
    Options o;
    if (!parseOptions(argc, argv, o)) return usage();
    tools::removeOutputsOnSignals();
    fileSizeLimitFailsWrites();
    Outputs out;
    if (!distinctFiles(o, targets(o)) || !out.open(o)) return 1;
    Score score;
    if (!loadScore(o.score, score)) return 1;
    std::vector<Stereo> stems;
    const Stereo mix = mixEvents(
        score, 0, score.totalFrames, [](const NoteEvent &) { return true; }, o.stemsDir.empty() ? nullptr : &stems);
    Stereo piece = mix;
    const double gainDb = master(score, piece);
    int64_t bad = 0;
    if (!finiteSamples(piece, bad)) {
        std::fprintf(stderr, "kvor-synth: %s: the mix is not a number from frame %lld on: nothing written\n",
                     o.score.c_str(), static_cast<long long>(bad));
        return 1;
    }
    std::vector<std::string> report;
    std::string error;
    // A failed write puts none of the outputs in place; committing the
    // failed one only reports why (and removes its temporary file).
    if (tools::OutputFile *failedFile = writeAll(o, score, mix, piece, out, report)) {
        failedFile->commit(error);
        failed(error);
        return 1;
    }
    for (tools::OutputFile *file : {&out.wav, &out.cues, &out.lead, &out.form, &out.arrivals})
        if (file->fd() >= 0 && !file->commit(error)) {
            failed(error);
            return 1;
        }
    for (const std::string &line : report) std::fputs(line.c_str(), stdout);
    return writeStems(o.stemsDir, stems, gainDb) ? 0 : 1;
}

int main(int argc, char **argv) {
    try {
        return run(argc, argv);
    } catch (const std::exception &e) {
        std::fprintf(stderr, "kvor-synth: %s\n", e.what());
        return 1;
    }
}
