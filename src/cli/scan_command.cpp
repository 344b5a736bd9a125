// Placeholder until `scan` lands.
#include "cli/options.h"

namespace velmora::cli {

int runScan(const std::vector<std::string>&) { throw UsageError("scan is not available yet"); }

}  // namespace velmora::cli
