// Services for the window's benchmarks: a scan that answers at once with a
// fixed output, and nothing that reads the machine, so only the views are timed.
#pragma once

#include <chrono>
#include <vector>

#include "bridge/app_model.h"

namespace velmora::bench {

// `output` must outlive the model the services are given to.
inline AppModel::Services fixedServices(const ScanOutput& output) {
    AppModel::Services services;
    services.scan = [&output](const std::vector<RunningApp>&, const scanner::StatusReporter&) { return output; };
    services.clean = [](const cleaner::CleanSession&) { return CleanResult{}; };
    services.runningApps = [] { return std::vector<RunningApp>{}; };
    services.memory = [] { return MemoryInfo{}; };
    services.disk = [] { return DiskInfo{}; };
    services.openUrl = [](const QUrl&) {};
    services.outside = [](const UsageMap&) { return std::vector<OutsidePart>{}; };
    services.memoryInterval = std::chrono::hours(1);
    return services;
}

}  // namespace velmora::bench
