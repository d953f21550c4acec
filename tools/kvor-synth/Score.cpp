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
#include <cmath>
#include <map>
#include <sstream>

#include "Synth.h"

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
    {"swell", Instrument::Swell}};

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
        case Instrument::Swell: return true;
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
    }
    if (negative) octave = -octave;
    return (octave + 1) * 12 + semitone;
}

float midiToHz(int midi) { return static_cast<float>(440.0 * std::pow(2.0, (midi - 69) / 12.0)); }

bool parseTrack(std::istringstream &in, Instrument instrument, Pattern &pattern, std::string &error) {
    double step;
    if (!(in >> step) || step <= 0) {
        error = "track needs a step in beats";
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

} // namespace

bool parseScore(const std::string &text, Score &score, std::string &error) {
    std::map<std::string, Pattern> patterns;
    struct Cut {
        int64_t frame;
        std::vector<Instrument> only; // empty: every instrument
    };
    std::vector<Cut> cuts;
    Pattern *open = nullptr;
    std::istringstream lines(text);
    std::string line;
    int lineNo = 0;
    uint32_t eventCount = 0;
    auto addEvent = [&](Instrument ins, double beat, double beats, int midi, float vel, bool accent) {
        NoteEvent e;
        e.instrument = ins;
        e.start = score.frameOfBeat(beat);
        e.length = std::max<int64_t>(1, score.frameOfBeat(beat + beats) - e.start);
        e.frequency = midi >= 0 ? midiToHz(midi) : 0.0f;
        e.velocity = vel;
        e.seed = 0x9e3779b9u * (++eventCount) + 0x7f4a7c15u;
        e.accent = accent;
        score.events.push_back(e);
    };
    auto fail = [&](const std::string &what) {
        error = "line " + std::to_string(lineNo) + ": " + what;
        return false;
    };
    while (std::getline(lines, line)) {
        ++lineNo;
        for (size_t i = 0; i < line.size(); ++i) { // '#' after a space: comment; c#4: a note
            if (line[i] == '#' && (i == 0 || line[i - 1] == ' ' || line[i - 1] == '\t')) {
                line.erase(i);
                break;
            }
        }
        std::istringstream in(line);
        std::string word;
        if (!(in >> word)) continue;
        if (open) {
            if (word == "end") {
                open = nullptr;
                continue;
            }
            auto ins = kInstruments.find(word);
            if (ins == kInstruments.end()) return fail("unknown instrument '" + word + "'");
            if (!parseTrack(in, ins->second, *open, error)) return fail(error);
            continue;
        }
        if (word == "length") {
            // At most an hour: the whole piece is mixed in memory.
            if (!(in >> score.totalFrames) || score.totalFrames <= 0 || score.totalFrames > int64_t(3600) * kSampleRate)
                return fail("bad length (1 frame to an hour)");
        } else if (word == "beat") {
            if (!(in >> score.framesPerBeat >> score.firstBeatFrame) || score.framesPerBeat <= 0)
                return fail("bad beat");
        } else if (word == "loudness") {
            if (!(in >> score.targetLufs)) return fail("bad loudness");
        } else if (word == "ceiling") {
            if (!(in >> score.ceilingDb)) return fail("bad ceiling");
        } else if (word == "fade") {
            if (!(in >> score.fadeFromBeat >> score.fadeToBeat) || score.fadeToBeat <= score.fadeFromBeat)
                return fail("bad fade");
        } else if (word == "stop") {
            if (!(in >> score.showEndBeat) || score.showEndBeat <= 0) return fail("bad stop");
        } else if (word == "pattern") {
            std::string name;
            double beats;
            if (!(in >> name >> beats) || beats <= 0) return fail("pattern needs a name and a length");
            if (patterns.count(name)) return fail("pattern '" + name + "' defined twice");
            open = &patterns[name];
            open->beats = beats;
        } else if (word == "play") {
            std::string name;
            double from;
            if (!(in >> name >> from)) return fail("play needs a pattern and a beat");
            auto p = patterns.find(name);
            if (p == patterns.end()) return fail("unknown pattern '" + name + "'");
            double until = from + p->second.beats;
            int transpose = 0;
            float vel = 1.0f;
            double after = -1e9;
            bool entry = false;
            std::string opt;
            while (in >> opt) {
                if (opt == "entry") {
                    entry = true;
                    continue;
                }
                std::istringstream value(opt.substr(opt.find('=') + 1));
                bool ok;
                if (opt.rfind("transpose=", 0) == 0) ok = static_cast<bool>(value >> transpose);
                else if (opt.rfind("vel=", 0) == 0) ok = static_cast<bool>(value >> vel);
                else if (opt.rfind("after=", 0) == 0) ok = static_cast<bool>(value >> after);
                else ok = opt.find('=') == std::string::npos && static_cast<bool>(value >> until);
                if (!ok || !value.eof()) return fail("bad play option '" + opt + "'");
            }
            for (double start = from; start < until - 1e-9; start += p->second.beats) {
                for (const PatternNote &n : p->second.notes) {
                    double at = start + n.beat;
                    if (at >= until - 1e-9) continue;
                    double beats = std::min(n.beats, until - at);
                    if (at < after) {
                        if (at + beats <= after + 1e-9) continue;
                        beats -= after - at;
                        at = after;
                    }
                    // Only the entering part's first half beat belongs to a cue.
                    bool accent = entry && at < std::max(from, after) + 0.5 - 1e-9;
                    addEvent(n.instrument, at, beats, n.midi < 0 ? -1 : n.midi + transpose, n.velocity * vel, accent);
                }
            }
        } else if (word == "hit") {
            std::string ins, note;
            double beat, beats;
            float vel;
            if (!(in >> ins >> beat >> note >> beats >> vel)) return fail("hit needs 5 fields");
            auto i = kInstruments.find(ins);
            if (i == kInstruments.end()) return fail("unknown instrument '" + ins + "'");
            std::istringstream chord(note);
            std::string name;
            while (std::getline(chord, name, '+')) {
                int midi = isDrum(i->second) ? -1 : parseNote(name);
                if (!isDrum(i->second) && midi < 0) return fail("bad note '" + name + "'");
                addEvent(i->second, beat, beats, midi, vel, true);
            }
        } else if (word == "cue") {
            Cue cue;
            if (!(in >> cue.beat)) return fail("cue needs a beat");
            std::getline(in >> std::ws, cue.name);
            if (cue.name.empty()) return fail("cue needs a name");
            score.cues.push_back(cue);
        } else if (word == "cut") {
            double beat;
            if (!(in >> beat) || beat < 0) return fail("cut needs a beat");
            Cut cut{score.frameOfBeat(beat), {}};
            std::string ins;
            while (in >> ins) {
                auto i = kInstruments.find(ins);
                if (i == kInstruments.end()) return fail("unknown instrument '" + ins + "'");
                cut.only.push_back(i->second);
            }
            cuts.push_back(cut);
        } else {
            return fail("unknown statement '" + word + "'");
        }
    }
    if (open) return fail("pattern not closed with 'end'");
    if (score.totalFrames <= 0) return fail("no length given");
    // Cuts apply wherever they stand in the score, to notes before and after them in the text.
    for (const Cut &cut : cuts)
        for (NoteEvent &e : score.events) {
            if (e.start >= cut.frame) continue;
            if (!cut.only.empty() && std::find(cut.only.begin(), cut.only.end(), e.instrument) == cut.only.end())
                continue;
            int64_t at = cut.frame - e.start;
            if (e.cut < 0 || at < e.cut) e.cut = at;
        }
    return true;
}
