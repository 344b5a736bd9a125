// `velmora-cli clean`: scan, select, show the plan grouped by what will happen,
// confirm, run the executor and print what it did.
//
// Exit status: 0 when everything selected was handled (or nothing was
// selected, or --dry-run), 1 when nothing was changed because the clean was not
// confirmed, 2 for a bad command line (nothing touched), 3 when the clean ran
// and some items were skipped.
#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <nlohmann/json.hpp>
#include <set>
#include <string>

#include "cleaner/plan.h"
#include "cli/commands.h"
#include "cli/options.h"
#include "model/format.h"
#include "scanner/catalogue.h"
#include "scanner/conventions.h"

namespace velmora::cli {

namespace {

using Json = nlohmann::ordered_json;

constexpr int kNotConfirmed = 1;
constexpr int kSomeSkipped = 3;

const char* kCleanHelp =
    "Usage: velmora-cli clean [OPTIONS]\n"
    "\n"
    "Scans, selects findings, shows what will happen to them and cleans after confirmation.\n"
    "\n"
    "  --preselected       select what the scan pre-selects\n"
    "  --category ID       select every selectable item of a category (repeatable)\n"
    "  --dry-run           print the plan and change nothing\n"
    "  --yes               do not ask for confirmation\n"
    "  --json              print the result (or, with --dry-run, the plan) as JSON\n"
    "  --home DIR          clean DIR instead of your home folder\n"
    "  --apps FILE         running applications from a JSON list of {\"bundleID\", \"name\"}\n"
    "  --tool NAME=PATH    another path for xcrun, mdfind or gio\n"
    "  --layout NAME       read the home folder as on macos or linux (default: this system's)\n"
    "\n"
    "Without a terminal to ask on, nothing is changed unless --yes is given.\n"
    "Exit status: 0 done, 1 not confirmed (nothing changed), 2 bad command line,\n"
    "3 cleaned with some items skipped.\n";

std::string planText(const cleaner::Plan& plan) {
    std::string text;
    for (const auto& g : plan.groups) {
        text += std::string(g.family->title) + "  " + g.amount() + "\n";
        for (const CleanItem& item : g.items) {
            text += "    " + printable(item.name) + "  " + formatBytes(item.bytes) + "\n";
        }
    }
    if (plan.needsAcknowledgement()) {
        text += std::string("\n") + cleaner::kHardToUndo + "\n";
        for (const auto& c : plan.risky) text += "  " + c.line() + "\n";
    }
    return text;
}

Json planJson(const cleaner::Plan& plan) {
    Json out = Json::array();
    for (const auto& g : plan.groups) {
        Json j;
        j["id"] = g.family->id;
        j["title"] = g.family->title;
        j["bytes"] = g.bytes;
        j["count"] = g.count();
        Json items = Json::array();
        for (const CleanItem& item : g.items) {
            Json i;
            i["name"] = item.name;
            i["url"] = item.url ? Json(*item.url) : Json(nullptr);
            i["bytes"] = item.bytes;
            i["action"] = actionName(item.action.kind);
            items.push_back(std::move(i));
        }
        j["items"] = std::move(items);
        out.push_back(std::move(j));
    }
    return out;
}

Json resultJson(const CleanResult& r) {
    Json j;
    j["removedBytes"] = r.removedBytes;
    j["trashedBytes"] = r.trashedBytes;
    j["simulatorsReset"] = r.simulatorsReset;
    j["emptiedTrash"] = r.emptiedTrash;
    j["failures"] = r.failures;
    return j;
}

std::string resultText(const CleanResult& r) {
    std::string text = "Cleared " + formatBytes(r.removedBytes) + "\n";
    if (r.trashedBytes >= 1)
        text += formatBytes(r.trashedBytes) + " moved to the Trash. Empty it to free that space too.\n";
    if (r.simulatorsReset > 0)
        text += std::to_string(r.simulatorsReset) + (r.simulatorsReset == 1 ? " simulator reset\n" : " simulators reset\n");
    if (r.emptiedTrash) text += "Trash emptied\n";
    if (!r.failures.empty()) {
        text += std::to_string(r.failures.size()) + " skipped\n";
        for (const auto& line : r.failures) text += "  " + printable(line) + "\n";
    }
    return text;
}

std::string dump(const Json& j) { return j.dump(2, ' ', false, nlohmann::json::error_handler_t::replace); }

bool askYes(std::FILE* to, const std::string& question) {
    std::fputs(question.c_str(), to);
    std::fflush(to);
    std::string answer;
    if (!std::getline(std::cin, answer)) return false;
    while (!answer.empty() && (answer.back() == ' ' || answer.back() == '\r')) answer.pop_back();
    while (!answer.empty() && answer.front() == ' ') answer.erase(answer.begin());
    return answer == "y" || answer == "Y" || answer == "yes" || answer == "Yes" || answer == "YES";
}

}  // namespace

int runClean(const std::vector<std::string>& args) {
    CommonOptions options;
    bool dryRun = false, yes = false, preselected = false;
    std::set<std::string, std::less<>> chosen;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--help" || a == "-h") {
            std::fputs(kCleanHelp, stdout);
            return 0;
        }
        if (a == "--dry-run") {
            dryRun = true;
        } else if (a == "--yes" || a == "-y") {
            yes = true;
        } else if (a == "--preselected") {
            preselected = true;
        } else if (a == "--category") {
            if (i + 1 >= args.size()) throw UsageError("option --category needs a value");
            chosen.insert(args[++i]);
        } else if (!parseCommonOption(args, i, options)) {
            throw UsageError("clean: unknown option '" + a + "' (try clean --help)");
        }
    }
    // The layout's own categories: another layout's ids name nothing here.
    for (const auto& id : chosen) {
        if (scanner::findCategory(options.layout, id)) continue;
        std::string list;
        for (const auto& entry : scanner::catalogue(options.layout)) list += (list.empty() ? "" : ", ") + std::string(entry.id);
        throw UsageError("unknown category '" + printable(id) + "' (one of " + list + ")");
    }

    auto platform = makePlatform(options);
    const ScanOutput scan = scanWithProgress(options, *platform);

    // The selection: the scan's own choice, whole categories, or both.
    std::vector<CleanCategory> categories = scan.categories;
    for (auto& category : categories) {
        const bool whole = chosen.contains(category.id);
        for (auto& item : category.items) item.selected = whole || (preselected && item.selected);
    }
    const std::vector<CleanItem> selected = selectedItems(categories);
    const cleaner::Plan plan = cleaner::planFor(categories);

    // In JSON mode standard output carries only the JSON; talk goes to standard error.
    std::FILE* talk = options.json ? stderr : stdout;

    if (selected.empty()) {
        std::fputs("Nothing selected: nothing to clean.\n", talk);
        if (options.json) std::cout << (dryRun ? dump(Json{{"plan", Json::array()}}) : dump(resultJson({}))) << '\n';
        return 0;
    }

    if (dryRun) {
        if (options.json) {
            std::cout << dump(Json{{"plan", planJson(plan)}}) << '\n';
        } else {
            std::fputs(planText(plan).c_str(), stdout);
            std::fputs("\nDry run: nothing was changed.\n", stdout);
        }
        return 0;
    }

    std::fputs(planText(plan).c_str(), talk);
    if (!yes) {
        if (!::isatty(STDIN_FILENO)) {
            std::fputs("\nNothing was changed: there is no terminal to confirm on. Pass --yes to clean without asking.\n",
                       stderr);
            return kNotConfirmed;
        }
        const std::string question = "\nClean " + std::to_string(selected.size()) +
                                     (selected.size() == 1 ? " item (" : " items (") + formatBytes(plan.bytes) + ")? [y/N] ";
        if (!askYes(talk, question)) {
            std::fputs("Nothing was changed.\n", talk);
            return kNotConfirmed;
        }
    }

    const CleanResult result = cleanItems(*platform, selected, options.layout);
    if (options.json) {
        std::cout << dump(resultJson(result)) << '\n';
    } else {
        std::fputs(("\n" + resultText(result)).c_str(), stdout);
    }
    std::cout.flush();
    return result.failures.empty() ? 0 : kSomeSkipped;
}

}  // namespace velmora::cli
