// The real tools a test makes its projects with (git, cmake, python, npm),
// run as a person runs them in a terminal: with a home of the test's own
// outside the fixture and none of this machine's settings.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "support/fixture_home.h"

namespace velmora::testing {

class ProjectTools {
public:
    explicit ProjectTools(const FixtureHome& home) : home_(home) {}

    static bool available() { return has("git") && has("cmake") && has("python3"); }
    static bool has(const std::string& program);

    // Runs `argv` in the folder `where` (relative to the home folder); the
    // test fails where it does not exit with 0.
    void run(const std::vector<std::string>& argv, std::string_view where) const;
    // The same, for its standard output.
    std::string output(const std::vector<std::string>& argv, std::string_view where) const;
    // Makes `folder` a repository holding what is in it now.
    void commitAll(std::string_view folder);
    // Commits what is staged in the repository at `folder`.
    void commit(std::string_view folder) const;
    // Keeps `folder`'s repository among those tracked() and changedTracked() read.
    void remember(std::string_view folder) { repos_.emplace_back(folder); }
    // Leaves it out again: git cannot read a repository whose index a test broke.
    void forget(std::string_view folder) { std::erase(repos_, std::string(folder)); }

    // Every file the repositories track, absolute.
    std::vector<std::string> tracked() const;
    // What `git status --porcelain` says of tracked files in each repository
    // (untracked ones left out): "repo: line" for each deleted or changed one.
    std::vector<std::string> changedTracked() const;

    // The environment the tools run with.
    static std::map<std::string, std::string> env();

private:
    const FixtureHome& home_;
    std::vector<std::string> repos_;
};

}  // namespace velmora::testing
