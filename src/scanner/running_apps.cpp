/*
 * Turns the platform's process list into lower-cased records and looks folder names up in them. A
 * record's name and bundleID are folded when it is built, and runningAppName folds the folder name
 * the same way, so matching is plain byte comparison. The record list comes first; the lookups
 * only read it. displayName keeps its original case for the answer.
 */
#include "scanner/running_apps.h"

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <memory>

namespace velmora::scanner {

namespace {

bool isAscii(std::string_view text) {
    // Unsigned, because a signed char would make bytes from 0x80 up negative and they would pass
    // as ASCII.
    for (unsigned char c : text) {
        if (c >= 0x80) return false;
    }
    return true;
}

// The pieces are views into `text`, which must outlive them. Empty pieces are dropped: "a..b"
// gives "a" and "b".
std::vector<std::string_view> split(std::string_view text, char separator) {
    std::vector<std::string_view> pieces;
    while (true) {
        auto at = text.find(separator);
        std::string_view piece = text.substr(0, at);
        if (!piece.empty()) pieces.push_back(piece);
        if (at == std::string_view::npos) break;
        text.remove_prefix(at + 1);
    }
    return pieces;
}

bool matches(const std::string& key, const RunningApp& app) {
    if (key == app.bundleID) return true;
    if (key == app.name) return true;
    const bool dotted = key.find('.') != std::string::npos;
    // A dotted key may be just the start of the identifier: "com.apple.dt" matches
    // "com.apple.dt.xcode".
    if (dotted && app.bundleID.starts_with(key)) return true;
    // An undotted key must equal a whole part: "xcode" matches "com.apple.dt.xcode", "code" does
    // not. The minimum of four keeps out parts such as "com", which many identifiers share.
    if (!dotted && perceivedLength(key) >= 4) {
        for (auto part : split(app.bundleID, '.')) {
            if (part == key) return true;
        }
    }
    auto words = split(app.name, ' ');
    std::string_view firstWord = words.empty() ? std::string_view(app.name) : words.front();
    // The key may run on past the name's first word, as "xcode-beta" does past "xcode". The
    // minimum also rejects an empty word, which every key starts with.
    return perceivedLength(firstWord) >= 4 && std::string_view(key).starts_with(firstWord);
}

}  // namespace

std::string lowercased(std::string_view text) {
    if (isAscii(text)) {
        // The default mapping of ASCII is ASCII; skip ICU for the common case.
        std::string out(text);
        for (char& c : out) {
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        }
        return out;
    }
    // Invalid UTF-8 comes back as U+FFFD; the root locale keeps the mapping
    // the same for every user (no Turkish dotless i, for one).
    auto unicode = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    unicode.toLower(icu::Locale::getRoot());
    std::string out;
    unicode.toUTF8String(out);
    return out;
}

std::size_t perceivedLength(std::string_view text) {
    if (isAscii(text)) {
        // In ASCII only CR LF joins two characters into one.
        std::size_t count = text.size();
        // With i + 1 on the left, empty text ends the loop at once; size() - 1 would wrap around.
        for (std::size_t i = 0; i + 1 < text.size(); ++i) {
            if (text[i] == '\r' && text[i + 1] == '\n') --count;
        }
        return count;
    }
    // Break iterators are costly to make and not thread-safe: one per thread.
    thread_local std::unique_ptr<icu::BreakIterator> iterator = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::BreakIterator> it(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
        if (U_FAILURE(status)) it.reset();
        return it;
    }();
    auto unicode = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    // Without an iterator code points are counted, so a letter plus a combining accent counts as
    // two.
    if (!iterator) return static_cast<std::size_t>(unicode.countChar32());
    // The iterator outlives this local string, so each call must set its own text before stepping.
    iterator->setText(unicode);
    std::size_t count = 0;
    iterator->first();
    while (iterator->next() != icu::BreakIterator::DONE) ++count;
    return count;
}

std::vector<RunningApp> runningAppsFrom(const std::vector<platform::ProcessApp>& reported, int ownPid) {
    std::vector<RunningApp> apps;
    for (const auto& p : reported) {
        if (!p.bundleIdentifier || p.bundleIdentifier->empty()) continue;
        if (p.pid == ownPid) continue;
        RunningApp app;
        // A missing or empty name falls back to the identifier, so no record has an empty name.
        app.displayName = p.localizedName && !p.localizedName->empty() ? *p.localizedName : *p.bundleIdentifier;
        app.name = lowercased(app.displayName);
        app.bundleID = lowercased(*p.bundleIdentifier);
        apps.push_back(std::move(app));
    }
    return apps;
}

std::vector<RunningApp> collectRunningApps(const platform::Platform& platform) {
    return runningAppsFrom(platform.runningApplications(), platform.currentProcessId());
}

std::optional<std::string> runningAppName(std::string_view folderName, const std::vector<RunningApp>& apps) {
    const std::string key = lowercased(folderName);
    for (const auto& app : apps) {
        if (matches(key, app)) return app.displayName;
    }
    return std::nullopt;
}

bool isXcodeRunning(const std::vector<RunningApp>& apps) {
    for (const auto& app : apps) {
        // Compared in lower case because bundleID was folded when the record was built.
        if (app.bundleID == "com.apple.dt.xcode") return true;
    }
    return false;
}

}  // namespace velmora::scanner
