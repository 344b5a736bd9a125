// A folder seen through a file system that answers each call slowly, as a
// network or user-space file system under load does: the tests' own FUSE
// server (slow_fs_server.cpp) passing the folder through. Mounted only inside
// a mount namespace of the test's own (inMountNamespace), where it goes when
// the namespace does.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace velmora::testing {

class SlowFileSystem {
public:
    // Why none can be had here (no /dev/fuse, or the tests were built without
    // libfuse3); nothing when one can.
    static std::optional<std::string> unavailable();

    // Shows `source` at `mountPoint` (both folders), every call answered after
    // `delay`; a call about a file or folder named `hang` never answers.
    // `log` is where the server notes what it is asked. Nothing when it did
    // not come up.
    static std::unique_ptr<SlowFileSystem> mount(const std::string& source, const std::string& mountPoint,
                                                 std::chrono::milliseconds delay, const std::string& log,
                                                 const std::string& hang = {});
    // Stops the server, which unmounts what it can.
    ~SlowFileSystem();
    SlowFileSystem(const SlowFileSystem&) = delete;
    SlowFileSystem& operator=(const SlowFileSystem&) = delete;

    // Waits until it has been asked about a path that starts with `prefix`
    // (from its own root: "/var/"), at most `timeout`; whether it was.
    bool waitForCall(std::string_view prefix, std::chrono::milliseconds timeout) const;

private:
    SlowFileSystem(pid_t server, std::string log) : server_(server), log_(std::move(log)) {}

    pid_t server_;
    std::string log_;
};

}  // namespace velmora::testing
