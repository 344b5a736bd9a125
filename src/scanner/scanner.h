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

namespace velmora::scanner {

struct MeasureProgress;

// Receives each stage's status line; called on the scanning thread.
using StatusReporter = std::function<void(const std::string&)>;

// Answers every size question instead of measuring; for tests, which need sizes
// no file system allocates exactly.
using SizeOverride = std::function<std::int64_t(const std::string&)>;

// Runs the profile's stages in order, each announced by its status line,
// then maps the home folder (from `mapRoot`, an absolute path inside it,
// when given). `progress`, when given, counts what the measurements have
// listed so far.
ScanOutput scan(const platform::Platform& platform, const LayoutProfile& profile, const std::vector<RunningApp>& apps,
                const StatusReporter& report, const SizeOverride& sizes = {}, MeasureProgress* progress = nullptr,
                const std::string& mapRoot = {});

}  // namespace velmora::scanner
