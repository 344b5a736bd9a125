#include "scanner/tool_runner.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

extern char** environ;

namespace velmora::scanner {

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

}  // namespace

ToolOutput runTool(const std::string& path, const std::vector<std::string>& arguments) {
    ToolOutput result;

    int fds[2];
    // Both ends close on exec; the child's copy of the write end survives as
    // its standard output through dup2, which clears the flag.
    if (pipe2(fds, O_CLOEXEC) != 0) return result;
    const int readEnd = fds[0];
    const int writeEnd = fds[1];

    FileActions fa;
    SpawnAttributes sa;
    // The tool never reads from whatever this process has as input (a terminal
    // would make it wait); its errors go nowhere.
    posix_spawn_file_actions_addopen(&fa.actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&fa.actions, writeEnd, STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&fa.actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);

    // A clean signal state: nothing blocked, nothing ignored that the tool
    // might rely on (a GUI process often ignores SIGPIPE).
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&sa.attributes, &none);
    posix_spawnattr_setsigdefault(&sa.attributes, &all);
    posix_spawnattr_setflags(&sa.attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    std::vector<char*> argv;
    argv.reserve(arguments.size() + 2);
    argv.push_back(const_cast<char*>(path.c_str()));
    for (const auto& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    pid_t pid = 0;
    // glibc reports a failed exec of the child through this return value too.
    int rc = posix_spawn(&pid, path.c_str(), &fa.actions, &sa.attributes, argv.data(), environ);
    ::close(writeEnd);
    if (rc != 0) {
        ::close(readEnd);
        return result;
    }

    std::string raw;
    char buffer[65536];
    while (true) {
        ssize_t got = ::read(readEnd, buffer, sizeof buffer);
        if (got > 0) {
            raw.append(buffer, static_cast<std::size_t>(got));
        } else if (got == 0) {
            break;
        } else if (errno != EINTR) {
            break;
        }
    }
    ::close(readEnd);

    int status = 0;
    pid_t waited;
    do {
        waited = ::waitpid(pid, &status, 0);
    } while (waited < 0 && errno == EINTR);

    if (waited != pid) {
        result.status = -1;
    } else if (WIFEXITED(status)) {
        result.status = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        // As the platform task API reports it: the number of the signal that
        // ended the tool. Never 0, so callers still see a failure.
        result.status = WTERMSIG(status);
    } else {
        result.status = -1;
    }
    result.output = decodeUtf8(raw);
    return result;
}

}  // namespace velmora::scanner
