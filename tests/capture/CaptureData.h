// The data folder the capture tests render: every picture the show loads,
// drawn here (a distinct colour per picture, a checker pattern, a bright band
// along the top edge so that a flipped or mirrored texture shows, soft round
// alpha for stars and dots), stored in a RAR archive made with the test
// archive writer, and a silent kvor.mp3 of 118 s with a 440 Hz tone from
// music second 1.0 to 1.5, made with sox and lame. Independent of the show's
// real content, so the golden frames change only when the system does.
#pragma once

#include <string>

// Fills `dir` (created if needed) with demo.taa and kvor.mp3. Returns false
// with `error` set when a file or a tool fails.
bool makeCaptureData(const std::string &dir, std::string &error);

// Music second at which the tone starts.
constexpr double kToneAt = 1.0;
