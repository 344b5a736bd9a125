// A real file system of the test's own: an image file formatted and mounted
// through a loop device, inside a mount namespace that only root may make
// (a loop mount needs root's own rights, which a user namespace lacks).
#pragma once

#include <functional>
#include <optional>
#include <string>

namespace velmora::testing {

// Why no loop image can be mounted here (not root, no mkfs for `type`), or
// nothing when one may be.
std::optional<std::string> loopImageUnavailable(const std::string& type);

// Runs `body` in a child with a mount namespace of its own (as
// `unshare --mount` does, as root) and returns what it returned; nothing
// when the namespace could not be made.
std::optional<std::string> inRootMountNamespace(const std::function<std::string()>& body);

// Inside such a namespace: makes an image file `image` of `megabytes`,
// formats it as `type` ("ext4") with 4 KiB blocks, and mounts it onto the
// folder `onto`. False when any step fails (no free loop device, say).
bool mountLoopImage(const std::string& image, int megabytes, const std::string& type, const std::string& onto);

}  // namespace velmora::testing
