// A fixture home, a fake platform and scan contexts over them, for builder
// tests. Every size a builder sees comes from the scan's own walk of the
// fixture, as in the program: folders and files are given real allocated
// bytes (without writing them where the file system can).
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "model/records.h"
#include "scanner/builders.h"
#include "scanner/conventions.h"
#include "scanner/running_apps.h"
#include "support/fake_platform.h"
#include "support/fixture_home.h"
#include "support/home_walk.h"

namespace velmora::scanner::test {

struct Rig {
    testing::FixtureHome home;
    testing::FakePlatform platform{home.path()};
    // The builders these tests read are the Mac layout's.
    const LayoutProfile* profile = &macosProfile();
    std::optional<testing::WalkedHome> walked;

    // A context over the home folder as it is now, walked afresh as a scan
    // walks it. A context from an earlier call reads a walk that is gone.
    ScanContext ctx(const platform::HeldFiles* inUse = nullptr) {
        walked.emplace(platform, *profile);
        walked->walk();
        return walked->context(inUse);
    }
    // What the scan's walk measures at a path now: what deleting it frees.
    std::int64_t sizeOf(const std::string& path) {
        testing::WalkedHome now(platform, *profile);
        now.walk();
        return now.bytesOf(path);
    }
    // A folder holding one file of `bytes` allocated bytes.
    std::string dirWith(const std::string& relative, std::int64_t bytes) {
        std::string p = home.dir(relative);
        home.reserve(relative + "/content", bytes);
        return p;
    }
    // A file of `bytes` length, all of it allocated.
    std::string fileWith(const std::string& relative, std::int64_t bytes) { return home.reserve(relative, bytes); }
    // Writes an executable shell script into the fixture (outside the home).
    std::string script(const std::string& name, const std::string& body) {
        std::string p = home.outside() + "/" + name;
        std::string text = "#!/bin/sh\n" + body;
        FILE* f = std::fopen(p.c_str(), "w");
        std::fwrite(text.data(), 1, text.size(), f);
        std::fclose(f);
        ::chmod(p.c_str(), 0755);
        return p;
    }
};

inline std::vector<std::string> namesOf(const CleanCategory& c) {
    std::vector<std::string> out;
    for (const auto& i : c.items) out.push_back(i.name);
    return out;
}

inline std::set<std::string> nameSet(const CleanCategory& c) {
    auto v = namesOf(c);
    return {v.begin(), v.end()};
}

inline const CleanItem* itemNamed(const CleanCategory& c, const std::string& name) {
    for (const auto& i : c.items)
        if (i.name == name) return &i;
    return nullptr;
}

inline const std::vector<RunningApp>& notesApp() {
    static const std::vector<RunningApp> apps{{"com.sample.notes", "notes pro", "Notes Pro"}};
    return apps;
}

inline bool runningAsRoot() { return ::geteuid() == 0; }

}  // namespace velmora::scanner::test
