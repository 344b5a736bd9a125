// `velmora-cli clean`: scan, select, show the plan grouped by what will happen,
// confirm, run the executor and print what it did.
//
// Exit status: 0 when everything selected was handled (or nothing was
// selected, or --dry-run), 1 when nothing was changed because the clean was not
// confirmed or when the output could not be written, 2 for a bad command line
// (nothing touched), 3 when the clean ran and some items were skipped, an
// item named with --item that is blocked among them. Asked to end while it
// cleans (SIGTERM, SIGINT, SIGHUP), it finishes the item it is removing,
// prints what it did and ends by that signal.
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <iostream>
#include <nlohmann/json.hpp>
#include <set>
#include <string>

#include "cleaner/plan.h"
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

constexpr int kNotConfirmed = 1;
constexpr int kSomeSkipped = 3;

std::vector<OptionDef> cleanOptionDefs() {
    std::vector<OptionDef> defs{
        {"preselected", 0, nullptr, false, N_("select what the scan pre-selects")},
        {"category", 0, "ID", true, N_("select a whole category (repeatable)")},
        // TRANSLATORS: PATH is the option's value as the option list names it; keep it as it is.
        {"item", 0, "PATH", true, N_("select the item at PATH (repeatable)")},
        // TRANSLATORS: PATH is the option's value as the option list names it; keep it as it is.
        {"exclude", 0, "PATH", true, N_("leave the item at PATH out (repeatable)")},
        {"dry-run", 0, nullptr, false, N_("print the plan and change nothing")},
        {"yes", 'y', nullptr, false, N_("do not ask for confirmation")},
    };
    for (const auto& def : commonOptionDefs()) defs.push_back(def);
    return defs;
}

// One text to translate per paragraph; the program's and the command's names are filled in.
std::string cleanHelp(const std::vector<OptionDef>& defs) {
    // TRANSLATORS: %1 is the program and its command ("velmora-cli clean").
    return fill(translated("Usage: %1 [OPTIONS]"), "velmora-cli clean") + "\n\n" +
           // TRANSLATORS: --json and --dry-run are options' names; keep them as they are.
           translated("Scans, selects findings, shows what will happen to them and cleans after\n"
                      "confirmation. With --json the result is JSON; with --dry-run, or when the\n"
                      "clean is not confirmed, the plan is.") +
           "\n\n" + translated("Options:") + "\n" + optionHelp(defs) + "\n" +
           // TRANSLATORS: PATH is the value of --item and --exclude as the option list names it; keep it as it is.
           translated("PATH is the item's absolute path, or its path from the home folder (\"~/\" is\n"
                      "optional). Blocked items are not selected; the plan lists those asked for\n"
                      "and says why.") +
           "\n" +
           // TRANSLATORS: --yes is an option's name; keep it as it is.
           translated("Without a terminal to ask on, nothing is changed unless --yes is given.") + "\n" +
           translated("Exit status: 0 done, 1 not confirmed (nothing changed) or the output could not\n"
                      "be written, 2 bad command line (nothing changed), 3 cleaned with some items\n"
                      "skipped.") +
           "\n";
}

// Blocked items that were asked for, with why.
std::string blockedText(const std::vector<CleanItem>& blocked, const std::string& home, const Words& words) {
    if (blocked.empty()) return {};
    std::string text = std::string(words.notIncluded) + "\n";
    for (const CleanItem& item : blocked) text += itemLine(item, home, words);
    return text;
}

std::string planText(const cleaner::Plan& plan, bool dryRun, const std::string& home, const Words& words) {
    std::string text;
    for (const auto& g : plan.groups) {
        text += printable(dryRun ? g.dryRunTitle() : g.title()) + "  " + g.amount() + "\n";
        for (const CleanItem& item : g.items) text += itemLine(item, home, words);
    }
    if (plan.needsAcknowledgement()) {
        text += "\n" + std::string(words.hardToUndo) + "\n";
        for (const auto& c : plan.risky) text += "  " + printable(c.line()) + "\n";
    }
    return text;
}

// An item left out of a clean, blocked or failed, with why.
Json reasonJson(const std::string& name, const std::optional<std::string>& path, const std::string& reason) {
    const PathFields paths{name, path};
    Json j;
    j["name"] = paths(name);
    j["path"] = paths(path);
    j["pathEncoding"] = paths.encoding();
    j["reason"] = reason;
    return j;
}

Json blockedJson(const std::vector<CleanItem>& blocked) {
    Json out = Json::array();
    for (const CleanItem& item : blocked) out.push_back(reasonJson(item.name, item.url, item.blockedReason.value_or("")));
    return out;
}

// The plan: what a dry run would do, or what a clean that was not confirmed
// left alone; either way nothing was changed ("confirmed": false).
Json planJson(const cleaner::Plan& plan, const std::vector<CleanItem>& blocked) {
    Json groups = Json::array();
    for (const auto& g : plan.groups) {
        Json j;
        j["id"] = g.family->id;
        j["title"] = g.title();
        j["bytes"] = g.bytes;
        j["count"] = g.count();
        Json items = Json::array();
        for (const CleanItem& item : g.items) {
            const PathFields paths{item.name, item.url};
            Json i;
            i["name"] = paths(item.name);
            i["url"] = paths(item.url);
            i["pathEncoding"] = paths.encoding();
            i["bytes"] = item.bytes;
            i["action"] = actionName(item.action.kind);
            items.push_back(std::move(i));
        }
        j["items"] = std::move(items);
        groups.push_back(std::move(j));
    }
    Json risky = Json::array();
    for (const auto& c : plan.risky) risky.push_back(Json{{"id", c.id}, {"title", c.title}, {"warning", c.warning ? Json(*c.warning) : Json(nullptr)}});
    Json doc;
    doc["format"] = 1;
    doc["plan"] = std::move(groups);
    doc["hardToUndo"] = std::move(risky);
    doc["blockedItems"] = blockedJson(blocked);
    doc["confirmed"] = false;
    return doc;
}

// What a clean did: it went ahead ("confirmed": true), with nothing to do when nothing was selected.
Json resultJson(const CleanResult& r, const std::vector<cleaner::FailedItem>& failed,
                const std::vector<CleanItem>& blocked) {
    Json j;
    j["format"] = 1;
    j["removedBytes"] = r.removedBytes;
    j["trashedBytes"] = r.trashedBytes;
    j["simulatorsReset"] = r.simulatorsReset;
    j["emulatorsReset"] = r.emulatorsReset;
    j["emptiedTrash"] = r.emptiedTrash;
    j["failures"] = r.failures;
    Json items = Json::array();
    for (const auto& f : failed) items.push_back(reasonJson(f.name, f.path, f.reason));
    j["failedItems"] = std::move(items);
    j["blockedItems"] = blockedJson(blocked);
    j["confirmed"] = true;
    return j;
}

std::string resultText(const CleanResult& r, const Words& words) {
    const present::ResultText said = present::Presenter(words).result(r);
    std::string text;
    for (const std::string* line :
         {&said.cleared, &said.movedToTrash, &said.simulatorsReset, &said.emulatorsReset, &said.emptiedTrash, &said.skipped})
        if (!line->empty()) text += *line + "\n";
    for (const auto& line : r.failures) text += "  " + printable(line) + "\n";
    return text;
}

bool askYes(const std::function<void(const std::string&)>& say, const std::string& question) {
    say(question);
    std::string answer;
    if (!std::getline(std::cin, answer)) return false;
    while (!answer.empty() && (answer.back() == ' ' || answer.back() == '\r')) answer.pop_back();
    while (!answer.empty() && answer.front() == ' ') answer.erase(answer.begin());
    return answer == "y" || answer == "Y" || answer == "yes" || answer == "Yes" || answer == "YES";
}

// The scan's items at a path: usually one.
std::vector<CleanItem*> itemsAt(std::vector<CleanCategory>& categories, const std::string& path) {
    std::vector<CleanItem*> found;
    for (auto& category : categories) {
        for (auto& item : category.items) {
            if (item.url && platform::standardizePath(*item.url) == path) found.push_back(&item);
        }
    }
    return found;
}

}  // namespace

int runClean(const std::vector<std::string>& args) {
    const std::vector<OptionDef> defs = cleanOptionDefs();
    const auto parsed = parseOptions("velmora-cli clean", defs, args);
    if (auto status = helpOrVersion(parsed, cleanHelp(defs))) return *status;

    CommonOptions options;
    bool dryRun = false, yes = false, preselected = false;
    std::set<std::string, std::less<>> chosen;
    std::vector<std::string> itemPaths, excludedPaths;
    for (const auto& option : parsed) {
        const std::string_view name = option.def->name;
        if (applyCommonOption(name, option.value, options)) continue;
        if (name == "dry-run") dryRun = true;
        else if (name == "yes") yes = true;
        else if (name == "preselected") preselected = true;
        else if (name == "category") chosen.insert(option.value);
        else if (name == "item") itemPaths.push_back(option.value);
        else if (name == "exclude") excludedPaths.push_back(option.value);
    }
    // The layout's own categories: another layout's ids name nothing here.
    const LayoutProfile& profile = *options.profile;
    const Words& words = profile.words;
    for (const auto& id : chosen) {
        if (profile.category(id)) continue;
        std::string list;
        for (const auto& entry : profile.catalogue) list += (list.empty() ? "" : ", ") + std::string(entry.id);
        // TRANSLATORS: %1 is the category given, %2 the categories' ids ("caches, logs, trash").
        throw UsageError(fill(translated("unknown category '%1' (one of %2)"), printable(id), list));
    }

    auto platform = makePlatform(options);
    const ScanOutput scan = scanWithProgress(options, *platform);
    const std::string& home = platform->homeFolder();

    // The selection: the scan's own choice, whole categories, or both; then
    // single items by path, added or taken out.
    std::vector<CleanCategory> categories = scan.categories;
    for (auto& category : categories) {
        const bool whole = chosen.contains(category.id);
        for (auto& item : category.items) item.selected = whole || (preselected && item.selected);
    }
    auto named = [&](const std::string& option, const std::string& given) {
        std::vector<CleanItem*> found = itemsAt(categories, resolveInHome(given, home));
        if (found.empty())
            // TRANSLATORS: %1 is the option (--item or --exclude), %2 the path given with it.
            throw UsageError(fill(translated("%1 %2 names no item of this scan"), option, printable(given)));
        return found;
    };
    std::set<const CleanItem*> asked, excluded;
    for (const auto& given : itemPaths) {
        for (CleanItem* item : named("--item", given)) {
            if (!asked.insert(item).second) continue;
            if (item->selectable()) item->selected = true;
        }
    }
    for (const auto& given : excludedPaths) {
        for (CleanItem* item : named("--exclude", given)) {
            if (asked.contains(item))
                // TRANSLATORS: %1 is the path given to both options.
                throw UsageError(fill(translated("--item and --exclude both name %1"), printable(given)));
            item->selected = false;
            excluded.insert(item);
        }
    }
    // What was asked for and stays out, with why: blocked items named by
    // path, of a chosen category, or of the tier whose items are pre-selected.
    // An item named by path that stays out is one the clean could not do, as
    // if the safety check had skipped it: the exit status says so.
    std::vector<CleanItem> blocked;
    bool namedBlocked = false;
    for (const auto& category : categories) {
        const bool wanted = chosen.contains(category.id) || (preselected && category.risk == Risk::safe);
        for (const auto& item : category.items) {
            if (item.selectable() || excluded.contains(&item)) continue;
            const bool named = asked.contains(&item);
            if (wanted || named) blocked.push_back(item);
            namedBlocked = namedBlocked || named;
        }
    }
    const std::string leftAlone =
        blocked.empty() ? std::string() : counted(words.blockedLeftAlone, static_cast<std::int64_t>(blocked.size())) + "\n";
    const std::vector<CleanItem> selected = selectedItems(categories);
    const cleaner::Plan plan = cleaner::planFor(categories, words);

    Output& out = standardOutput();
    // In JSON mode standard output carries only the JSON; talk goes to standard error.
    auto say = [&](const std::string& text) {
        if (!options.json) return out.write(text);
        std::fputs(text.c_str(), stderr);
        std::fflush(stderr);
    };

    if (selected.empty()) {
        // What was asked for is there but blocked: that is the answer, not a
        // call to choose something.
        say(blockedText(blocked, home, words));
        say(blocked.empty() ? std::string(words.nothingSelected) + "\n" : leftAlone);
        if (options.json) out.write(dump(dryRun ? planJson(plan, blocked) : resultJson({}, {}, blocked)) + "\n");
        return namedBlocked && !dryRun ? kSomeSkipped : 0;
    }

    if (dryRun) {
        if (options.json) {
            out.write(dump(planJson(plan, blocked)) + "\n");
        } else {
            const std::string notIncluded = blockedText(blocked, home, words);
            out.write(planText(plan, true, home, words) + (notIncluded.empty() ? "" : "\n" + notIncluded) + "\n" +
                      words.dryRunDone + "\n");
        }
        return 0;
    }

    const std::string notIncluded = blockedText(blocked, home, words);
    say(planText(plan, false, home, words) + (notIncluded.empty() ? "" : "\n" + notIncluded));
    if (!yes) {
        bool confirmed = false;
        if (!::isatty(STDIN_FILENO)) {
            std::fputs(("\n" + std::string(words.noTerminal) + "\n").c_str(), stderr);
        } else {
            const std::string question = "\n" + counted(words.cleanQuestion, static_cast<std::int64_t>(selected.size()),
                                                        formatBytes(plan.bytes));
            confirmed = askYes(say, question);
            if (!confirmed) say(std::string(words.nothingChanged) + "\n");
        }
        if (!confirmed) {
            // A script reading the JSON still learns what would have been cleaned.
            if (options.json) out.write(dump(planJson(plan, blocked)) + "\n");
            return kNotConfirmed;
        }
    }
    // Whoever was reading the plan has gone: nothing is done behind their back.
    if (out.readerGone()) return kNotConfirmed;

    std::vector<cleaner::FailedItem> failed;
    const CleanResult result = cleanItems(*platform, selected, profile, &failed);
    // Asked to end meanwhile: what was done is told first.
    try {
        if (options.json) {
            out.write(dump(resultJson(result, failed, blocked)) + "\n");
        } else {
            out.write("\n" + resultText(result, words) + leftAlone);
        }
    } catch (const OutputError&) {
        endIfAskedTo();
        throw;
    }
    endIfAskedTo();
    return result.failures.empty() && !namedBlocked ? 0 : kSomeSkipped;
}

}  // namespace velmora::cli
