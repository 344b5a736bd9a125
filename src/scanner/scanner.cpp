// Placeholder until the pipeline lands.
#include "scanner/scanner.h"

namespace velmora::scanner {

ScanOutput scan(const platform::Platform&, const std::vector<RunningApp>&, const StatusReporter&) { return {}; }

}  // namespace velmora::scanner
