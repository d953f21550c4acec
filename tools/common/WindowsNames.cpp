/*
 * Checks that text is well-formed UTF-8, tells whether one path component is a Windows device
 * name, and reduces a component to a name Windows takes as a file. utf8Length checks one sequence
 * at a time and serves both isUtf8 and windowsFileName: whole valid sequences are copied and each
 * bad byte becomes '_'. sameLetters compares case-insensitively against upper-case device names.
 * windowsFileName calls isWindowsDeviceName last, on the already reduced name.
 */
#include "tools/common/WindowsNames.h"

#include <cctype>

namespace tools {

namespace {

// The length of the UTF-8 sequence at `s[i]`, or 0 when the bytes there are
// not one (overlong forms and surrogates included).
size_t utf8Length(const std::string &s, size_t i) {
    // A read past the end yields 0, which no continuation range accepts, so a sequence cut off at
    // the end of the string gives 0 instead of reading out of bounds.
    const auto at = [&s](size_t k) { return k < s.size() ? static_cast<unsigned char>(s[k]) : 0u; };
    const unsigned c = at(i);
    const auto cont = [&](size_t k, unsigned lo = 0x80, unsigned hi = 0xBF) { return at(k) >= lo && at(k) <= hi; };
    if (c < 0x80) return 1;
    // 0xC0 and 0xC1 are left out because they could only start overlong two-byte forms.
    if (c >= 0xC2 && c <= 0xDF) return cont(i + 1) ? 2 : 0;
    if (c >= 0xE0 && c <= 0xEF) {
        // After 0xE0 the second byte must be at least 0xA0, otherwise the form is overlong. After
        // 0xED it must be at most 0x9F, otherwise it encodes a surrogate.
        const bool second = c == 0xE0 ? cont(i + 1, 0xA0) : c == 0xED ? cont(i + 1, 0x80, 0x9F) : cont(i + 1);
        return second && cont(i + 2) ? 3 : 0;
    }
    if (c >= 0xF0 && c <= 0xF4) {
        // After 0xF0 the second byte must be at least 0x90, otherwise the form is overlong. After
        // 0xF4 it must be at most 0x8F, which keeps code points at or under U+10FFFF.
        const bool second = c == 0xF0 ? cont(i + 1, 0x90) : c == 0xF4 ? cont(i + 1, 0x80, 0x8F) : cont(i + 1);
        return second && cont(i + 2) && cont(i + 3) ? 4 : 0;
    }
    return 0;
}

// `b` must be upper case, and both strings must end together, so "CONX" does not match "CON".
bool sameLetters(const std::string &a, const char *b) {
    size_t i = 0;
    for (; i < a.size() && b[i]; i++)
        if (std::toupper(static_cast<unsigned char>(a[i])) != b[i]) return false;
    return i == a.size() && !b[i];
}

} // namespace

bool isUtf8(const std::string &text) {
    for (size_t i = 0; i < text.size();) {
        const size_t n = utf8Length(text, i);
        if (n == 0) return false;
        i += n;
    }
    return true;
}

bool isWindowsDeviceName(const std::string &name) {
    // Only the part before the first dot counts, with trailing spaces dropped: "nul.txt" gives
    // "nul" and "CON  " gives "CON".
    std::string stem = name.substr(0, name.find('.'));
    while (!stem.empty() && stem.back() == ' ') stem.pop_back();
    for (const char *device : {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"})
        if (sameLetters(stem, device)) return true;
    // COM and LPT need a suffix after the three letters, so "COM" alone is not a device.
    if (stem.size() < 4 || (!sameLetters(stem.substr(0, 3), "COM") && !sameLetters(stem.substr(0, 3), "LPT")))
        return false;
    const std::string number = stem.substr(3);
    // A digit, or the superscripts one to three, which Windows counts too.
    return (number.size() == 1 && std::isdigit(static_cast<unsigned char>(number[0]))) || number == "\xC2\xB9" ||
           number == "\xC2\xB2" || number == "\xC2\xB3";
}

bool windowsFileName(const std::string &name, std::string &safe) {
    size_t start = 0;
    // A drive prefix is only a letter and a colon at the very start: "C:a" becomes "a", while a
    // colon anywhere later becomes '_'.
    if (name.size() >= 2 && std::isalpha(static_cast<unsigned char>(name[0])) && name[1] == ':') start = 2;
    safe.clear();
    for (size_t i = start; i < name.size();) {
        const size_t n = utf8Length(name, i);
        const unsigned char c = static_cast<unsigned char>(name[i]);
        // An invalid byte is replaced on its own and the scan resumes at the next byte, so each
        // bad byte becomes exactly one '_'.
        if (n == 0 || c < 0x20 || std::string("<>:\"|?*/\\").find(char(c)) != std::string::npos) {
            safe += '_';
            i++;
        } else {
            safe.append(name, i, n);
            i += n;
        }
    }
    while (!safe.empty() && (safe.back() == '.' || safe.back() == ' ')) safe.pop_back();
    if (safe.empty()) return false;
    // This runs after trailing dots are stripped, so "CON." has already become "CON" and comes out
    // as "_CON".
    if (isWindowsDeviceName(safe)) safe.insert(0, "_");
    return true;
}

} // namespace tools
