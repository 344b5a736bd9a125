/*
 * Forks a child into a mount namespace of its own, runs a test's body there and brings its answer
 * back as text through a pipe. The body is where mountLoopImage belongs, after
 * loopImageUnavailable has found nothing missing. Text and exit status travel apart: the status
 * alone tells a namespace that could not be made from a child that failed.
 */
#include "support/loop_image.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <exception>

#include "support/commands.h"

namespace velmora::testing {

namespace {

// Runs a tool, its output dropped; whether it exited with 0.
bool ran(const std::vector<std::string>& argv, const std::string& folder) {
    return runCommand(argv, folder, folder).has_value();
}

}  // namespace

std::optional<std::string> loopImageUnavailable(const std::string& type) {
    if (::geteuid() != 0) return std::string("not root: only root mounts a loop image");
    if (!hasCommand("mkfs." + type)) return "no mkfs." + type + " to make the image with";
    if (!hasCommand("mount")) return std::string("no mount to mount the image with");
    return std::nullopt;
}

std::optional<std::string> inRootMountNamespace(const std::function<std::string()>& body) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return std::nullopt;
    // The child inherits a copy of stdio's buffers; output still pending in them could be printed
    // twice.
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid < 0) {
        ::close(fds[0]);
        ::close(fds[1]);
        return std::nullopt;
    }
    // Differs from the 0 of a finished body, so the parent can answer nothing instead of a
    // failure.
    constexpr int kNotEntered = 77;
    if (pid == 0) {
        ::close(fds[0]);
        // The mounts copied into the new namespace may still be shared with the old one; without
        // MS_PRIVATE a mount made by the body could spread back to the machine.
        if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            ::_exit(kNotEntered);
        std::string text;
        // Nothing may be thrown past the child's branch, or a second copy of the test program
        // would run on in the caller.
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
    std::string text;
    char buffer[4096];
    for (;;) {
        // Read to the end before waitpid: a child writing more than the pipe holds would block,
        // and waiting for it first would never finish.
        const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        text.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fds[0]);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) == kNotEntered) return std::nullopt;
    if (!WIFEXITED(status)) return "the child died with signal " + std::to_string(WTERMSIG(status));
    if (WEXITSTATUS(status) != 0) return "the child exited with status " + std::to_string(WEXITSTATUS(status));
    return text;
}

bool mountLoopImage(const std::string& image, int megabytes, const std::string& type, const std::string& onto) {
    // /tmp/t/disk.img gives /tmp/t, so `image` must be a path with a slash.
    const std::string folder = image.substr(0, image.rfind('/'));
    // truncate only sets the length, so the image takes few blocks at first. -F makes mkfs accept
    // a plain file where it expects a device.
    return ran({"truncate", "-s", std::to_string(megabytes) + "M", image}, folder) &&
           ran({"mkfs." + type, "-q", "-F", "-b", "4096", image}, folder) &&
           ran({"mount", "-t", type, "-o", "loop", image, onto}, folder);
}

}  // namespace velmora::testing
