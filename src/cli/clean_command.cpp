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

#include "cleaner/session.h"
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
    return present::Presenter::helpPage({
        // TRANSLATORS: %1 is the program and its command ("velmora-cli clean").
        .usage = fill(translated("Usage: %1 [OPTIONS]"), "velmora-cli clean"),
        // TRANSLATORS: --json and --dry-run are options' names; keep them as they are.
        .about = {translated("Scans, selects findings, shows what will happen to them and cleans after\n"
                             "confirmation. With --json the result is JSON; with --dry-run, or when the\n"
                             "clean is not confirmed, the plan is.")},
        .tables = {optionTable(defs)},
        .notes =
            {
                // TRANSLATORS: PATH is the value of --item and --exclude as the option list names it; keep it as it is.
                translated("PATH is the item's absolute path, or its path from the home folder (\"~/\" is\n"
                           "optional). Blocked items are not selected; the plan lists those asked for\n"
                           "and says why."),
                // TRANSLATORS: --yes is an option's name; keep it as it is.
                translated("Without a terminal to ask on, nothing is changed unless --yes is given."),
                translated("Exit status: 0 done, 1 not confirmed (nothing changed) or the output could not\n"
                           "be written, 2 bad command line (nothing changed), 3 cleaned with some items\n"
                           "skipped."),
            },
    });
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
Json planJson(const present::Plan& plan, const std::vector<CleanItem>& blocked, const present::Presenter& presenter) {
    Json groups = Json::array();
    for (const auto& g : plan.groups) {
        Json j;
        j["id"] = g.family->id;
        j["title"] = presenter.groupTitle(g);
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

bool askYes(const std::function<void(const std::string&)>& say, const std::string& question) {
    say(question);
    std::string answer;
    if (!std::getline(std::cin, answer)) return false;
    while (!answer.empty() && (answer.back() == ' ' || answer.back() == '\r')) answer.pop_back();
    while (!answer.empty() && answer.front() == ' ') answer.erase(answer.begin());
    return answer == "y" || answer == "Y" || answer == "yes" || answer == "Yes" || answer == "YES";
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
    cleaner::Selection selection;
    selection.preselected = preselected;
    selection.categories = {chosen.begin(), chosen.end()};
    for (const auto& given : itemPaths) selection.items.push_back(resolveInHome(given, home));
    for (const auto& given : excludedPaths) selection.excluded.push_back(resolveInHome(given, home));
    cleaner::CleanSession session(profile, scan.categories);
    if (const auto error = session.choose(selection)) {
        auto given = [&] { return error->excluded ? excludedPaths[error->index] : itemPaths[error->index]; };
        switch (error->kind) {
            case cleaner::SelectionError::Kind::unknownCategory: break;  // refused before the scan
            case cleaner::SelectionError::Kind::noItemAt:
                // TRANSLATORS: %1 is the option (--item or --exclude), %2 the path given with it.
                throw UsageError(velmora::fill(translated("%1 %2 names no item of this scan"),
                                               error->excluded ? "--exclude" : "--item", printable(given())));
            case cleaner::SelectionError::Kind::addedAndExcluded:
                // TRANSLATORS: %1 is the path given to both options.
                throw UsageError(fill(translated("--item and --exclude both name %1"), printable(given())));
        }
    }
    // An item named by path that stays out is one the clean could not do, as
    // if the safety check had skipped it: the exit status says so.
    const std::vector<CleanItem>& blocked = session.blocked();
    const bool namedBlocked = session.blockedByPath();
    const std::string leftAlone =
        blocked.empty() ? std::string() : counted(words.blockedLeftAlone, static_cast<std::int64_t>(blocked.size())) + "\n";
    const std::vector<CleanItem> selected = session.selected();
    const present::Plan plan = session.plan();
    const present::Presenter presenter(words);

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
        say(presenter.blockedLines(blocked, home));
        say(blocked.empty() ? std::string(words.nothingSelected) + "\n" : leftAlone);
        if (options.json) out.write(dump(dryRun ? planJson(plan, blocked, presenter) : resultJson({}, {}, blocked)) + "\n");
        return namedBlocked && !dryRun ? kSomeSkipped : 0;
    }

    if (dryRun) {
        if (options.json) {
            out.write(dump(planJson(plan, blocked, presenter)) + "\n");
        } else {
            const std::string notIncluded = presenter.blockedLines(blocked, home);
            out.write(presenter.planLines(plan, true, home) + (notIncluded.empty() ? "" : "\n" + notIncluded) + "\n" +
                      words.dryRunDone + "\n");
        }
        return 0;
    }

    const std::string notIncluded = presenter.blockedLines(blocked, home);
    say(presenter.planLines(plan, false, home) + (notIncluded.empty() ? "" : "\n" + notIncluded));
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
            if (options.json) out.write(dump(planJson(plan, blocked, presenter)) + "\n");
            return kNotConfirmed;
        }
    }
    // Whoever was reading the plan has gone: nothing is done behind their back.
    if (out.readerGone()) return kNotConfirmed;

    std::vector<cleaner::FailedItem> failed;
    const CleanResult result = cleanSession(*platform, session, &failed);
    // Asked to end meanwhile: what was done is told first.
    try {
        if (options.json) {
            out.write(dump(resultJson(result, failed, blocked)) + "\n");
        } else {
            out.write("\n" + presenter.resultLines(result) + leftAlone);
        }
    } catch (const OutputError&) {
        endIfAskedTo();
        throw;
    }
    endIfAskedTo();
    return result.failures.empty() && !namedBlocked ? 0 : kSomeSkipped;
}

}  // namespace velmora::cli
