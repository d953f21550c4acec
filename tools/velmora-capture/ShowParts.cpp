/*
 * Maps music positions to slots of schedule::kShowParts, folding parts that share a name onto the
 * first part with that name, and lists those slots in report order.
 */
#include "ShowParts.h"

namespace capture {

namespace {

using schedule::kShowParts;

// Compares the name text, not the pointers. The search stops at `part` at the latest, since its
// own name always matches.
size_t firstWithName(size_t part) {
    const std::string name = kShowParts[part].name;
    size_t first = 0;
    while (name != kShowParts[first].name) ++first;
    return first;
}

} // namespace

size_t partSlot(int32_t musicPos) { return firstWithName(schedule::partAt(musicPos)); }

const size_t *slotsInOrder(size_t &count) {
    static size_t slots[kPartSlots];
    static size_t used = 0;
    // The table fills on the first call only. used stays above zero afterwards, because position
    // -1 always adds a slot.
    if (used == 0) {
        auto add = [](size_t slot) {
            for (size_t i = 0; i < used; ++i)
                if (slots[i] == slot) return;
            slots[used++] = slot;
        };
        add(partSlot(-1));
        for (size_t part = 0; part < kPartSlots; ++part) add(firstWithName(part));
    }
    count = used;
    return slots;
}

const char *partName(size_t slot) { return kShowParts[slot].name; }

std::string partScenes(size_t slot) {
    std::string text;
    for (size_t scene = 0; scene < static_cast<size_t>(schedule::Scene::Count); ++scene) {
        // Scenes are joined in Scene enum order.
        if (!(kShowParts[slot].scenes & schedule::sceneBit(static_cast<schedule::Scene>(scene)))) continue;
        if (!text.empty()) text += " + ";
        text += schedule::kSceneNames[scene];
    }
    return text.empty() ? "clear only" : text;
}

} // namespace capture
