// Numbers on the tools' command lines and in their text inputs (kvor-synth's
// score): the whole text must be one number in the stated range, or the tool
// refuses it. No tool converts a number any other way.
#pragma once

#include <cstdint>

namespace tools {

// A whole number in decimal, optional sign, nothing else; true when it lies in
// [lo, hi] ("1e3", "0x10", " 5", "5s" and out-of-range values are refused).
bool parseInteger(const char *text, int64_t lo, int64_t hi, int64_t &value);
bool parseInteger(const char *text, int lo, int hi, int &value);

// A finite decimal number (fractions and exponents allowed) in [lo, hi].
bool parseReal(const char *text, double lo, double hi, double &value);

} // namespace tools
