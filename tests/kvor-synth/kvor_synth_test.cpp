// kvor-synth's score: where notes land (beats to exact sample frames),
// how patterns repeat, cut and transpose, and the messages for bad scores;
// and that a rendered note starts on its frame.
#include <gtest/gtest.h>

#include <cmath>

#include "Synth.h"

namespace {

Score parse(const std::string& text) {
  Score score;
  std::string error;
  EXPECT_TRUE(parseScore(text, score, error)) << error;
  return score;
}

const char* kHeader = "length 100000\nbeat 1000 500\n";

TEST(KvorSynthScore, BeatsBecomeExactFramesAndNotesTheirPitches) {
  Score s = parse(std::string(kHeader) + "hit lead 2.5 a4 1 0.8\nhit pad 3 c#4+e4 2 1\n");
  ASSERT_EQ(s.events.size(), 3u);
  EXPECT_EQ(s.events[0].start, 500 + 2500);
  EXPECT_EQ(s.events[0].length, 1000);
  EXPECT_FLOAT_EQ(s.events[0].frequency, 440.0f);
  EXPECT_NEAR(s.events[1].frequency, 277.18f, 0.01f);  // c#4: '#' is not a comment
  EXPECT_NEAR(s.events[2].frequency, 329.63f, 0.01f);
  EXPECT_EQ(s.events[1].start, 3500);
  EXPECT_NE(s.events[1].seed, s.events[2].seed);
}

TEST(KvorSynthScore, PatternsRepeatHoldCutTransposeAndStartLate) {
  Score s = parse(std::string(kHeader) +
                  "pattern p 2\n"
                  "  lead 0.5 c4 - . e4!\n"
                  "  kick 0.5 x.X.\n"
                  "end\n"
                  "play p 10 13.75 transpose=12 vel=0.5 after=10.5\n");
  // Repeats at 10 and 12; before 10.5 the held c4 is shortened to start there,
  // the kick at 10 is dropped; at 13.5 e4 is cut at 13.75.
  struct Want { Instrument i; double beat, beats; float hz, vel; };
  const Want want[] = {
      {Instrument::Lead, 10.5, 0.5, 523.25f, 0.4f}, {Instrument::Lead, 11.5, 0.5, 659.26f, 0.5f},
      {Instrument::Kick, 11.0, 0.5, 0.0f, 0.5f},    {Instrument::Lead, 12.0, 1.0, 523.25f, 0.4f},
      {Instrument::Lead, 13.5, 0.25, 659.26f, 0.5f}, {Instrument::Kick, 12.0, 0.5, 0.0f, 0.375f},
      {Instrument::Kick, 13.0, 0.5, 0.0f, 0.5f}};
  ASSERT_EQ(s.events.size(), std::size(want));
  for (const Want& w : want) {
    bool found = false;
    for (const NoteEvent& e : s.events) {
      found |= e.instrument == w.i && e.start == s.frameOfBeat(w.beat) &&
               e.length == s.frameOfBeat(w.beat + w.beats) - s.frameOfBeat(w.beat) &&
               std::fabs(e.frequency - w.hz) < 0.01f && std::fabs(e.velocity - w.vel) < 1e-6f;
    }
    EXPECT_TRUE(found) << "no note at beat " << w.beat << " of " << w.beats << " beats";
  }
}

TEST(KvorSynthScore, BadScoresNameTheLineAndTheFault) {
  struct Case { const char* text; const char* message; };
  const Case cases[] = {
      {"length 10\npattern p 1\n  lead 1 h4\nend\n", "line 3: bad note 'h4'"},
      {"length 10\npattern p 1\n  lead 0.5 a4 a4 a4\nend\n", "line 3: track is longer than its pattern"},
      {"length 10\nplay q 0\n", "line 2: unknown pattern 'q'"},
      {"length 10\npattern p 1\nend\nplay p 0 vel=loud\n", "line 4: bad play option 'vel=loud'"},
      {"length 10\nhit flute 0 a4 1 1\n", "line 2: unknown instrument 'flute'"},
      {"length 10\npattern p 1\n  kick 1 x\n", "pattern not closed"},
      {"beat 1000 0\n", "no length"},
      {"length 10\ntempo 120\n", "line 2: unknown statement 'tempo'"},
  };
  for (const Case& c : cases) {
    Score score;
    std::string error;
    EXPECT_FALSE(parseScore(c.text, score, error)) << c.text;
    EXPECT_NE(error.find(c.message), std::string::npos) << "got: " << error;
  }
}

TEST(KvorSynthRender, ANoteStartsOnItsFrameAndNotBefore) {
  Score s = parse("length 20000\nbeat 1000 500\nhit kick 2 x 1 1\n");
  Stereo bus(s.totalFrames);
  renderNote(s.events[0], bus);
  int first = -1;
  for (int f = 0; f < bus.frames() && first < 0; ++f)
    if (bus.samples[2 * f] != 0.0f) first = f;
  EXPECT_EQ(first, 2500);
}

}  // namespace
