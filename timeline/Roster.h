// The roster of the show: one table of everything a frame draws, in the
// order a frame draws it (the order of `schedule::Scene`), each entry with
// its place in start-up, the GL state the frame sets around it, and how it is
// made, updated, drawn and destroyed. The title sequence is an entry like the
// scenes (its pictures are what it makes and destroys).
//
// The frame driver runs the roster between the clear and the swap; start-up
// makes every entry, the tear-down destroys them in the reverse order. The
// six scene pointers of timeline/Show.h are the roster's objects, which it
// sets as it makes them; a scene added to the roster needs no pointer there.
//
// Adding a scene is one row in `kEntries` (timeline/Roster.cpp) at its place
// in the drawing order, with the next free place in start-up.
#pragma once

#include <cstddef>
#include <cstdint>

#include "timeline/Schedule.h"

class MusicPlayer;

namespace roster {

// What a frame hands every entry: the position read once at its start, the
// time factor, and the player, from which scenes read the position again.
struct Frame {
    int32_t musicPos;
    float frameStep;
    MusicPlayer &player;
};

// One entry of the roster. In a frame whose parts' scenes include all of
// `gate`, the frame sets `enter`'s GL state, runs the entry (update, then
// draw) if its own scene is among them, then sets `leave`'s state. A gate of
// 0 sets the state in every frame; a scene's gate is usually its own bit.
struct Entry {
    schedule::Scene scene; // its bit and name in the schedule
    int made;              // its place in start-up, 0 first
    schedule::SceneSet gate;
    void (*enter)(); // null: no state set
    void (*leave)();
    void (*create)();
    void (*update)(const Frame &frame);
    void (*draw)(const Frame &frame);
    void (*destroy)(); // leaves its object null; does nothing if never made
};

// The roster, in drawing order.
extern const Entry kEntries[];
extern const size_t kEntryCount;

// Makes every entry in start-up order: the title's pictures, then the scenes
// (each loads its own pictures). Needs the GL context and texturing on.
void createAll();
// Destroys every entry in the reverse order of start-up.
void destroyAll();

// One frame's scenes, as the frame driver runs them: for each entry in
// order, its gate's state, update then draw, the state after it. `scenes` is
// `schedule::scenesAt(frame.musicPos)`.
void runFrame(schedule::SceneSet scenes, const Frame &frame);

// Only the updates of the entries that `scenes` runs, in drawing order, with
// no GL call: for a caller that steps the show without drawing it. Two kinds
// of state move only in a draw and so stay where they are: the title
// sequence's fade levels (it has no separate update) and the star cloud's
// stars (BlueStarScene moves them as it draws them).
void updateFrame(schedule::SceneSet scenes, const Frame &frame);

} // namespace roster
