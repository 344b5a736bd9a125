// The cleaner: the path safety check, the executor that applies each item's
// action, and emptying the Trash.
#pragma once

#include <atomic>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cleaner/safety.h"
#include "layouts/profile.h"
#include "model/records.h"
#include "platform/platform.h"

namespace velmora::cleaner {

// Why an item failed inside the executor.
struct CleanError {
    // mount: a mount point was in the way and was left alone.
    // unanswered: the simulator tool was stopped at its deadline.
    // inUse: a program holds the item now; it is skipped as blocked.
    // kept: a repository now tracks something inside it; it is skipped.
    enum class Kind { finder, refused, command, system, mount, unanswered, inUse, kept };
    // A text of the words table, when the failure has one of its own.
    using Word = const char* Words::*;

    Kind kind = Kind::refused;
    Word word = nullptr;
    std::string message;  // without a word: the system's description, a tool's own words, a blocked reason

    static CleanError of(Kind kind, Word word) { return CleanError{kind, word, {}}; }
    static CleanError saying(Kind kind, std::string message) { return CleanError{kind, nullptr, std::move(message)}; }

    // The failure text of a result line, in a layout's words.
    std::string text(const Words& words) const { return word ? std::string(words.*word) : message; }
};

// An item the executor could not handle: the parts of its failure line.
struct FailedItem {
    std::string name;
    std::optional<std::string> path;
    std::string reason;

    bool operator==(const FailedItem&) const = default;
};

// The profile decides the safety check's places and the words of the failures.
// Where the profile blocks what processes hold, each item is looked at again
// just before it is acted on: one that a program now holds is skipped with
// the blocked reason, as a failure line. Where it reads version control, so
// is one that a repository now keeps something of (a pull since the scan).
// `failed`, when given, receives one entry per failure line, in the same
// order. Once `*stop` (when given) is set, from any thread, the items not yet
// begun are left as they are: the one being cleaned is finished first, so
// that nothing is left half done.
CleanResult run(const platform::Platform& platform, const std::vector<CleanItem>& items,
                const LayoutProfile& profile, std::vector<FailedItem>* failed = nullptr,
                const std::atomic<bool>* stop = nullptr);

// Empties the home trash; fails only with a `finder` error.
std::optional<CleanError> purgeTrash(const platform::Platform& platform, const LayoutProfile& profile);

}  // namespace velmora::cleaner
