/*
 * Matches a name against a wildcard pattern by recursion, and holds the lists that a layout's own
 * policy can be built on through with().
 */
#include "layouts/safety_policy.h"

namespace velmora {

namespace {

void append(std::vector<std::string>& to, const std::vector<std::string>& from) {
    to.insert(to.end(), from.begin(), from.end());
}

}  // namespace

bool nameMatches(std::string_view name, std::string_view pattern) {
    auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
    // The whole name has to fit: once the pattern is used up, any character left over is a
    // mismatch.
    if (pattern.empty()) return name.empty();
    const std::string_view rest = pattern.substr(1);
    switch (pattern.front()) {
        case '*':
            // Tries ever longer takes until the rest fits: "*.log" matches "a.log.log" only at
            // taken = 5, and never ".log", since at least one character is taken.
            for (std::size_t taken = 1; taken <= name.size(); ++taken)
                if (nameMatches(name.substr(taken), rest)) return true;
            return false;
        case '#':
            // Stops at the first non-digit, so "*.log.#" matches "x.log.12" but not "x.log.1a".
            for (std::size_t taken = 1; taken <= name.size() && isDigit(name[taken - 1]); ++taken)
                if (nameMatches(name.substr(taken), rest)) return true;
            return false;
        case '%': return !name.empty() && isDigit(name.front()) && nameMatches(name.substr(1), rest);
        default: return !name.empty() && name.front() == pattern.front() && nameMatches(name.substr(1), rest);
    }
}

SafetyPolicy SafetyPolicy::with(const SafetyPolicy& more) const {
    // Working on a copy leaves the shared policy unchanged and keeps append's two vectors
    // distinct, even when a policy is added to itself.
    SafetyPolicy out = *this;
    append(out.protectedPlaces, more.protectedPlaces);
    append(out.allowedPlaces, more.allowedPlaces);
    append(out.refusedTopFolders, more.refusedTopFolders);
    append(out.hiddenBuildFolders, more.hiddenBuildFolders);
    return out;
}

const SafetyPolicy& sharedSafetyPolicy() {
    static const SafetyPolicy policy{
        .protectedPlaces = {"Library/CloudStorage", "Library/Mobile Documents", "Library/Keychains", "Library/Mail",
                            "Library/Messages", "Library/Photos", "Library/Containers", "Library/Group Containers",
                            "Library/Preferences", "Library/Accounts", "Library/Safari", ".photoslibrary", ".ssh"},
        .allowedPlaces = {".npm/*", ".cache/*", ".gradle/*", ".yarn/*"},
        .refusedTopFolders = {"Library"},
        .hiddenBuildFolders = {},
    };
    return policy;
}

const std::vector<std::string>& sharedProtectedFragments() {
    // Entries must be lower case: they are sought in lower-cased names, where a capital would
    // never match.
    static const std::vector<std::string> fragments{
        "com.apple", "cloudkit", "geoservices", "familycircle", "icloud", "bird", "cloudd", "dropbox",
        "onedrive", "drivefs", "googledrive", "box sync", "claude", "anthropic", "velmora"};
    return fragments;
}

}  // namespace velmora
