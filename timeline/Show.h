// The show's long-lived objects, which the frame driver and the title
// sequence run. The roster (timeline/Roster.h) makes them at start-up in a
// fixed order and owns them; these names are its views of them. None is
// destroyed on the two ways the show ends.
#pragma once

#include "audio/MusicPlayer.h"

class Image;
class LittleCowScene;
class StarScene;
class CowScene;
class GreetingsScene;
class LogoScene;
class BlueStarScene;

// The one music player; its channel's position is the show's clock.
extern MusicPlayer musicPlayer;

// Title letters: "t", "a", "lbri", "x", "produ", "ctions" (6 pictures).
extern Image *letterImages;
// The dot and the two halves of the word presents (3 pictures).
extern Image *presentsImages;

// Null until start-up constructs them (in this order: the roster's `made`).
extern LittleCowScene *littleCowScene;
extern StarScene *starScene;
extern CowScene *cowScene;
extern GreetingsScene *greetingsScene;
extern LogoScene *logoScene;
extern BlueStarScene *blueStarScene;
