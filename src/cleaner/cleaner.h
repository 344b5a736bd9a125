// The cleaner: the path safety check, the executor that applies each item's
// action, and emptying the Trash.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/layout.h"
#include "model/records.h"
#include "platform/platform.h"

namespace velmora::cleaner {

// Why an item failed inside the executor.
struct CleanError {
    // mount: a mount point was in the way and was left alone.
    // unanswered: the simulator tool was stopped at its deadline.
    // inUse: a program holds the item now; it is skipped as blocked.
    enum class Kind { finder, refused, command, system, mount, unanswered, inUse };
    Kind kind = Kind::refused;
    std::string message;  // finder: the message; system, mount: the description; inUse: the reason

    std::string text() const;  // the failure text of a result line
};

inline constexpr const char* kRefusedText = "skipped by the safety check";
inline constexpr const char* kCommandText = "the simulator couldn't be reset (is it running?)";
inline constexpr const char* kFinderDeclined = "Finder declined";
inline constexpr const char* kUnansweredText = "the simulator tool didn't answer in time";

// Judges path text only: true when the path may be deleted or moved to the Trash.
// `homePath` is standardized with no trailing slash; `trashRelative` is the home
// trash relative to it (for example ".local/share/Trash").
// The layout decides which places are sensitive and which cache-like places
// may go; the rest of the rule is the same for both.
bool isSafe(std::string_view path, std::string_view homePath, std::string_view trashRelative,
            Layout layout = Layout::macos);
bool isSafe(const platform::Platform& platform, std::string_view path, Layout layout = Layout::macos);

// An item the executor could not handle: the parts of its failure line.
struct FailedItem {
    std::string name;
    std::optional<std::string> path;
    std::string reason;

    bool operator==(const FailedItem&) const = default;
};

// The layout decides the safety check's places and the words of the failures.
// Where the layout blocks what processes hold, each item is looked at again
// just before it is acted on: one that a program now holds is skipped with
// the blocked reason, as a failure line. `failed`, when given, receives one
// entry per failure line, in the same order.
CleanResult run(const platform::Platform& platform, const std::vector<CleanItem>& items,
                Layout layout = Layout::macos, std::vector<FailedItem>* failed = nullptr);

// Empties the home trash; fails only with a `finder` error.
std::optional<CleanError> purgeTrash(const platform::Platform& platform, Layout layout = Layout::macos);

}  // namespace velmora::cleaner
