#include "platform/tool_runner.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <limits>

#include "platform/files.h"

extern char** environ;

namespace velmora::platform {

namespace {

void appendReplacement(std::string& out) { out += "\xEF\xBF\xBD"; }

// Decodes UTF-8, replacing each maximal invalid subpart with one U+FFFD (the
// Unicode recommended practice, as most platform decoders do).
std::string decodeUtf8(const std::string& in) {
    std::string out;
    out.reserve(in.size());
    const auto* s = reinterpret_cast<const unsigned char*>(in.data());
    const std::size_t n = in.size();
    std::size_t i = 0;
    while (i < n) {
        unsigned char c = s[i];
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
            ++i;
            continue;
        }
        std::size_t need = 0;
        unsigned char lo = 0x80, hi = 0xBF;
        if (c >= 0xC2 && c <= 0xDF) {
            need = 1;
        } else if (c >= 0xE0 && c <= 0xEF) {
            need = 2;
            if (c == 0xE0) lo = 0xA0;
            if (c == 0xED) hi = 0x9F;  // no surrogates
        } else if (c >= 0xF0 && c <= 0xF4) {
            need = 3;
            if (c == 0xF0) lo = 0x90;
            if (c == 0xF4) hi = 0x8F;  // nothing above U+10FFFF
        } else {
            appendReplacement(out);
            ++i;
            continue;
        }
        std::size_t j = i + 1;
        std::size_t got = 0;
        while (got < need && j < n) {
            unsigned char b = s[j];
            unsigned char low = got == 0 ? lo : 0x80;
            unsigned char high = got == 0 ? hi : 0xBF;
            if (b < low || b > high) break;
            ++j;
            ++got;
        }
        if (got == need) {
            out.append(in, i, j - i);
        } else {
            appendReplacement(out);
        }
        i = j;
    }
    return out;
}

struct FileActions {
    posix_spawn_file_actions_t actions;
    FileActions() { posix_spawn_file_actions_init(&actions); }
    ~FileActions() { posix_spawn_file_actions_destroy(&actions); }
};

struct SpawnAttributes {
    posix_spawnattr_t attributes;
    SpawnAttributes() { posix_spawnattr_init(&attributes); }
    ~SpawnAttributes() { posix_spawnattr_destroy(&attributes); }
};

using Clock = std::chrono::steady_clock;

// Time left until the deadline for poll(): rounded up, never negative.
int millisecondsLeft(Clock::time_point deadline) {
    const auto left = deadline - Clock::now();
    if (left <= Clock::duration::zero()) return 0;
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
    return ms > std::numeric_limits<int>::max() ? std::numeric_limits<int>::max() : static_cast<int>(ms);
}

// True once the child has ended. It is left unreaped (WNOWAIT).
bool hasEnded(pid_t pid) {
    siginfo_t info{};
    int rc;
    do {
        rc = ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT);
    } while (rc < 0 && errno == EINTR);
    // An error means there is nothing left to wait for.
    return rc < 0 || info.si_pid == pid;
}

// Waits until the child has ended or the deadline has passed; true when it ended.
bool waitForExit(pid_t pid, Clock::time_point deadline) {
    // A descriptor that becomes readable when the process ends, where the
    // kernel offers one; otherwise a short sleep between looks.
#ifdef SYS_pidfd_open
    const Fd processFd(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
#else
    const Fd processFd;
#endif
    bool ended = false;
    while (!(ended = hasEnded(pid))) {
        const int left = millisecondsLeft(deadline);
        if (left == 0) break;
        if (processFd) {
            pollfd p{processFd.get(), POLLIN, 0};
            ::poll(&p, 1, left);
        } else {
            const int nap = std::min(left, 10);
            timespec ts{0, static_cast<long>(nap) * 1'000'000L};
            ::nanosleep(&ts, nullptr);
        }
    }
    return ended;
}

// Kills the tool's group, and the tool itself should it have left the group.
void stopGroup(pid_t pid) {
    ::kill(-pid, SIGKILL);
    ::kill(pid, SIGKILL);
}

// Reaps the child: the status as the platform task API reports it, -1 when
// there is none.
int reap(pid_t pid) {
    int status = 0;
    pid_t waited;
    do {
        waited = ::waitpid(pid, &status, 0);
    } while (waited < 0 && errno == EINTR);
    if (waited != pid) return -1;
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    // The number of the signal that ended the tool. Never 0, so callers still
    // see a failure.
    if (WIFSIGNALED(status)) return WTERMSIG(status);
    return -1;
}

}  // namespace

ToolOutput runTool(const std::string& path, const std::vector<std::string>& arguments,
                   const ToolLimits& limits) {
    ToolOutput result;
    const auto deadline = Clock::now() + limits.deadline;

    int fds[2];
    // Both ends close on exec; the child's copy of the write end survives as
    // its standard output through dup2, which clears the flag.
    if (pipe2(fds, O_CLOEXEC) != 0) return result;
    Fd readEnd(fds[0]);
    Fd writeEnd(fds[1]);

    FileActions fa;
    SpawnAttributes sa;
    // The tool never reads from whatever this process has as input (a terminal
    // would make it wait); its errors go nowhere.
    posix_spawn_file_actions_addopen(&fa.actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&fa.actions, writeEnd.get(), STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&fa.actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);

    // A clean signal state: nothing blocked, nothing ignored that the tool
    // might rely on (a GUI process often ignores SIGPIPE).
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&sa.attributes, &none);
    posix_spawnattr_setsigdefault(&sa.attributes, &all);
    // A group of its own, so whatever the tool starts can be stopped with it.
    posix_spawnattr_setpgroup(&sa.attributes, 0);
    posix_spawnattr_setflags(&sa.attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);

    std::vector<char*> argv;
    argv.reserve(arguments.size() + 2);
    argv.push_back(const_cast<char*>(path.c_str()));
    for (const auto& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    pid_t pid = 0;
    // glibc reports a failed exec of the child through this return value too.
    int rc = posix_spawn(&pid, path.c_str(), &fa.actions, &sa.attributes, argv.data(), environ);
    writeEnd.reset();
    if (rc != 0) return result;

    // Standard output to its end, then the exit; both before the deadline.
    // The child is not reaped until the end, so its process id (which is also
    // its group's id) cannot pass to another process meanwhile.
    std::string raw;
    bool stop = false;
    char buffer[65536];
    for (bool open = true; open;) {
        if (Clock::now() >= deadline) {
            result.timedOut = stop = true;
            break;
        }
        pollfd p{readEnd.get(), POLLIN, 0};
        const int ready = ::poll(&p, 1, millisecondsLeft(deadline));
        if (ready < 0) {
            if (errno == EINTR) continue;
            stop = true;
            break;
        }
        if (ready == 0) continue;  // the deadline check above ends it
        const ssize_t got = ::read(readEnd.get(), buffer, sizeof buffer);
        if (got > 0) {
            if (static_cast<std::size_t>(got) > limits.maximumOutput - std::min(raw.size(), limits.maximumOutput)) {
                result.overflowed = stop = true;
                break;
            }
            raw.append(buffer, static_cast<std::size_t>(got));
        } else if (got == 0 || errno != EINTR) {
            open = false;
        }
    }
    if (!stop && !waitForExit(pid, deadline)) result.timedOut = stop = true;
    readEnd.reset();

    if (stop) {
        stopGroup(pid);
        reap(pid);
        result.status = -1;
        return result;
    }
    result.status = reap(pid);
    result.output = decodeUtf8(raw);
    return result;
}

ToolOutput runTool(const std::string& path, const std::vector<std::string>& arguments) {
    return runTool(path, arguments, defaultToolLimits(ToolTask::erasing));
}

}  // namespace velmora::platform
