// `velmora-cli scan`: the findings by tier and the tips, as text or JSON.
#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <nlohmann/json.hpp>

#include "cli/commands.h"
#include "cli/options.h"
#include "model/format.h"
#include "scanner/tiers.h"

namespace velmora::cli {

namespace {

using Json = nlohmann::ordered_json;

template <typename T>
Json orNull(const std::optional<T>& value) {
    return value ? Json(*value) : Json(nullptr);
}

Json itemJson(const CleanItem& item) {
    Json j;
    j["id"] = item.id.toString();
    j["name"] = item.name;
    j["detail"] = item.detail;
    j["url"] = orNull(item.url);
    j["bytes"] = item.bytes;
    j["action"] = actionName(item.action.kind);
    j["udid"] = item.action.kind == CleanAction::Kind::resetSimulator ? Json(item.action.udid) : Json(nullptr);
    j["selected"] = item.selected;
    j["blockedReason"] = orNull(item.blockedReason);
    return j;
}

Json outputJson(const ScanOutput& out) {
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
        Json items = Json::array();
        for (const auto& item : c.items) items.push_back(itemJson(item));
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
    doc["categories"] = std::move(categories);
    doc["tips"] = std::move(tips);
    doc["needsFullDiskAccess"] = out.needsFullDiskAccess;
    return doc;
}

std::string humanOutput(const ScanOutput& out, Layout layout) {
    std::string text;
    for (Risk tier : kAllRisks) {
        bool heading = false;
        for (const auto& c : out.categories) {
            if (c.risk != tier) continue;
            if (!heading) {
                if (!text.empty()) text += '\n';
                text += scanner::tierText(tier, layout).title;
                text += '\n';
                heading = true;
            }
            text += "  " + c.title + " \xE2\x80\x94 " + formatBytes(c.totalBytes()) + "\n";
            if (c.note) text += "    " + *c.note + "\n";
            for (const auto& item : c.items) {
                text += "    " + printable(item.name) + "  " + formatBytes(item.bytes);
                if (item.blockedReason) text += "  (" + printable(*item.blockedReason) + ")";
                text += '\n';
            }
        }
    }
    if (out.needsFullDiskAccess) {
        if (!text.empty()) text += '\n';
        text += "A couple of places are locked by macOS privacy\n";
        text += "  To measure the Trash and check for iPhone backups, Velmora needs Full Disk Access. Optional "
                "\xE2\x80\x94 everything else works without it.\n";
    }
    if (!out.tips.empty()) {
        if (!text.empty()) text += '\n';
        text += "Tips\n";
        for (const auto& t : out.tips) {
            text += "  " + t.title;
            if (t.bytes) text += " \xE2\x80\x94 " + formatBytes(*t.bytes);
            text += "\n    " + t.detail + "\n";
        }
    }
    return text;
}

}  // namespace

int runScan(const std::vector<std::string>& args) {
    CommonOptions options;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (parseCommonOption(args, i, options)) continue;
        throw UsageError("scan: unknown option '" + args[i] + "' (try --help)");
    }
    auto platform = makePlatform(options);
    const ScanOutput out = scanWithProgress(options, *platform);

    if (options.json) {
        std::cout << outputJson(out).dump(2, ' ', false, nlohmann::json::error_handler_t::replace) << '\n';
    } else {
        std::cout << humanOutput(out, options.layout);
    }
    std::cout.flush();
    return 0;
}

}  // namespace velmora::cli
