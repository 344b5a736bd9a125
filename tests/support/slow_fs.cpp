/*
 * Starts the FUSE server as a child process, waits until its mount appears, and stops it when the
 * object goes. The server's log file is the only channel back: waitForCall polls it for the paths
 * the server was asked about. Without VELMORA_SLOW_FS_PATH at build time, mount gives nothing and
 * unavailable says why.
 */
#include "support/slow_fs.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <thread>
#include <vector>

#include "platform/files.h"

extern char** environ;

namespace velmora::testing {

namespace {

using Clock = std::chrono::steady_clock;

bool mounted(const std::string& mountPoint) {
    // Compared in resolved form, as a mount reached through a symbolic link is listed under its
    // real path; an unresolvable path is compared as given.
    const auto real = platform::realPath(mountPoint).value_or(mountPoint);
    const auto points = platform::mountPoints();
    return std::find(points.begin(), points.end(), real) != points.end();
}

}  // namespace

std::optional<std::string> SlowFileSystem::unavailable() {
#ifndef VELMORA_SLOW_FS_PATH
    return std::string("the tests were built without libfuse3, so they have no FUSE server");
#else
    if (::access("/dev/fuse", R_OK | W_OK) != 0) return std::string("no /dev/fuse to serve a file system through");
    return std::nullopt;
#endif
}

std::unique_ptr<SlowFileSystem> SlowFileSystem::mount(const std::string& source, const std::string& mountPoint,
                                                      std::chrono::milliseconds delay, const std::string& log,
                                                      const std::string& hang) {
#ifndef VELMORA_SLOW_FS_PATH
    (void)source, (void)mountPoint, (void)delay, (void)log, (void)hang;
    return nullptr;
#else
    std::vector<std::string> args{VELMORA_SLOW_FS_PATH, source, mountPoint, std::to_string(delay.count()), log};
    // The server tells by the number of arguments whether there is a name to hang on, so an empty
    // one is left out.
    if (!hang.empty()) args.push_back(hang);
    std::vector<char*> argv;
    // These pointers lead into the strings of args, which must not change or grow before the
    // spawn.
    for (auto& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const int spawned = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return nullptr;
    // From here the object owns the process: any early return destroys it, and the destructor ends
    // the server.
    std::unique_ptr<SlowFileSystem> fs(new SlowFileSystem(pid, log));
    // A successful spawn says only that the process was started; the folder is served once the
    // mount shows up, so it is polled for up to 10 seconds.
    for (const auto until = Clock::now() + std::chrono::seconds(10); Clock::now() < until;) {
        if (mounted(mountPoint)) return fs;
        int status = 0;
        if (::waitpid(pid, &status, WNOHANG) == pid) {
            // waitpid has already reaped it, and the system may give its number to another
            // process, which the destructor must not signal.
            fs->server_ = -1;  // it gave up
            return nullptr;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // Time ran out with the server still running; destroying fs stops it.
    return nullptr;
#endif
}

SlowFileSystem::~SlowFileSystem() {
    if (server_ <= 0) return;
    ::kill(server_, SIGTERM);
    // A server with a call held for good may not get out of it: then at once.
    for (const auto until = Clock::now() + std::chrono::seconds(3); Clock::now() < until;) {
        int status = 0;
        if (::waitpid(server_, &status, WNOHANG) == server_) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ::kill(server_, SIGKILL);
    // SIGKILL cannot be ignored, so this wait has no time limit; it reaps the child.
    int status = 0;
    ::waitpid(server_, &status, 0);
}

bool SlowFileSystem::waitForCall(std::string_view prefix, std::chrono::milliseconds timeout) const {
    for (const auto until = Clock::now() + timeout;;) {
        // Opened anew and read from the top each round, so calls logged before the wait began
        // count too, and a log not yet there reads as empty.
        std::ifstream in(log_);
        for (std::string line; std::getline(in, line);)
            if (std::string_view(line).starts_with(prefix)) return true;
        // Tested after the read, so even a timeout of 0 looks at the log once.
        if (Clock::now() >= until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

}  // namespace velmora::testing
