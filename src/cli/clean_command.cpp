// Placeholder until `clean` lands.
#include "cli/options.h"

namespace velmora::cli {

int runClean(const std::vector<std::string>&) { throw UsageError("clean is not available yet"); }

}  // namespace velmora::cli
