// The score format, one statement per line ('#' at the start of a word
// starts a comment):
//
//   length FRAMES                 total length of the piece in sample frames
//   beat FRAMES FIRST             frames per beat, and the frame of beat 0
//   loudness LUFS                 integrated loudness to normalise to
//   ceiling DB                    peak ceiling of the limiter, in dBFS
//   fade FROM TO                  master fade-out between two beats
//   stop BEAT                     where the show stops playing the music
//   pattern NAME BEATS            starts a pattern BEATS long; lines up to
//     INSTRUMENT STEP TOKENS...   'end' are tracks: one token per STEP beats
//   end
//   play NAME FROM [UNTIL] [transpose=N] [vel=F] [after=B] [entry]
//                                 repeats the pattern from beat FROM until
//                                 beat UNTIL (default: once), cutting notes
//                                 at UNTIL; with after=B, notes before beat B
//                                 are dropped, or shortened to start at B;
//                                 'entry' marks a part that enters here (its
//                                 first half beat)
//   hit INSTRUMENT BEAT NOTE BEATS VELOCITY
//                                 one note (NOTE 'x' for drums)
//   cue BEAT NAME...              a turn of the show that the music marks
//   cut BEAT [INSTRUMENT...]      a band stop: every note (of those
//                                 instruments; default all) that starts
//                                 before BEAT and still sounds there stops
//                                 within 30 ms, instead of ringing on
//
// A cue's own events are the hits, and the notes of 'entry' plays, that start
// in the half beat from the cue on; everything else sounding there is the
// rest of the mix it has to stand out of (see Measure.h).
//
// Tokens of pitched tracks: a note (c4, f#3, bb2; '+' joins a chord:
// a3+c4+e4), optionally followed by '!' (accent, velocity 1) or '?' (soft,
// 0.5), default 0.8; '-' holds the previous note one step longer; '.' rests.
// Drum tracks take strings of one character per step: 'X' accent, 'x'
// normal, 'o' soft, '-' holds the previous hit (for risers), '.' rest.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <map>
#include <sstream>

#include "Synth.h"
#include "tools/common/Numbers.h"

namespace {

struct PatternNote {
    Instrument instrument;
    double beat, beats;
    int midi; // -1 for drums
    float velocity;
};

struct Pattern {
    double beats = 0;
    std::vector<PatternNote> notes;
};

const std::map<std::string, Instrument> kInstruments = {
    {"kick", Instrument::Kick},     {"snare", Instrument::Snare},  {"clap", Instrument::Clap},
    {"hat", Instrument::Hat},       {"ohat", Instrument::OpenHat}, {"crash", Instrument::Crash},
    {"sleigh", Instrument::Sleigh}, {"bass", Instrument::Bass},    {"pad", Instrument::Pad},
    {"lead", Instrument::Lead},     {"pluck", Instrument::Pluck},  {"bell", Instrument::Bell},
    {"riser", Instrument::Riser},   {"boom", Instrument::Boom},    {"stab", Instrument::Stab},
    {"swell", Instrument::Swell},   {"shaker", Instrument::Shaker}, {"rim", Instrument::Rim}};

bool isDrum(Instrument i) {
    switch (i) {
        case Instrument::Kick:
        case Instrument::Snare:
        case Instrument::Clap:
        case Instrument::Hat:
        case Instrument::OpenHat:
        case Instrument::Crash:
        case Instrument::Sleigh:
        case Instrument::Riser:
        case Instrument::Boom:
        case Instrument::Swell:
        case Instrument::Shaker:
        case Instrument::Rim: return true;
        default: return false;
    }
}

// "c#4" -> 61; returns -1 if not a note name.
int parseNote(const std::string &s) {
    static const int base[] = {9, 11, 0, 2, 4, 5, 7}; // a b c d e f g
    if (s.empty() || s[0] < 'a' || s[0] > 'g') return -1;
    int semitone = base[s[0] - 'a'];
    size_t i = 1;
    if (i < s.size() && s[i] == '#') {
        ++semitone;
        ++i;
    } else if (i < s.size() && s[i] == 'b' && i + 1 < s.size()) {
        --semitone;
        ++i;
    }
    if (i >= s.size()) return -1;
    int octave = 0;
    bool negative = false;
    if (s[i] == '-') {
        negative = true;
        ++i;
    }
    if (i >= s.size()) return -1;
    for (; i < s.size(); ++i) {
        if (s[i] < '0' || s[i] > '9') return -1;
        octave = octave * 10 + (s[i] - '0');
        if (octave > 99) return -1; // far outside any range, and never overflowing
    }
    if (negative) octave = -octave;
    return (octave + 1) * 12 + semitone;
}

// Bounds of the values a score may give: each keeps the piece finite, its
// samples finite and its frame arithmetic far from overflowing.
constexpr int64_t kMaxFrames = int64_t(3600) * kSampleRate; // an hour of music
constexpr double kMaxBeat = 1e6;                            // any beat, |beat|
constexpr double kMinPatternBeats = 1.0 / 1024, kMaxPatternBeats = 10000;
constexpr double kMaxRepeats = 100000; // of one pattern by one play
constexpr size_t kMaxEvents = 2000000;
constexpr int kMaxMidi = 127; // g9; c-1 is 0
constexpr double kMaxVelocity = 4;

bool inRange(double v, double low, double high) { return std::isfinite(v) && v >= low && v <= high; }

// The next word of a line as a number of the field's kind, wholly: a frame
// count is a decimal integer ("1e15", "4.41e5" and "441000xyz" are none), a
// beat or level a finite decimal number ("0x10", "inf", "2beats" are none).
bool nextInteger(std::istringstream &in, int64_t low, int64_t high, int64_t &value) {
    std::string word;
    return in >> word && tools::parseInteger(word.c_str(), low, high, value);
}
bool nextReal(std::istringstream &in, double &value) {
    std::string word;
    return in >> word && tools::parseReal(word.c_str(), -DBL_MAX, DBL_MAX, value);
}
bool nextReal(std::istringstream &in, float &value) {
    std::string word;
    double checked;
    if (!(in >> word) || !tools::parseReal(word.c_str(), -DBL_MAX, DBL_MAX, checked)) return false;
    value = std::strtof(word.c_str(), nullptr); // as a float field was always read
    return true;
}
// Nothing but a comment may follow a statement's last field.
bool lineEnds(std::istringstream &in) {
    std::string word;
    return !(in >> word);
}

float midiToHz(int midi) { return static_cast<float>(440.0 * std::pow(2.0, (midi - 69) / 12.0)); }

bool parseTrack(std::istringstream &in, Instrument instrument, Pattern &pattern, std::string &error) {
    double step;
    if (!nextReal(in, step) || step < kMinPatternBeats) {
        error = "track needs a step in beats (at least 1/1024)";
        return false;
    }
    std::string token;
    double beat = 0;
    std::vector<size_t> last; // indices of the notes that '-' extends
    auto hold = [&]() {
        for (size_t k : last) pattern.notes[k].beats += step;
    };
    if (isDrum(instrument)) {
        while (in >> token) {
            for (char c : token) {
                if (c == '-') {
                    hold();
                } else if (c == '.') {
                    last.clear();
                } else if (c == 'X' || c == 'x' || c == 'o') {
                    float v = c == 'X' ? 1.0f : c == 'x' ? 0.75f : 0.4f;
                    pattern.notes.push_back({instrument, beat, step, -1, v});
                    last = {pattern.notes.size() - 1};
                } else {
                    error = std::string("bad drum step '") + c + "'";
                    return false;
                }
                beat += step;
            }
        }
    } else {
        while (in >> token) {
            if (token == "-") {
                hold();
            } else if (token == ".") {
                last.clear();
            } else {
                float v = 0.8f;
                if (token.back() == '!') {
                    v = 1.0f;
                    token.pop_back();
                } else if (token.back() == '?') {
                    v = 0.5f;
                    token.pop_back();
                }
                last.clear();
                std::istringstream chord(token);
                std::string name;
                while (std::getline(chord, name, '+')) {
                    int midi = parseNote(name);
                    if (midi < 0) {
                        error = "bad note '" + name + "'";
                        return false;
                    }
                    pattern.notes.push_back({instrument, beat, step, midi, v});
                    last.push_back(pattern.notes.size() - 1);
                }
            }
            beat += step;
        }
    }
    if (beat > pattern.beats + 1e-9) {
        error = "track is longer than its pattern";
        return false;
    }
    return true;
}

// Reads a score statement by statement into `score`. Events are numbered
// (their noise seeds) in the order the statements make them.
class ScoreParser {
public:
    ScoreParser(Score &score, std::string &error) : score_(score), error_(error) {}

    bool parse(const std::string &text) {
        std::istringstream lines(text);
        std::string line;
        while (std::getline(lines, line)) {
            ++lineNo_;
            for (size_t i = 0; i < line.size(); ++i) { // '#' after a space: comment; c#4: a note
                if (line[i] == '#' && (i == 0 || line[i - 1] == ' ' || line[i - 1] == '\t')) {
                    line.erase(i);
                    break;
                }
            }
            std::istringstream in(line);
            std::string word;
            if (!(in >> word)) continue;
            if (!(open_ ? trackLine(word, in) : statement(word, in))) return false;
        }
        return finish();
    }

private:
    struct Cut {
        int64_t frame;
        std::vector<Instrument> only; // empty: every instrument
    };

    bool fail(const std::string &what) {
        error_ = "line " + std::to_string(lineNo_) + ": " + what;
        return false;
    }
    bool beatInRange(double beat, const char *what) {
        if (inRange(beat, -kMaxBeat, kMaxBeat)) return true;
        return fail(std::string(what) + " must be -1000000 to 1000000");
    }

    bool trackLine(const std::string &word, std::istringstream &in) {
        if (word == "end") {
            open_ = nullptr;
            return true;
        }
        auto ins = kInstruments.find(word);
        if (ins == kInstruments.end()) return fail("unknown instrument '" + word + "'");
        if (!parseTrack(in, ins->second, *open_, error_)) return fail(error_);
        return true;
    }

    bool statement(const std::string &word, std::istringstream &in) {
        if (word == "length") {
            // At most an hour: the whole piece is mixed in memory.
            if (!nextInteger(in, 1, kMaxFrames, score_.totalFrames)) return fail("bad length (1 frame to an hour)");
            return lineEnds(in) || fail("length takes one number");
        }
        if (word == "beat") return beat(in);
        if (word == "loudness") {
            if (!nextReal(in, score_.targetLufs) || !lineEnds(in)) return fail("bad loudness");
            return inRange(score_.targetLufs, -70, 0) || fail("loudness must be -70 to 0 LUFS");
        }
        if (word == "ceiling") {
            if (!nextReal(in, score_.ceilingDb) || !lineEnds(in)) return fail("bad ceiling");
            return inRange(score_.ceilingDb, -40, 0) || fail("ceiling must be -40 to 0 dBFS");
        }
        if (word == "fade") {
            if (!nextReal(in, score_.fadeFromBeat) || !nextReal(in, score_.fadeToBeat) || !lineEnds(in) ||
                score_.fadeToBeat <= score_.fadeFromBeat)
                return fail("bad fade");
            return beatInRange(score_.fadeFromBeat, "fade's beats") && beatInRange(score_.fadeToBeat, "fade's beats");
        }
        if (word == "stop") {
            if (!nextReal(in, score_.showEndBeat) || !lineEnds(in) || score_.showEndBeat <= 0) return fail("bad stop");
            return beatInRange(score_.showEndBeat, "stop's beat");
        }
        if (word == "pattern") return pattern(in);
        if (word == "play") return play(in);
        if (word == "hit") return hit(in);
        if (word == "cue") return cue(in);
        if (word == "cut") return cut(in);
        return fail("unknown statement '" + word + "'");
    }

    bool beat(std::istringstream &in) {
        if (!nextInteger(in, 1, kMaxFrames, score_.framesPerBeat) ||
            !nextInteger(in, -kMaxFrames, kMaxFrames, score_.firstBeatFrame))
            return fail("beat must be 1 to " + std::to_string(kMaxFrames) + " frames, its first frame within " +
                        std::to_string(kMaxFrames) + " of 0");
        return lineEnds(in) || fail("beat takes two numbers");
    }

    bool pattern(std::istringstream &in) {
        std::string name;
        double beats;
        if (!(in >> name) || !nextReal(in, beats) || !lineEnds(in) || beats <= 0)
            return fail("pattern needs a name and a length");
        if (!inRange(beats, kMinPatternBeats, kMaxPatternBeats))
            return fail("a pattern must be 1/1024 to 10000 beats long");
        if (patterns_.count(name)) return fail("pattern '" + name + "' defined twice");
        open_ = &patterns_[name];
        open_->beats = beats;
        return true;
    }

    struct PlayOptions {
        double until;
        int transpose = 0;
        float vel = 1.0f;
        double after = -1e9;
        bool entry = false;
    };

    bool playOptions(std::istringstream &in, PlayOptions &o) {
        std::string opt;
        while (in >> opt) {
            if (opt == "entry") {
                o.entry = true;
                continue;
            }
            std::istringstream value(opt.substr(opt.find('=') + 1));
            bool ok;
            if (opt.rfind("transpose=", 0) == 0) ok = static_cast<bool>(value >> o.transpose);
            else if (opt.rfind("vel=", 0) == 0) ok = static_cast<bool>(value >> o.vel);
            else if (opt.rfind("after=", 0) == 0) ok = static_cast<bool>(value >> o.after);
            else ok = opt.find('=') == std::string::npos && static_cast<bool>(value >> o.until);
            if (!ok || !value.eof()) return fail("bad play option '" + opt + "'");
        }
        if (o.transpose < -kMaxMidi || o.transpose > kMaxMidi) return fail("transpose must be -127 to 127");
        if (!inRange(o.vel, 0, kMaxVelocity)) return fail("vel must be 0 to 4");
        return beatInRange(o.until, "play's until") && (o.after == -1e9 || beatInRange(o.after, "play's after"));
    }

    bool play(std::istringstream &in) {
        std::string name;
        double from;
        if (!(in >> name) || !nextReal(in, from)) return fail("play needs a pattern and a beat");
        auto p = patterns_.find(name);
        if (p == patterns_.end()) return fail("unknown pattern '" + name + "'");
        if (!beatInRange(from, "play's beat")) return false;
        const Pattern &pattern = p->second;
        PlayOptions o;
        o.until = from + pattern.beats;
        if (!playOptions(in, o)) return false;
        if ((o.until - from) / pattern.beats > kMaxRepeats) return fail("play repeats its pattern over 100000 times");
        for (double start = from; start < o.until - 1e-9; start += pattern.beats) {
            for (const PatternNote &n : pattern.notes) {
                double at = start + n.beat;
                if (at >= o.until - 1e-9) continue;
                double beats = std::min(n.beats, o.until - at);
                if (at < o.after) {
                    if (at + beats <= o.after + 1e-9) continue;
                    beats -= o.after - at;
                    at = o.after;
                }
                // Only the entering part's first half beat belongs to a cue.
                bool accent = o.entry && at < std::max(from, o.after) + 0.5 - 1e-9;
                if (!addEvent(n.instrument, at, beats, n.midi < 0 ? -1 : n.midi + o.transpose, n.velocity * o.vel,
                              accent))
                    return false;
            }
        }
        return true;
    }

    bool hit(std::istringstream &in) {
        std::string ins, note;
        double beat, beats;
        float vel;
        if (!(in >> ins) || !nextReal(in, beat) || !(in >> note) || !nextReal(in, beats) || !nextReal(in, vel) ||
            !lineEnds(in))
            return fail("hit needs 5 fields: INSTRUMENT BEAT NOTE BEATS VELOCITY");
        auto i = kInstruments.find(ins);
        if (i == kInstruments.end()) return fail("unknown instrument '" + ins + "'");
        if (!beatInRange(beat, "hit's beat")) return false;
        if (!inRange(beats, 0, kMaxBeat)) return fail("hit's length must be 0 to 1000000 beats");
        if (!inRange(vel, 0, kMaxVelocity)) return fail("hit's velocity must be 0 to 4");
        std::istringstream chord(note);
        std::string name;
        while (std::getline(chord, name, '+')) {
            int midi = isDrum(i->second) ? -1 : parseNote(name);
            if (!isDrum(i->second) && midi < 0) return fail("bad note '" + name + "'");
            if (!addEvent(i->second, beat, beats, midi, vel, true)) return false;
        }
        return true;
    }

    bool cue(std::istringstream &in) {
        Cue cue;
        if (!nextReal(in, cue.beat)) return fail("cue needs a beat");
        if (!beatInRange(cue.beat, "cue's beat")) return false;
        std::getline(in >> std::ws, cue.name);
        if (cue.name.empty()) return fail("cue needs a name");
        score_.cues.push_back(cue);
        return true;
    }

    bool cut(std::istringstream &in) {
        double beat;
        if (!nextReal(in, beat) || beat < 0) return fail("cut needs a beat");
        if (!beatInRange(beat, "cut's beat")) return false;
        Cut cut{score_.frameOfBeat(beat), {}};
        std::string ins;
        while (in >> ins) {
            auto i = kInstruments.find(ins);
            if (i == kInstruments.end()) return fail("unknown instrument '" + ins + "'");
            cut.only.push_back(i->second);
        }
        cuts_.push_back(cut);
        return true;
    }

    bool addEvent(Instrument ins, double beat, double beats, int midi, float vel, bool accent) {
        if (midi > kMaxMidi || (midi < 0 && !isDrum(ins))) return fail("note out of range (c-1 to g9)");
        if (score_.events.size() >= kMaxEvents) return fail("the score makes more than 2000000 notes");
        NoteEvent e;
        e.instrument = ins;
        e.start = score_.frameOfBeat(beat);
        e.length = std::max<int64_t>(1, score_.frameOfBeat(beat + beats) - e.start);
        e.frequency = midi >= 0 ? midiToHz(midi) : 0.0f;
        e.velocity = vel;
        e.seed = 0x9e3779b9u * (++eventCount_) + 0x7f4a7c15u;
        e.accent = accent;
        score_.events.push_back(e);
        eventLines_.push_back(lineNo_);
        return true;
    }

    bool finish() {
        if (open_) return fail("pattern not closed with 'end'");
        if (score_.totalFrames <= 0) return fail("no length given");
        for (size_t k = 0; k < score_.events.size(); k++)
            if (score_.events[k].length > score_.totalFrames) {
                lineNo_ = eventLines_[k];
                return fail("a note is held longer than the whole piece");
            }
        // Cuts apply wherever they stand in the score, to notes before and after them in the text.
        for (const Cut &cut : cuts_)
            for (NoteEvent &e : score_.events) {
                if (e.start >= cut.frame) continue;
                if (!cut.only.empty() && std::find(cut.only.begin(), cut.only.end(), e.instrument) == cut.only.end())
                    continue;
                int64_t at = cut.frame - e.start;
                if (e.cut < 0 || at < e.cut) e.cut = at;
            }
        return true;
    }

    Score &score_;
    std::string &error_;
    std::map<std::string, Pattern> patterns_;
    std::vector<Cut> cuts_;
    Pattern *open_ = nullptr;
    int lineNo_ = 0;
    uint32_t eventCount_ = 0;
    std::vector<int> eventLines_; // the line that made each event
};

} // namespace

bool parseScore(const std::string &text, Score &score, std::string &error) {
    return ScoreParser(score, error).parse(text);
}
