// Work on a thread whose stack size is known, whatever limit the process
// was started with.
#pragma once

#include <cstddef>
#include <functional>

namespace velmora::platform {

// The stack every scan and clean runs on (the usual 8 MiB): the libraries
// that read property lists and text recurse, and a main thread's stack is
// whatever the process was given.
inline constexpr std::size_t kWorkStackBytes = std::size_t{8} << 20;

// Runs `work` on a new thread with a stack of `bytes` and waits for it to
// end. Whatever `work` throws is thrown here; std::system_error when no such
// thread can be started.
void runWithStack(std::size_t bytes, const std::function<void()>& work);

}  // namespace velmora::platform
