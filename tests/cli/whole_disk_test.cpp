// The whole disk as `usage` tells it, on an ext4 of the test's own (a loop
// image in a mount namespace of its own), so that the disk's figures are
// the fixture's alone: each part outside the home folder is what du counts
// of its places, read with an ordinary user's rights, a file with several
// links once across the home and the parts; and the home, the parts and
// the rest add up to what the disk has in use, to the byte. The disk is
// said to have changed only where it did.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/fanotify.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <vector>

#include "cli/cli_run.h"
#include "support/commands.h"
#include "support/fixture_home.h"
#include "support/loop_image.h"
#include "support/namespaces.h"

namespace velmora::testing {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;

constexpr const char* kChanged = "The disk changed during the scan.";

// The parts in the order they are measured: a file linked from two of them
// counts in the first.
const std::vector<std::string> kPartOrder = {"packages", "logs",  "kernels", "flatpak", "snaps",
                                             "containers", "crashes", "swap",  "temp",    "homes"};

// A system's "/" on the image, with the user's home folder at home/me.
class System {
public:
    explicit System(std::string root) : root_(std::move(root)) { fs::create_directories(at("home/me")); }

    const std::string& root() const { return root_; }
    std::string home() const { return at("home/me"); }
    std::string at(std::string_view relative) const { return root_ + "/" + std::string(relative); }

    // A file holding `bytes` bytes of data, written.
    void file(std::string_view relative, std::size_t bytes, mode_t mode = 0644) const {
        const std::string path = at(relative);
        fs::create_directories(fs::path(path).parent_path());
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
        if (fd < 0) throw std::runtime_error("cannot create " + path);
        const std::string data(bytes, 'd');
        const bool written = ::write(fd, data.data(), data.size()) == static_cast<ssize_t>(data.size());
        ::close(fd);
        if (!written) throw std::runtime_error("short write to " + path);
    }
    void hardLink(std::string_view relative, std::string_view existing) const {
        fs::create_directories(fs::path(at(relative)).parent_path());
        fs::create_hard_link(at(existing), at(relative));
    }
    // Only root may list it.
    void close(std::string_view relative) const { fs::permissions(at(relative), fs::perms::owner_all); }
    void swaps(const std::vector<std::string>& files) const {
        std::string text = "Filename\t\t\t\tType\t\tSize\t\tUsed\t\tPriority\n";
        for (const std::string& name : files) text += "/" + name + "                               file\t\t64\t\t0\t\t-2\n";
        fs::create_directories(at("proc"));
        const int fd = ::open(at("proc/swaps").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0 || ::write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size()))
            throw std::runtime_error("cannot write the swaps");
        ::close(fd);
    }

private:
    std::string root_;
};

// What every system holds: a package cache, logs, a crash, temporary files
// and the user's own files.
void common(const System& s) {
    s.file("var/cache/apt/archives/editor_1.0_amd64.deb", 700'000);
    s.file("var/cache/apt/archives/libfoo_2.1_amd64.deb", 300'001);
    s.file("var/cache/apt/archives/lock", 0);
    fs::create_directories(s.at("var/cache/apt/archives/partial"));
    for (int i = 0; i < 40; ++i) s.file("var/log/app-" + std::to_string(i) + ".log", i % 7 == 0 ? 50'000 : 1'000);
    s.file("var/log/apt/history.log", 20'000);
    s.file("var/crash/app.crash", 100'000);
    s.file("var/tmp/session", 10'000);
    s.file("tmp/build.o", 20'000);
    s.file("usr/bin/tool", 30'000);
    s.file("home/me/Documents/thesis.pdf", 400'000);
    s.file("home/me/.cache/thumbnails/a.png", 30'000);
    s.swaps({});
}

// Every block written out: ext4 allocates late, and the figures compared must see the same ones.
void settle(const std::string& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::syncfs(fd);
        ::close(fd);
    }
}

std::int64_t usedBytes(const std::string& folder) {
    struct statvfs vfs;
    if (::statvfs(folder.c_str(), &vfs) != 0) throw std::runtime_error("statvfs failed");
    return static_cast<std::int64_t>(vfs.f_blocks - vfs.f_bfree) * static_cast<std::int64_t>(vfs.f_frsize);
}

// The image mounted, and what the file system has in use that no file
// holds (the figure du cannot see): the rest of the disk is then what du
// counts of all of it, plus that.
struct Disk {
    std::string mountPoint;
    std::int64_t unseen = 0;
};

std::optional<Disk> mountDisk(const FixtureHome& scratch) {
    Disk disk{scratch.outside() + "/disk"};
    fs::create_directories(disk.mountPoint);
    if (!mountLoopImage(scratch.outside() + "/disk.img", 160, "ext4", disk.mountPoint)) return std::nullopt;
    settle(disk.mountPoint);
    const auto du = duBytes({disk.mountPoint}, {"--one-file-system"});
    if (!du) return std::nullopt;
    disk.unseen = usedBytes(disk.mountPoint) - *du;
    return disk;
}

// A folder the ordinary user may write the program's output to, off the image.
std::string streamsFolder(const FixtureHome& scratch) {
    const std::string folder = scratch.outside() + "/streams";
    fs::create_directories(folder);
    fs::permissions(folder, fs::perms::all);
    return folder;
}

CliResult usage(const std::string& streams, const System& s, std::vector<std::string> extra = {}) {
    CliStreams how;
    how.environment = {"VELMORA_SYSTEM_ROOT=" + s.root()};
    std::vector<std::string> args = {"usage", "--home", s.home()};
    args.insert(args.end(), extra.begin(), extra.end());
    return runCli(streams, args, how);
}

// What the figures of `usage --json` say against du's, as the ordinary
// user who ran it: empty where all agree. `everything` is what du counts of
// the whole disk, read with root's rights.
std::string compare(const Json& j, const System& s, std::int64_t everything, const Disk& disk,
                    const std::map<std::string, bool>& partial) {
    std::string out;
    std::vector<std::string> places = {s.home()};
    std::vector<std::pair<std::string, std::size_t>> parts;  // id, places
    for (const std::string& id : kPartOrder)
        for (const Json& part : j.at("outside"))
            if (part.at("id") == id) {
                parts.emplace_back(id, part.at("paths").size());
                for (const Json& place : part.at("paths")) places.push_back(place.get<std::string>());
            }
    const auto du = duEach(places, {"--one-file-system"});
    if (!du) return "du failed";
    if (j.at("homeBytes") != (*du)[0])
        out += "home: " + j.at("homeBytes").dump() + ", du " + std::to_string((*du)[0]) + "\n";
    std::int64_t counted = (*du)[0];
    std::size_t at = 1;
    for (const auto& [id, count] : parts) {
        std::int64_t bytes = 0;
        for (std::size_t i = 0; i < count; ++i) bytes += (*du)[at++];
        counted += bytes;
        const Json* shown = nullptr;
        for (const Json& part : j.at("outside"))
            if (part.at("id") == id) shown = &part;
        if (shown->at("bytes") != bytes) out += id + ": " + shown->at("bytes").dump() + ", du " + std::to_string(bytes) + "\n";
        const bool expected = partial.contains(id) && partial.at(id);
        if (shown->at("partial") != expected) out += id + ": partial " + shown->at("partial").dump() + "\n";
    }
    for (const auto& [id, expected] : partial)
        if (std::none_of(parts.begin(), parts.end(), [&](const auto& p) { return p.first == id; }))
            out += id + ": not shown\n";
    // The rest: what no part explains, what could not be read among it.
    std::int64_t sum = j.at("homeBytes");
    const Json* rest = nullptr;
    for (const Json& part : j.at("outside")) {
        if (part.at("bytes").is_number()) sum += part.at("bytes").get<std::int64_t>();
        if (part.at("id") == "system") rest = &part;
    }
    for (const Json& held : j.at("held")) sum += held.at("bytes").get<std::int64_t>();
    if (!rest) return out + "no rest shown\n";
    if (sum != j.at("disk").at("usedBytes")) out += "the figures add up to " + std::to_string(sum) + ", the disk uses " + j.at("disk").at("usedBytes").dump() + "\n";
    if (rest->at("bytes") != everything + disk.unseen - counted)
        out += "rest " + rest->at("bytes").dump() + ", du " + std::to_string(everything + disk.unseen - counted) + "\n";
    const bool unread = std::any_of(partial.begin(), partial.end(), [](const auto& p) { return p.second; });
    const std::string name = unread ? "Programs, the system and what couldn't be read" : "Programs and the system itself";
    if (rest->at("name") != name) out += "rest named " + rest->at("name").dump() + "\n";
    return out;
}

// Each attack on the figures, on a system of its own on one disk: every
// part as du counts it with the user's rights, the rest to the byte, and
// the disk never said to have changed.
TEST(WholeDiskOnExt4, EachPartIsWhatDuCountsAndAllAddUpToTheDisk) {
    if (const auto why = loopImageUnavailable("ext4")) GTEST_SKIP() << *why;
    struct Case {
        const char* label;
        std::function<void(const System&)> build;
        std::map<std::string, bool> parts;  // shown, and whether partial
    };
    const std::vector<Case> cases = {
        {"a file linked from two parts counts in the first",
         [](const System& s) {
             s.file("var/log/big.log", 3'000'000);
             s.hardLink("var/crash/big.crash", "var/log/big.log");
         },
         {{"logs", false}, {"crashes", false}}},
        {"a file linked from the home and a part counts in the home",
         [](const System& s) {
             s.file("home/me/Videos/talk.webm", 2'500'000);
             s.hardLink("var/tmp/talk.webm", "home/me/Videos/talk.webm");
             s.hardLink("var/log/talk.log", "home/me/Videos/talk.webm");
         },
         {{"logs", false}, {"temp", false}}},
        {"a swap file among the temporary files is the swap's alone",
         [](const System& s) {
             s.file("var/tmp/swap.img", 2'000'000, 0600);
             s.swaps({"var/tmp/swap.img"});
         },
         {{"swap", false}, {"temp", false}}},
        {"a package cache whose partial folder only root may read",
         [](const System& s) {
             s.file("var/cache/apt/archives/partial/next_3.0_amd64.deb", 1'500'000);
             s.close("var/cache/apt/archives/partial");
         },
         {{"packages", true}, {"logs", false}}},
        {"logs with one folder only root may read",
         [](const System& s) {
             s.file("var/log/private/secrets.log", 800'000);
             s.close("var/log/private");
         },
         {{"packages", false}, {"logs", true}}},
    };
    FixtureHome scratch;
    scratch.letOthersIn();
    const std::string streams = streamsFolder(scratch);
    const auto outcome = inRootMountNamespace([&]() -> std::string {
        const auto disk = mountDisk(scratch);
        if (!disk) return "skip";
        std::string out;
        int number = 0;
        for (const Case& c : cases) {
            const System s(disk->mountPoint + "/system" + std::to_string(number++));
            common(s);
            c.build(s);
            settle(disk->mountPoint);
            const auto everything = duBytes({disk->mountPoint}, {"--one-file-system"});
            if (!everything) return "du failed";
            const auto seen = withoutPrivileges([&]() -> std::string {
                const CliResult json = usage(streams, s, {"--json"});
                if (json.status != 0) return "usage --json: status " + std::to_string(json.status) + ", " + json.err;
                const CliResult text = usage(streams, s);
                std::string failed = compare(Json::parse(json.out), s, *everything, *disk, c.parts);
                if (text.status != 0) failed += "usage: status " + std::to_string(text.status) + "\n";
                if (text.out.find(kChanged) != std::string::npos) failed += "said the disk changed\n";
                return failed;
            });
            if (!seen) return "root could not give its privileges up here";
            if (!seen->empty()) out += std::string(c.label) + ":\n" + *seen;
            fs::remove_all(s.root());
        }
        return out;
    });
    if (!outcome) GTEST_SKIP() << "no mount namespace could be made here";
    if (*outcome == "skip") GTEST_SKIP() << "no loop device could be had here";
    if (*outcome == "root could not give its privileges up here") GTEST_SKIP() << *outcome;
    EXPECT_EQ(*outcome, "");
}

// While the parts are measured a log grows by more than the rest of the
// disk holds: the parts no longer fit in what the disk had in use when the
// scan read it, and the map says the disk changed. The log grows while the
// program is held at its reading of the swaps (a permission event the test
// answers), after the disk was read and before any part is measured.
TEST(WholeDiskOnExt4, WritingWhileThePartsAreMeasuredIsSaid) {
    if (const auto why = loopImageUnavailable("ext4")) GTEST_SKIP() << *why;
    FixtureHome scratch;
    scratch.letOthersIn();
    const std::string streams = streamsFolder(scratch);
    const auto outcome = inRootMountNamespace([&]() -> std::string {
        const auto disk = mountDisk(scratch);
        if (!disk) return "skip";
        const System s(disk->mountPoint + "/system");
        common(s);
        settle(disk->mountPoint);
        const int watch = ::fanotify_init(FAN_CLASS_CONTENT | FAN_CLOEXEC, O_RDONLY | O_LARGEFILE);
        if (watch < 0) return "no fanotify";
        if (::fanotify_mark(watch, FAN_MARK_ADD, FAN_OPEN_PERM, AT_FDCWD, s.at("proc/swaps").c_str()) != 0) {
            ::close(watch);
            return "no fanotify";
        }
        // The answers come from a process of their own: a thread here would
        // be copied into the child that drops its rights in whatever state
        // (a lock held) it was in.
        int stop[2];
        if (::pipe2(stop, O_CLOEXEC) != 0) return "pipe failed";
        std::fflush(nullptr);
        const pid_t answering = ::fork();
        if (answering < 0) return "fork failed";
        if (answering == 0) {
            ::close(stop[1]);
            bool grown = false;
            alignas(fanotify_event_metadata) char buffer[4096];
            while (true) {
                pollfd p[2] = {{watch, POLLIN, 0}, {stop[0], POLLIN, 0}};
                if (::poll(p, 2, -1) < 0) continue;
                if (p[1].revents) ::_exit(grown ? 0 : 3);
                const ssize_t got = ::read(watch, buffer, sizeof buffer);
                if (got <= 0) continue;
                auto* event = reinterpret_cast<fanotify_event_metadata*>(buffer);
                for (ssize_t left = got; FAN_EVENT_OK(event, left); event = FAN_EVENT_NEXT(event, left)) {
                    if ((event->mask & FAN_OPEN_PERM) && !grown) {
                        const int log = ::open(s.at("var/log/growing.log").c_str(),
                                               O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
                        static const std::string chunk(1 << 20, 'g');
                        for (int i = 0; i < 8 && log >= 0; ++i)
                            if (::write(log, chunk.data(), chunk.size()) != static_cast<ssize_t>(chunk.size())) break;
                        if (log >= 0) {
                            ::fsync(log);
                            ::close(log);
                        }
                        grown = true;
                    }
                    const fanotify_response allow{event->fd, FAN_ALLOW};
                    (void)!::write(watch, &allow, sizeof allow);
                    if (event->fd >= 0) ::close(event->fd);
                }
            }
        }
        ::close(stop[0]);
        ::close(watch);
        const auto seen = withoutPrivileges([&]() -> std::string {
            const CliResult text = usage(streams, s);
            if (text.status != 0) return "usage: status " + std::to_string(text.status) + ", " + text.err;
            return text.out.find(kChanged) == std::string::npos ? "not said:\n" + text.out : "";
        });
        ::close(stop[1]);
        int status = 0;
        ::waitpid(answering, &status, 0);
        const bool grown = WIFEXITED(status) && WEXITSTATUS(status) == 0;
        if (!seen) return "root could not give its privileges up here";
        if (!grown) return "the swaps were never read";
        return *seen;
    });
    if (!outcome) GTEST_SKIP() << "no mount namespace could be made here";
    if (*outcome == "skip") GTEST_SKIP() << "no loop device could be had here";
    if (*outcome == "no fanotify") GTEST_SKIP() << "the kernel gives no fanotify permission events here";
    if (*outcome == "root could not give its privileges up here") GTEST_SKIP() << *outcome;
    EXPECT_EQ(*outcome, "");
}

}  // namespace
}  // namespace velmora::testing
