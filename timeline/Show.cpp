// The show's long-lived objects: empty until start-up fills them.
#include "timeline/Show.h"

MusicPlayer musicPlayer;
Image *letterImages = nullptr;
Image *presentsImages = nullptr;
LittleCowScene *littleCowScene = nullptr;
StarScene *starScene = nullptr;
CowScene *cowScene = nullptr;
GreetingsScene *greetingsScene = nullptr;
LogoScene *logoScene = nullptr;
BlueStarScene *blueStarScene = nullptr;
