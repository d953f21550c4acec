// The tools as a hostile or careless user drives them: what is planted at an
// output or temporary name, pipes and huge files as inputs, numbers out of
// range, paths and names beyond the reader's limits. Each case runs the real
// program (under `timeout`, so a regression that blocks fails instead of
// hanging) in a folder of the test's own, on a small fixture.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "rarfilelib/ArchiveFixture.h"
#include "tools/common/Numbers.h"

namespace {

std::string slurp(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

struct ToolRun {
    int status = -1;    // 124: stopped by timeout
    std::string output; // standard output and error
};

// A scratch folder per test, removed afterwards; commands run inside it.
class ToolFaults : public ::testing::Test {
public:
    void SetUp() override {
        char tmpl[] = "/tmp/tools-faults-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
    }
    void TearDown() override { std::system(("rm -rf '" + dir + "'").c_str()); }

    std::string path(const std::string &name) const { return dir + "/" + name; }

    ToolRun run(const std::string &command, int seconds = 60) const {
        const std::string out = path(".run-output");
        const std::string line =
            "cd '" + dir + "' && { timeout " + std::to_string(seconds) + " " + command + "; } >'" + out + "' 2>&1";
        const int raw = std::system(line.c_str());
        ToolRun r;
        r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        r.output = slurp(out);
        std::remove(out.c_str());
        return r;
    }
    void shell(const std::string &command) const {
        ASSERT_EQ(std::system(("cd '" + dir + "' && " + command).c_str()), 0) << command;
    }
    bool isLink(const std::string &name) const {
        struct stat st;
        return lstat(path(name).c_str(), &st) == 0 && S_ISLNK(st.st_mode);
    }

    std::string dir;
};

const std::string kTaa = TAA_PATH;
const std::string kCapture = std::string(CAPTURE_PATH) + " --quiet";
const std::string kPlay = PLAY_PATH;
const std::string kTgaconv = TGACONV_PATH;
const std::string kSynth = KVOR_SYNTH_PATH;

// One case of a table: a planted setup, the command, what must come of it.
struct Case {
    const char *what;
    std::string setup;   // shell commands in the scratch folder
    std::string command; // the tool's command line
    int status;
    const char *message;  // in the tool's output; "" for none
    std::string keptFile; // this file must still hold `kept`
    const char *kept;
};

void runTable(const ToolFaults &t, const std::vector<Case> &cases) {
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        if (!c.setup.empty()) t.shell(c.setup);
        const ToolRun r = t.run(c.command);
        EXPECT_EQ(r.status, c.status) << r.output;
        EXPECT_NE(r.output.find(c.message), std::string::npos) << r.output;
        if (!c.keptFile.empty()) { EXPECT_EQ(slurp(t.path(c.keptFile)), c.kept); }
    }
}

} // namespace

// Outputs: nothing planted at the target or at a temporary name is written
// through or destroyed, and refusals come before the work.
TEST_F(ToolFaults, OutputsNeverWriteThroughWhatIsInTheWay) {
    shell("echo data > a.txt && echo victim > victim.txt && " + kTaa + " create x.rar a.txt");
    const std::string longName(250, 'n');
    runTable(*this, {
                        {"create keeps a file at the old temporary name", "echo keep > y.rar.tmp",
                         kTaa + " create y.rar a.txt", 0, "", "y.rar.tmp", "keep\n"},
                        {"create does not follow a link at the old temporary name", "ln -s victim.txt z.rar.tmp",
                         kTaa + " create z.rar a.txt", 0, "", "victim.txt", "victim\n"},
                        {"create -f does not replace a link at the archive", "ln -s victim.txt l.rar",
                         kTaa + " create -f l.rar a.txt", 1, "symbolic link", "victim.txt", "victim\n"},
                        {"create without -f keeps an existing archive", "", kTaa + " create a.txt x.rar", 1,
                         "exists (use -f", "a.txt", "data\n"},
                        {"extract does not follow a link at the target", "ln -s victim.txt out.txt",
                         kTaa + " extract x.rar a.txt -o out.txt", 1, "symbolic link", "victim.txt", "victim\n"},
                        {"extract refuses a named pipe as the target", "mkfifo pipe.txt",
                         kTaa + " extract x.rar a.txt -o pipe.txt", 1, "not a regular file", "", ""},
                        {"extract refuses a device as the target", "", kTaa + " extract x.rar a.txt -o /dev/null", 1,
                         "not a regular file", "", ""},
                        {"extract writes a target name of 250 bytes", "", kTaa + " extract x.rar a.txt -o " + longName,
                         0, "", longName, "data\n"},
                    });
    EXPECT_FALSE(isLink("z.rar"));
    EXPECT_NE(std::system(("ls -A '" + dir + "' | grep -q 'XXXXXX\\|^[.].*[.]......$'").c_str()), 0)
        << "a temporary file was left behind";
}

// A file the user keeps read-only: refused when the user may not write to
// it (as cp refuses it), otherwise (root) replaced with its mode and owner.
TEST_F(ToolFaults, ExtractKeepsAReadOnlyFileReadOnly) {
    shell("echo data > a.txt && " + kTaa + " create x.rar a.txt && echo old > ro.txt && chmod 0444 ro.txt");
    if (geteuid() == 0) shell("chown 65534:65534 ro.txt");
    const ToolRun r = run(kTaa + " extract x.rar a.txt -o ro.txt");
    struct stat st;
    ASSERT_EQ(stat(path("ro.txt").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0444u);
    if (geteuid() == 0) {
        EXPECT_EQ(r.status, 0) << r.output;
        EXPECT_EQ(slurp(path("ro.txt")), "data\n");
        EXPECT_EQ(st.st_uid, 65534u);
    } else {
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.output.find("read-only"), std::string::npos) << r.output;
        EXPECT_EQ(slurp(path("ro.txt")), "old\n");
    }
}

// The capture claims its outputs before it renders: a link at the sound
// track's old name is not followed, an unwritable --stats or --storyboard
// fails at once.
TEST_F(ToolFaults, CaptureOutputsAreSafeAndCheckedFirst) {
    shell(std::string(SHOW_DATA_PATH) + " . 2 && echo victim > victim.txt");
    const std::string capture = "env -u DISPLAY " + kCapture + " --data .";
    runTable(*this,
             {
                 {"--video does not follow a link at the sound track's old name", "ln -s victim.txt v.mp4.sound.raw",
                  capture + " --video v.mp4 --to 0.1", 0, "wrote", "victim.txt", "victim\n"},
                 {"--stats to a folder that does not exist", "", capture + " --null --to 0.1 --stats no/s.tsv", 1,
                  "cannot write", "", ""},
                 {"--storyboard to a folder that does not exist", "", capture + " --storyboard no/s.png --at 1", 1,
                  "cannot write", "", ""},
                 {"--storyboard over a named pipe", "mkfifo board.png", capture + " --storyboard board.png --at 1", 1,
                  "not a regular file", "", ""},
             });
    // Refused before anything ran: no frame was rendered for the last three.
    EXPECT_EQ(run(capture + " --null --to 0.1 --stats no/s.tsv").output.find("frames run"), std::string::npos);
    struct stat st;
    EXPECT_EQ(stat(path("v.mp4").c_str(), &st), 0);
}

// A full disk while frames are written (a file size limit stands in for it:
// writes past it fail as on a full disk; the display server runs outside the
// limit): the capture stops with status 1, says why, and counts no frame as
// written that did not reach the disk.
TEST_F(ToolFaults, CaptureOnAFullDiskSaysSo) {
    shell(std::string(SHOW_DATA_PATH) + " . 2");
    const std::string limited = std::string(VELMORA_SOURCE_DIR) +
                                "/tests/with-xvfb.sh 24 sh -c 'trap \"\" XFSZ; ulimit -f 1; exec \"$0\" \"$@\"' ";
    const ToolRun r = run(limited + kCapture + " --data . --frames fr --to 0.1");
    EXPECT_EQ(r.status, 1) << r.output;
    EXPECT_NE(r.output.find("cannot write"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find(", 0 written"), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("wrote "), std::string::npos) << r.output;
}

// Inputs that are not regular files are refused at once, never waited on.
TEST_F(ToolFaults, PipesAsInputsAreRefusedWithoutBlocking) {
    shell("mkfifo pipe.rar pipe.txt pipe.mp3 pipe.wav && mkdir data && mkfifo data/demo.taa data/kvor.mp3");
    runTable(*this, {
                        {"create from a pipe", "", kTaa + " create p.rar pipe.txt", 1, "not a regular file", "", ""},
                        {"extract from a pipe", "", kTaa + " extract pipe.rar a.txt -o a.txt", 1, "Error opening file.",
                         "", ""},
                        {"list a pipe", "", kTaa + " list pipe.rar", 1, "not a regular file", "", ""},
                        {"test a pipe", "", kTaa + " test pipe.rar", 1, "not a regular file", "", ""},
                        {"play a pipe (stream)", "", kPlay + " pipe.mp3 --device -2", 1, "not a regular file", "", ""},
                        {"play a pipe (sample)", "", kPlay + " pipe.wav --device -2", 1, "not a regular file", "", ""},
                        {"capture from a data folder of pipes", "",
                         "env -u DISPLAY " + kCapture + " --data data --null", 1, "demo.taa is not in", "", ""},
                    });
}

// Sizes are judged before anything is read or allocated: a sparse file of
// 5 GB costs nothing to make, and must cost nothing to refuse. (Outside the
// sanitizer build the address space is also capped, so that a regression
// fails quickly instead of filling the machine's memory.)
TEST_F(ToolFaults, SizesAreCheckedBeforeReading) {
    shell("truncate -s 5G huge.bin && echo a > a.txt");
#if defined(__SANITIZE_ADDRESS__)
    const std::string cap;
#else
    const std::string cap = "sh -c 'ulimit -v 1000000; exec \"$0\" \"$@\"' ";
#endif
    const std::string manyAt = [] {
        std::string s = "0";
        for (int i = 1; i <= 1000; ++i) s += "," + std::to_string(i * 0.1);
        return s;
    }();
    const std::string capture = "env -u DISPLAY " + kCapture;
    runTable(*this, {
                        {"create from a 5 GB input", "", cap + kTaa + " create big.rar a.txt huge.bin", 1, "too large",
                         "", ""},
                        {"storyboard every 1e-300 s", "", capture + " --storyboard s.png --every 1e-300", 2,
                         "storyboard positions", "", ""},
                        {"storyboard at 1001 positions", "", capture + " --storyboard s.png --at " + manyAt, 2,
                         "bad value for --at", "", ""},
                        {"storyboard frames beyond the memory bound", "",
                         capture + " --storyboard s.png --every 1 --size 4096x4096", 2, "MiB", "", ""},
                    });
    struct stat st;
    EXPECT_NE(stat(path("big.rar").c_str(), &st), 0);
}

// Numbers on every tool's command line are range-checked.
TEST_F(ToolFaults, NumbersOutOfRangeAreUsageErrors) {
    shell("echo x > m.mp3");
    const std::string capture = "env -u DISPLAY " + kCapture + " --null";
    runTable(*this, {
                        {"play --device 1e300", "", kPlay + " m.mp3 --device 1e300", 2, "--device", "", ""},
                        {"play --device beyond int", "", kPlay + " m.mp3 --device 4294967295", 2, "--device", "", ""},
                        {"play --seconds 1e400", "", kPlay + " m.mp3 --seconds 1e400", 2, "--seconds", "", ""},
                        {"play --seconds nan", "", kPlay + " m.mp3 --seconds nan", 2, "--seconds", "", ""},
                        {"capture --fps 1e300", "", capture + " --fps 1e300", 2, "bad value for --fps", "", ""},
                        {"capture --to 1e300", "", capture + " --to 1e300", 2, "bad value for --to", "", ""},
                        {"capture --size 4294967297x480", "", capture + " --size 4294967297x480", 2,
                         "bad value for --size", "", ""},
                        {"tgaconv --size 4294967297x1", "", kTgaconv + " --size 4294967297x1 a.png b.tga", 2, "--size",
                         "", ""},
                    });
    // The one parser behind them all.
    int64_t v = 0;
    EXPECT_TRUE(tools::parseInteger("-2", -2, 10, v));
    EXPECT_EQ(v, -2);
    for (const char *bad : {"", " 1", "1 ", "1e3", "0x10", "+", "11", "-3", "99999999999999999999"})
        EXPECT_FALSE(tools::parseInteger(bad, -2, 10, v)) << bad;
    double d = 0;
    EXPECT_TRUE(tools::parseReal("2.5e-1", 0, 1, d));
    EXPECT_EQ(d, 0.25);
    for (const char *bad : {"", "inf", "nan", "0x1p3", "1e400", "1e-400", "2", "-0.5", "1,5"})
        EXPECT_FALSE(tools::parseReal(bad, 0, 1, d)) << bad;
}

// The reader's length limits: an archive path of 318 bytes whose first 255
// name another archive, a member name and a password beyond them.
TEST_F(ToolFaults, LimitsOfTheReaderAreRefusedNotCut) {
    shell("echo right > a.txt && " + kTaa + " create x.rar a.txt");
    std::string prefix = dir + "/";
    prefix += std::string(255 - prefix.size() - 4, 'p') + ".rar";
    ASSERT_EQ(prefix.size(), 255u);
    shell("mkdir -p '" + prefix + "x/" + std::string(50, 'q') + "' && echo wrong > a.txt && " + kTaa + " create '" +
          prefix + "' a.txt && cp x.rar '" + prefix + "x/" + std::string(50, 'q') + "/x.rar'");
    const std::string longPath = prefix + "x/" + std::string(50, 'q') + "/x.rar";
    ASSERT_GT(longPath.size(), 300u);
    const std::string longPassword(255, 'w');
    runTable(*this, {
                        {"extract from a 300-byte path", "", kTaa + " extract '" + longPath + "' a.txt -o got.txt", 2,
                         "archive path is longer than 255 bytes", "", ""},
                        {"test a 300-byte path", "", kTaa + " test '" + longPath + "'", 2, "longer than 255", "", ""},
                        {"extract with a 260-byte member name", "", kTaa + " extract x.rar " + std::string(260, 'm'), 2,
                         "member name is longer than 259", "", ""},
                        {"extract with a 255-byte password", "", kTaa + " extract x.rar a.txt -p " + longPassword, 2,
                         "password is longer than 254", "", ""},
                        {"create with a 128-byte password", "",
                         kTaa + " create -p " + std::string(128, 'w') + " p.rar a.txt", 2, "longer than 127", "", ""},
                    });
    struct stat st;
    EXPECT_NE(stat(path("got.txt").c_str(), &st), 0);
    // 127 bytes are still fine, for taa and for unar.
    const std::string pw(127, 'w');
    ASSERT_EQ(run(kTaa + " create -p " + pw + " ok.rar a.txt").status, 0);
    ASSERT_EQ(run("unar -q -D -p " + pw + " -o unar ok.rar").status, 0);
    EXPECT_EQ(slurp(path("unar/a.txt")), "wrong\n");
}

// Member names: only plain relative names, each once, printed harmlessly.
TEST_F(ToolFaults, MemberNamesAreCheckedAndPrintedSafely) {
    shell("mkdir sub && echo a > a.txt && echo b > sub/b.txt && printf x > 'up\\\\x'");
    for (const char *name :
         {"../a.txt", "sub/../a.txt", "./a.txt", "/etc/hostname", "..\\\\\\\\up.txt", "sub//b.txt"}) {
        const ToolRun r = run(kTaa + " create n.rar '" + std::string(name) + "'");
        EXPECT_EQ(r.status, 2) << name << ": " << r.output;
        EXPECT_NE(r.output.find("member name"), std::string::npos) << r.output;
    }
    ToolRun dup = run(kTaa + " create n.rar a.txt A.TXT");
    EXPECT_EQ(dup.status, 2);
    EXPECT_NE(dup.output.find("same member name"), std::string::npos) << dup.output;
    struct stat st;
    EXPECT_NE(stat(path("n.rar").c_str(), &st), 0);

    // An archive from elsewhere with a control character in a name.
    using fixture::ArchiveWriter;
    ASSERT_TRUE(fixture::writeFile(
        path("ctl.rar"),
        ArchiveWriter().add(ArchiveWriter::stored("evil\x1b[2Jname\n.txt", fixture::bytesOf("x"))).data));
    for (const char *command : {"list", "test"}) {
        const ToolRun r = run(kTaa + " " + command + " ctl.rar");
        EXPECT_EQ(r.status, 0) << r.output;
        EXPECT_NE(r.output.find("evil\\x1b[2Jname\\x0a.txt"), std::string::npos) << r.output;
        EXPECT_EQ(r.output.find('\x1b'), std::string::npos);
    }
}

// A member whose header CRC is wrong is used (as the show uses it), but the
// tool says so: a warning line and exit status 3. `taa test` walks the
// archive once: the broken first header is met (and logged) once, not once
// per member.
TEST_F(ToolFaults, HeaderCrcFailuresAreWarnedAbout) {
    using fixture::ArchiveWriter;
    ArchiveWriter::File broken = ArchiveWriter::stored("first.txt", fixture::bytesOf("one"));
    broken.breakHeaderCrc = true;
    ArchiveWriter archive(0x0008);
    archive.add(broken);
    for (const char *name : {"b.txt", "c.txt", "d.txt"})
        archive.add(ArchiveWriter::stored(name, fixture::bytesOf(name)));
    ASSERT_TRUE(fixture::writeFile(path("hdr.rar"), archive.data));
    for (const std::string &command : {std::string("list hdr.rar"), std::string("test hdr.rar"),
                                       std::string("extract hdr.rar first.txt -o got.txt")}) {
        const ToolRun r = run("env TAA_DEBUG_LOG=" + path("log.txt") + " " + kTaa + " " + command);
        EXPECT_EQ(r.status, 3) << command << ": " << r.output;
        EXPECT_NE(r.output.find("warning:"), std::string::npos) << r.output;
        EXPECT_NE(r.output.find("wrong header CRC"), std::string::npos) << r.output;
    }
    EXPECT_EQ(slurp(path("got.txt")), "one");
    run("env TAA_DEBUG_LOG=" + path("log.txt") + " " + kTaa + " test hdr.rar");
    const std::string log = slurp(path("log.txt"));
    size_t broken_entries = 0;
    for (size_t at = log.find("- file header broken"); at != std::string::npos;
         at = log.find("- file header broken", at + 1))
        ++broken_entries;
    EXPECT_EQ(broken_entries, 1u) << log;
    EXPECT_EQ(run(kTaa + " test hdr.rar").output.find("4 members OK, 0 failed") != std::string::npos, true);
}

namespace {

// Starts `argv` in `dir` without a shell (so signals reach the tool itself).
pid_t spawnIn(const std::string &dir, const std::vector<std::string> &argv) {
    const pid_t pid = fork();
    if (pid == 0) {
        std::vector<char *> args;
        for (const std::string &a : argv) args.push_back(const_cast<char *>(a.c_str()));
        args.push_back(nullptr);
        if (chdir(dir.c_str()) == 0) execv(args[0], args.data());
        _exit(127);
    }
    return pid;
}

bool hasTemporaryFile(const std::string &dir, const std::string &target) {
    return std::system(("ls -A '" + dir + "' | grep -q '^[.]" + target + "[.]......$'").c_str()) == 0;
}

} // namespace

// The writer's memory does not grow with its input: 45 MB (mostly a sparse file,
// free to make) were over 1.2 GB of memory when the writer held everything; now
// it is a window and a segment. The bound leaves room for the sanitizers.
TEST_F(ToolFaults, CreateMemoryDoesNotGrowWithTheInput) {
    shell("truncate -s 42M big.bin && head -c 3000000 /dev/urandom >> big.bin");
    const pid_t pid = spawnIn(dir, {kTaa, "create", "-m1", "big.rar", "big.bin"});
    int status = 0;
    struct rusage usage;
    ASSERT_EQ(wait4(pid, &status, 0, &usage), pid);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_LT(usage.ru_maxrss, 600L * 1024) << "peak resident KiB";
    const ToolRun r = run(kTaa + " test big.rar");
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("1 members OK"), std::string::npos) << r.output;
}

// Stopped by a signal while it writes, taa leaves neither the archive nor
// its temporary file.
TEST_F(ToolFaults, CreateStoppedBySignalLeavesNoTemporaryFile) {
    shell("head -c 20000000 /dev/urandom > r.bin && truncate -s 200M z.bin");
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(sig);
        const pid_t pid = spawnIn(dir, {kTaa, "create", "-m5", "-s", "s.rar", "r.bin", "z.bin"});
        for (int i = 0; i < 600 && !hasTemporaryFile(dir, "s.rar"); i++)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        ASSERT_TRUE(hasTemporaryFile(dir, "s.rar"));
        kill(pid, sig);
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << status;
        EXPECT_FALSE(hasTemporaryFile(dir, "s.rar"));
        struct stat st;
        EXPECT_NE(stat(path("s.rar").c_str(), &st), 0);
    }
}

// Past the file-size limit (ulimit -f) taa's writes fail with "File too
// large" instead of SIGXFSZ ending it: one line naming the archive, status 1,
// neither the archive nor its temporary file left.
TEST_F(ToolFaults, CreatePastTheFileSizeLimitFailsAndLeavesNothing) {
    shell("head -c 300000 /dev/urandom > r.bin");
    const ToolRun r = run("sh -c 'ulimit -f 100 && exec " + kTaa + " create -m1 big.rar r.bin'");
    EXPECT_EQ(r.status, 1) << r.output;
    EXPECT_NE(r.output.find("taa create: cannot write big.rar: File too large"), std::string::npos) << r.output;
    EXPECT_FALSE(hasTemporaryFile(dir, "big.rar"));
    struct stat st;
    EXPECT_NE(stat(path("big.rar").c_str(), &st), 0);
}

// kvor-synth: a score out of range writes nothing; the tables go through the
// safe output file like the WAV (a link is not written through, a named pipe
// is refused instead of blocking, a hard link's other name keeps its bytes).
TEST_F(ToolFaults, KvorSynthRefusesBadScoresAndWritesTablesSafely) {
    shell("printf 'length 4410\\nbeat 1000 0\\nhit kick 0 x 1 1\\ncue 0 start\\n' > s.score && "
          "printf 'length 4410\\nloudness 300\\nhit kick 0 x 1 1\\n' > nan.score && echo victim > victim.txt");
    const std::string synth = kSynth + " s.score o.wav";
    runTable(*this, {
                        {"a loudness that made the mix NaN", "", kSynth + " nan.score nan.wav", 1,
                         "line 2: loudness must be -70 to 0 LUFS", "", ""},
                        {"--cues over a symbolic link", "ln -s victim.txt cues.tsv", synth + " --cues cues.tsv", 1,
                         "symbolic link", "victim.txt", "victim\n"},
                        {"--lead over a named pipe", "mkfifo lead.tsv", synth + " --lead lead.tsv", 1,
                         "not a regular file", "", ""},
                        {"--cues over a hard link", "ln victim.txt hard.tsv", synth + " --cues hard.tsv", 0,
                         "1 cues", "victim.txt", "victim\n"},
                    });
    struct stat st;
    EXPECT_NE(stat(path("nan.wav").c_str(), &st), 0);
    EXPECT_EQ(slurp(path("hard.tsv")).rfind("beat\tcue", 0), 0u);
}

// kvor-synth's outputs are checked before it renders: none may be the score or
// another output (by identity: a link, a hard link, another spelling), and
// each must be a file it can make. A refusal comes at once, with nothing
// written; before, the score was written over, one output replaced another,
// and a bad table path was found after the WAV had replaced the old one.
TEST_F(ToolFaults, KvorSynthOutputsAreCheckedBeforeRendering) {
    shell("printf 'length 4410\\nbeat 1000 0\\nhit kick 0 x 1 1\\ncue 0 start\\n' > s.score && "
          "echo old > o.wav && mkdir d");
    const std::string score = slurp(path("s.score"));
    const std::string synth = kSynth + " s.score ";
    runTable(*this,
             {
                 {"the output is the score", "", synth + "s.score", 1, "the output s.score is the score", "s.score",
                  score.c_str()},
                 {"--cues is the score", "", synth + "o.wav --cues s.score", 1, "--cues s.score is the score",
                  "o.wav", "old\n"},
                 {"--lead is a hard link of the score", "ln s.score hard.tsv", synth + "o.wav --lead hard.tsv", 1,
                  "--lead hard.tsv is the score", "s.score", score.c_str()},
                 {"the output is a symbolic link to the score", "ln -s s.score link.wav", synth + "link.wav", 1,
                  "is the score", "s.score", score.c_str()},
                 {"--cues is the output", "", synth + "o.wav --cues o.wav", 1,
                  "--cues o.wav is the same file as the output o.wav", "o.wav", "old\n"},
                 {"--form is the output spelt otherwise", "", synth + "o.wav --form d/../o.wav", 1,
                  "is the same file as the output", "o.wav", "old\n"},
                 {"two tables name one new file", "", synth + "o.wav --lead new.tsv --arrivals ./new.tsv", 1,
                  "--arrivals ./new.tsv is the same file as --lead new.tsv", "o.wav", "old\n"},
                 {"a stem is the output", "", synth + "d/kick.wav --stems d", 1,
                  "--stems d/kick.wav is the same file as the output", "", ""},
                 {"--cues in a missing folder", "", synth + "o.wav --cues nowhere/c.tsv", 1, "nowhere/c.tsv",
                  "o.wav", "old\n"},
                 {"--arrivals is a folder", "", synth + "o.wav --arrivals d", 1, "d is a folder", "o.wav", "old\n"},
                 {"--stems in a missing folder", "", synth + "o.wav --stems nowhere", 1, "nowhere/kick.wav",
                  "o.wav", "old\n"},
             });
    EXPECT_EQ(run("env LC_ALL=C ls -A . d").output, ".:\n.run-output\nd\nhard.tsv\nlink.wav\no.wav\ns.score\n\nd:\n")
        << "a new or temporary file was left";
    // The same outputs, distinct, are made.
    const ToolRun r = run(synth + "o.wav --cues c.tsv --lead ./l.tsv --stems d");
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(slurp(path("s.score")), score);
    EXPECT_EQ(slurp(path("o.wav")).rfind("RIFF", 0), 0u);
    EXPECT_EQ(slurp(path("c.tsv")).rfind("beat\tcue", 0), 0u);
    EXPECT_EQ(slurp(path("d/kick.wav")).rfind("RIFF", 0), 0u);
}

// Stopped by a signal while it renders, or stopped from writing by a
// file-size limit, kvor-synth leaves the old outputs and no temporary file.
TEST_F(ToolFaults, KvorSynthStoppedOrLimitedLeavesTheOldFiles) {
    // Three minutes of chords: seconds of rendering.
    shell("printf 'length 7938000\\nbeat 22050 0\\npattern p 4\\n  pad 1 a3+c4+e4+a4 - - -\\n"
          "  lead 0.25 a4 c5 e5 a5 a4 c5 e5 a5 a4 c5 e5 a5 a4 c5 e5 a5\\nend\\nplay p 0 360\\n' > long.score && "
          "printf 'length 88200\\nbeat 22050 0\\nhit pad 0 a3 3 1\\ncue 0 start\\n' > two.score && "
          "echo old > o.wav && echo old > c.tsv");
    for (int sig : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(sig);
        const pid_t pid = spawnIn(dir, {kSynth, "long.score", "o.wav", "--cues", "c.tsv"});
        bool open = false;
        for (int i = 0; i < 600 && !(open = hasTemporaryFile(dir, "o.wav")); i++)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        kill(pid, sig);
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(open) << "the output is not open while the piece renders";
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << status;
        EXPECT_FALSE(hasTemporaryFile(dir, "o.wav"));
        EXPECT_FALSE(hasTemporaryFile(dir, "c.tsv"));
        EXPECT_EQ(slurp(path("o.wav")), "old\n");
        EXPECT_EQ(slurp(path("c.tsv")), "old\n");
    }
    // Two seconds of WAV (352,844 bytes) over a limit of 64 blocks.
    const ToolRun r = run("sh -c 'ulimit -f 64 && exec " + kSynth + " two.score o.wav --cues c.tsv'");
    EXPECT_EQ(r.status, 1) << r.output;
    EXPECT_NE(r.output.find("o.wav: File too large"), std::string::npos) << r.output;
    EXPECT_FALSE(hasTemporaryFile(dir, "o.wav"));
    EXPECT_FALSE(hasTemporaryFile(dir, "c.tsv"));
    EXPECT_EQ(slurp(path("o.wav")), "old\n");
    EXPECT_EQ(slurp(path("c.tsv")), "old\n");
}

// What `taa test` passes, the show can load: a folder entry is tested like
// any member (the show's name match takes it too), so damaged data under the
// folder flag fails both; a real folder entry (no data) passes both.
TEST_F(ToolFaults, TestChecksFolderEntriesAsTheShowMatchesThem) {
    using fixture::ArchiveWriter;
    ArchiveWriter::File folder = ArchiveWriter::stored("pic.tga", fixture::bytesOf("damaged picture"));
    folder.flags = 0x00E0; // the folder flag
    folder.crc ^= 1;
    ArchiveWriter::File empty = ArchiveWriter::stored("empty", {});
    empty.flags = 0x00E0;
    ASSERT_TRUE(fixture::writeFile(path("damaged.rar"), ArchiveWriter().add(folder).data));
    ASSERT_TRUE(fixture::writeFile(path("folder.rar"), ArchiveWriter().add(empty).data));
    struct Row {
        const char *archive, *member;
        int testStatus, extractStatus;
        const char *summary;
    };
    for (const Row &row : {Row{"damaged.rar", "pic.tga", 1, 1, "0 members OK, 1 failed"},
                           Row{"folder.rar", "empty", 0, 0, "1 members OK, 0 failed"}}) {
        SCOPED_TRACE(row.archive);
        const ToolRun test = run(kTaa + " test " + row.archive);
        EXPECT_EQ(test.status, row.testStatus) << test.output;
        EXPECT_NE(test.output.find(row.summary), std::string::npos) << test.output;
        const ToolRun extract = run(kTaa + " extract " + std::string(row.archive) + " " + row.member + " -o -");
        EXPECT_EQ(extract.status, row.extractStatus) << extract.output;
    }
}

namespace {

// A PNG that declares a picture of width x height (RGBA) but holds only a
// few bytes of data: its header is all a reader may look at before refusing.
fixture::Bytes pngDeclaring(uint32_t width, uint32_t height) {
    fixture::Bytes png = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    auto chunk = [&png](const char *type, const fixture::Bytes &data) {
        for (int shift = 24; shift >= 0; shift -= 8) png.push_back(uint8_t(data.size() >> shift));
        const size_t start = png.size();
        png.insert(png.end(), type, type + 4);
        png.insert(png.end(), data.begin(), data.end());
        const uint32_t crc = crc32(&png[start], png.size() - start);
        for (int shift = 24; shift >= 0; shift -= 8) png.push_back(uint8_t(crc >> shift));
    };
    fixture::Bytes header;
    for (uint32_t v : {width, height})
        for (int shift = 24; shift >= 0; shift -= 8) header.push_back(uint8_t(v >> shift));
    header.insert(header.end(), {8, 6, 0, 0, 0}); // 8 bits, RGBA, no interlace
    chunk("IHDR", header);
    chunk("IDAT", {0x78, 0x9C, 0x63, 0x00, 0x00, 0x00, 0x01, 0x00, 0x01});
    chunk("IEND", {});
    return png;
}

} // namespace

// tgaconv judges a picture by the size its header declares, before
// allocating or decoding anything (a 65535 x 65535 PNG of 70 bytes cost 4.2
// GB and 52 s); the address space is capped outside the sanitizer build so a
// regression fails fast.
TEST_F(ToolFaults, TgaconvRefusesAHugeDeclaredPictureAtOnce) {
    ASSERT_TRUE(fixture::writeFile(path("huge.png"), pngDeclaring(65535, 65535)));
    ASSERT_TRUE(fixture::writeFile(path("wide.png"), pngDeclaring(70000, 1)));
#if defined(__SANITIZE_ADDRESS__)
    const std::string cap;
#else
    const std::string cap = "sh -c 'ulimit -v 300000; exec \"$0\" \"$@\"' ";
#endif
    runTable(*this, {
                        {"a size other than --size", "", cap + kTgaconv + " --size 64x64 huge.png a.tga", 1,
                         "it is 65535x65535, expected 64x64", "", ""},
                        {"no --size: more pixels than any texture", "", cap + kTgaconv + " huge.png b.tga", 1,
                         "too large (65535x65535; at most 67108864 pixels)", "", ""},
                        {"a side beyond the TGA's 16 bits", "", cap + kTgaconv + " wide.png c.tga", 1,
                         "too large for TGA (70000x1)", "", ""},
                    });
    struct stat st;
    for (const char *out : {"a.tga", "b.tga", "c.tga"}) EXPECT_NE(stat(path(out).c_str(), &st), 0) << out;
}

// The release's launcher runs the programs of its own folder, even when the
// folder's name ends in a newline and a sibling without it exists.
TEST_F(ToolFaults, LauncherRunsFromItsOwnFolderWhateverItsName) {
    // Each folder's program says whose folder it was started in.
    const std::string fake = "#!/bin/sh\ncat which\n";
    for (const char *folder : {"rel", "rel\n"}) {
        const std::string d = path(folder);
        ASSERT_EQ(mkdir(d.c_str(), 0755), 0);
        ASSERT_TRUE(fixture::writeFile(d + "/velmora_window", fixture::bytesOf(fake)));
        ASSERT_EQ(chmod((d + "/velmora_window").c_str(), 0755), 0);
        ASSERT_TRUE(fixture::writeFile(d + "/which", fixture::bytesOf(folder[3] ? "own folder" : "sibling")));
        for (const char *data : {"/demo.taa", "/kvor.mp3"})
            ASSERT_TRUE(fixture::writeFile(d + data, fixture::bytesOf("x")));
    }
    shell("cp '" + std::string(RELEASE_LAUNCHER_PATH) + "' 'rel\n/run.sh'");
    const ToolRun r = run("'./rel\n/run.sh'");
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(r.output, "own folder") << r.output;
}
