// The parts of the show as the capture reports them (the statistics and the
// frames index): which part a music position falls in, its name and the
// scenes running in it. Everything derives from the show's own table of parts
// (schedule::kShowParts in timeline/Schedule.h); the capture names no scene
// of its own. The end of the show and the frame that starts the music are the
// show's too.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "timeline/Schedule.h"

namespace capture {

using schedule::kBytesPerSecond;
using schedule::kMusicStartFrame;
using schedule::kShowEnd;

// Parts that share a name (nothing runs before the music's first byte nor
// after the last part) share one slot: the index of the first part of that
// name. Slots are 0 .. kPartSlots - 1; not every index is a slot in use.
constexpr size_t kPartSlots = schedule::kShowPartCount;
size_t partSlot(int32_t musicPos);

// The slots in the order of the statistics: where a negative position falls
// (no music) first, then the show's parts in order; each slot once.
const size_t *slotsInOrder(size_t &count);

// The part's name ("intro") and the scenes in it, in the order the frame
// driver runs them ("little cow + stars"; "clear only" when none runs).
const char *partName(size_t slot);
std::string partScenes(size_t slot);

} // namespace capture
