// Conventions every category builder shares.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "model/records.h"
#include "model/text.h"

namespace velmora::scanner {

// Paths as the views show them ("~/..."), written in the records' own folder.
using velmora::displayPath;
using velmora::pathIn;

// Largest first; equal sizes keep the order the builder found them in.
std::vector<CleanItem> sortedBySize(std::vector<CleanItem> items);


// Last path component, and the path of the folder holding it.
std::string lastComponent(std::string_view path);
std::string parentPath(std::string_view path);
// Path extension (text after the last "." of the last component, if the
// component does not start with it), or empty.
std::string pathExtension(std::string_view path);

}  // namespace velmora::scanner
