// The roster against the schedule: the frame draws in the order that
// `schedule::Scene` states (the capture and the parts' names follow it), and
// start-up makes the title's pictures and the six scenes in the show's
// fixed order before any scene added after them.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "timeline/Roster.h"
#include "timeline/Schedule.h"

namespace {

using schedule::kSceneNames;
using schedule::Scene;

const char *nameOf(Scene scene) { return kSceneNames[static_cast<size_t>(scene)]; }

TEST(Roster, DrawsEveryScheduledSceneOnceInTheSchedulesOrder) {
    ASSERT_EQ(roster::kEntryCount, static_cast<size_t>(Scene::Count))
        << "one roster row for each scene of schedule::Scene";
    for (size_t i = 0; i < roster::kEntryCount; ++i) {
        const roster::Entry &entry = roster::kEntries[i];
        EXPECT_EQ(entry.scene, static_cast<Scene>(i)) << "row " << i << " is \"" << nameOf(entry.scene)
                                                      << "\"; the schedule draws \"" << kSceneNames[i] << "\" there";
        EXPECT_TRUE(entry.create && entry.update && entry.draw && entry.destroy) << nameOf(entry.scene);
    }
}

TEST(Roster, StartUpMakesTheTitleThenTheScenesInTheShowsOrder) {
    std::vector<std::string> made(roster::kEntryCount);
    std::set<int> places;
    for (size_t i = 0; i < roster::kEntryCount; ++i) {
        const roster::Entry &entry = roster::kEntries[i];
        ASSERT_GE(entry.made, 0);
        ASSERT_LT(entry.made, (int)roster::kEntryCount) << nameOf(entry.scene);
        EXPECT_TRUE(places.insert(entry.made).second) << "two rows made in place " << entry.made;
        made[entry.made] = nameOf(entry.scene);
    }
    const std::vector<std::string> show = {"title", "little cow", "stars", "cow", "greetings", "logo", "blue stars"};
    ASSERT_GE(made.size(), show.size());
    EXPECT_EQ(std::vector<std::string>(made.begin(), made.begin() + show.size()), show)
        << "a new scene is made after these";
}

} // namespace
