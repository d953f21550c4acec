#include "soundserver/RecordingBreaks.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace {

constexpr int64_t kProbe = 2205;  // frames of music that must match to take an alignment (50 ms)
constexpr int kLoud = 256;        // a probe must hold a sample this loud, so silence cannot match it
constexpr int64_t kStep = kProbe; // how far the probe moves on through music it cannot place

class Follower {
public:
    Follower(const std::vector<int16_t> &music, const std::vector<int16_t> &recorded)
        : music_(music), rec_(recorded), recFrames_(static_cast<int64_t>(recorded.size() / 2)) {}

    // Music frame m is at recording frame m + offset, unchanged.
    bool same(int64_t m, int64_t offset) const {
        const int64_t r = m + offset;
        if (r < 0 || r >= recFrames_) return false;
        return std::abs(music_[size_t(m) * 2] - rec_[size_t(r) * 2]) <= 1 &&
               std::abs(music_[size_t(m) * 2 + 1] - rec_[size_t(r) * 2 + 1]) <= 1;
    }
    bool sameRun(int64_t m, int64_t n, int64_t offset) const {
        for (int64_t i = 0; i < n; ++i)
            if (!same(m + i, offset)) return false;
        return true;
    }
    int64_t firstDifferent(int64_t m, int64_t end, int64_t offset) const {
        while (m < end && same(m, offset)) ++m;
        return m;
    }
    bool loud(int64_t m, int64_t n) const {
        for (int64_t i = m * 2; i < (m + n) * 2; ++i)
            if (std::abs(music_[size_t(i)]) >= kLoud) return true;
        return false;
    }
    bool recordingSilent(int64_t r, int64_t n) const {
        for (int64_t i = std::max<int64_t>(r, 0) * 2; i < std::min(r + n, recFrames_) * 2; ++i)
            if (std::abs(rec_[size_t(i)]) > 1) return false;
        return true;
    }
    // The alignment nearest `offset` (at most `search` away) at which the
    // probe from music frame m is in the recording; false if none.
    bool place(int64_t m, int64_t offset, int64_t search, int64_t &found) const {
        for (int64_t d = 0; d <= search; ++d)
            for (int64_t sign : {1, -1}) {
                if (d == 0 && sign < 0) continue;
                if (sameRun(m, kProbe, offset + sign * d)) {
                    found = offset + sign * d;
                    return true;
                }
            }
        return false;
    }
    int64_t recFrames() const { return recFrames_; }

private:
    const std::vector<int16_t> &music_, &rec_;
    int64_t recFrames_;
};

int64_t firstSound(const std::vector<int16_t> &s) {
    size_t i = 0;
    while (i < s.size() && s[i] == 0) ++i;
    return static_cast<int64_t>(i / 2);
}

} // namespace

RecordingComparison compareRecording(const std::vector<int16_t> &music, const std::vector<int16_t> &recorded,
                                     int64_t frames, int64_t searchFrames) {
    RecordingComparison c;
    frames = std::min<int64_t>(frames, static_cast<int64_t>(music.size() / 2));
    c.compared = frames;
    const int64_t recordStart = firstSound(recorded);
    if (recordStart * 2 >= static_cast<int64_t>(recorded.size())) {
        c.silent = true;
        return c;
    }
    const Follower f(music, recorded);
    int64_t offset = recordStart - firstSound(music);
    c.offset = offset;
    int64_t m = 0; // the music before m is accounted for
    while (m < frames) {
        const int64_t good = f.firstDifferent(m, frames, offset);
        c.matched += good - m;
        if (good >= frames) break;
        if (good + offset >= f.recFrames()) { // the recording ends here
            c.breaks.push_back({RecordingBreak::notRecorded, good, frames - good});
            break;
        }
        // Where does the music go on? The first loud probe from `good` on
        // that can be placed, at the alignment nearest the one so far.
        int64_t probe = good, next = offset;
        bool placed = false;
        for (; probe + kProbe <= frames; probe += kStep)
            if (f.loud(probe, kProbe) && f.place(probe, offset, searchFrames, next)) {
                placed = true;
                break;
            }
        if (!placed) {
            c.breaks.push_back({RecordingBreak::damaged, good, frames - good});
            break;
        }
        // The new alignment holds back from the probe to `from`.
        const int64_t shift = next - offset;
        const int64_t resumes = shift < 0 ? good - shift : good; // where the music goes on after the break
        int64_t from = probe;
        while (from > resumes && f.same(from - 1, next)) --from;
        if (shift > 0) {
            const int64_t at = good + offset; // where in the recording the insertion begins
            RecordingBreak::Kind kind = RecordingBreak::soundInserted;
            if (f.recordingSilent(at, shift)) kind = RecordingBreak::silenceInserted;
            else if (good >= shift && f.sameRun(good - shift, shift, offset + shift))
                kind = RecordingBreak::repeatInserted;
            c.breaks.push_back({kind, good, shift});
        } else if (shift < 0) {
            c.breaks.push_back({RecordingBreak::musicMissing, good, -shift});
        }
        if (from > resumes) c.breaks.push_back({RecordingBreak::damaged, resumes, from - resumes});
        offset = next;
        m = from;
    }
    return c;
}

bool playedBySink(const RecordingBreak &b, const RecordingComparison &other, int64_t nearFrames) {
    if (other.silent) return true;
    for (const RecordingBreak &o : other.breaks)
        if (o.musicFrame <= b.musicFrame + b.frames + nearFrames && b.musicFrame <= o.musicFrame + o.frames + nearFrames)
            return true;
    return false;
}

std::string describe(const RecordingBreak &b, int rate) {
    const char *what = "";
    switch (b.kind) {
        case RecordingBreak::silenceInserted: what = "of silence inserted (the sink ran out of music)"; break;
        case RecordingBreak::repeatInserted: what = "of the music played twice"; break;
        case RecordingBreak::soundInserted: what = "of other sound inserted"; break;
        case RecordingBreak::musicMissing: what = "of the music missing (the recording lost it)"; break;
        case RecordingBreak::damaged: what = "that differ, no shift"; break;
        case RecordingBreak::notRecorded: what = "not recorded (the recording ends)"; break;
    }
    char line[160];
    std::snprintf(line, sizeof line, "at %.3f s of the music: %.1f ms %s", double(b.musicFrame) / rate,
                  1000.0 * double(b.frames) / rate, what);
    return line;
}
