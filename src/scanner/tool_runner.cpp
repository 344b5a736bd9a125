// Placeholder until the tool runner lands.
#include "scanner/tool_runner.h"

namespace velmora::scanner {

ToolOutput runTool(const std::string&, const std::vector<std::string>&) { return {}; }

}  // namespace velmora::scanner
