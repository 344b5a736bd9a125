// Mounts for tests, made in a child with its own user and mount namespaces
// (what `unshare --user --map-root-user --mount` does), never in the
// machine's own mount table. They vanish with the child.
#pragma once

#include <functional>
#include <optional>
#include <string>

namespace velmora::testing {

// Runs `body` in such a child and returns what it returned: empty when all
// went well, else a description of what did not. Nothing when the kernel or
// a sandbox allows no new namespace here, so the caller can skip.
std::optional<std::string> inMountNamespace(const std::function<std::string()>& body);

// Inside the namespace: bind-mounts `from` (a file or a folder) onto `onto`,
// or mounts a small tmpfs there. False when the kernel refuses.
bool bindMount(const std::string& from, const std::string& onto);
bool mountTmpfs(const std::string& onto);

}  // namespace velmora::testing
