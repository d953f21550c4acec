// The rule that turns a member name into a file name Windows takes as it is
// (taa.exe's default output name): nothing may reach another drive, a stream
// or a device, and what cannot be a name is refused.
#include <gtest/gtest.h>

#include <string>

#include "tools/common/WindowsNames.h"

namespace {

struct NameCase {
    const char *name;
    const char *safe; // null: refused
};

TEST(WindowsNames, MemberNamesBecomeNamesInTheFolder) {
    const NameCase cases[] = {
        {"cow.tga", "cow.tga"},
        {"C:evil.txt", "evil.txt"},          // drive-relative: would go to drive C
        {"z:..", nullptr},                   // a drive and a climb, nothing else
        {"C:", nullptr},
        {"a.txt:stream", "a.txt_stream"},    // an alternate data stream
        {"a.txt::$DATA", "a.txt__$DATA"},
        {"1:2", "1_2"},                      // a digit is no drive
        {"NUL", "_NUL"},                     // devices, any case, any extension
        {"con.txt", "_con.txt"},
        {"Com1.tar.gz", "_Com1.tar.gz"},
        {"LPT9", "_LPT9"},
        {"COM\xC2\xB9", "_COM\xC2\xB9"},     // COM with superscript one
        {"AUX  .txt", "_AUX  .txt"},         // blanks before the dot count for nothing
        {"CON.", "_CON"},                    // trailing dot dropped, then a device
        {"conout$", "_conout$"},
        {"COM10", "COM10"},                  // not devices
        {"console", "console"},
        {"nul_", "nul_"},
        {"name. . ", "name"},                // trailing dots and blanks dropped
        {"...", nullptr},
        {".", nullptr},
        {"..", nullptr},
        {"   ", nullptr},
        {".hidden", ".hidden"},
        {"a<b>c\"d|e?f*g", "a_b_c_d_e_f_g"},
        {"tab\there\x01", "tab_here_"},
        {"\xCE\xA9mega \xC3\xBCn\xC3\xAF.tga", "\xCE\xA9mega \xC3\xBCn\xC3\xAF.tga"}, // UTF-8 kept
        {"bad\xFF\xC3(.tga", "bad__(.tga"},  // not UTF-8: no character
        {"\xED\xA0\x80x", "___x"},           // a surrogate
        {"\xE0\x80\xAFx", "___x"},           // an overlong '/'
    };
    for (const NameCase &c : cases) {
        SCOPED_TRACE(c.name);
        std::string safe = "(unchanged)";
        const bool ok = tools::windowsFileName(c.name, safe);
        EXPECT_EQ(ok, c.safe != nullptr) << safe;
        if (ok && c.safe) { EXPECT_EQ(safe, c.safe); }
    }
}

} // namespace
