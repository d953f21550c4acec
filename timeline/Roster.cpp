// The roster's table. Rows are in the frame's drawing order, which is the
// order of `schedule::Scene` (a test holds the two together); `made` is the
// order of start-up, where the title's pictures come first and the scenes
// follow in the order the show has always made them.
#include "timeline/Roster.h"

#include <GL/gl.h>

#include "audio/MusicPlayer.h"
#include "gfx/Image.h"
#include "scenes/BlueStarScene.h"
#include "scenes/CowScene.h"
#include "scenes/GreetingsScene.h"
#include "scenes/LittleCowScene.h"
#include "scenes/LogoScene.h"
#include "scenes/StarScene.h"
#include "timeline/Show.h"
#include "timeline/TitleSequence.h"

namespace roster {

namespace {

using namespace schedule;

// Where a scene's object lives when no named pointer of timeline/Show.h
// holds it.
template <class T>
struct Slot {
    static T *object;
};
template <class T>
T *Slot<T>::object = nullptr;

// A scene class's operations as the roster calls them.
template <class T, T **object>
struct Held {
    static void create() { *object = new T(); }
    static void update(const Frame &frame) { (*object)->update(frame.frameStep, frame.player); }
    static void draw(const Frame &) { (*object)->draw(); }
    static void destroy() {
        delete *object;
        *object = nullptr;
    }
};

// A scene's row: it runs in the parts that name it, unless `gate` says other
// parts set `enter` and `leave` around it.
template <class T, T **object = &Slot<T>::object>
constexpr Entry scene(Scene scene, int made, SceneSet gate = 0, void (*enter)() = nullptr, void (*leave)() = nullptr) {
    using H = Held<T, object>;
    return Entry{scene, made, gate ? gate : sceneBit(scene), enter, leave, H::create, H::update, H::draw, H::destroy};
}

// The title sequence: its pictures, and one call that draws its windows and
// steps their fades.
const char *const kLetterMembers[6] = {"t_128x128.tga", "a_128x128.tga",     "lbri_256x128.tga",
                                       "x_64x128.tga",  "produ_256x128.tga", "ctions_256x128.tga"};
const char *const kPresentsMembers[3] = {"dot_64x64.tga", "pres_256x64.tga", "ents_256x64.tga"};

Image *loadPictures(const char *const *members, int count) {
    Image *images = new Image[count];
    for (int i = 0; i < count; ++i) {
        images[i].loadTga(members[i]);
        images[i].setTexture(genTexture());
    }
    return images;
}

void createTitle() {
    letterImages = loadPictures(kLetterMembers, 6);
    presentsImages = loadPictures(kPresentsMembers, 3);
}
void updateTitle(const Frame &) {}
void drawTitle(const Frame &frame) { runTitleSequence(frame.musicPos, frame.frameStep); }
void destroyTitle() {
    delete[] presentsImages;
    delete[] letterImages;
    presentsImages = nullptr;
    letterImages = nullptr;
}

// The GL state the frame sets around entries. After the little cow, in every
// frame: texturing on (the title and the logo draw textured), lighting off.
void texturingOnLightingOff() {
    glEnable(GL_TEXTURE_2D);
    glDisable(GL_LIGHTING);
}
// Whenever the star field runs, before the cow's place: lighting and light 0
// off, whether or not the cow runs.
void lightsOff() {
    glDisable(GL_LIGHTING);
    glDisable(GL_LIGHT0);
}
// The star field alone is drawn in fog (its parameters are set at start-up).
void fogOn() { glEnable(GL_FOG); }
void fogOff() { glDisable(GL_FOG); }

} // namespace

const Entry kEntries[] = {
    scene<LittleCowScene, &littleCowScene>(Scene::LittleCow, 1),
    {Scene::Title, 0, 0, texturingOnLightingOff, nullptr, createTitle, updateTitle, drawTitle, destroyTitle},
    scene<LogoScene, &logoScene>(Scene::Logo, 5),
    scene<CowScene, &cowScene>(Scene::Cow, 3, kStars, lightsOff),
    scene<StarScene, &starScene>(Scene::Stars, 2, kStars, fogOn, fogOff),
    scene<GreetingsScene, &greetingsScene>(Scene::Greetings, 4),
    scene<BlueStarScene, &blueStarScene>(Scene::BlueStars, 6),
};
const size_t kEntryCount = sizeof kEntries / sizeof kEntries[0];

namespace {

bool gateOpen(const Entry &entry, SceneSet scenes) { return (scenes & entry.gate) == entry.gate; }
bool runs(const Entry &entry, SceneSet scenes) { return (scenes & sceneBit(entry.scene)) != 0; }

} // namespace

void createAll() {
    for (size_t place = 0; place < kEntryCount; ++place)
        for (const Entry &entry : kEntries)
            if (entry.made == (int)place) entry.create();
}

void destroyAll() {
    for (size_t place = kEntryCount; place-- > 0;)
        for (const Entry &entry : kEntries)
            if (entry.made == (int)place) entry.destroy();
}

void runFrame(SceneSet scenes, const Frame &frame) {
    for (const Entry &entry : kEntries) {
        if (!gateOpen(entry, scenes)) continue;
        if (entry.enter) entry.enter();
        if (runs(entry, scenes)) {
            entry.update(frame);
            entry.draw(frame);
        }
        if (entry.leave) entry.leave();
    }
}

void updateFrame(SceneSet scenes, const Frame &frame) {
    for (const Entry &entry : kEntries)
        if (gateOpen(entry, scenes) && runs(entry, scenes)) entry.update(frame);
}

} // namespace roster
