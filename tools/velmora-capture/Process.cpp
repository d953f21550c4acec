/*
 * Starts and reaps the capture's child processes with fork and execvp. There are three kinds: an
 * Xvfb server whose display number comes back through a pipe, an encoder fed through a pipe on its
 * standard input, and programs run to completion. Every child goes through execChild, which gives
 * it its own process group and asks for SIGTERM when the parent dies. waitProcess turns a wait
 * status into the shell-style code that runProcess and stopProcess rely on.
 */
#include "Process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace capture {

namespace {

// The c_str pointers stay valid only while argv lives unchanged; execvp needs the closing nullptr.
std::vector<char *> cArgs(const std::vector<std::string> &argv) {
    std::vector<char *> out;
    for (const std::string &a : argv) out.push_back(const_cast<char *>(a.c_str()));
    out.push_back(nullptr);
    return out;
}

// In the child, after fork: its own process group (a Ctrl-C on the terminal
// reaches only the capture, which then finishes its outputs and stops its
// children itself), death with the parent, then exec.
[[noreturn]] void execChild(const std::vector<std::string> &argv) {
    setpgid(0, 0);
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    std::vector<char *> args = cArgs(argv);
    execvp(args[0], args.data());
    // Reached only when execvp fails. 127 is the code waitProcess reports for "cannot start", and
    // _exit skips the atexit handlers and stdio buffers the child inherited through fork.
    _exit(127);
}

} // namespace

bool inPath(const std::string &program) {
    const char *path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/bin:/bin";
    size_t start = 0;
    // The <= test lets a last segment after a trailing colon be checked too. With PATH "/a:/b" the
    // candidates are "/a/prog", then "/b/prog".
    while (start <= dirs.size()) {
        size_t colon = dirs.find(':', start);
        if (colon == std::string::npos) colon = dirs.size();
        std::string candidate = dirs.substr(start, colon - start) + "/" + program;
        if (access(candidate.c_str(), X_OK) == 0) return true;
        start = colon + 1;
    }
    return false;
}

pid_t startXvfb(int width, int height, std::string &error) {
    if (!inPath("Xvfb")) {
        error =
            "there is no display (DISPLAY is not set) and Xvfb is not installed "
            "(apt-get install xvfb), or set DISPLAY";
        return -1;
    }
    int fds[2];
    // O_CLOEXEC keeps the pipe out of the exec'd server except for the fd 3 copy, because dup2
    // does not carry the flag to its target.
    if (pipe2(fds, O_CLOEXEC) != 0) {
        error = std::string("pipe: ") + std::strerror(errno);
        return -1;
    }
    const std::string screen =
        std::to_string(width < 640 ? 640 : width) + "x" + std::to_string(height < 480 ? 480 : height) + "x24";
    pid_t pid = fork();
    if (pid < 0) {
        error = std::string("fork: ") + std::strerror(errno);
        return -1;
    }
    if (pid == 0) {
        // The server writes its display number to fd 3, followed by a newline.
        dup2(fds[1], 3);
        int devnull = open("/dev/null", O_RDWR);
        if (devnull >= 0) {
            dup2(devnull, 0);
            dup2(devnull, 1);
            dup2(devnull, 2);
        }
        execChild({"Xvfb", "-displayfd", "3", "-screen", "0", screen, "-nolisten", "tcp"});
    }
    // The parent closes its write end so that read returns 0 once the server exits without writing
    // a number, which ends the loop.
    close(fds[1]);
    std::string number;
    pollfd p{fds[0], POLLIN, 0};
    for (;;) {
        if (poll(&p, 1, 60000) <= 0) break; // 60 s at most (a loaded machine)
        char c;
        ssize_t n = read(fds[0], &c, 1);
        if (n <= 0 || c == '\n') break;
        number += c;
    }
    close(fds[0]);
    if (number.empty()) {
        stopProcess(pid);
        error = "Xvfb did not start";
        return -1;
    }
    // The last argument, 1, replaces any DISPLAY already set.
    setenv("DISPLAY", (":" + number).c_str(), 1);
    return pid;
}

void stopProcess(pid_t pid) {
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    waitProcess(pid);
}

pid_t spawnWithInput(const std::vector<std::string> &argv, int &stdinFd, std::string &error) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
        error = std::string("pipe: ") + std::strerror(errno);
        return -1;
    }
    pid_t pid = fork();
    if (pid < 0) {
        error = std::string("fork: ") + std::strerror(errno);
        close(fds[0]);
        close(fds[1]);
        return -1;
    }
    if (pid == 0) {
        // dup2 makes the read end the child's stdin. Both original descriptors close at exec
        // through O_CLOEXEC, so the child holds no write end and sees end of file once the parent
        // closes stdinFd.
        dup2(fds[0], 0);
        execChild(argv);
    }
    close(fds[0]);
    stdinFd = fds[1];
    return pid;
}

int runProcess(const std::vector<std::string> &argv) {
    pid_t pid = fork();
    if (pid < 0) return 127;
    if (pid == 0) {
        // Standard input from /dev/null keeps the child from reading the terminal.
        int devnull = open("/dev/null", O_RDONLY);
        if (devnull >= 0) dup2(devnull, 0);
        execChild(argv);
    }
    return waitProcess(pid);
}

int waitProcess(pid_t pid) {
    int status = 0;
    // Retries when a signal interrupts the wait; any other failure counts as 127.
    while (waitpid(pid, &status, 0) < 0)
        if (errno != EINTR) return 127;
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return 127;
}

} // namespace capture
