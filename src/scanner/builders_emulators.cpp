// Android emulators: what resetting each emulator erases (its apps, data and
// snapshots), and the system images that no emulator uses.
#include <fcntl.h>

#include <set>

#include "platform/files.h"
#include "scanner/builder_support.h"
#include "scanner/builders.h"
#include "scanner/conventions.h"

namespace velmora::scanner {

using namespace detail;

namespace {

constexpr std::int64_t kMinimumBytes = 1'000'000;
// An emulator's config.ini is a few kilobytes; anything far longer is not one.
constexpr std::size_t kConfigLimit = 64 * 1024;
constexpr std::string_view kDot = " \xC2\xB7 ";
constexpr std::string_view kAvd = ".avd";

std::string_view trimmed(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

// What an emulator's config.ini says that matters here.
struct EmulatorConfig {
    std::string displayName;
    std::string systemImage;  // relative to the SDK's folder, without a trailing "/"; empty when unusable
};

// A path relative to the SDK's folder that stays inside it: no leading "/",
// no "." or ".." and no empty step; a trailing "/" is dropped.
std::string insideSdk(std::string_view value) {
    while (!value.empty() && value.back() == '/') value.remove_suffix(1);
    if (value.empty() || value.front() == '/') return {};
    std::string_view rest = value;
    while (true) {
        const std::size_t slash = rest.find('/');
        const std::string_view piece = rest.substr(0, slash);
        if (piece.empty() || piece == "." || piece == "..") return {};
        if (slash == std::string_view::npos) break;
        rest.remove_prefix(slash + 1);
    }
    return std::string(value);
}

// The emulator's config.ini, read only when it is a regular file of its own
// (never through a link) of a settings file's size, and text. An image named
// by an absolute path counts only inside `sdk`, the SDK's folder.
EmulatorConfig readConfig(const std::string& avd, std::string_view sdk) {
    EmulatorConfig config;
    const std::string path = avd + "/config.ini";
    auto text = platform::readFile(AT_FDCWD, path.c_str(),
                                   {.limit = kConfigLimit, .keepStart = false, .regularOnly = true, .noFollow = true});
    if (!text || text->find('\0') != std::string::npos) return config;
    std::string_view rest = *text;
    while (!rest.empty()) {
        const std::size_t end = rest.find('\n');
        const std::string_view line = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        const std::size_t equals = line.find('=');
        if (equals == std::string_view::npos) continue;
        const std::string_view key = trimmed(line.substr(0, equals));
        const std::string_view value = trimmed(line.substr(equals + 1));
        if (key == "avd.ini.displayname") config.displayName = std::string(value);
        else if (key == "image.sysdir.1") {
            std::string_view image = value;
            if (!image.empty() && image.front() == '/') {
                if (image.size() <= sdk.size() || !image.starts_with(sdk) || image[sdk.size()] != '/') continue;
                image.remove_prefix(sdk.size() + 1);
            }
            config.systemImage = insideSdk(image);
        }
    }
    return config;
}

// "Pixel_8_API_34" -> "Pixel 8 API 34": each run of "_" and "-" one space.
std::string spokenName(std::string_view folder) {
    std::string out;
    bool gap = false;
    for (char c : folder) {
        if (c == '_' || c == '-') {
            gap = true;
            continue;
        }
        if (gap && !out.empty()) out += ' ';
        gap = false;
        out += c;
    }
    return out.empty() ? std::string(folder) : out;
}

// Real folders of a folder (never a link), hidden ones left out.
std::vector<std::string> subfolders(const std::string& folder) {
    std::vector<std::string> out;
    for (auto& entry : entriesOrEmpty(folder)) {
        if (!startsWith(lastComponent(entry), ".") && isRealFolder(entry)) out.push_back(std::move(entry));
    }
    return out;
}

}  // namespace

CleanCategory scanAndroidEmulators(const ScanContext& ctx) {
    CleanCategory category = ctx.profile.categoryShell("emulators");
    const auto& android = ctx.profile.android;
    const std::string home = ctx.home();

    // Each emulator: what resetting it erases, when that is worth it.
    std::set<std::string> usedImages;
    const std::string sdk = ctx.inHome(android.sdk);
    const std::string emulators = ctx.inHome(android.emulators);
    if (*android.emulators && isRealFolderBelow(home, android.emulators) && ctx.walked(emulators)) {
        for (const auto& avd : subfolders(emulators)) {
            const std::string folder = lastComponent(avd);
            if (folder.size() <= kAvd.size() || !endsWith(folder, kAvd) || !ctx.walked(avd)) continue;
            const EmulatorConfig config = readConfig(avd, sdk);
            if (!config.systemImage.empty()) usedImages.insert(config.systemImage);
            // A link among them is left alone, and so is what it points at.
            std::int64_t bytes = 0;
            for (const auto& name : android.data) {
                const std::string path = avd + "/" + name;
                if (isRealFolder(path) || isRegularFile(path)) bytes += ctx.measure(path).bytes;
            }
            if (bytes < kMinimumBytes) continue;
            std::string name = config.displayName.empty()
                                   ? spokenName(std::string_view(folder).substr(0, folder.size() - kAvd.size()))
                                   : config.displayName;
            // A running emulator holds its disks.
            GuardDecision guard = inUseGuard(ctx, avd);
            category.items.push_back(makeItem(std::move(name), displayPath(avd, home), avd, bytes,
                                              CleanAction::resetEmulator(), false, std::move(guard.blockedReason)));
        }
    }

    // Each system image no emulator names: API level, tag, processor.
    const std::string sdkImages = std::string(android.sdk) + "/" + android.systemImages;
    const std::string images = ctx.inHome(sdkImages);
    if (*android.sdk && isRealFolderBelow(home, sdkImages) && ctx.walked(images)) {
        for (const auto& api : subfolders(images)) {
            for (const auto& tag : subfolders(api)) {
                for (const auto& abi : subfolders(tag)) {
                    const std::string apiName = lastComponent(api), tagName = lastComponent(tag),
                                      abiName = lastComponent(abi);
                    const std::string relative =
                        std::string(android.systemImages) + "/" + apiName + "/" + tagName + "/" + abiName;
                    if (usedImages.contains(relative)) continue;
                    const auto bytes = ctx.listable(abi, kMinimumBytes);
                    if (!bytes) continue;
                    std::string name = ctx.profile.words.systemImage;
                    for (const std::string* piece : {&apiName, &tagName, &abiName}) {
                        name += kDot;
                        name += *piece;
                    }
                    // A running emulator maps its system image.
                    GuardDecision guard = inUseGuard(ctx, abi);
                    category.items.push_back(makeItem(ctx, std::move(name), displayPath(abi, home), abi, *bytes,
                                                      CleanAction::remove(), false, std::move(guard.blockedReason)));
                }
            }
        }
    }
    category.items = sortedBySize(std::move(category.items));
    return category;
}

}  // namespace velmora::scanner
