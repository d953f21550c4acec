// Runs extractMember on archives written by the test, with the reader's log
// in a folder of the test's own and its messages captured.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "ArchiveFixture.h"
#include "rarfilelib/RARFileLib.h"

namespace fixture {

inline const std::string &testDir() {
    static std::string dir = [] {
        char tmpl[] = "/tmp/rarfilelib-test-XXXXXX";
        const char *d = mkdtemp(tmpl);
        std::string path(d ? d : "/tmp");
        // The reader's log goes to this folder, never to the shared default.
        setDebugLogPath((path + "/debug_unrar.txt").c_str());
        // Removed at exit (through a copy that outlives the static string).
        static const std::string *forCleanup = new std::string(path);
        if (d) std::atexit([] { std::filesystem::remove_all(*forCleanup); });
        return path;
    }();
    return dir;
}

inline std::string corpusPath(const std::string &name) { return std::string(VELMORA_RAR_CORPUS) + "/" + name; }

struct Extraction {
    int result = -1;
    Bytes data;
    uint32_t size = 0xDEADBEEF;
    bool nullData = true;
    std::vector<std::string> messages; // everything the reader logged
    // The messages between the opening "Extracting" entry and the closing one.
    std::vector<std::string> causes() const {
        std::vector<std::string> c;
        for (size_t i = 1; i + 1 < messages.size(); i++) c.push_back(messages[i]);
        return c;
    }
};

inline void collect(const char *message, void *out) {
    static_cast<std::vector<std::string> *>(out)->push_back(message);
}

inline Extraction extractFrom(const std::string &path, const std::string &member, const char *password = nullptr) {
    Extraction e;
    setDebugLogListener(collect, &e.messages);
    unsigned char *out = reinterpret_cast<unsigned char *>(1);
    e.result = extractMember(&out, &e.size, member.c_str(), path.c_str(), password);
    setDebugLogListener(nullptr, nullptr);
    e.nullData = out == nullptr;
    if (out) {
        e.data.assign(out, out + e.size);
        std::free(out);
    }
    return e;
}

inline Extraction extract(const Bytes &archive, const std::string &member, const char *password = nullptr) {
    std::string path = testDir() + "/fixture.rar";
    EXPECT_TRUE(writeFile(path, archive));
    return extractFrom(path, member, password);
}

} // namespace fixture
