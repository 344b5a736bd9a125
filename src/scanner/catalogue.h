// The categories a scan can find, with every text that names them, one table
// per layout, in the order the scan builds them and the cards show them.
#pragma once

#include <string_view>
#include <vector>

#include "model/layout.h"
#include "model/records.h"

namespace velmora::scanner {

struct CategorySpec {
    const char* id;
    const char* title;
    const char* symbol;
    Risk risk;
    const char* summary;
    const char* outcome;
    const char* warning = nullptr;     // extra caution, for the categories that carry one
    const char* unreadable = nullptr;  // the note or detail when its place cannot be read
};

const std::vector<CategorySpec>& catalogue(Layout layout);

// The category with this id in the layout's catalogue, or nothing.
const CategorySpec* findCategory(Layout layout, std::string_view id);

// An empty category with the layout catalogue's texts for `id`.
CleanCategory categoryShell(Layout layout, std::string_view id);

}  // namespace velmora::scanner
