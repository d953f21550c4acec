// kvor-synth: renders a score to a 16-bit stereo WAV at 44,100 Hz.
//
//   kvor-synth SCORE OUT.wav
//
// Prints the piece's length, integrated loudness and sample peak. Exit status
// 0 on success; 1 with a message (file, or score line) on any error.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "Synth.h"
#include "tools/common/OutputFile.h"

namespace {

void put16(std::vector<unsigned char>& b, unsigned v) { b.push_back(v & 255); b.push_back(v >> 8 & 255); }
void put32(std::vector<unsigned char>& b, uint32_t v) { put16(b, v & 0xffff); put16(b, v >> 16); }

bool writeWav(const char* path, const Stereo& piece, std::string& error) {
  const uint32_t dataBytes = static_cast<uint32_t>(piece.samples.size() * 2);
  std::vector<unsigned char> b;
  b.reserve(44 + dataBytes);
  for (char c : std::string("RIFF")) b.push_back(c);
  put32(b, 36 + dataBytes);
  for (char c : std::string("WAVEfmt ")) b.push_back(c);
  put32(b, 16);
  put16(b, 1);  // PCM
  put16(b, 2);
  put32(b, kSampleRate);
  put32(b, kSampleRate * 4);
  put16(b, 4);
  put16(b, 16);
  for (char c : std::string("data")) b.push_back(c);
  put32(b, dataBytes);
  for (float x : piece.samples) {
    long v = std::lround(x * 32767.0f);
    v = v > 32767 ? 32767 : v < -32768 ? -32768 : v;
    put16(b, static_cast<unsigned>(v) & 0xffff);
  }
  return tools::writeWholeFile(path, tools::Existing::replace, b.data(), b.size(), error);
}

// A score is text of a few kilobytes; anything this large is not one.
constexpr uint64_t kMaxScoreBytes = 16u << 20;

}  // namespace

int run(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: kvor-synth SCORE OUT.wav\n");
    return 1;
  }
  std::vector<uint8_t> text;
  std::string error;
  if (!tools::readWholeFile(argv[1], kMaxScoreBytes, text, error)) {
    std::fprintf(stderr, "kvor-synth: cannot read %s\n", error.c_str());
    return 1;
  }
  Score score;
  if (!parseScore(std::string(text.begin(), text.end()), score, error)) {
    std::fprintf(stderr, "kvor-synth: %s: %s\n", argv[1], error.c_str());
    return 1;
  }
  Stereo piece = mixPiece(score);
  float peak = 0;
  for (float x : piece.samples) peak = std::max(peak, std::fabs(x));
  if (!writeWav(argv[2], piece, error)) {
    std::fprintf(stderr, "kvor-synth: %s\n", error.c_str());
    return 1;
  }
  std::printf("kvor-synth: %lld frames (%.3f s), %zu notes, %.2f LUFS, peak %.2f dBFS\n",
              static_cast<long long>(score.totalFrames),
              static_cast<double>(score.totalFrames) / kSampleRate, score.events.size(),
              integratedLoudness(piece), 20.0 * std::log10(std::max(peak, 1e-9f)));
  return 0;
}

int main(int argc, char** argv) {
  try {
    return run(argc, argv);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "kvor-synth: %s\n", e.what());
    return 1;
  }
}
