/*
 * Maps between capture frames, music byte positions, beats, bars and named cues. framePosition
 * reproduces how the capture counts samples, and frameAt inverts it by search. The beat grid is
 * linear from kFirstBeat, and bars come from a fixed list of bar starts. Cues are the schedule's
 * constants renamed for people. Each lookup table is built once, on first use, in a function-local
 * static.
 */
#include "Timing.h"

#include <cctype>
#include <cmath>
#include <cstring>
#include <iterator>
#include <vector>

#include "timeline/Schedule.h"

namespace rehearse {

using namespace schedule;

namespace {

constexpr int kRate = 44100; // the music's sample rate: kBytesPerSecond / 4

// The sample frames the capture's virtual device has consumed at show time
// `frame` / kFps, as it rounds them.
long long sampleFrames(long frame) { return std::llround(kRate * (static_cast<double>(frame) / kFps)); }

// Beats at which a bar starts, rising, up to past the show's end.
const std::vector<int> &barStarts() {
    // Bars are four beats long except after the starts at 124 and 146, where the next bar starts
    // two beats later, and after 172, where it starts three beats later. So the starts run 0, 4,
    // …, 124, 126, 130, …, 146, 148, …, 172, 175, …, 199, the last start at or below 200.
    static const std::vector<int> starts = [] {
        std::vector<int> s;
        int beat = 0;
        while (beat <= 200) {
            s.push_back(beat);
            beat += beat == 124 || beat == 146 ? 2 : beat == 172 ? 3 : 4;
        }
        return s;
    }();
    return starts;
}

} // namespace

int32_t framePosition(long frame) {
    // Frame kMusicStartFrame - 1 also gives 0, since its samples are subtracted from themselves.
    // Sixty frames after it, the rounding yields exactly 44100 sample frames, which is 176400
    // bytes.
    if (frame < kMusicStartFrame) return 0;
    return static_cast<int32_t>(4 * (sampleFrames(frame) - sampleFrames(kMusicStartFrame - 1)));
}

long frameAt(int32_t pos) {
    if (pos <= 0) return 0;
    // A first guess from the rate, then the exact frame by the rounding above.
    long frame = kMusicStartFrame - 1 + static_cast<long>(static_cast<double>(pos) / kBytesPerSecond * kFps);
    if (frame < kMusicStartFrame) frame = kMusicStartFrame;
    while (frame > kMusicStartFrame && framePosition(frame - 1) >= pos) --frame;
    while (framePosition(frame) < pos) ++frame;
    return frame;
}

namespace {

// "kLittleCowEnd" -> "little-cow-end".
std::string personName(const char *constant) {
    // Drops a leading 'k', then lowers each capital and puts a hyphen before every capital except
    // the first. Digits and lower-case letters pass through unchanged.
    std::string name;
    for (const char *c = constant + (constant[0] == 'k' ? 1 : 0); *c; ++c) {
        if (std::isupper(static_cast<unsigned char>(*c))) {
            if (!name.empty()) name += '-';
            name += static_cast<char>(std::tolower(static_cast<unsigned char>(*c)));
        } else {
            name += *c;
        }
    }
    return name;
}

} // namespace

const std::vector<Cue> &cues() {
    // The names live in their own static vector, so each Cue's const char* points at storage that
    // lasts as long as the program. This static is declared first, so it is built before `all`
    // reads it.
    static const std::vector<std::string> names = [] {
        std::vector<std::string> n;
        for (const schedule::Cue &cue : schedule::kCues) n.push_back(personName(cue.name));
        return n;
    }();
    static const std::vector<Cue> all = [] {
        std::vector<Cue> c;
        for (size_t i = 0; i < std::size(schedule::kCues); ++i)
            c.push_back({schedule::kCues[i].position, names[i].c_str()});
        return c;
    }();
    return all;
}

const Cue *findCue(const std::string &name) {
    for (size_t i = 0; i < cues().size(); ++i)
        if (name == cues()[i].name || name == schedule::kCues[i].name) return &cues()[i];
    return nullptr;
}

const Cue *cueAtOrBefore(int32_t pos) {
    const Cue *found = nullptr;
    // Keeps the last cue in list order whose position is at or before `pos`. It returns null when
    // `pos` comes before every cue.
    for (const Cue &cue : cues())
        if (cue.pos <= pos) found = &cue;
    return found;
}

const Cue *cueAfter(int32_t pos) {
    for (const Cue &cue : cues())
        if (cue.pos > pos) return &cue;
    return nullptr;
}

// Positions before kFirstBeat give negative beats.
double beatAt(int32_t pos) { return static_cast<double>(pos - kFirstBeat) / kBytesPerBeat; }

// beatPosition rounds to the nearest byte, so beatAt(beatPosition(b)) can differ from b by less
// than a byte's worth of beat.
int32_t beatPosition(double beat) { return static_cast<int32_t>(std::llround(kFirstBeat + beat * kBytesPerBeat)); }

BarBeat barAt(int32_t pos) {
    const double beat = beatAt(pos);
    // In the pickup, beatInBar is the beat plus 1, below 1: beat -0.5 gives 0.5. beatsInBar is 0
    // there.
    if (beat < 0) return {0, beat + 1, 0}; // the pickup before the first beat
    const std::vector<int> &starts = barStarts();
    size_t i = 0;
    while (i + 1 < starts.size() && starts[i + 1] <= beat) ++i;
    const int length = i + 1 < starts.size() ? starts[i + 1] - starts[i] : 4;
    return {static_cast<int>(i) + 1, beat - starts[i] + 1, length};
}

namespace {

// Grid positions: 0, then the given beats.
int32_t nextOnGrid(int32_t pos, const std::vector<int> &beats) {
    // Returns the first grid beat strictly after `pos`. When no grid beat is left, it returns
    // `pos` itself, so the jump stays put.
    for (int b : beats)
        if (beatPosition(b) > pos) return beatPosition(b);
    return pos;
}

int32_t previousOnGrid(int32_t pos, const std::vector<int> &beats) {
    // Returns the last grid beat strictly before `pos`, or 0 when there is none. So at a bar start
    // it goes to the bar before, and a little past a start it goes to that start.
    int32_t found = 0;
    for (int b : beats)
        if (beatPosition(b) < pos) found = beatPosition(b);
    return found;
}

const std::vector<int> &beats() {
    static const std::vector<int> all = [] {
        std::vector<int> b;
        for (int i = 0; i <= 200; ++i) b.push_back(i);
        return b;
    }();
    return all;
}

} // namespace

// From a negative position, the next bar and the next beat are both position 0.
int32_t nextBar(int32_t pos) { return pos < 0 ? 0 : nextOnGrid(pos, barStarts()); }
int32_t previousBar(int32_t pos) { return previousOnGrid(pos, barStarts()); }
int32_t nextBeat(int32_t pos) { return pos < 0 ? 0 : nextOnGrid(pos, beats()); }
int32_t previousBeat(int32_t pos) { return previousOnGrid(pos, beats()); }

// Returns the music position of the frame just before the first frame that reaches kShowEnd.
int32_t lastPosition() { return framePosition(frameAt(kShowEnd) - 1); }

} // namespace rehearse
