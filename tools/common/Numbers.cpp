#include "tools/common/Numbers.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>

namespace tools {

namespace {

// strtoll and strtod accept leading blanks; a number on a command line must
// not have any.
bool startsLikeNumber(const char *text) { return text && *text && !std::isspace(static_cast<unsigned char>(*text)); }

} // namespace

bool parseInteger(const char *text, int64_t lo, int64_t hi, int64_t &value) {
    if (!startsLikeNumber(text)) return false;
    char *end = nullptr;
    errno = 0;
    long long v = std::strtoll(text, &end, 10);
    if (errno != 0 || *end != '\0' || v < lo || v > hi) return false;
    value = v;
    return true;
}

bool parseInteger(const char *text, int lo, int hi, int &value) {
    int64_t v = 0;
    if (!parseInteger(text, int64_t(lo), int64_t(hi), v)) return false;
    value = static_cast<int>(v);
    return true;
}

bool parseReal(const char *text, double lo, double hi, double &value) {
    if (!startsLikeNumber(text)) return false;
    char *end = nullptr;
    errno = 0;
    double v = std::strtod(text, &end);
    // ERANGE also reports underflow (1e-400): such a value is refused too.
    if (errno != 0 || *end != '\0' || !std::isfinite(v) || v < lo || v > hi) return false;
    // Hexadecimal and the words inf/nan are not numbers a person types here.
    for (const char *p = text; p < end; ++p)
        if (std::isalpha(static_cast<unsigned char>(*p)) && *p != 'e' && *p != 'E') return false;
    value = v;
    return true;
}

} // namespace tools
