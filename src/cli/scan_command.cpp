// `velmora-cli scan`: the findings by tier and the tips, as text or JSON.
#include <nlohmann/json.hpp>

#include "cli/commands.h"
#include "cli/options.h"
#include "cli/output.h"
#include "cli/report.h"
#include "layouts/words.h"
#include "present/presenter.h"
#include "model/format.h"
#include "model/language.h"

namespace velmora::cli {

namespace {

// An empty optional becomes null rather than a missing key, so each object has the same keys
// whatever its values.
template <typename T>
Json orNull(const std::optional<T>& value) {
    return value ? Json(*value) : Json(nullptr);
}

// The three texts are judged together: if only `detail` is not UTF-8, `name` and `url` are escaped
// too, and the single "pathEncoding" is true of all three.
Json itemJson(const CleanItem& item) {
    const PathFields paths{item.name, item.detail, item.url};
    Json j;
    j["id"] = item.id.toString();
    j["name"] = paths(item.name);
    j["detail"] = paths(item.detail);
    j["url"] = paths(item.url);
    j["pathEncoding"] = paths.encoding();
    j["bytes"] = item.bytes;
    j["action"] = actionName(item.action.kind);
    // `udid` is read for resetSimulator alone; for any other kind the key is still written, as
    // null.
    j["udid"] = item.action.kind == CleanAction::Kind::resetSimulator ? Json(item.action.udid) : Json(nullptr);
    j["selected"] = item.selected;
    j["blockedReason"] = orNull(item.blockedReason);
    return j;
}

// Json is an ordered type, so the keys are printed in the order they are assigned here. Moving an
// assignment changes the output.
Json outputJson(const ScanOutput& out, const LayoutProfile& profile) {
    Json categories = Json::array();
    for (const auto& c : out.categories) {
        Json j;
        j["id"] = c.id;
        j["title"] = c.title;
        j["symbol"] = c.symbol;
        j["risk"] = riskName(c.risk);
        j["summary"] = c.summary;
        j["outcome"] = c.outcome;
        j["warning"] = orNull(c.warning);
        j["note"] = orNull(c.note);
        j["totalBytes"] = c.totalBytes();
        j["selectedBytes"] = c.selectedBytes();
        j["selectedCount"] = c.selectedCount();
        Json items = Json::array();
        for (const auto& item : c.items) items.push_back(itemJson(item));
        // Moved in only once the array is full, since `items` holds nothing to add to afterwards.
        j["items"] = std::move(items);
        categories.push_back(std::move(j));
    }
    Json tips = Json::array();
    for (const auto& t : out.tips) {
        Json j;
        j["id"] = t.id.toString();
        j["title"] = t.title;
        j["symbol"] = t.symbol;
        j["detail"] = t.detail;
        j["bytes"] = orNull(t.bytes);
        j["actionTitle"] = orNull(t.actionTitle);
        j["target"] = orNull(t.target);
        tips.push_back(std::move(j));
    }
    Json doc;
    doc["format"] = 1;
    doc["layout"] = layoutName(profile.layout);
    doc["categories"] = std::move(categories);
    doc["tips"] = std::move(tips);
    doc["needsFullDiskAccess"] = out.needsFullDiskAccess;
    // No outside words are passed, so this map has no "outside" key. The 2 is the number of folder
    // levels below the map's root.
    doc["usage"] = out.usage ? usageJson(*out.usage, 2)
                             : Json(nullptr);
    return doc;
}

// One text to translate per paragraph; the program's and the command's names are filled in.
std::string scanHelp() {
    return present::Presenter::helpPage({
        // TRANSLATORS: %1 is the program and its command ("velmora-cli scan").
        .usage = fill(translated("Usage: %1 [OPTIONS]"), "velmora-cli scan"),
        .about = {translated("Lists what takes space in the home folder by tier, each item with its size,\n"
                             "name and path, then the tips. Changes nothing.")},
        .tables = {optionTable(commonOptionDefs())},
        .notes = {translated("Exit status: 0 done, 1 the output could not be written, 2 bad command line.")},
    });
}

}  // namespace

int runScan(const std::vector<std::string>& args) {
    const std::vector<OptionDef> defs = commonOptionDefs();
    const auto parsed = parseOptions("velmora-cli scan", defs, args);
    // Comes before makePlatform() and the scan, so asking for help or the version never waits for
    // either.
    if (auto status = helpOrVersion(parsed, scanHelp())) return *status;
    CommonOptions options;
    // The result can be ignored because `defs` holds the common options alone; runUsage, which
    // adds one of its own, has to look at it.
    for (const auto& option : parsed) applyCommonOption(option.def->name, option.value, options);

    auto platform = makePlatform(options);
    const ScanOutput out = scanWithProgress(options, *platform);
    if (options.json) {
        // The whole document is built as one string before the write, so nothing is printed until
        // the scan has finished.
        standardOutput().write(dump(outputJson(out, *options.profile)) + "\n");
    } else {
        standardOutput().write(present::Presenter(options.profile->words).findingsLines(out, platform->homeFolder()));
    }
    // Also reached when the reader has gone, as write() then returns quietly. Any other failed
    // write throws OutputError and never gets here.
    return 0;
}

}  // namespace velmora::cli
