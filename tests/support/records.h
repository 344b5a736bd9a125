// Findings built for tests: an item or a category with the fields a test
// names and plain defaults for the rest. Every item gets a fresh id.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "model/records.h"

namespace velmora::testing {

// The fields of an item a test sets; the rest keep these defaults. Written
// with designated initializers, in this order: item({.name = "a", .bytes = 5}).
struct ItemFields {
    std::string name = "x";
    CleanAction action = CleanAction::remove();
    std::optional<std::string> url = std::nullopt;
    std::int64_t bytes = 0;
    bool selected = true;
    std::optional<std::string> blocked = std::nullopt;  // the blocked reason
};

CleanItem item(ItemFields fields);

// A selected item, as a clean is handed one.
CleanItem item(std::string name, CleanAction action, std::optional<std::string> url, std::int64_t bytes);

// The fields of a category a test sets.
struct CategoryFields {
    std::string id = "caches";
    std::string title = "";
    Risk risk = Risk::safe;
    std::optional<std::string> warning = std::nullopt;
    std::vector<CleanItem> items = {};
};

CleanCategory category(CategoryFields fields);

}  // namespace velmora::testing
