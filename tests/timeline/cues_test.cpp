// The music marks every cue of the schedule: assets/score/kvor.score has a
// `cue BEAT text` line at the beat of each cue that `schedule::kCues` calls
// marked, and no cue line where the schedule has none. (How strongly the
// rendered music marks each one is the content tests' business.)
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "timeline/Schedule.h"

namespace {

const char *const kScore = VELMORA_SOURCE_DIR "/assets/score/kvor.score";

struct Mark {
    double beat;
    std::string text;
};

std::vector<Mark> scoreCueMarks() {
    std::vector<Mark> marks;
    std::ifstream in(kScore);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string keyword;
        Mark mark;
        if (!(words >> keyword) || keyword != "cue") continue;
        if (!(words >> mark.beat)) {
            ADD_FAILURE() << "a cue line without a beat: " << line;
            continue;
        }
        std::getline(words >> std::ws, mark.text);
        marks.push_back(mark);
    }
    return marks;
}

bool sameBeat(double a, double b) { return std::fabs(a - b) < 1e-6; }

TEST(Cues, EveryMarkedCueHasAMarkInTheScoreAndEveryMarkACue) {
    const std::vector<Mark> marks = scoreCueMarks();
    ASSERT_FALSE(marks.empty()) << "no cue lines in " << kScore;
    for (const schedule::Cue &cue : schedule::kCues) {
        bool marked = false;
        for (const Mark &mark : marks) marked |= sameBeat(mark.beat, schedule::beatOf(cue.position));
        if (cue.marked) {
            EXPECT_TRUE(marked) << cue.name << " (beat " << schedule::beatOf(cue.position) << ", "
                                << (double)cue.position / schedule::kBytesPerSecond
                                << " s) has no cue line in assets/score/kvor.score";
        } else {
            EXPECT_FALSE(marked) << cue.name << " is not marked in the schedule, but the score marks its beat";
        }
    }
    for (const Mark &mark : marks) {
        bool cue = false;
        for (const schedule::Cue &c : schedule::kCues)
            cue |= c.marked && sameBeat(mark.beat, schedule::beatOf(c.position));
        EXPECT_TRUE(cue) << "the score marks beat " << mark.beat << " (" << mark.text
                         << ") where the schedule has no marked cue";
    }
}

} // namespace
