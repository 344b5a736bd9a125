/*
 * Runs git and the other project tools in folders of the fixture home, with one fixed environment,
 * and fails the current test where a tool does. commitAll builds a repository and remembers it;
 * tracked and changedTracked then ask git about each remembered repository and cut its output into
 * entries.
 */
#include "support/projects.h"

#include <gtest/gtest.h>

#include "support/commands.h"

namespace velmora::testing {

bool ProjectTools::has(const std::string& program) { return hasCommand(program); }

std::map<std::string, std::string> ProjectTools::env() {
    // With the system and global settings shut out, git finds no user name there, which is why
    // commit passes its own with -c.
    return {{"GIT_CONFIG_NOSYSTEM", "1"}, {"GIT_CONFIG_GLOBAL", "/dev/null"}, {"PIP_NO_CACHE_DIR", "1"},
            {"PIP_DISABLE_PIP_VERSION_CHECK", "1"}, {"PYTHONDONTWRITEBYTECODE", "1"},
            {"npm_config_update_notifier", "false"}, {"npm_config_fund", "false"}, {"npm_config_audit", "false"}};
}

void ProjectTools::run(const std::vector<std::string>& argv, std::string_view where) const {
    const auto out = runCommand(argv, home_.at(where), home_.outside(), env());
    // EXPECT records the failure and lets the test go on, so later steps still run after a tool
    // that failed.
    EXPECT_TRUE(out) << argv.front() << (argv.size() > 1 ? " " + argv[1] : "") << " failed in " << where;
}

std::string ProjectTools::output(const std::vector<std::string>& argv, std::string_view where) const {
    const auto out = runCommand(argv, home_.at(where), home_.outside(), env());
    EXPECT_TRUE(out) << argv.front() << " failed in " << where;
    // A failed tool gives an empty text, from which the loops below read no entries.
    return out.value_or("");
}

void ProjectTools::commit(std::string_view folder) const {
    // With nothing staged git exits with 1, so committing an empty folder fails the test.
    run({"git", "-c", "user.name=T", "-c", "user.email=t@example.org", "commit", "-q", "-m", "work"}, folder);
}

void ProjectTools::commitAll(std::string_view folder) {
    run({"git", "init", "-q"}, folder);
    run({"git", "add", "-A"}, folder);
    commit(folder);
    remember(folder);
}

std::vector<std::string> ProjectTools::tracked() const {
    std::vector<std::string> files;
    for (const auto& repo : repos_) {
        // With -z each name ends in a NUL and is not quoted, so names with spaces or newlines come
        // through whole.
        const std::string out = output({"git", "ls-files", "-z"}, repo);
        for (std::size_t at = 0; at < out.size();) {
            // For "a\0bc\0" the first end is 1 and gives "a"; the next search starts at 2, ends at
            // 4 and gives "bc"; then at is 5, the size, and the loop ends.
            const std::size_t end = out.find('\0', at);
            files.push_back(home_.at(repo) + "/" + out.substr(at, end - at));
            at = end == std::string::npos ? out.size() : end + 1;
        }
    }
    return files;
}

std::vector<std::string> ProjectTools::changedTracked() const {
    std::vector<std::string> changed;
    for (const auto& repo : repos_) {
        const std::string out = output({"git", "status", "--porcelain", "--untracked-files=no"}, repo);
        for (std::size_t at = 0; at < out.size();) {
            std::size_t end = out.find('\n', at);
            if (end == std::string::npos) end = out.size();
            // In the repository app, the line " M a.c" becomes "app:  M a.c": git's two status
            // columns are kept.
            if (end > at) changed.push_back(repo + ": " + out.substr(at, end - at));
            at = end + 1;
        }
    }
    return changed;
}

}  // namespace velmora::testing
