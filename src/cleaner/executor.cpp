// The clean executor: one action per item, in order, stopping early only when
// the program is asked to end (and then between items).
#include <algorithm>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "cleaner/cleaner.h"
#include "cleaner/removal.h"
#include "cleaner/trash.h"
#include "cleaner/version_control.h"
#include "layouts/words.h"
#include "present/presenter.h"
#include "platform/held_files.h"
#include "platform/tool_runner.h"

namespace velmora::cleaner {

namespace {

CleanError refusedError() { return CleanError::of(CleanError::Kind::refused, &Words::refused); }

// What acts on the item's own path: a program holding something below it
// now (the scan may be hours old) keeps it.
bool actsOnPath(CleanAction::Kind kind) {
    using Kind = CleanAction::Kind;
    switch (kind) {
        case Kind::remove:
        case Kind::removeContents:
        case Kind::trash:
        case Kind::resetEmulator: return true;
        case Kind::resetSimulator:
        case Kind::emptyTrash: return false;
    }
    return false;
}

// The blocked reason of an item a process holds right now, read for its
// path alone so that the look stays cheap.
std::optional<CleanError> heldNow(const platform::Platform& platform, const Words& words, const std::string& path) {
    const platform::HeldFiles held(platform.heldPaths(path));
    if (auto program = held.holderOf(path)) return CleanError::saying(CleanError::Kind::inUse, fill(words.inUse, *program));
    return std::nullopt;
}

// What an item's removal really gave back: what the removal released, less
// the files a running program still holds open (their space stays until it
// closes them). Looked up only when something was released.
std::int64_t givenBack(const platform::Platform& platform, HomeAccess& home, std::int64_t released) {
    const auto& files = home.releasedFiles();
    if (files.empty()) return released;
    std::set<std::pair<std::uint64_t, std::uint64_t>> held;
    for (const auto& h : platform.heldDeletedFiles(platform.homeFolder())) held.emplace(h.device, h.inode);
    for (const auto& file : files)
        if (held.contains({file.device, file.inode})) released -= file.bytes;
    home.forgetReleasedFiles();
    return std::max<std::int64_t>(0, released);
}

}  // namespace

CleanResult run(const platform::Platform& platform, const std::vector<CleanItem>& items, const RemovalHooks& hooks,
                const LayoutProfile& profile, std::vector<FailedItem>* failed, const std::atomic<bool>* stop) {
    CleanResult result;
    // One descriptor of the home folder serves the whole clean; opened on first need.
    std::optional<HomeAccess> access;
    auto home = [&]() -> HomeAccess& {
        if (!access) access.emplace(platform, hooks, profile);
        return *access;
    };
    // Names this clean gave its items in the Trash: emptying the Trash later in
    // the same clean leaves them there, so they can still be put back.
    std::set<std::string> trashedNames;

    const SafetyCheck safety(platform, profile);
    // Carries out one item's action; its failure, if any.
    const auto act = [&](const CleanItem& item) -> std::optional<CleanError> {
        if (!safety.allowsItem(item)) return refusedError();
        using Kind = CleanAction::Kind;
        // No default: a new action must say here what it does.
        switch (item.action.kind) {
            case Kind::remove:
            case Kind::removeContents: {
                const std::int64_t freedBefore = home().freedBytes();
                // Entries of a folder that are refused or cannot be deleted do not fail the item.
                auto error = item.action.kind == Kind::remove ? home().removePath(*item.url)
                                                              : home().removeContents(*item.url);
                // What went counts, also around a drive mounted inside it that stays.
                result.removedBytes += givenBack(platform, home(), home().freedBytes() - freedBefore);
                return error;
            }
            case Kind::trash: {
                std::string trashedName;
                auto error = home().moveToTrash(*item.url, &trashedName);
                if (!error) {
                    result.trashedBytes += item.bytes;
                    trashedNames.insert(std::move(trashedName));
                }
                return error;
            }
            case Kind::emptyTrash: {
                const std::int64_t freedBefore = home().freedBytes();
                // An app's own Trash is emptied alone; the home Trash spares what this clean put there.
                auto error = item.url && safety.isAppTrash(*item.url) ? home().purgeAppTrash(*item.url)
                                                                       : purgeTrashWith(home(), trashedNames);
                if (!error) result.emptiedTrash = true;
                result.removedBytes += givenBack(platform, home(), home().freedBytes() - freedBefore);
                return error;
            }
            case Kind::resetEmulator: {
                const std::int64_t freedBefore = home().freedBytes();
                auto error = home().removeNamed(*item.url, profile.android.data);
                result.removedBytes += givenBack(platform, home(), home().freedBytes() - freedBefore);
                if (!error) result.emulatorsReset += 1;
                return error;
            }
            case Kind::resetSimulator: {
                const auto out = platform::runTool(platform.toolPath(platform::Tool::xcrun),
                                                   {"simctl", "erase", item.action.udid},
                                                   platform.toolLimits(platform::ToolTask::erasing));
                if (out.status == 0) {
                    result.simulatorsReset += 1;
                    result.removedBytes += item.bytes;
                    return std::nullopt;
                }
                if (out.timedOut) return CleanError::of(CleanError::Kind::unanswered, &Words::resetUnanswered);
                return CleanError::of(CleanError::Kind::command, &Words::resetFailed);
            }
        }
        return std::nullopt;
    };

    // Each repository's index is read once for the whole clean.
    std::optional<VersionControl> versionControl;
    auto keptNow = [&](const std::string& path) -> std::optional<CleanError> {
        if (!versionControl) versionControl.emplace(platform.homeFolder(), profile.versionControl);
        if (versionControl->judge(path, false) == VersionControl::Verdict::free) return std::nullopt;
        return CleanError::of(CleanError::Kind::kept, &Words::keptInVersionControl);
    };

    for (const auto& item : items) {
        if (stop && stop->load(std::memory_order_relaxed)) break;
        if (!item.effectivelySelected()) continue;
        std::optional<CleanError> error;
        if (profile.blocksHeldFiles && item.url && actsOnPath(item.action.kind))
            error = heldNow(platform, profile.words, *item.url);
        // What the safety check refuses is refused as such, below.
        if (!error && profile.versionControl.reads && item.url && actsOnPath(item.action.kind) &&
            safety.allowsItem(item))
            error = keptNow(*item.url);
        if (!error) error = act(item);
        if (error) {
            const std::string reason = error->text(profile.words);
            result.failures.push_back(present::Presenter(profile.words).failureLine(item.name, reason));
            if (failed) failed->push_back({item.name, item.url, reason});
        }
    }
    // The scan that follows sees the space back only once the file system has committed.
    if (access && access->freedBytes() > 0) access->commit();
    return result;
}

CleanResult run(const platform::Platform& platform, const std::vector<CleanItem>& items, const LayoutProfile& profile,
                std::vector<FailedItem>* failed, const std::atomic<bool>* stop) {
    return run(platform, items, RemovalHooks{}, profile, failed, stop);
}

std::optional<CleanError> purgeTrash(const platform::Platform& platform, const RemovalHooks& hooks,
                                     const LayoutProfile& profile) {
    HomeAccess access(platform, hooks, profile);
    return purgeTrashWith(access);
}

std::optional<CleanError> purgeTrash(const platform::Platform& platform, const LayoutProfile& profile) {
    return purgeTrash(platform, RemovalHooks{}, profile);
}

}  // namespace velmora::cleaner
