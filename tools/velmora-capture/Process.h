// Child processes of the capture: its own X server when there is no display,
// and the ffmpeg encoder. Each child is told to die with the capture
// (PR_SET_PDEATHSIG), so a crash leaves nothing running.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace capture {

// Starts `Xvfb -displayfd` with one 24-bit screen of at least width x height
// on a free display number, and sets DISPLAY to it. Returns the server's pid,
// or -1 with `error` set.
pid_t startXvfb(int width, int height, std::string &error);

// Stops a child with SIGTERM and reaps it (no-op for pid <= 0).
void stopProcess(pid_t pid);

// Runs `argv` (argv[0] is looked up in PATH) with a pipe on its standard
// input; `stdinFd` receives the writing end. Returns the pid or -1.
pid_t spawnWithInput(const std::vector<std::string> &argv, int &stdinFd, std::string &error);

// Runs `argv` and waits; returns its exit status (127 when it cannot start,
// 128 + signal when killed).
int runProcess(const std::vector<std::string> &argv);

// Waits for a child; exit status as for runProcess.
int waitProcess(pid_t pid);

// True when `program` is found in PATH.
bool inPath(const std::string &program);

} // namespace capture
