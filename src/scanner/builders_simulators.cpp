// Simulator data: one item per simulator device whose data folder is large,
// from the developer tools' device list.
#include <nlohmann/json.hpp>

#include "platform/files.h"
#include "platform/tool_runner.h"
#include "scanner/builder_support.h"
#include "scanner/builders.h"
#include "scanner/conventions.h"

namespace velmora::scanner {

using namespace detail;

namespace {

constexpr std::int64_t kSimulatorOver = 50'000'000;
constexpr std::string_view kDot = " \xC2\xB7 ";

// The udid becomes one component of a path below the home folder; anything
// that could not name a single folder there is not a device we can measure.
bool usableUdid(const std::string& udid) {
    return !udid.empty() && udid != "." && udid != ".." && udid.find('/') == std::string::npos &&
           udid.find('\0') == std::string::npos;
}

}  // namespace

std::string runtimeName(std::string_view identifier) {
    std::string_view tail = identifier;
    constexpr std::string_view kMarker = "SimRuntime.";
    if (auto at = identifier.rfind(kMarker); at != std::string_view::npos) tail = identifier.substr(at + kMarker.size());
    auto pieces = splitNonEmpty(tail, "-");
    if (pieces.size() < 2) return std::string(tail);
    std::string out = pieces[0];
    out += ' ';
    for (std::size_t i = 1; i < pieces.size(); ++i) {
        if (i > 1) out += '.';
        out += pieces[i];
    }
    return out;
}

CleanCategory scanSimulators(const ScanContext& ctx) {
    CleanCategory category = ctx.profile.categoryShell("simulators");
    const std::string tool = ctx.platform.toolPath(platform::Tool::xcrun);
    if (!platform::fileExists(tool)) return category;
    // A tool that was stopped (no answer in time, or a flood) reports -1.
    platform::ToolOutput run =
        platform::runTool(tool, {"simctl", "list", "devices", "-j"}, ctx.listingLimits());
    if (run.status != 0) return category;

    nlohmann::json doc = nlohmann::json::parse(run.output, nullptr, /*allow_exceptions=*/false);
    if (doc.is_discarded() || !doc.is_object()) return category;
    auto devices = doc.find("devices");
    if (devices == doc.end() || !devices->is_object()) return category;
    // One runtime of the wrong shape hides them all, as a half-understood
    // listing is not one to act on.
    for (const auto& [runtime, list] : devices->items()) {
        if (!list.is_array()) return category;
        for (const auto& device : list) {
            if (!device.is_object()) return category;
        }
    }

    for (const auto& [runtime, list] : devices->items()) {
        const std::string runtimeText = runtimeName(runtime);
        for (const auto& device : list) {
            auto udid = device.find("udid");
            auto name = device.find("name");
            if (udid == device.end() || !udid->is_string() || name == device.end() || !name->is_string()) continue;
            const std::string& id = udid->get_ref<const std::string&>();
            if (!usableUdid(id)) continue;
            const std::string dataFolder = ctx.inHome("Library/Developer/CoreSimulator/Devices/" + id + "/data");
            const Measured bytes = ctx.measure(dataFolder);
            if (bytes.bytes <= kSimulatorOver) continue;
            auto state = device.find("state");
            const bool booted = state != device.end() && state->is_string() &&
                                state->get_ref<const std::string&>() == "Booted";
            std::optional<std::string> reason;
            if (booted) reason = ctx.profile.words.simulatorRunning;
            std::string itemName = name->get<std::string>();
            itemName += kDot;
            itemName += runtimeText;
            category.items.push_back(makeItem(ctx, std::move(itemName), ctx.profile.words.simulatorDetail,
                                              dataFolder, bytes, CleanAction::resetSimulator(id), false,
                                              std::move(reason)));
        }
    }
    category.items = sortedBySize(std::move(category.items));
    return category;
}

}  // namespace velmora::scanner
