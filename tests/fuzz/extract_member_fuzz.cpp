// libFuzzer target for extractMember: any input must end in result 0 or 1
// without touching memory outside a buffer, hanging or leaking.
//
// Input layout: one byte n, then n bytes of the wanted member name, then one
// byte of options (bit 0: pass the password "password"), then the archive.
// The archive goes to a private file, since the reader takes a path.
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "rarfilelib/RARFileLib.h"

namespace {

std::string archivePath;

void listen(const char *message, void *) {
    // Touch the whole message so that a bad format argument shows.
    volatile size_t n = std::strlen(message);
    (void)n;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    const char *dir = std::getenv("TMPDIR");
    archivePath = std::string(dir && *dir ? dir : "/tmp") + "/extract_member_fuzz." + std::to_string(getpid());
    setDebugLogPath(nullptr);
    setDebugLogListener(listen, nullptr);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 2) return 0;
    size_t nameLen = data[0];
    if (size < 2 + nameLen) return 0;
    std::string name(reinterpret_cast<const char *>(data + 1), nameLen);
    uint8_t options = data[1 + nameLen];
    const uint8_t *archive = data + 2 + nameLen;
    size_t archiveSize = size - 2 - nameLen;

    FILE *f = std::fopen(archivePath.c_str(), "wb");
    if (!f) return 0;
    std::fwrite(archive, 1, archiveSize, f);
    std::fclose(f);

    unsigned char *out = nullptr;
    uint32_t outSize = 0;
    int r = extractMember(&out, &outSize, name.c_str(), archivePath.c_str(), (options & 1) ? "password" : nullptr);
    if (r != 0 && r != 1) std::abort();
    if (r == 0 && (out != nullptr || outSize != 0)) std::abort();
    if (r == 1) {
        if (!out) std::abort();
        // The whole buffer must be initialised and addressable.
        volatile uint8_t sum = 0;
        for (uint32_t i = 0; i < outSize; i++) sum = uint8_t(sum + out[i]);
        std::free(out);
    }
    return 0;
}
