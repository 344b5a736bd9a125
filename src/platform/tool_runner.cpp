#include "platform/tool_runner.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <set>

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

// Starts the tool in a process group of its own, with /dev/null as its input
// and its errors, `out` as its output and a clean signal state. It is killed
// should the thread that started it end first (a process that quits or is
// killed while a tool runs leaves nothing behind). The process id, or -1 when
// the tool could not be started (exec failures included).
pid_t spawnTool(const char* path, char* const argv[], int out) {
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0) return -1;
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid == 0) {
        // Only async-signal-safe calls until the exec: this process has one thread.
        ::close(report[0]);
        ::setpgid(0, 0);
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != parent) ::_exit(127);  // the parent has already gone
        const int in = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        const int err = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (in < 0 || err < 0 || ::dup2(in, STDIN_FILENO) < 0 || ::dup2(out, STDOUT_FILENO) < 0 ||
            ::dup2(err, STDERR_FILENO) < 0) {
            const int e = errno;
            (void)!::write(report[1], &e, sizeof e);
            ::_exit(127);
        }
        // Nothing blocked, nothing ignored that the tool might rely on (a GUI
        // process often ignores SIGPIPE).
        struct sigaction byDefault {};
        byDefault.sa_handler = SIG_DFL;
        for (int sig = 1; sig < NSIG; ++sig) ::sigaction(sig, &byDefault, nullptr);
        sigset_t none;
        ::sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        ::execve(path, argv, environ);
        const int e = errno;
        (void)!::write(report[1], &e, sizeof e);
        ::_exit(127);
    }
    ::close(report[1]);
    if (pid < 0) {
        ::close(report[0]);
        return -1;
    }
    // Also from this side, so the group exists before anything signals it.
    ::setpgid(pid, pid);
    // The report end closes at the exec; anything read before is why it failed.
    int failure = 0;
    ssize_t got;
    do {
        got = ::read(report[0], &failure, sizeof failure);
    } while (got < 0 && errno == EINTR);
    ::close(report[0]);
    if (got > 0) {
        int status;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        return -1;
    }
    return pid;
}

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

// One line of /proc/PID/stat, as far as telling families apart needs.
struct ProcessLinks {
    pid_t pid = 0;
    pid_t parent = 0;
    pid_t group = 0;
    pid_t session = 0;
};

std::vector<ProcessLinks> processLinks() {
    std::vector<ProcessLinks> out;
    DIR* proc = ::opendir("/proc");
    if (!proc) return out;
    while (const dirent* d = ::readdir(proc)) {
        if (d->d_name[0] < '1' || d->d_name[0] > '9') continue;
        const std::string path = std::string(d->d_name) + "/stat";
        const auto text = readFile(::dirfd(proc), path.c_str(), {.limit = 4096, .keepStart = true});
        if (!text) continue;
        // "pid (name) state ppid pgrp session ...": the name may hold spaces and parentheses.
        const auto close = text->rfind(')');
        if (close == std::string::npos) continue;
        ProcessLinks p;
        char state = 0;
        if (std::sscanf(text->c_str() + close + 1, " %c %d %d %d", &state, &p.parent, &p.group, &p.session) != 4)
            continue;
        p.pid = static_cast<pid_t>(std::strtol(d->d_name, nullptr, 10));
        out.push_back(p);
    }
    ::closedir(proc);
    return out;
}

// Kills the tool and what it started: its group, and every process whose
// parent, group or session leads back to it (a child that called setsid()
// left the group, not its parent). Each round first stops what it finds, so
// nothing found can start more behind our back. A process whose parent has
// already ended and that left the tool's group and session cannot be told
// apart from any other without privileges; it is left running.
void stopGroup(pid_t pid) {
    const pid_t ownGroup = ::getpgrp();
    const pid_t ownSession = ::getsid(0);
    const pid_t self = ::getpid();
    std::set<pid_t> stopped{pid};
    ::kill(-pid, SIGSTOP);
    ::kill(pid, SIGSTOP);
    for (int round = 0; round < 16; ++round) {
        const auto processes = processLinks();
        std::set<pid_t> family{pid}, groups{pid}, sessions;
        for (bool grew = true; grew;) {
            grew = false;
            for (const auto& p : processes) {
                if (p.pid == self || p.pid == 1 || family.contains(p.pid)) continue;
                if (!family.contains(p.parent) && !groups.contains(p.group) && !sessions.contains(p.session)) continue;
                family.insert(p.pid);
                if (p.group != ownGroup) groups.insert(p.group);
                if (p.session != ownSession) sessions.insert(p.session);
                grew = true;
            }
        }
        bool found = false;
        for (pid_t p : family) {
            if (!stopped.insert(p).second) continue;
            ::kill(p, SIGSTOP);
            found = true;
        }
        if (!found) break;
    }
    ::kill(-pid, SIGKILL);
    for (pid_t p : stopped) ::kill(p, SIGKILL);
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

    // The tool never reads from whatever this process has as input (a terminal
    // would make it wait); its errors go nowhere; a group of its own lets
    // whatever it starts be stopped with it.
    std::vector<char*> argv;
    argv.reserve(arguments.size() + 2);
    argv.push_back(const_cast<char*>(path.c_str()));
    for (const auto& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    const pid_t pid = spawnTool(path.c_str(), argv.data(), writeEnd.get());
    writeEnd.reset();
    if (pid < 0) return result;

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
