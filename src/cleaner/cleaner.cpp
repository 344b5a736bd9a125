// Placeholder until the executor lands.
#include "cleaner/cleaner.h"

namespace velmora::cleaner {

std::string CleanError::text() const { return message; }
bool isSafe(std::string_view, std::string_view, std::string_view) { return false; }
bool isSafe(const platform::Platform&, std::string_view) { return false; }
CleanResult run(const platform::Platform&, const std::vector<CleanItem>&) { return {}; }
std::optional<CleanError> purgeTrash(const platform::Platform&) { return std::nullopt; }

}  // namespace velmora::cleaner
