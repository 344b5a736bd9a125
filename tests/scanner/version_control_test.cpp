// Nothing a repository keeps is offered: repositories made with git and the
// real tools as people keep them (a committed node_modules, a committed
// virtual environment, files forced past .gitignore, submodules, worktrees,
// a pull that brings tracked files into a build folder), indexes that cannot
// be read, and work trees of other systems. Each home is scanned through the
// program's own walk, then cleaned as `clean --category buildfolders
// --category devcaches --category caches --yes` cleans it, and git is asked
// afterwards whether any tracked file went or changed.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "cleaner/cleaner.h"
#include "cleaner/safety.h"
#include "cleaner/version_control.h"
#include "layouts/profile.h"
#include "platform/files.h"
#include "platform/git_index.h"
#include "scanner/scanner.h"
#include "support/commands.h"
#include "support/fake_platform.h"
#include "support/fixture_home.h"
#include "support/projects.h"

namespace velmora::scanner {
namespace {

namespace fs = std::filesystem;
using testing::FixtureHome;
using testing::ProjectTools;

constexpr std::int64_t kBulk = 1'200'000;  // over every size rule
constexpr const char* kTag = "Signature: 8a477f597d28d172789f06886806bc55\n";
const std::string kDot = " \xC2\xB7 ";
const std::vector<std::string> kCleaned{"buildfolders", "devcaches", "caches"};

// What a Linux scan offers: category and path from the home folder of each
// item, after checking that the safety check lets each go.
struct Offer {
    std::string category;
    std::string name;
};
std::map<std::string, Offer> offers(const ScanOutput& out, const FixtureHome& home) {
    testing::FakePlatform platform(home.path());
    const cleaner::SafetyCheck safety(platform, linuxProfile());
    std::map<std::string, Offer> found;
    for (const auto& category : out.categories) {
        for (const auto& item : category.items) {
            EXPECT_TRUE(safety.allowsItem(item)) << "offered but refused: " << item.name;
            if (item.url && item.url->starts_with(home.path() + "/"))
                found[item.url->substr(home.path().size() + 1)] = {category.id, item.name};
        }
    }
    return found;
}

ScanOutput scanOf(const FixtureHome& home) {
    testing::FakePlatform platform(home.path());
    return scan(platform, linuxProfile(), {}, {});
}

// Cleans every item of the categories a person cleans them by.
CleanResult cleanCategories(const FixtureHome& home, const ScanOutput& out) {
    testing::FakePlatform platform(home.path());
    std::vector<CleanItem> items;
    for (const auto& category : out.categories) {
        if (std::find(kCleaned.begin(), kCleaned.end(), category.id) == kCleaned.end()) continue;
        for (CleanItem item : category.items) {
            item.selected = true;
            items.push_back(std::move(item));
        }
    }
    return cleaner::run(platform, items, linuxProfile());
}

// A JavaScript project whose node_modules holds one package, installed by
// npm from a package of the test's own where npm is here, else laid out by hand.
void nodeProject(const FixtureHome& home, const ProjectTools& tools, const std::string& project) {
    home.write(project + "/package.json", "{\"name\": \"p\", \"version\": \"1.0.0\"}\n");
    if (ProjectTools::has("npm")) {
        const std::string source = project + "-dep";
        home.write(source + "/package.json", "{\"name\": \"dep\", \"version\": \"1.0.0\", \"main\": \"index.js\"}\n");
        home.write(source + "/index.js", "module.exports = 1;\n");
        home.file(source + "/blob.bin", kBulk);
        tools.run({"npm", "pack", "--silent"}, source);
        tools.run({"npm", "install", "--offline", "--no-audit", "--no-fund", "--silent",
                   home.at(source + "/dep-1.0.0.tgz")},
                  project);
        fs::remove_all(home.at(source));
    } else {
        home.write(project + "/node_modules/dep/package.json", "{\"name\": \"dep\", \"version\": \"1.0.0\"}\n");
        home.file(project + "/node_modules/dep/blob.bin", kBulk);
    }
}

// A repository that ignores its node_modules, with one installed.
void ignoringNodeModules(const FixtureHome& home, ProjectTools& tools, const std::string& project) {
    home.write(project + "/package.json", "{}\n");
    home.write(project + "/.gitignore", "node_modules/\n");
    tools.commitAll(project);
    home.file(project + "/node_modules/dep/blob.bin", kBulk);
}

std::string gitDir(const FixtureHome& home, const std::string& project) { return home.at(project + "/.git"); }

// An index of version 2 that names `paths`, its checksum right: what git
// would never write (a path holding ".."), but a file can hold.
void writeIndex(const FixtureHome& home, const std::string& file, const std::vector<std::string>& paths) {
    std::string script =
        "import hashlib, struct, sys\n"
        "paths = [p.encode() for p in sys.argv[2:]]\n"
        "out = b'DIRC' + struct.pack('>II', 2, len(paths))\n"
        "for p in sorted(paths):\n"
        "    e = struct.pack('>10I', 0, 0, 0, 0, 0, 0, 0o100644, 0, 0, 0) + b'\\x11' * 20\n"
        "    e += struct.pack('>H', min(len(p), 0xfff)) + p\n"
        "    e += b'\\0' * (8 - (len(e) % 8))\n"
        "    out += e\n"
        "out += hashlib.sha1(out).digest()\n"
        "open(sys.argv[1], 'wb').write(out)\n";
    std::vector<std::string> argv{"python3", "-c", script, file};
    argv.insert(argv.end(), paths.begin(), paths.end());
    ProjectTools(home).run(argv, "");
}

class VersionControl : public ::testing::Test {
protected:
    void SetUp() override {
        if (!ProjectTools::available()) GTEST_SKIP() << "needs git, cmake and python3 on the PATH";
    }
};

// Each project of one home, and the build folders of it a scan may offer.
TEST_F(VersionControl, NothingARepositoryTracksIsOffered) {
    FixtureHome home;
    ProjectTools tools(home);
    struct Row {
        std::string project;
        std::function<void(const std::string&)> make;
        std::set<std::string> offered;  // relative to the project
    };
    const std::vector<Row> rows = {
        // The usual way to ship a JavaScript action: its node_modules committed.
        {"p/action", [&](const std::string& p) { nodeProject(home, tools, p); tools.commitAll(p); }, {}},
        {"p/venv-committed",
         [&](const std::string& p) {
             home.write(p + "/requirements.txt", "\n");
             tools.run({"python3", "-m", "venv", "--without-pip", "venv"}, p);
             home.file(p + "/venv/lib/python3/site-packages/pkg/core.so", kBulk);
             tools.commitAll(p);
         },
         {}},
        {"p/keeps-its-app",
         [&](const std::string& p) {
             home.write(p + "/package.json", "{}\n");
             home.write(p + "/.gitignore", "node_modules/*\n!node_modules/app\n");
             home.write(p + "/node_modules/app/index.js", "run();\n");
             home.file(p + "/node_modules/dep/blob.bin", kBulk);
             tools.commitAll(p);
         },
         {}},
        {"p/forced-target",
         [&](const std::string& p) {
             home.write(p + "/Cargo.toml", "[package]\n");
             home.write(p + "/.gitignore", "target/\n");
             home.file(p + "/target/debug/tool", kBulk);
             tools.commitAll(p);
             home.write(p + "/target/thumbv7em-custom.json", "{}\n");
             tools.run({"git", "add", "-f", "target/thumbv7em-custom.json"}, p);
             tools.commit(p);
         },
         {}},
        {"p/gradle-icon",
         [&](const std::string& p) {
             home.write(p + "/settings.gradle", "\n");
             home.write(p + "/.gitignore", "build/*\n!build/icon.icns\n");
             home.write(p + "/build/icon.icns", "icon\n");
             home.file(p + "/build/classes/Main.class", kBulk);
             tools.commitAll(p);
         },
         {}},
        {"p/tracked-tag",
         [&](const std::string& p) {
             home.write(p + "/assets/CACHEDIR.TAG", kTag);
             home.file(p + "/assets/logo-master.psd", kBulk);
             tools.commitAll(p);
         },
         {}},
        {"p/ignored-tag",
         [&](const std::string& p) {
             home.write(p + "/.gitignore", "cache/\n");
             home.write(p + "/README", "\n");
             tools.commitAll(p);
             home.write(p + "/cache/CACHEDIR.TAG", kTag);
             home.file(p + "/cache/blob", kBulk);
         },
         {"cache"}},
        {"p/ignored", [&](const std::string& p) { ignoringNodeModules(home, tools, p); }, {"node_modules"}},
        {"p/latin1-name",
         [&](const std::string& p) {
             ignoringNodeModules(home, tools, p);
             home.write(p + "/node_modules/caf\xE9.js", "1;\n");
             tools.run({"git", "add", "-f", "node_modules/caf\xE9.js"}, p);
             tools.commit(p);
         },
         {}},
        // A submodule is judged by its own index: its committed node_modules
        // stays, its ignored target may go.
        {"p/super",
         [&](const std::string& p) {
             const std::string source = "p/sub-source";
             nodeProject(home, tools, source);
             home.write(source + "/Cargo.toml", "[package]\n");
             home.write(source + "/.gitignore", "target/\n");
             tools.commitAll(source);
             home.write(p + "/README", "\n");
             tools.commitAll(p);
             tools.run({"git", "-c", "protocol.file.allow=always", "submodule", "add", "-q", home.at(source), "sub"},
                       p);
             tools.commit(p);
             home.file(p + "/sub/target/debug/tool", kBulk);
             fs::remove_all(home.at(source));
             tools.forget(source);
             tools.remember(p + "/sub");
         },
         {"sub/target"}},
        {"p/main",
         [&](const std::string& p) {
             ignoringNodeModules(home, tools, p);
             tools.run({"git", "worktree", "add", "-q", "-b", "feature", home.at("p/feature")}, p);
             tools.remember("p/feature");
             home.file("p/feature/node_modules/dep/blob.bin", kBulk);
         },
         {"node_modules"}},
        {"p/feature", [](const std::string&) {}, {"node_modules"}},
        // A worktree of a repository kept outside the home folder: its git
        // folder there is read.
        {"p/outside-worktree",
         [&](const std::string& p) {
             const std::string repo = home.outside() + "/repo";
             fs::create_directories(repo);
             std::ofstream(repo + "/package.json") << "{}\n";
             std::ofstream(repo + "/.gitignore") << "node_modules/\n";
             std::ofstream(repo + "/Cargo.toml") << "[package]\n";
             const auto env = ProjectTools::env();
             for (const std::vector<std::string>& argv :
                  {std::vector<std::string>{"git", "init", "-q"}, {"git", "add", "-A"},
                   {"git", "-c", "user.name=T", "-c", "user.email=t@example.org", "commit", "-q", "-m", "w"},
                   {"git", "worktree", "add", "-q", "-b", "w", home.at(p)}})
                 ASSERT_TRUE(testing::runCommand(argv, repo, home.outside(), env)) << argv[1];
             tools.remember(p);
             home.file(p + "/node_modules/dep/blob.bin", kBulk);
             // Tracked in the worktree's own index since this commit.
             home.file(p + "/target/tracked.json", 10);
             home.file(p + "/target/debug/tool", kBulk);
             tools.run({"git", "add", "-f", "target/tracked.json"}, p);
             tools.commit(p);
         },
         {"node_modules"}},
        // A clone inside a build folder is someone's work tree.
        {"p/clone-in-build",
         [&](const std::string& p) {
             home.write(p + "/settings.gradle", "\n");
             home.write(p + "/.gitignore", "build/\n");
             tools.commitAll(p);
             home.write("p/vendored/README", "\n");
             tools.commitAll("p/vendored");
             tools.run({"git", "clone", "-q", home.at("p/vendored"), "build/vendored"}, p);
             home.file(p + "/build/classes/Main.class", kBulk);
         },
         {}},
        {"p/vendored", [](const std::string&) {}, {}},
        // Indexes that cannot be read offer nothing of their work tree.
        {"p/index-truncated",
         [&](const std::string& p) {
             ignoringNodeModules(home, tools, p);
             tools.forget(p);
             fs::resize_file(gitDir(home, p) + "/index", fs::file_size(gitDir(home, p) + "/index") / 2);
         },
         {}},
        {"p/index-checksum",
         [&](const std::string& p) {
             ignoringNodeModules(home, tools, p);
             tools.forget(p);
             std::fstream index(gitDir(home, p) + "/index", std::ios::in | std::ios::out | std::ios::binary);
             index.seekp(40);
             index.put('\x5A');
         },
         {}},
        {"p/index-claims-2^31",
         [&](const std::string& p) {
             ignoringNodeModules(home, tools, p);
             tools.forget(p);
             std::fstream index(gitDir(home, p) + "/index", std::ios::in | std::ios::out | std::ios::binary);
             index.seekp(8);
             index.write("\x80\x00\x00\x00", 4);
         },
         {}},
        {"p/index-fifo",
         [&](const std::string& p) {
             ignoringNodeModules(home, tools, p);
             tools.forget(p);
             fs::remove(gitDir(home, p) + "/index");
             ASSERT_EQ(::mkfifo((gitDir(home, p) + "/index").c_str(), 0600), 0);
         },
         {}},
        {"p/index-link",
         [&](const std::string& p) {
             ignoringNodeModules(home, tools, p);
             tools.forget(p);
             fs::rename(gitDir(home, p) + "/index", home.outside() + "/copied-index");
             fs::create_symlink(home.outside() + "/copied-index", gitDir(home, p) + "/index");
         },
         {}},
        {"p/index-200MB",
         [&](const std::string& p) {
             ignoringNodeModules(home, tools, p);
             tools.forget(p);
             fs::resize_file(gitDir(home, p) + "/index", 200'000'000);
         },
         {}},
        {"p/index-locked",
         [&](const std::string& p) {
             ignoringNodeModules(home, tools, p);
             tools.forget(p);
             home.write(p + "/.git/index.lock", "");
         },
         {}},
        {"p/index-missing",
         [&](const std::string& p) {
             ignoringNodeModules(home, tools, p);
             tools.forget(p);
             fs::remove(gitDir(home, p) + "/index");
         },
         {}},
        {"p/index-dotdot",
         [&](const std::string& p) {
             ignoringNodeModules(home, tools, p);
             tools.forget(p);
             writeIndex(home, gitDir(home, p) + "/index", {"package.json", "node_modules/../package.json"});
         },
         {}},
        {"p/index-handmade",
         [&](const std::string& p) {
             ignoringNodeModules(home, tools, p);
             tools.forget(p);
             writeIndex(home, gitDir(home, p) + "/index", {"package.json", ".gitignore"});
         },
         {"node_modules"}},
        // ".git" entries that say nothing readable.
        {"p/gitfile-nowhere",
         [&](const std::string& p) {
             home.write(p + "/package.json", "{}\n");
             home.write(p + "/.git", "gitdir: ../no-such-folder\n");
             home.file(p + "/node_modules/dep/blob.bin", kBulk);
         },
         {}},
        {"p/gitfile-garbage",
         [&](const std::string& p) {
             home.write(p + "/package.json", "{}\n");
             home.write(p + "/.git", std::string(8000, 'x'));
             home.file(p + "/node_modules/dep/blob.bin", kBulk);
         },
         {}},
        {"p/git-link",
         [&](const std::string& p) {
             ignoringNodeModules(home, tools, p);
             fs::rename(gitDir(home, p), home.outside() + "/moved-git");
             fs::create_directory_symlink(home.outside() + "/moved-git", gitDir(home, p));
         },
         {}},
        // Other systems' work trees: no build output inside, or holding one.
        {"p/hg-project",
         [&](const std::string& p) {
             home.dir(p + "/.hg");
             home.write(p + "/package.json", "{}\n");
             home.file(p + "/node_modules/dep/blob.bin", kBulk);
         },
         {}},
        {"p/svn-checkout",
         [&](const std::string& p) {
             home.dir(p + "/.svn");
             home.write(p + "/site/package.json", "{}\n");
             home.file(p + "/site/node_modules/dep/blob.bin", kBulk);
         },
         {}},
        {"p/darcs-inside",
         [&](const std::string& p) {
             home.write(p + "/package.json", "{}\n");
             home.dir(p + "/node_modules/patched/_darcs");
             home.file(p + "/node_modules/patched/blob.bin", kBulk);
         },
         {}},
    };
    for (const Row& row : rows) row.make(row.project);

    const ScanOutput out = scanOf(home);
    const auto offered = offers(out, home);
    for (const Row& row : rows) {
        std::set<std::string> inRow;
        for (const auto& [path, offer] : offered) {
            if (!path.starts_with(row.project + "/")) continue;
            EXPECT_EQ(offer.category, "buildfolders") << path;
            inRow.insert(path.substr(row.project.size() + 1));
        }
        EXPECT_EQ(inRow, row.offered) << row.project;
    }
    // What the repositories track never lies inside an offered item.
    for (const auto& file : tools.tracked()) {
        for (const auto& [relative, offer] : offered) {
            const std::string item = home.at(relative);
            EXPECT_FALSE(file == item || file.starts_with(item + "/")) << offer.name << " holds " << file;
        }
    }

    const CleanResult result = cleanCategories(home, out);
    EXPECT_EQ(result.failures, std::vector<std::string>{});
    for (const Row& row : rows)
        for (const auto& gone : row.offered) EXPECT_FALSE(testing::exists(home.at(row.project + "/" + gone))) << gone;
    EXPECT_EQ(tools.changedTracked(), std::vector<std::string>{});
}

// A home kept as a repository of its settings: what it tracks stays, what
// it does not may go, and a project inside with its own repository is
// judged by that one.
TEST_F(VersionControl, AHomeFolderThatIsAWorkTree) {
    FixtureHome home;
    ProjectTools tools(home);
    home.write(".bashrc", "alias ll='ls -l'\n");
    home.file(".cache/theme-cache/kept.bin", kBulk);
    tools.commitAll("");
    home.file(".cache/thumbnails/large/a.png", kBulk);
    ignoringNodeModules(home, tools, "code/site");
    home.write("code/plain/package.json", "{}\n");
    home.file("code/plain/node_modules/dep/blob.bin", kBulk);

    const ScanOutput out = scanOf(home);
    const auto offered = offers(out, home);
    std::set<std::string> paths;
    for (const auto& [path, offer] : offered) paths.insert(path);
    EXPECT_EQ(paths, (std::set<std::string>{".cache/thumbnails", "code/plain/node_modules", "code/site/node_modules"}));

    cleanCategories(home, out);
    EXPECT_EQ(tools.changedTracked(), std::vector<std::string>{});
    EXPECT_TRUE(testing::exists(home.at(".cache/theme-cache/kept.bin")));
}

// A pull between the scan and the clean brings a tracked file into the build
// folder the scan offered: the clean looks again and leaves it.
TEST_F(VersionControl, APullAfterTheScanKeepsTheBuildFolder) {
    FixtureHome home;
    ProjectTools tools(home);
    home.write("code/origin/CMakeLists.txt", "cmake_minimum_required(VERSION 3.16)\nproject(p NONE)\n");
    home.write("code/origin/.gitignore", "build/\n");
    tools.commitAll("code/origin");
    tools.run({"git", "clone", "-q", home.at("code/origin"), "engine"}, "code");
    tools.remember("code/engine");
    tools.run({"cmake", "-S", ".", "-B", "build"}, "code/engine");
    home.file("code/engine/build/main.o", kBulk);

    const ScanOutput before = scanOf(home);
    const auto offered = offers(before, home);
    const bool whole = offered.contains("code/engine/build");
    ASSERT_TRUE(whole || offered.contains("code/engine/build/CMakeFiles"));

    home.write("code/origin/build/ci.sh", "#!/bin/sh\nmake\n");
    tools.run({"git", "add", "-f", "build/ci.sh"}, "code/origin");
    tools.commit("code/origin");
    tools.run({"git", "-c", "pull.rebase=false", "pull", "-q"}, "code/engine");
    ASSERT_TRUE(testing::exists(home.at("code/engine/build/ci.sh")));

    const CleanResult result = cleanCategories(home, before);
    if (whole) {
        EXPECT_EQ(result.failures, std::vector<std::string>{"engine" + kDot +
                                                            "build: it now holds files kept in version control"});
        EXPECT_TRUE(testing::exists(home.at("code/engine/build/main.o")));
    }
    EXPECT_EQ(tools.changedTracked(), std::vector<std::string>{});
    // A scan now offers nothing that holds it.
    for (const auto& [path, offer] : offers(scanOf(home), home))
        EXPECT_FALSE(path == "code/engine/build") << offer.name;
}

// The index of the repository a build folder lies in can no longer be read
// when the clean comes (cut short, or its .git a file naming no folder): nothing says
// what it tracks now, so the clean leaves the folder, as a scan would.
TEST_F(VersionControl, AnIndexThatCannotBeReadAtCleanTimeKeepsTheBuildFolder) {
    const std::vector<std::pair<std::string, std::function<void(const FixtureHome&, const std::string&)>>> ways = {
        {"truncated",
         [](const FixtureHome& home, const std::string& p) {
             fs::resize_file(gitDir(home, p) + "/index", fs::file_size(gitDir(home, p) + "/index") / 2);
         }},
        {"gitfile naming nothing",
         [](const FixtureHome& home, const std::string& p) {
             fs::remove_all(gitDir(home, p));
             home.write(p + "/.git", "gitdir: ../no-such-folder\n");
         }},
    };
    for (const auto& [label, spoil] : ways) {
        SCOPED_TRACE(label);
        FixtureHome home;
        ProjectTools tools(home);
        ignoringNodeModules(home, tools, "code/site");
        const ScanOutput before = scanOf(home);
        ASSERT_TRUE(offers(before, home).contains("code/site/node_modules"));

        spoil(home, "code/site");
        const CleanResult result = cleanCategories(home, before);
        EXPECT_EQ(result.failures, std::vector<std::string>{"site" + kDot +
                                                            "node_modules: it now holds files kept in version control"});
        EXPECT_TRUE(testing::exists(home.at("code/site/node_modules/dep/blob.bin")));
        EXPECT_EQ(result.removedBytes, 0);
    }
}

// Poetry keeps every project's environment beside its caches: the caches are
// pre-selected, the environments are build output named after their
// projects. Pipenv keeps them in a folder of its own.
TEST_F(VersionControl, PoetryAndPipenvEnvironmentsAreBuildOutput) {
    FixtureHome home;
    ProjectTools tools(home);
    home.file(".cache/pypoetry/cache/repositories/pypi/_http/a", kBulk);
    home.file(".cache/pypoetry/artifacts/ab/cd/pkg-1.0.tar.gz", kBulk);
    auto environment = [&](const std::string& folder) {
        const std::string parent = folder.substr(0, folder.rfind('/'));
        home.dir(parent);
        tools.run({"python3", "-m", "venv", "--without-pip", folder.substr(parent.size() + 1)}, parent);
        home.file(folder + "/lib/python3/site-packages/pkg/core.so", kBulk);
    };
    environment(".cache/pypoetry/virtualenvs/poeme-3VQf-bcd-py3.11");
    environment(".cache/pypoetry/virtualenvs/web_app-Xy_12345-py3.12");
    environment(".local/share/virtualenvs/calc-AbC-eFgH");
    // What is not an environment there is someone's.
    home.file(".cache/pypoetry/virtualenvs/notes/todo.bin", kBulk);
    home.file(".local/share/virtualenvs/backup/old.bin", kBulk);

    const ScanOutput out = scanOf(home);
    std::map<std::string, std::string> found;  // path -> category and name
    for (const auto& [path, offer] : offers(out, home)) found[path] = offer.category + ": " + offer.name;
    EXPECT_EQ(found, (std::map<std::string, std::string>{
                         {".cache/pypoetry/artifacts", "devcaches: Poetry downloads"},
                         {".cache/pypoetry/cache", "devcaches: Poetry cache"},
                         {".cache/pypoetry/virtualenvs/poeme-3VQf-bcd-py3.11",
                          "buildfolders: poeme" + kDot + "Poetry environment"},
                         {".cache/pypoetry/virtualenvs/web_app-Xy_12345-py3.12",
                          "buildfolders: web_app" + kDot + "Poetry environment"},
                         {".local/share/virtualenvs/calc-AbC-eFgH", "buildfolders: calc" + kDot + "Pipenv environment"},
                     }));
    // The pre-selected ones hold no environment.
    for (const auto& category : out.categories)
        for (const auto& item : category.items)
            if (item.selected) {
                EXPECT_EQ(item.url->find("virtualenvs"), std::string::npos) << item.name;
            }

    const CleanResult result = cleanCategories(home, out);
    EXPECT_EQ(result.failures, std::vector<std::string>{});
    for (const auto& [path, what] : found) EXPECT_FALSE(testing::exists(home.at(path))) << path;
    EXPECT_TRUE(testing::exists(home.at(".cache/pypoetry/virtualenvs/notes/todo.bin")));
    EXPECT_TRUE(testing::exists(home.at(".local/share/virtualenvs/backup/old.bin")));
}

// The reader's own bounds, on indexes git wrote and on files that are no index.
TEST(GitIndex, ReadsWhatGitWritesAndNothingElse) {
    if (!ProjectTools::has("git")) GTEST_SKIP() << "needs git on the PATH";
    FixtureHome home;
    ProjectTools tools(home);
    home.write("r/a/b", "1\n");
    home.write("r/a-b", "2\n");
    home.write("r/z", "3\n");
    tools.commitAll("r");
    const platform::Fd dir(::open(home.at("r/.git").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    for (const char* version : {"2", "3", "4"}) {
        tools.run({"git", "update-index", "--index-version", version}, "r");
        const auto tracked = platform::readGitIndex(dir.get());
        ASSERT_TRUE(tracked) << "version " << version;
        EXPECT_EQ(tracked->size(), 3u);
        for (const char* path : {"a", "a/b", "a-b", "z", ""}) EXPECT_TRUE(tracked->coversAnyAt(path)) << path;
        for (const char* path : {"a/c", "b", "a/b/c", "zz"}) EXPECT_FALSE(tracked->coversAnyAt(path)) << path;
    }
    // A file that is no index.
    home.write("r/.git/other", std::string("DIRC\0\0\0\x05\0\0\0\0", 12) + std::string(40, '\0'));
    EXPECT_FALSE(platform::readGitIndex(dir.get(), "other"));
    home.write("r/.git/short", "DIRC");
    EXPECT_FALSE(platform::readGitIndex(dir.get(), "short"));

    // One read of a repository's index answers for all its items.
    home.write("r/.gitignore", "*/node_modules/\n");
    cleaner::VersionControl judge(home.path(), linuxProfile().versionControl);
    using Verdict = cleaner::VersionControl::Verdict;
    for (const char* item : {"r/x/node_modules", "r/y/node_modules", "r/a/node_modules"})
        EXPECT_EQ(judge.judge(home.at(item), true), Verdict::free) << item;
    EXPECT_EQ(judge.judge(home.at("r/a"), true), Verdict::tracked);
    EXPECT_EQ(judge.judge(home.at("r"), true), Verdict::tracked);
    EXPECT_EQ(judge.indexesRead(), 1u);

    using platform::gitDirFromFile;
    EXPECT_EQ(gitDirFromFile("gitdir: ../.git/modules/sub\n", "/h/p/sub"), "/h/p/sub/../.git/modules/sub");
    EXPECT_EQ(gitDirFromFile("gitdir: /h/repo/.git/worktrees/w", "/h/w"), "/h/repo/.git/worktrees/w");
    for (const char* text : {"", "gitdir:", "gitdir: \n", "gitdir: a\nb", "ref: x", "GITDIR: a"})
        EXPECT_FALSE(gitDirFromFile(text, "/h/w")) << text;
}

}  // namespace
}  // namespace velmora::scanner
