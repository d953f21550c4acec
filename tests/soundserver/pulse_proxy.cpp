// pulse_proxy LISTEN SERVER cut N | hold N | delay MIN MAX
// A hostile stand-in in front of a real sound server, for fault tests: it
// listens on the unix socket LISTEN (the program under test reaches it through
// PULSE_SERVER=unix:LISTEN) and passes each connection on to the server's
// socket SERVER, client to server as it comes, server to client message by
// message (the PulseAudio protocol's frames: a 20-byte descriptor whose first
// word is the payload's length, then the payload):
//   cut N        after the server's first N messages on a connection, both
//                sides of that connection are closed (a server that dies
//                during start-up);
//   hold N       after the server's first N messages on a connection, nothing
//                more of the server's is passed on, and the connection stays
//                open (a server that stops answering);
//   delay A B    a slow server: each message of the server is passed on A to
//                B seconds (random) after the one before it went, so the
//                answers fall further behind while the client keeps asking.
// Prints "ready" on standard output once it listens; runs until killed.
// Ancillary data (descriptors, credentials) is not passed on: the server's
// PulseAudio service offers no shared memory, so libpulse sends none.
#include <arpa/inet.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <deque>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

struct Mode {
    long cutAfter = -1; // messages; -1: never
    bool hold = false;  // after cutAfter messages, keep the connection open
    double delayMin = 0, delayMax = 0;
};

bool readAll(int fd, void *data, size_t n) {
    auto *p = static_cast<char *>(data);
    while (n > 0) {
        ssize_t got = read(fd, p, n);
        if (got <= 0) return false;
        p += got;
        n -= static_cast<size_t>(got);
    }
    return true;
}

bool writeAll(int fd, const void *data, size_t n) {
    const auto *p = static_cast<const char *>(data);
    while (n > 0) {
        ssize_t put = send(fd, p, n, MSG_NOSIGNAL);
        if (put <= 0) return false;
        p += put;
        n -= static_cast<size_t>(put);
    }
    return true;
}

int connectTo(const char *path) {
    int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path);
    if (fd >= 0 && connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0) return fd;
    if (fd >= 0) close(fd);
    return -1;
}

// One connection: the client's bytes go on at once; the server's messages go
// on as `mode` says.
void serve(int client, const char *serverPath, Mode mode) {
    const int server = connectTo(serverPath);
    if (server < 0) {
        close(client);
        return;
    }
    std::thread up([client, server] {
        char buffer[65536];
        for (ssize_t n; (n = read(client, buffer, sizeof buffer)) > 0;)
            if (!writeAll(server, buffer, static_cast<size_t>(n))) break;
        shutdown(server, SHUT_RDWR);
        shutdown(client, SHUT_RDWR);
    });
    // The server's messages, each with the time it may go on.
    struct Message {
        std::vector<char> bytes;
        std::chrono::steady_clock::time_point due;
    };
    std::mutex lock;
    std::condition_variable arrived;
    std::deque<Message> queue;
    bool ended = false;
    std::thread down([&] {
        for (;;) {
            std::unique_lock<std::mutex> guard(lock);
            arrived.wait(guard, [&] { return !queue.empty() || ended; });
            if (queue.empty()) break;
            Message m = std::move(queue.front());
            queue.pop_front();
            guard.unlock();
            std::this_thread::sleep_until(m.due);
            if (!writeAll(client, m.bytes.data(), m.bytes.size())) break;
        }
        shutdown(server, SHUT_RDWR);
        shutdown(client, SHUT_RDWR);
    });
    std::mt19937 random(static_cast<unsigned>(client * 7919 + time(nullptr)));
    std::uniform_real_distribution<double> delay(mode.delayMin, mode.delayMax);
    auto lastDue = std::chrono::steady_clock::now();
    for (long count = 0; mode.cutAfter < 0 || count < mode.cutAfter; ++count) {
        Message m;
        m.bytes.resize(20);
        if (!readAll(server, m.bytes.data(), 20)) break;
        uint32_t length = 0;
        std::memcpy(&length, m.bytes.data(), 4);
        length = ntohl(length);
        if (length > (64u << 20)) break;
        m.bytes.resize(20 + length);
        if (!readAll(server, m.bytes.data() + 20, length)) break;
        const auto now = std::chrono::steady_clock::now();
        lastDue = std::max(now, lastDue) + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                               std::chrono::duration<double>(delay(random)));
        m.due = lastDue;
        std::lock_guard<std::mutex> guard(lock);
        queue.push_back(std::move(m));
        arrived.notify_one();
    }
    if (mode.hold) { // the rest of what the server says is dropped
        char buffer[65536];
        while (read(server, buffer, sizeof buffer) > 0) {
        }
    }
    {
        std::lock_guard<std::mutex> guard(lock);
        ended = true;
        arrived.notify_one();
    }
    down.join(); // the messages counted have gone on; then both sides are cut
    shutdown(server, SHUT_RDWR);
    shutdown(client, SHUT_RDWR);
    up.join();
    close(server);
    close(client);
}

int usage() {
    std::fputs("usage: pulse_proxy LISTEN SERVER cut N | hold N | delay MIN MAX\n", stderr);
    return 2;
}

} // namespace

int main(int argc, char **argv) {
    if (argc < 5) return usage();
    Mode mode;
    if ((std::strcmp(argv[3], "cut") == 0 || std::strcmp(argv[3], "hold") == 0) && argc == 5) {
        mode.cutAfter = std::atol(argv[4]);
        mode.hold = argv[3][0] == 'h';
    } else if (std::strcmp(argv[3], "delay") == 0 && argc == 6) {
        mode.delayMin = std::atof(argv[4]);
        mode.delayMax = std::atof(argv[5]);
    } else {
        return usage();
    }
    const int listener = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", argv[1]);
    unlink(argv[1]);
    if (bind(listener, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 || listen(listener, 16) != 0) {
        std::perror("pulse_proxy: listen");
        return 1;
    }
    std::puts("ready");
    std::fflush(stdout);
    for (int client; (client = accept(listener, nullptr, nullptr)) >= 0;)
        std::thread(serve, client, argv[2], mode).detach();
    return 1;
}
