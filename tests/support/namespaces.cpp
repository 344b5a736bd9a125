/*
 * Runs a test body in a forked child that first changes how it sees the system, and brings its
 * text back through a pipe. inMountNamespace and withoutPrivileges hand inChild different enter
 * functions and read its outcome alike: nothing if entering failed, else the failure if there was
 * one, else the body's text. bindMount and mountTmpfs are for a body already inside the namespace.
 */
#include "support/namespaces.h"

#include <fcntl.h>
#include <grp.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <exception>

namespace velmora::testing {

namespace {

bool writeFile(const char* path, const std::string& text) {
    int fd = ::open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0) return false;
    // The kernel wants an id map in a single write, so a short write is a failure and is not
    // continued.
    bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    ::close(fd);
    return ok;
}

// Own user namespace with this user as root, then own mount namespace.
// Root may still unshare the mounts alone where user namespaces are off.
bool enterNamespaces() {
    // Read before unshare: in the new namespace the ids are unmapped until the maps are written.
    const uid_t uid = ::geteuid();
    const gid_t gid = ::getegid();
    if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) == 0) {
        // Without privileges in the parent namespace, gid_map can be written only once setgroups
        // is denied.
        writeFile("/proc/self/setgroups", "deny");
        if (!writeFile("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1\n")) return false;
        if (!writeFile("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1\n")) return false;
    } else if (uid != 0 || ::unshare(CLONE_NEWNS) != 0) {
        return false;
    }
    // Makes every mount private, so that what the body mounts does not spread back to the
    // machine's own table.
    return ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
}

bool dropToNobody() {
    constexpr uid_t kNobody = 65534;
    // The user id goes last: once it is given up, the process may no longer change its groups.
    return ::setgroups(0, nullptr) == 0 && ::setgid(kNobody) == 0 && ::setuid(kNobody) == 0;
}

constexpr int kNotEntered = 77;

struct ChildOutcome {
    bool entered = true;
    std::string text;     // what the body returned
    std::string failure;  // why the child ended otherwise, if it did
};

// Runs `body` in a forked child once `enter` has succeeded there; the body's
// text comes back through a pipe.
ChildOutcome inChild(bool (*enter)(), const std::function<std::string()>& body) {
    ChildOutcome outcome;
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        outcome.failure = "pipe failed";
        return outcome;
    }
    // Output still buffered would be copied into the child and could be printed twice.
    std::fflush(nullptr);
    pid_t pid = ::fork();
    if (pid < 0) {
        ::close(fds[0]);
        ::close(fds[1]);
        outcome.failure = "fork failed";
        return outcome;
    }
    if (pid == 0) {
        ::close(fds[0]);
        if (!enter()) ::_exit(kNotEntered);
        std::string text;
        try {
            text = body();
        } catch (const std::exception& e) {
            text = std::string("exception: ") + e.what();
        } catch (...) {
            text = "exception";
        }
        if (!text.empty()) (void)!::write(fds[1], text.data(), text.size());
        ::_exit(0);
    }
    ::close(fds[1]);
    // Read to the end before waiting: a child with more text than the pipe holds would block in
    // write while the parent waited for its exit.
    char buffer[4096];
    for (;;) {
        ssize_t n = ::read(fds[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        outcome.text.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fds[0]);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) == kNotEntered) {
        outcome.entered = false;
    } else if (!WIFEXITED(status)) {
        outcome.failure = "the child died with signal " + std::to_string(WTERMSIG(status));
    } else if (WEXITSTATUS(status) != 0) {
        outcome.failure = "the child exited with status " + std::to_string(WEXITSTATUS(status));
    }
    return outcome;
}

}  // namespace

std::optional<std::string> inMountNamespace(const std::function<std::string()>& body) {
    ChildOutcome outcome = inChild(enterNamespaces, body);
    if (!outcome.entered) return std::nullopt;
    if (!outcome.failure.empty()) return outcome.failure;
    return outcome.text;
}

bool bindMount(const std::string& from, const std::string& onto) {
    return ::mount(from.c_str(), onto.c_str(), nullptr, MS_BIND, nullptr) == 0;
}

bool mountTmpfs(const std::string& onto) {
    return ::mount("tmpfs", onto.c_str(), "tmpfs", 0, "size=4m") == 0;
}

std::optional<std::string> withoutPrivileges(const std::function<std::string()>& body) {
    // Without root the body runs in this process, so an exception from it reaches the caller
    // instead of becoming text.
    if (::geteuid() != 0) return body();
    ChildOutcome outcome = inChild(dropToNobody, body);
    if (!outcome.entered) return std::nullopt;
    if (!outcome.failure.empty()) return outcome.failure;
    return outcome.text;
}

}  // namespace velmora::testing
