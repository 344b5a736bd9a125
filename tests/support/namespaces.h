// Children for tests that need to see the system another way: with mounts of
// their own, made in a new user and mount namespace (what `unshare --user
// --map-root-user --mount` does) and never in the machine's own mount table,
// or without root's right to read everything. What the child changes
// vanishes with it.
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

// Runs `body` without the privileges that let root read any folder and
// returns what it returned: as the user nobody in a child when this process
// is root (the fixture must let others in: FixtureHome::letOthersIn), else
// right here. Nothing when root cannot give its privileges up, so the caller
// can skip; a child that dies says so in the answer instead.
std::optional<std::string> withoutPrivileges(const std::function<std::string()>& body);

}  // namespace velmora::testing
