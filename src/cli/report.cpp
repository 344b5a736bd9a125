/*
 * Answers help and version before a command does any work, and turns typed paths and JSON
 * documents into their final form. PathFields settles in its constructor whether an object is
 * escaped, and its later calls only follow that, so it must be given every field the object
 * writes.
 */
#include "cli/report.h"

#include <algorithm>

#include "present/presenter.h"

#include "cli/encoding.h"
#include "cli/options.h"
#include "cli/output.h"
#include "model/format.h"
#include "scanner/conventions.h"

namespace velmora::cli {

std::string versionLine() { return std::string("velmora-cli ") + VELMORA_VERSION; }

std::optional<int> helpOrVersion(const std::vector<launch::ParsedOption>& parsed, const std::string& help) {
    // The first match in `parsed` wins: with version ahead of help, only the version is printed.
    for (const auto& option : parsed) {
        const std::string_view name = option.def->name;
        if (name == "help") {
            standardOutput().write(help);
            return 0;
        }
        if (name == "version") {
            standardOutput().write(versionLine() + "\n");
            return 0;
        }
    }
    return std::nullopt;
}


PathFields::PathFields(std::initializer_list<std::optional<std::string_view>> fields) {
    for (const auto& field : fields) escaped_ = escaped_ || (field && !isUtf8(*field));
}

Json PathFields::operator()(const std::optional<std::string>& text) const {
    return text ? (*this)(std::string_view(*text)) : Json(nullptr);
}

Json PathFields::operator()(std::string_view text) const {
    return escaped_ ? escapeBytes(text) : std::string(text);
}

std::string resolveInHome(const std::string& given, const std::string& home) {
    std::string path;
    // For home "/home/a", "~/x" gives "/home/a/x", while "~bob" is taken as a plain name and gives
    // "/home/a/~bob".
    if (given == "~") path = home;
    else if (given.starts_with("~/")) path = home + given.substr(1);
    else if (given.starts_with("/")) path = given;
    else path = home + "/" + given;
    return platform::standardizePath(path);
}

std::string dump(const Json& json) { return json.dump(2, ' ', false, nlohmann::json::error_handler_t::replace); }

}  // namespace velmora::cli
