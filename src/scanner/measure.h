// Measuring one file or folder tree on its own: what deleting it would free,
// and what it shares with folders elsewhere. The scan measures the home
// folder once (home_index.h) and reads every size inside it off that walk;
// this is for what lies outside it.
#pragma once

#include <string>

#include "scanner/walker.h"

namespace velmora::scanner {

// Allocated size of a file, or of every file in a folder tree, counted as
// the walker's rules say (a file with several links only where all of them
// lie in the tree); nothing for a link, and nothing for a mount point, which
// is another drive.
Measured measure(Walker& walker, const std::string& path);

}  // namespace velmora::scanner
