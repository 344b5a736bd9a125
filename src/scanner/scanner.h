// The scan pipeline: the layout's stages in a fixed order, each announced by a
// status line, then the categories that have something to show and the tips.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "layouts/profile.h"
#include "model/records.h"
#include "platform/platform.h"

namespace velmora::cleaner {
class SafetyCheck;
}

namespace velmora::scanner {

struct MeasureProgress;
class Walker;
class HomeIndex;

// Receives each stage's status line; called on the scanning thread.
using StatusReporter = std::function<void(const std::string&)>;

// Runs the profile's stages in order, each announced by its status line,
// then maps the home folder (from `mapRoot`, an absolute path inside it,
// when given). `progress`, when given, counts what the measurements have
// listed so far.
ScanOutput scan(const platform::Platform& platform, const LayoutProfile& profile, const std::vector<RunningApp>& apps,
                const StatusReporter& report, MeasureProgress* progress = nullptr, const std::string& mapRoot = {});

// The scan's one walk of the home folder: every folder with its size, and on
// the way the very large files and, where the layout has them, build folders.
// Builders read every size off it.
// `safety` is the scan's, and decides what is never a build folder.
HomeIndex indexHome(Walker& walker, const platform::Platform& platform, const LayoutProfile& profile,
                    const cleaner::SafetyCheck& safety);

}  // namespace velmora::scanner
