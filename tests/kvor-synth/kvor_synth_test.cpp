// kvor-synth's score: where notes land (beats to exact sample frames),
// how patterns repeat, cut and transpose, which events belong to a cue, and
// the messages for bad scores; that a rendered note starts on its frame and
// ends without a jump; the master's DC, low cut, mono bass and true-peak
// ceiling; and the cue, arrival, form and lead measurements on small
// fixtures.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "Measure.h"
#include "Synth.h"

namespace {

Score parse(const std::string &text) {
    Score score;
    std::string error;
    EXPECT_TRUE(parseScore(text, score, error)) << error;
    return score;
}

const char *kHeader = "length 100000\nbeat 1000 500\n";

TEST(KvorSynthScore, BeatsBecomeExactFramesAndNotesTheirPitches) {
    Score s = parse(std::string(kHeader) + "hit lead 2.5 a4 1 0.8\nhit pad 3 c#4+e4 2 1\n");
    ASSERT_EQ(s.events.size(), 3u);
    EXPECT_EQ(s.events[0].start, 500 + 2500);
    EXPECT_EQ(s.events[0].length, 1000);
    EXPECT_FLOAT_EQ(s.events[0].frequency, 440.0f);
    EXPECT_NEAR(s.events[1].frequency, 277.18f, 0.01f); // c#4: '#' is not a comment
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
    struct Want {
        Instrument i;
        double beat, beats;
        float hz, vel;
    };
    const Want want[] = {{Instrument::Lead, 10.5, 0.5, 523.25f, 0.4f},  {Instrument::Lead, 11.5, 0.5, 659.26f, 0.5f},
                         {Instrument::Kick, 11.0, 0.5, 0.0f, 0.5f},     {Instrument::Lead, 12.0, 1.0, 523.25f, 0.4f},
                         {Instrument::Lead, 13.5, 0.25, 659.26f, 0.5f}, {Instrument::Kick, 12.0, 0.5, 0.0f, 0.375f},
                         {Instrument::Kick, 13.0, 0.5, 0.0f, 0.5f}};
    ASSERT_EQ(s.events.size(), std::size(want));
    for (const Want &w : want) {
        bool found = false;
        for (const NoteEvent &e : s.events) {
            found |= e.instrument == w.i && e.start == s.frameOfBeat(w.beat) &&
                     e.length == s.frameOfBeat(w.beat + w.beats) - s.frameOfBeat(w.beat) &&
                     std::fabs(e.frequency - w.hz) < 0.01f && std::fabs(e.velocity - w.vel) < 1e-6f;
        }
        EXPECT_TRUE(found) << "no note at beat " << w.beat << " of " << w.beats << " beats";
    }
}

TEST(KvorSynthScore, BadScoresNameTheLineAndTheFault) {
    struct Case {
        const char *text;
        const char *message;
    };
    const Case cases[] = {
        {"length 10\npattern p 1\n  lead 1 h4\nend\n", "line 3: bad note 'h4'"},
        {"length 10\npattern p 1\n  lead 0.5 a4 a4 a4\nend\n", "line 3: track is longer than its pattern"},
        {"length 10\nplay q 0\n", "line 2: unknown pattern 'q'"},
        {"length 10\npattern p 1\nend\nplay p 0 vel=loud\n", "line 4: bad play option 'vel=loud'"},
        {"length 10\nhit flute 0 a4 1 1\n", "line 2: unknown instrument 'flute'"},
        {"length 10\npattern p 1\n  kick 1 x\n", "pattern not closed"},
        {"beat 1000 0\n", "no length"},
        {"length 10\ntempo 120\n", "line 2: unknown statement 'tempo'"},
        {"length 10\ncue 12\n", "line 2: cue needs a name"},
        {"length 10\nstop x\n", "line 2: bad stop"},
        {"length 10\ncut\n", "line 2: cut needs a beat"},
        {"length 10\ncut 4 flute\n", "line 2: unknown instrument 'flute'"},
        // Values that made the mix not a number, silent, endless or overflowing.
        {"length 10\nloudness 300\n", "line 2: loudness must be -70 to 0 LUFS"},
        {"length 10\nloudness -1e308\n", "line 2: loudness must be"},
        {"length 10\nceiling -1e308\n", "line 2: ceiling must be -40 to 0 dBFS"},
        {"length 10\nfade 0 1e308\n", "line 2: fade's beats must be"},
        {"length 10\nbeat 9223372036854775807 0\n", "line 2: beat must be 1 to"},
        {"length 10\npattern p 1e-300\n", "line 2: a pattern must be 1/1024 to 10000 beats"},
        {"length 10\npattern p 4\nend\nplay p 0 1e300\n", "line 4: play's until must be"},
        {"length 10\npattern p 4\nend\nplay p 0 1e6\n", "line 4: play repeats its pattern over 100000"},
        {"length 10\nhit pad 0 a4 1e9 1\n", "line 2: hit's length must be 0 to 1000000 beats"},
        {"length 100000\nhit pad 1 a4 2 1\nhit pad 0 a4 1000 1\n", "line 3: a note is held longer than the whole"},
        {"length 10\nhit lead 0 c999 1 1\n", "line 2: bad note 'c999'"},
        {"length 10\nhit lead 0 c99999999999 1 1\n", "line 2: bad note"},
        {"length 10\nhit lead 0 c10 1 1\n", "line 2: note out of range (c-1 to g9)"},
        {"length 10\npattern p 1\n  lead 1 g9\nend\nplay p 0 transpose=2147483647\n", "line 5: transpose must be"},
        {"length 10\npattern p 1\n  lead 1 g9\nend\nplay p 0 transpose=1\n", "line 5: note out of range"},
        {"length 10\nhit kick 0 x 1 5\n", "line 2: hit's velocity must be 0 to 4"},
    };
    for (const Case &c : cases) {
        Score score;
        std::string error;
        EXPECT_FALSE(parseScore(c.text, score, error)) << c.text;
        EXPECT_NE(error.find(c.message), std::string::npos) << "got: " << error;
    }
}

// A number in the score is the whole word, of the field's kind: a frame count
// read as its leading digits made "length 1e15" one frame and "length 4.41e5"
// four. Nothing but a comment follows a statement's fields.
TEST(KvorSynthScore, ANumberIsTheWholeWordOfItsKind) {
    struct Case {
        const char *text;
        const char *message;
    };
    const Case cases[] = {
        {"length 1e15\n", "line 1: bad length"},
        {"length 4.41e5\n", "line 1: bad length"},
        {"length 441000xyz\n", "line 1: bad length"},
        {"length 0x10\n", "line 1: bad length"},
        {"length 158760001\n", "line 1: bad length (1 frame to an hour)"},
        {"length 441000 xyz\n", "line 1: length takes one number"},
        {"length 10\nbeat 1000.5 0\n", "line 2: beat must be 1 to"},
        {"length 10\nbeat 1000 -2e3\n", "line 2: beat must be 1 to"},
        {"length 10\nbeat 1000 0 7\n", "line 2: beat takes two numbers"},
        {"length 10\nloudness -14dB\n", "line 2: bad loudness"},
        {"length 10\nceiling nan\n", "line 2: bad ceiling"},
        {"length 10\nfade 1 0x10\n", "line 2: bad fade"},
        {"length 10\nstop 4beats\n", "line 2: bad stop"},
        {"length 10\npattern p 4bars\n", "line 2: pattern needs a name and a length"},
        {"length 10\npattern p 1\n  kick 0.25x xxxx\nend\n", "line 3: track needs a step"},
        {"length 10\npattern p 1\nend\nplay p 0.5q\n", "line 4: play needs a pattern and a beat"},
        {"length 10\nhit kick inf x 1 1\n", "line 2: hit needs 5 fields"},
        {"length 10\nhit kick 0 x 1 1x\n", "line 2: hit needs 5 fields"},
        {"length 10\nhit kick 0 x 1 1 2\n", "line 2: hit needs 5 fields"},
        {"length 10\ncue 4x drop\n", "line 2: cue needs a beat"},
        {"length 10\ncut 2e\n", "line 2: cut needs a beat"},
    };
    for (const Case &c : cases) {
        Score score;
        std::string error;
        EXPECT_FALSE(parseScore(c.text, score, error)) << c.text;
        EXPECT_NE(error.find(c.message), std::string::npos) << c.text << "got: " << error;
    }
    // Signs, exponents and leading points are numbers; a comment may follow.
    Score s = parse("length 441000 # ten seconds\nbeat +1000 -500\nhit kick 1.5e1 x .25 +0.75\n");
    EXPECT_EQ(s.totalFrames, 441000);
    EXPECT_EQ(s.framesPerBeat, 1000);
    ASSERT_EQ(s.events.size(), 1u);
    EXPECT_EQ(s.events[0].start, 14500);
    EXPECT_FLOAT_EQ(s.events[0].velocity, 0.75f);
}

TEST(KvorSynthScore, TheEdgesOfEveryRangeAreAccepted) {
    Score s = parse("length 100000\nbeat 1000 -500\nloudness -70\nceiling 0\nfade -1000000 1000000\n"
                    "hit lead 0 c-1 0 4\nhit lead 0 g9 100 0\npattern p 0.0009765625\nend\n"
                    "pattern q 1\n  lead 1 g8\nend\nplay q 0 1 transpose=12\n");
    ASSERT_EQ(s.events.size(), 3u);
    EXPECT_NEAR(s.events[0].frequency, 8.18f, 0.01f);
    EXPECT_NEAR(s.events[1].frequency, 12543.85f, 0.1f);
    EXPECT_EQ(s.events[1].length, 100000);
    EXPECT_FLOAT_EQ(s.events[2].frequency, s.events[1].frequency);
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

TEST(KvorSynthScore, CuesOwnHitsAndTheFirstHalfBeatOfEnteringParts) {
    Score s = parse(std::string(kHeader) +
                    "pattern p 2\n  kick 0.5 xxxx\nend\n"
                    "cue 4 drop\n"
                    "play p 0 8\n"       // runs through the cue: not its own
                    "play p 4 6 entry\n" // enters at the cue: its first half beat is
                    "hit crash 4 x 1 1\n");
    ASSERT_EQ(s.cues.size(), 1u);
    EXPECT_EQ(s.cues[0].name, "drop");
    int accents = 0;
    for (const NoteEvent &e : s.events) accents += e.accent;
    EXPECT_EQ(accents, 2); // the entering kick at 4 and the crash; not the kick at 4.5
    for (const NoteEvent &e : s.events) {
        if (e.accent) { EXPECT_EQ(e.start, s.frameOfBeat(4)); }
    }
}

TEST(KvorSynthScore, ACutStopsWhatStillSoundsThereWhereverItStands) {
    Score s = parse(std::string(kHeader) +
                    "cut 4\n"               // before the notes it cuts
                    "cut 6 pad\n"           // only the pad
                    "hit pad 2 a3 3 1\n"    // sounds at 4: cut there
                    "hit lead 3 a4 4 1\n"   // cut at 4, not again at 6
                    "hit lead 4 a4 4 1\n"   // starts on the cut: spared, and 6 is not its instrument
                    "hit pad 5 a3 2 1\n"    // cut at 6
                    "hit bell 0 a5 1 1\n"); // held a beat, but its ring goes on past 4: cut
    ASSERT_EQ(s.events.size(), 5u);
    const double want[] = {2, 1, -1, 1, 4}; // beats after each note's start
    for (size_t i = 0; i < s.events.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(s.events[i].cut, want[i] < 0 ? -1 : static_cast<int64_t>(want[i] * s.framesPerBeat));
    }
}

TEST(KvorSynthRender, ACutNoteFallsSilentWithin30MsWithoutAJump) {
    Score s = parse("length 100000\nbeat 20000 1000\ncut 1\nhit pad 0 a3 3 1\n");
    Stereo bus(s.totalFrames);
    renderNote(s.events[0], bus);
    const int64_t cut = s.frameOfBeat(1);
    auto level = [&](int64_t from, int64_t to) {
        float m = 0;
        for (int64_t f = from; f < to; ++f)
            m = std::max({m, std::fabs(bus.samples[2 * f]), std::fabs(bus.samples[2 * f + 1])});
        return m;
    };
    const float before = level(cut - 2000, cut);
    ASSERT_GT(before, 0.01f);
    EXPECT_GT(level(cut, cut + 200), before * 0.5f) << "no click: it fades";
    EXPECT_LT(level(cut + 1300, cut + 1323), before * 0.01f);
    EXPECT_EQ(level(cut + 1323, bus.frames()), 0.0f);
}

TEST(KvorSynthRender, EveryVoiceEndsWithoutAJump) {
    for (const char *ins : {"kick", "snare", "clap", "hat", "ohat", "crash", "sleigh", "bass", "pad", "lead", "pluck",
                            "bell", "riser", "boom", "stab", "swell", "shaker", "rim"}) {
        SCOPED_TRACE(ins);
        Score s = parse(std::string("length 400000\nbeat 20000 1000\nhit ") + ins + " 0 a2 1 1\n");
        Stereo bus(s.totalFrames);
        renderNote(s.events[0], bus);
        int64_t last = 0;
        float peak = 0;
        for (int64_t f = 0; f < bus.frames(); ++f) {
            float v = std::max(std::fabs(bus.samples[2 * f]), std::fabs(bus.samples[2 * f + 1]));
            peak = std::max(peak, v);
            if (v > 0) last = f;
        }
        ASSERT_GT(peak, 0.0f);
        ASSERT_LT(last + 1, bus.frames()) << "the voice runs past the piece";
        float end = 0; // the level of its last half millisecond
        for (int64_t f = last - 21; f <= last; ++f)
            end = std::max({end, std::fabs(bus.samples[2 * f]), std::fabs(bus.samples[2 * f + 1])});
        EXPECT_LT(end, peak * 0.01f) << "a cut, not a release";
    }
}

// A piece of `seconds` whose frames come from `wave(frame, channel)`.
template <class Wave>
Stereo piece(double seconds, Wave wave) {
    Stereo s(static_cast<int64_t>(seconds * kSampleRate));
    for (int64_t f = 0; f < s.frames(); ++f)
        for (int c = 0; c < 2; ++c) s.samples[2 * f + c] = static_cast<float>(wave(f, c));
    return s;
}

TEST(KvorSynthMaster, RemovesDcAndSubsonicsKeepsBassMonoAndTruePeakUnderTheCeiling) {
    Score score;
    score.totalFrames = 10 * kSampleRate;
    score.targetLufs = -10;
    score.ceilingDb = -2;
    // DC, a 15 Hz rumble, a 60 Hz bass only on the left, and a 11025 Hz tone
    // at a phase whose samples miss its peaks by 3 dB (inter-sample peaks).
    Stereo s = piece(10, [](int64_t f, int c) {
        double t = static_cast<double>(f) / kSampleRate;
        return 0.2 + 0.3 * std::sin(2 * M_PI * 15 * t) + (c == 0 ? 0.3 * std::sin(2 * M_PI * 60 * t) : 0) +
               0.3 * std::sin(2 * M_PI * 11025 * t + M_PI / 4);
    });
    master(score, s);
    PieceFigures fig = measurePiece(score, s, 0);
    EXPECT_LT(fig.dcDb, -70.0);
    EXPECT_LT(fig.lowShareDb, -20.0);
    double sideLow = 0; // below 150 Hz the two channels are the same
    for (int64_t f = kSampleRate; f < s.frames(); ++f) {
        double side = 0.5 * (s.samples[2 * f] - s.samples[2 * f + 1]);
        sideLow += side * side;
    }
    EXPECT_LT(std::sqrt(sideLow / (s.frames() - kSampleRate)), 0.01);
    float truePeak = 0; // at 11025 Hz the waveform peaks halfway between samples
    for (int64_t f = 1; f + 2 < s.frames(); ++f)
        truePeak = std::max(truePeak, std::fabs(s.samples[2 * f] + s.samples[2 * f + 2]) / std::sqrt(2.0f));
    EXPECT_LT(20 * std::log10(truePeak), -1.9);
}

// Voices whose two sides are independent (detuned oscillators or noise per
// side) and the reverb's tails are uncorrelated; widened by the master they
// would be out of phase, and a quiet passage carried by them sounds hollow
// and vanishes in mono. Each alone, mastered, keeps its sides in phase in
// every half second where it sounds.
TEST(KvorSynthMaster, VoicesWithIndependentSidesStayInPhase) {
    for (const char *voice : {"hit pad 0 a3+c4+e4 8 1", "hit crash 0 x 1 1", "hit snare 0 x 1 1"}) {
        SCOPED_TRACE(voice);
        Score s = parse(std::string("length 441000\nbeat 44100 0\n") + voice + "\n");
        Stereo out = mixPiece(s);
        const int64_t half = kSampleRate / 2;
        double loudest = 0;
        std::vector<std::pair<double, double>> windows; // energy, correlation
        for (int64_t at = 0; at + half <= out.frames(); at += half) {
            double ll = 0, rr = 0, lr = 0;
            for (int64_t f = at; f < at + half; ++f) {
                double l = out.samples[2 * f], r = out.samples[2 * f + 1];
                ll += l * l, rr += r * r, lr += l * r;
            }
            windows.push_back({ll + rr, lr / std::sqrt(ll * rr + 1e-30)});
            loudest = std::max(loudest, ll + rr);
        }
        for (size_t i = 0; i < windows.size(); ++i) {
            if (windows[i].first > loudest * 1e-4) { EXPECT_GE(windows[i].second, 0.0) << "half second " << i; }
        }
    }
}

// A groove of one kick-like thump a beat; `extra` adds to frame f.
Score grooveScore() {
    Score score;
    score.framesPerBeat = 11025;
    score.firstBeatFrame = 0;
    score.totalFrames = 60 * 11025;
    score.showEndBeat = 56;
    return score;
}

TEST(KvorSynthMeasure, AHitAfterAGrooveTurnsTheMusicAndAQuietOneIsMasked) {
    Score score = grooveScore();
    score.cues = {{40, "loud"}, {24, "masked"}};
    // The groove: a 100 Hz burst on every beat. At beat 40 a 3 kHz tone starts
    // (the cue's own event, also in the mix); at beat 24 a 100 Hz one 20 dB
    // under the groove's burst.
    Stereo mix = piece(60, [](int64_t f, int) {
        double t = static_cast<double>(f % 11025) / kSampleRate;
        double v = std::sin(2 * M_PI * 100 * t) * std::exp(-t / 0.05) * 0.5;
        if (f >= 40 * 11025 && f < 41 * 11025) v += 0.3 * std::sin(2 * M_PI * 3000 * f / kSampleRate);
        return v;
    });
    NoteEvent loud{Instrument::Bell, 40 * 11025, 11025, 3000.0f, 1.0f, 1, true};
    NoteEvent quiet{Instrument::Bass, 24 * 11025, 11025, 100.0f, 0.02f, 2, true};
    score.events = {loud, quiet};
    std::vector<CueRow> rows = cueTable(score, mix, mix);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].events, "bell");
    EXPECT_GT(rows[0].noveltyPercentile, 95.0);
    EXPECT_EQ(rows[1].events, "bass");
    EXPECT_LT(rows[1].noveltyPercentile, 50.0) << "nothing in the mix turns at beat 24";
    EXPECT_LT(rows[1].marginDb, 6.0);
    EXPECT_FALSE(rows[1].marked());
}

TEST(KvorSynthMeasure, TheLeadIsOnTopOverASoftPadAndNotWhenQuietUnderALoudOne) {
    // Two stretches of lead (the half-beat gap inside the first joins it);
    // the pad plays softly under the first, and the second is a quiet lead
    // under a loud pad.
    Score s = parse(
        "length 400000\nbeat 11025 1000\n"
        "hit lead 2 e5 2 0.8\nhit lead 4.5 a5 1.5 0.8\n"
        "hit lead 10 e5 4 0.3\n"
        "hit pad 2 a3+c4+e4 4 0.2\nhit pad 10 a4+c5+e5 4 1\n");
    std::vector<LeadRow> rows = leadTable(s);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_DOUBLE_EQ(rows[0].fromBeat, 2);
    EXPECT_DOUBLE_EQ(rows[0].toBeat, 6);
    EXPECT_DOUBLE_EQ(rows[1].fromBeat, 10);
    EXPECT_NEAR(bandCentre(rows[0].band), 794, 1) << "the octave from 630 to 1000 Hz holds e5 and a5";
    EXPECT_EQ(rows[0].loudestBus, "pad");
    EXPECT_GT(rows[0].overBusDb, 10.0);
    EXPECT_TRUE(rows[0].onTop());
    EXPECT_EQ(rows[1].loudestBus, "pad");
    EXPECT_LT(rows[1].overBusDb, 3.0);
    EXPECT_FALSE(rows[1].onTop());
}

TEST(KvorSynthMeasure, AHitOverTheGrooveArrivesAndAStopWithASoftSoundDoesNot) {
    // The groove: a 100 Hz burst and a 5 kHz tick on every beat (11025
    // frames). At beat 40 a 3 kHz tone joins it; from beat 24 the groove
    // stops for two beats under a soft 3 kHz tone, the loudest thing in its
    // own band and still no arrival.
    Stereo mix = piece(60, [](int64_t f, int) {
        const int64_t beat = f / 11025;
        double t = static_cast<double>(f % 11025) / kSampleRate, v = 0;
        if (beat < 24 || beat >= 26)
            v = std::sin(2 * M_PI * 100 * t) * std::exp(-t / 0.05) * 0.5 +
                std::sin(2 * M_PI * 5000 * t) * std::exp(-t / 0.01) * 0.2;
        if (beat == 40) v += 0.3 * std::sin(2 * M_PI * 3000 * f / kSampleRate);
        if (beat == 24) v += 0.01 * std::sin(2 * M_PI * 3000 * f / kSampleRate);
        return v;
    });
    int band = -1;
    EXPECT_GT(arrival(mix, 40 * 11025, 11025, 1e-12, &band), 20.0);
    EXPECT_NEAR(bandCentre(band), 3175, 1);
    EXPECT_LT(arrival(mix, 24 * 11025, 11025, 1e-12), 0.0) << "a stop takes energy away";
    EXPECT_LT(arrival(mix, 30 * 11025, 11025, 1e-12), 1.0) << "the groove going on brings nothing new";

    // The table of every half beat finds the arrival at 40 (and no half beat
    // louder than its own).
    Score score = grooveScore();
    score.cues = {{24, "stop"}, {40, "tone"}};
    std::vector<ArrivalRow> rows = arrivalTable(score, mix);
    ASSERT_EQ(rows.size(), 104u) << "half beats 4 to 55.5";
    EXPECT_DOUBLE_EQ(rows.front().beat, 4);
    EXPECT_DOUBLE_EQ(rows.back().beat, 55.5);
    auto most = std::max_element(rows.begin(), rows.end(),
                                 [](const ArrivalRow &a, const ArrivalRow &b) { return a.arrivalDb < b.arrivalDb; });
    EXPECT_DOUBLE_EQ(most->beat, 40);
    EXPECT_DOUBLE_EQ(most->levelDb, 0) << "the tone's half beat is the loudest";

    // Where the beats before differ from each other (a thump every half beat
    // that grows and falls back every thirteen), the table measures each
    // half beat against the same slots as the cue table does.
    Stereo swell = piece(60, [](int64_t f, int) {
        const int64_t halfBeat = f / 5512;
        double t = static_cast<double>(f % 5512) / kSampleRate;
        return std::sin(2 * M_PI * 100 * t) * std::exp(-t / 0.05) * 0.05 * static_cast<double>(1 + halfBeat % 13);
    });
    score.cues = {{13, "on"}, {21.5, "off"}};
    const std::vector<CueRow> cues = cueTable(score, swell, swell);
    rows = arrivalTable(score, swell);
    ASSERT_EQ(rows.size(), 104u);
    EXPECT_DOUBLE_EQ(rows[(13 - 4) * 2].arrivalDb, cues[0].arrivalDb);
    EXPECT_DOUBLE_EQ(rows[(21.5 - 4) * 2].arrivalDb, cues[1].arrivalDb);
}

TEST(KvorSynthMeasure, TheFormFindsGroovesAStopTheMotifInAnyKeyAndARepeatedBar) {
    Score s = parse(
        "length 600000\nbeat 11025 0\nstop 48\n"
        "pattern g 4\n kick 1 xxxx\n hat 0.5 xxxxxxxx\nend\n"
        "pattern b 4\n bass 0.5 a1 a1 a2 a1 a1 a1 a2 a1\nend\n"
        "pattern m 4\n lead 0.5 e5 - - a5 g5 - e5 -\nend\n"
        "play g 0 16\nplay b 0 16\nplay g 18 44\nplay b 18 44\n"
        "play m 20 28\n"
        "hit lead 32 d5 1 0.8\nhit lead 33 g5 0.5 0.8\nhit lead 33.5 f5 1 0.8\nhit lead 34.5 a5 1 0.8\n"
        "hit bell 36 e5 1 0.8\nhit bell 37 a5 0.5 0.8\nhit bell 37.5 b5 1 0.8\n");
    std::vector<FormRow> rows = formTable(s, mixPiece(s));
    std::vector<std::string> seen;
    for (const FormRow &r : rows) {
        if (r.kind == "bar") continue;
        char text[128];
        std::snprintf(text, sizeof text, "%s %g %g %s", r.kind.c_str(), r.beat, r.beats, r.detail.c_str());
        seen.push_back(text);
    }
    // The bells' E A B is no statement: the answer must fall a tone.
    EXPECT_EQ(seen, (std::vector<std::string>{"stop 16 2 nothing", "stretch 0 16 -", "stretch 18 26 -",
                                              "motif 20 0 lead", "motif 24 0 lead", "motif 32 0 lead",
                                              "repeat 24 20 lead"}));
    for (const FormRow &r : rows) {
        if (r.kind == "stop") {
            EXPECT_GT(r.value, 10.0) << "the mix falls silent";
        }
    }
}

} // namespace
