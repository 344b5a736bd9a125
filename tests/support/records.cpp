/*
 * Turns the field structs a test fills in into CleanItem and CleanCategory records; what the
 * structs do not carry, such as an item's detail, keeps the record's own default.
 */
#include "support/records.h"

namespace velmora::testing {

CleanItem item(ItemFields fields) {
    CleanItem i;
    i.id = Uuid::random();
    i.name = std::move(fields.name);
    i.url = std::move(fields.url);
    i.bytes = fields.bytes;
    i.action = std::move(fields.action);
    i.selected = fields.selected;
    i.blockedReason = std::move(fields.blocked);
    return i;
}

CleanItem item(std::string name, CleanAction action, std::optional<std::string> url, std::int64_t bytes) {
    // Leaves selected and blocked to the defaults of ItemFields: selected, with no blocked reason.
    return item({.name = std::move(name), .action = std::move(action), .url = std::move(url), .bytes = bytes});
}

CleanCategory category(CategoryFields fields) {
    CleanCategory c;
    c.id = std::move(fields.id);
    c.title = std::move(fields.title);
    c.risk = fields.risk;
    c.warning = std::move(fields.warning);
    c.items = std::move(fields.items);
    return c;
}

}  // namespace velmora::testing
