// Build folders are offered only where what they hold proves it. Project
// trees made as people make them (git repositories, real cmake and venv
// runs), markers where they prove nothing, and caches and environments that
// lie about themselves, each scanned through the program's own walk and
// measuring. Nothing a repository tracks lies inside an offered item, and the
// safety check refuses nothing the scan offers.
#include <dirent.h>
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "cleaner/safety.h"
#include "layouts/profile.h"
#include "scanner/scanner.h"
#include "support/commands.h"
#include "support/projects.h"
#include "support/fake_platform.h"
#include "support/fixture_home.h"

namespace velmora::scanner {
namespace {

using testing::FixtureHome;

constexpr std::int64_t kBulk = 1'200'000;  // over the size rule, so size is never why
constexpr const char* kTag = "Signature: 8a477f597d28d172789f06886806bc55\n";

// When the fixture's file system made `path`, as statx tells it; nothing
// where it keeps no birth times.
std::optional<std::int64_t> bornAt(const std::string& path) {
    struct statx sx {};
    if (::statx(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW, STATX_BTIME, &sx) != 0 || !(sx.stx_mask & STATX_BTIME))
        return std::nullopt;
    return static_cast<std::int64_t>(sx.stx_btime.tv_sec) * 1'000'000'000 + sx.stx_btime.tv_nsec;
}

// Waits until what the fixture makes next is born later than `path`: its
// clock ticks coarsely, and two files made one after the other may share a time.
void aTickAfter(const FixtureHome& home, const std::string& path) {
    const auto before = bornAt(path);
    if (!before) return;
    const std::string probe = home.outside() + "/tick";
    for (int i = 0; i < 1000; ++i) {
        std::ofstream{probe};
        const auto now = bornAt(probe);
        std::filesystem::remove(probe);
        if (!now || *now > *before) return;
        ::usleep(1000);
    }
}

// Relative path -> item name of every build folder a Linux scan offers, after
// checking that the safety check would let each offered item go.
std::map<std::string, std::string> scanBuildFolders(const FixtureHome& home) {
    testing::FakePlatform platform(home.path());
    const ScanOutput out = scan(platform, linuxProfile(), {}, {});
    const cleaner::SafetyCheck safety(platform, linuxProfile());
    std::map<std::string, std::string> found;
    for (const auto& category : out.categories) {
        for (const auto& item : category.items) {
            EXPECT_TRUE(safety.allowsItem(item)) << "offered but refused: " << item.name;
            if (category.id == "buildfolders")
                found[item.url->substr(home.path().size() + 1)] = item.name;
        }
    }
    return found;
}

using Tools = testing::ProjectTools;

std::string sitePackagesOf(const FixtureHome& home, const std::string& venv) {
    for (const auto& lib : {"lib", "lib64"}) {
        DIR* dir = ::opendir(home.at(venv + "/" + lib).c_str());
        if (!dir) continue;
        std::string found;
        while (const dirent* e = ::readdir(dir))
            if (std::string_view(e->d_name).starts_with("python")) found = venv + "/" + lib + "/" + e->d_name;
        ::closedir(dir);
        if (!found.empty()) return found + "/site-packages";
    }
    return venv + "/lib/python3/site-packages";
}

TEST(BuildFolders, ProjectsAsPeopleMakeThem) {
    if (!Tools::available()) GTEST_SKIP() << "needs git, cmake and python3 on the PATH";
    FixtureHome home;
    Tools tools(home);
    const std::string cmakeLists = "cmake_minimum_required(VERSION 3.16)\nproject(p NONE)\n";

    // CMake, its build beside the sources, in a folder of its own.
    home.write("code/engine/CMakeLists.txt", cmakeLists);
    home.write("code/engine/src/main.c", "int main(void) { return 0; }\n");
    home.write("code/engine/.gitignore", "build/\n");
    tools.commitAll("code/engine");
    tools.run({"cmake", "-S", ".", "-B", "build"}, "code/engine");
    home.file("code/engine/build/main.o", kBulk);
    // CMake run inside its sources: only its own folder there is output.
    home.write("code/insource/CMakeLists.txt", cmakeLists);
    home.file("code/insource/notes.txt", kBulk);
    tools.commitAll("code/insource");
    tools.run({"cmake", "-S", ".", "-B", "."}, "code/insource");
    home.file("code/insource/CMakeFiles/objects.o", kBulk);
    // A cache copied into someone's documents, and one copied with its
    // CMakeFiles into another project: each names the folder it came from.
    home.file("Documents/reports/report.docx", kBulk);
    tools.commitAll("Documents/reports");
    std::filesystem::copy_file(home.at("code/engine/build/CMakeCache.txt"), home.at("Documents/reports/CMakeCache.txt"));
    home.write("code/copied/README", "copied\n");
    tools.commitAll("code/copied");
    std::filesystem::copy_file(home.at("code/engine/build/CMakeCache.txt"), home.at("code/copied/CMakeCache.txt"));
    home.file("code/copied/CMakeFiles/objects.o", kBulk);
    // CMake run by mistake in a folder of someone's documents: it names that
    // folder, and only what it made there is build output.
    home.file("Documents/office/report.docx", kBulk);
    tools.commitAll("Documents/office");
    tools.run({"cmake", home.at("code/engine")}, "Documents/office");
    home.file("Documents/office/CMakeFiles/objects.o", kBulk);

    // Python: an environment in its project, one beside a few scripts with
    // no project file, a project made as its own environment, and an
    // environment someone keeps their results in.
    home.write("code/calc/app.py", "print(1)\n");
    home.write("code/calc/requirements.txt", "\n");
    home.write("code/calc/.gitignore", ".venv/\n");
    tools.commitAll("code/calc");
    tools.run({"python3", "-m", "venv", ".venv"}, "code/calc");
    home.write("code/scripts-aws/deploy.sh", "#!/bin/sh\n");
    home.write("code/scripts-aws/.gitignore", "venv/\n");
    tools.commitAll("code/scripts-aws");
    tools.run({"python3", "-m", "venv", "venv"}, "code/scripts-aws");
    home.dir("code/service");
    tools.run({"python3", "-m", "venv", "--without-pip", "."}, "code/service");
    home.write("code/service/app.py", "print(2)\n");
    home.file("code/service/notes.md", kBulk);
    home.file(sitePackagesOf(home, "code/service") + "/lib.so", kBulk);
    tools.commitAll("code/service");
    home.dir("code/data");
    tools.run({"python3", "-m", "venv", "--without-pip", "venv"}, "code/data");
    home.file(sitePackagesOf(home, "code/data/venv") + "/lib.so", kBulk);
    home.file("code/data/venv/results.csv", kBulk);
    tools.commitAll("code/data");

    // Tools' folders beside their project files, as before.
    home.write("code/site/package.json", "{}\n");
    home.write("code/site/.gitignore", "node_modules/\n");
    tools.commitAll("code/site");
    home.file("code/site/node_modules/dep/index.js", kBulk);
    home.write("code/tool/Cargo.toml", "[package]\n");
    home.write("code/tool/src/main.rs", "fn main() {}\n");
    home.write("code/tool/.gitignore", "target/\n");
    tools.commitAll("code/tool");
    home.file("code/tool/target/debug/tool", kBulk);

    // Markers at the top of the home folder prove nothing, and neither does
    // a stray environment's settings in the documents.
    for (const char* marker : {"requirements.txt", "build.gradle", "package.json", "Cargo.toml"})
        home.write(marker, "\n");
    home.file("build/plan.odt", kBulk);
    home.file("node_modules/keep.txt", kBulk);
    home.file("target/goals.txt", kBulk);
    home.write("Documents/pyvenv.cfg", "home = /usr/bin\n");
    home.file("Documents/thesis.odt", kBulk);
    // A folder the desktop's settings make the user's own is never build
    // output, whatever stands beside it or lies in it.
    home.write(".config/user-dirs.dirs", "XDG_TEMPLATES_DIR=\"$HOME/code/tpl/build\"\n");
    home.write("code/tpl/build.gradle", "\n");
    home.file("code/tpl/build/letter.ott", kBulk);
    home.write("code/tpl/build/CACHEDIR.TAG", kTag);
    tools.commitAll("code/tpl");

    const auto found = scanBuildFolders(home);
    const std::string dot = " \xC2\xB7 ";
    // Without birth times nothing proves that CMake made the whole build folder.
    const bool births = bornAt(home.at("code/engine/build")).has_value();
    const auto engine = births ? std::pair{std::string("code/engine/build"), "engine" + dot + "build"}
                               : std::pair{std::string("code/engine/build/CMakeFiles"), "build" + dot + "CMakeFiles"};
    EXPECT_EQ(found, (std::map<std::string, std::string>{
                         {"Documents/office/CMakeFiles", "office" + dot + "CMakeFiles"},
                         {"code/calc/.venv", "calc" + dot + ".venv"},
                         engine,
                         {"code/insource/CMakeFiles", "insource" + dot + "CMakeFiles"},
                         {"code/scripts-aws/venv", "scripts-aws" + dot + "venv"},
                         {"code/site/node_modules", "site" + dot + "node_modules"},
                         {"code/tool/target", "tool" + dot + "target"},
                     }));
    for (const auto& file : tools.tracked()) {
        for (const auto& [relative, name] : found) {
            const std::string item = home.at(relative);
            EXPECT_FALSE(file == item || file.starts_with(item + "/")) << name << " holds " << file;
        }
    }
}

// A folder laid out as a virtual environment, by hand: its settings, an
// interpreter that is a link (as venvs make it) and a package.
void venvLike(const FixtureHome& home, const std::string& folder) {
    home.write(folder + "/pyvenv.cfg", "home = /usr/bin\n");
    home.dir(folder + "/bin");
    home.symlink(folder + "/bin/python", "/usr/bin/python3");
    home.file(folder + "/lib/python3.11/site-packages/pkg/core.so", kBulk);
}

// A CMake build folder whose cache says `cache`, made in CMake's order: its
// own folder first, then the cache, then what the build makes.
void cmakeBuild(const FixtureHome& home, const std::string& folder, const std::string& cache) {
    home.file(folder + "/CMakeFiles/objects.o", kBulk);
    home.write(folder + "/CMakeCache.txt", cache);
    home.file(folder + "/main.o", kBulk);
}

std::string cacheNaming(const std::string& folder, const std::string& sources) {
    return "# This is the CMakeCache file.\nCMAKE_CACHEFILE_DIR:INTERNAL=" + folder +
           "\nCMAKE_HOME_DIRECTORY:INTERNAL=" + sources + "\nCMAKE_GENERATOR:INTERNAL=Ninja\n";
}

// Settings and caches that are not what they say: each read as it stands or
// taken for nothing, none fatal, and nothing outside the home followed.
TEST(BuildFolders, WhatDoesNotProveItselfIsNotOffered) {
    FixtureHome home;
    auto at = [&](const std::string& relative) { return home.at(relative); };
    struct Row {
        std::string folder;                  // relative to the home folder
        std::function<void()> make;
        std::vector<std::string> offered;    // relative to the home folder
    };
    const std::string src = "/elsewhere/src";
    std::vector<Row> rows = {
        {"v/by-hand/env", [&] { venvLike(home, "v/by-hand/env"); }, {"v/by-hand/env"}},
        {"v/settings-folder/env",
         [&] {
             venvLike(home, "v/settings-folder/env");
             std::filesystem::remove(at("v/settings-folder/env/pyvenv.cfg"));
             home.dir("v/settings-folder/env/pyvenv.cfg");
         },
         {}},
        {"v/settings-fifo/env",
         [&] {
             venvLike(home, "v/settings-fifo/env");
             std::filesystem::remove(at("v/settings-fifo/env/pyvenv.cfg"));
             ASSERT_EQ(::mkfifo(at("v/settings-fifo/env/pyvenv.cfg").c_str(), 0600), 0);
         },
         {}},
        {"v/settings-huge/env",
         [&] {
             venvLike(home, "v/settings-huge/env");
             home.sparse("v/settings-huge/env/pyvenv.cfg", 100'000'000);
         },
         {}},
        {"v/settings-link/env",
         [&] {
             venvLike(home, "v/settings-link/env");
             std::filesystem::remove(at("v/settings-link/env/pyvenv.cfg"));
             home.write("v/settings-link/real.cfg", "home = /usr/bin\n");
             home.symlink("v/settings-link/env/pyvenv.cfg", at("v/settings-link/real.cfg"));
         },
         {}},
        {"v/lib-outside/env",
         [&] {
             venvLike(home, "v/lib-outside/env");
             std::filesystem::remove_all(at("v/lib-outside/env/lib"));
             std::filesystem::create_directories(home.outside() + "/lib/python3.11/site-packages");
             home.symlink("v/lib-outside/env/lib", home.outside() + "/lib");
             home.file("v/lib-outside/env/include/big.h", kBulk);
         },
         {}},
        {"v/no-interpreter/env",
         [&] {
             venvLike(home, "v/no-interpreter/env");
             std::filesystem::remove(at("v/no-interpreter/env/bin/python"));
         },
         {}},
        {"v/a-users-file/env",
         [&] {
             venvLike(home, "v/a-users-file/env");
             home.write("v/a-users-file/env/todo.txt", "water the plants\n");
         },
         {}},
        {"v/hidden-other/.env", [&] { venvLike(home, "v/hidden-other/.env"); }, {}},
        {"v/hidden-venv/.venv", [&] { venvLike(home, "v/hidden-venv/.venv"); }, {"v/hidden-venv/.venv"}},

        {"c/names-itself/build",
         [&] { cmakeBuild(home, "c/names-itself/build", cacheNaming(at("c/names-itself/build"), src)); },
         {"c/names-itself/build"}},
        {"c/trailing-slash/build",
         [&] { cmakeBuild(home, "c/trailing-slash/build", cacheNaming(at("c/trailing-slash/build") + "/", src)); },
         {"c/trailing-slash/build"}},
        {"c/no-cachefile-dir/build",
         [&] {
             cmakeBuild(home, "c/no-cachefile-dir/build",
                        "CMAKE_HOME_DIRECTORY:INTERNAL=" + src + "\nCMAKE_GENERATOR:INTERNAL=Ninja\n");
         },
         {}},
        {"c/no-sources/build",
         [&] {
             cmakeBuild(home, "c/no-sources/build",
                        "CMAKE_CACHEFILE_DIR:INTERNAL=" + at("c/no-sources/build") + "\n");
         },
         {}},
        {"c/very-long/build",
         [&] { cmakeBuild(home, "c/very-long/build", cacheNaming("/" + std::string(100'000, 'a'), src)); },
         {}},
        {"c/dots/build",
         [&] { cmakeBuild(home, "c/dots/build", cacheNaming(at("c/dots/x") + "/../build", src)); },
         {}},
        {"c/another-folder/build",
         [&] { cmakeBuild(home, "c/another-folder/build", cacheNaming(at("c/elsewhere/build"), src)); },
         {}},
        {"c/through-link/build",
         [&] {
             home.symlink("c/link-to-it", at("c/through-link"));
             cmakeBuild(home, "c/through-link/build", cacheNaming(at("c/link-to-it/build"), src));
         },
         {}},
        {"c/two-answers/build",
         [&] {
             cmakeBuild(home, "c/two-answers/build",
                        cacheNaming(at("c/two-answers/build"), src) + "CMAKE_CACHEFILE_DIR:INTERNAL=/tmp/b\n");
         },
         {}},
        {"c/cache-link/build",
         [&] {
             home.write("c/cache-link/real-cache", cacheNaming(at("c/cache-link/build"), src));
             home.file("c/cache-link/build/main.o", kBulk);
             home.symlink("c/cache-link/build/CMakeCache.txt", at("c/cache-link/real-cache"));
         },
         {}},
        {"c/cache-fifo/build",
         [&] {
             home.file("c/cache-fifo/build/main.o", kBulk);
             ASSERT_EQ(::mkfifo(at("c/cache-fifo/build/CMakeCache.txt").c_str(), 0600), 0);
         },
         {}},
        {"c/cache-huge/build",
         [&] {
             cmakeBuild(home, "c/cache-huge/build",
                        cacheNaming(at("c/cache-huge/build"), src) + std::string(5'000'000, '#'));
         },
         {}},
        {"c/\xFF-latin1/build",
         [&] { cmakeBuild(home, "c/\xFF-latin1/build", cacheNaming(at("c/\xFF-latin1/build"), src)); },
         {"c/\xFF-latin1/build"}},
        // CMake run by mistake in someone's folder: what was there before is theirs.
        {"c/someones-folder",
         [&] {
             home.file("c/someones-folder/report.docx", kBulk);
             aTickAfter(home, at("c/someones-folder/report.docx"));
             cmakeBuild(home, "c/someones-folder", cacheNaming(at("c/someones-folder"), src));
         },
         {"c/someones-folder/CMakeFiles"}},
        {"c/hidden-file-before/build",
         [&] {
             home.write("c/hidden-file-before/build/.notes", "why this build\n");
             aTickAfter(home, at("c/hidden-file-before/build/.notes"));
             cmakeBuild(home, "c/hidden-file-before/build", cacheNaming(at("c/hidden-file-before/build"), src));
         },
         {"c/hidden-file-before/build/CMakeFiles"}},
        // What the build made after CMake ran, however old its contents say they are.
        {"c/outputs-after/build",
         [&] {
             cmakeBuild(home, "c/outputs-after/build", cacheNaming(at("c/outputs-after/build"), src));
             aTickAfter(home, at("c/outputs-after/build/CMakeFiles"));
             home.file("c/outputs-after/build/lib/libold.a", kBulk);
             const struct timespec old[2] = {{86'400, 0}, {86'400, 0}};
             ASSERT_EQ(::utimensat(AT_FDCWD, at("c/outputs-after/build/lib/libold.a").c_str(), old, 0), 0);
         },
         {"c/outputs-after/build"}},
        {"c/in-its-sources",
         [&] { cmakeBuild(home, "c/in-its-sources", cacheNaming(at("c/in-its-sources"), at("c/in-its-sources"))); },
         {"c/in-its-sources/CMakeFiles"}},
        {"c/sources-below",
         [&] {
             cmakeBuild(home, "c/sources-below", cacheNaming(at("c/sources-below"), at("c/sources-below/src")));
             home.write("c/sources-below/src/CMakeLists.txt", "project(p NONE)\n");
         },
         {"c/sources-below/CMakeFiles"}},
        {"c/project-file-inside",
         [&] {
             cmakeBuild(home, "c/project-file-inside", cacheNaming(at("c/project-file-inside"), src));
             home.write("c/project-file-inside/CMakeLists.txt", "project(p NONE)\n");
         },
         {"c/project-file-inside/CMakeFiles"}},
    };
    // Where the file system keeps no birth times, nothing proves that CMake
    // made a whole folder: only its own folder in it is offered.
    home.dir("c");
    const bool births = bornAt(at("c")).has_value();
    std::vector<std::string> expected;
    for (const auto& row : rows) {
        row.make();
        for (const std::string& offered : row.offered) {
            const bool wholeBuild = offered.starts_with("c/") && testing::exists(at(offered + "/CMakeCache.txt"));
            expected.push_back(wholeBuild && !births ? offered + "/CMakeFiles" : offered);
        }
    }
    std::map<std::string, std::string> found = scanBuildFolders(home);
    std::vector<std::string> paths;
    for (const auto& [path, name] : found) paths.push_back(path);
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(paths, expected);
}

}  // namespace
}  // namespace velmora::scanner
