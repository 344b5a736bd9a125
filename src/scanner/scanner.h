// The scan pipeline: eleven stages in a fixed order, each announced by a status
// line, then the categories that have something to show and the tips.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "model/records.h"
#include "platform/platform.h"

namespace velmora::scanner {

// Receives each stage's status line; called on the scanning thread.
using StatusReporter = std::function<void(const std::string&)>;

ScanOutput scan(const platform::Platform& platform, const std::vector<RunningApp>& apps,
                const StatusReporter& report);

}  // namespace velmora::scanner
