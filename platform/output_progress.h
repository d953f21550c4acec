// When a sounding output gives up on its device: the rule the outputs share
// (pulse, wasapi). Internal to platform/.
//
// A device that stops taking music (a server stopped or no longer
// answering, a driver that hangs) holds the position, and the show with it,
// for ever; one that takes it far slower than it plays (a server that answers
// every message late) makes the show crawl. Either is judged gone when, while
// playing, it took less than a third of the music that the last three seconds
// would play. The output then hands over to the silent output with one line,
// and the position goes on from where it was heard, in real time.
//
// Why those figures: a loaded machine starves a healthy sound server for up
// to 1.4 s at a time (docs/audio.md), after which it takes the whole backlog
// at once; three seconds with at least one of them played keep such a server,
// while a stopped one (nothing) and the slow server of the fault tests (0.05
// to 0.17 of real time) are let go within three and a half seconds. Whatever
// the device held when it stopped is not heard (half a second at most).
#pragma once

#include <cstdint>
#include <deque>
#include <utility>

namespace platform::detail {

class ProgressJudge {
public:
    static constexpr double kWindowSeconds = 3.0;
    static constexpr double kLeastShare = 1.0 / 3.0;

    // Starts judging afresh at `now` with `frames` taken so far: at opening,
    // and while paused or while the device says it holds (a suspended sink).
    void restart(double now, int64_t frames) {
        seen_.clear();
        seen_.emplace_back(now, frames);
    }

    // The device has taken `frames` in all by `now` (seconds, any steady
    // clock) at `rate` frames a second; true when it is to be given up.
    bool gone(double now, int64_t frames, int rate) {
        if (seen_.empty()) restart(now, frames);
        seen_.emplace_back(now, frames);
        while (seen_.size() > 1 && seen_[1].first <= now - kWindowSeconds) seen_.pop_front();
        if (now - seen_.front().first < kWindowSeconds) return false; // not three seconds seen yet
        return static_cast<double>(frames - seen_.front().second) <
               kLeastShare * (now - seen_.front().first) * rate;
    }

    // The share of real time the device took over the window judged last.
    double share(int rate) const {
        if (seen_.size() < 2 || seen_.back().first <= seen_.front().first) return 0;
        return static_cast<double>(seen_.back().second - seen_.front().second) /
               ((seen_.back().first - seen_.front().first) * rate);
    }

private:
    std::deque<std::pair<double, int64_t>> seen_; // (time, frames taken), oldest first, about one window
};

} // namespace platform::detail
