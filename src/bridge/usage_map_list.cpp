/*
 * Turns a map of folder sizes into the flat list of rows that a QML view shows as an expandable
 * tree. The map numbers its folders with the root at 0, and one open flag per folder, under the
 * same number, decides which folders have their contents listed. Rows hold only a folder number, a
 * depth and a kind, so sizes, shares and texts are worked out from the map when a role is read. A
 * new map or an opened path rebuilds all the rows, while toggling one folder adds or removes just
 * the run of rows beneath it.
 */
#include "bridge/usage_map_list.h"

#include <QQmlEngine>

#include <algorithm>

#include "bridge/app_model_lists.h"
#include "model/format.h"
#include "model/text.h"
#include "scanner/conventions.h"

using velmora::UsageFolder;

UsageMapList::UsageMapList(const velmora::present::Presenter& presenter, QObject* parent)
    : QAbstractListModel(parent), presenter_(presenter) {
    // Without this, the QML engine could take ownership of a parentless object handed to it by a
    // method call and garbage-collect it while C++ still uses it.
    QQmlEngine::setObjectOwnership(this, QQmlEngine::CppOwnership);
}

int UsageMapList::rowCount(const QModelIndex& parent) const {
    // The model is flat for Qt, so no row has child rows; nesting reaches the view only through
    // DepthRole.
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

// The span points into the map's own child list, so it is valid only until the map is replaced.
// Children beyond kShownFolders get no row of their own and count towards the "other" row.
std::span<const std::uint32_t> UsageMapList::shownInside(std::uint32_t at) const {
    const std::vector<std::uint32_t>& children = folderAt(at).children;
    return {children.data(), std::min(children.size(), kShownFolders)};
}

// Walks depth first, so everything inside a folder directly follows its row at a greater depth,
// which toggle() relies on to find the rows to remove. The linked and other rows carry the number
// of the folder they belong to, not one of their own, and come after its subfolders at the same
// depth.
void UsageMapList::appendInside(std::uint32_t at, int depth, std::vector<Row>& out) const {
    for (std::uint32_t child : shownInside(at)) {
        out.push_back({child, depth, Kind::folder});
        if (isOpen(child)) appendInside(child, depth + 1, out);
    }
    if (folderAt(at).linkedBytes > 0) out.push_back({at, depth, Kind::linked});
    if (otherRowBytes(at) > 0) out.push_back({at, depth, Kind::other});
}

std::int64_t UsageMapList::otherRowBytes(std::uint32_t at) const {
    // Its own files and small folders, and any listed folder past the shown ones.
    const UsageFolder& f = folderAt(at);
    // With otherBytes 10 and two folders of 5 and 3 bytes past the limit, the row stands for 18
    // bytes.
    std::int64_t rest = f.otherBytes;
    for (std::size_t i = kShownFolders; i < f.children.size(); ++i) rest += folderAt(f.children[i]).bytes;
    return rest;
}

std::vector<UsageMapList::Row> UsageMapList::flatten() const {
    std::vector<Row> out;
    // The root gets no row: its contents start at depth 0, whatever its own open flag says.
    if (map_) appendInside(0, 0, out);
    return out;
}

std::int64_t UsageMapList::bytesOf(const Row& row) const {
    switch (row.kind) {
        case Kind::folder: return folderAt(row.folder).bytes;
        case Kind::linked: return folderAt(row.folder).linkedBytes;
        case Kind::other: return otherRowBytes(row.folder);
    }
    return 0;
}

std::int64_t UsageMapList::coveredOf(const Row& row) const {
    const UsageFolder& f = folderAt(row.folder);
    if (row.kind == Kind::folder) return velmora::present::Presenter::covered(f.findingBytes, f.bytes);
    // Findings are folders and files: none is a file linked from several folders.
    if (row.kind == Kind::linked) return 0;
    // What the findings take in the rest of it: all of it but what its shown
    // folders hold.
    std::int64_t covered = f.findingBytes;
    // Only shown folders are subtracted, so findings in the folders past the limit stay here,
    // matching the bytes otherRowBytes() counts. With 100 bytes of findings and 70 in shown
    // folders, 30 remain.
    for (std::uint32_t child : shownInside(row.folder)) covered -= folderAt(child).findingBytes;
    return velmora::present::Presenter::covered(covered, otherRowBytes(row.folder));
}

double UsageMapList::shareOf(std::int64_t bytes) const {
    // Avoids dividing by zero for an empty map. Otherwise 50 bytes of 200 give 0.25.
    if (map_->totalBytes <= 0) return 0;
    return std::clamp(static_cast<double>(bytes) / static_cast<double>(map_->totalBytes), 0.0, 1.0);
}

velmora::present::MapRowText UsageMapList::textsOf(const Row& row) const {
    switch (row.kind) {
        case Kind::linked:
            return presenter_.mapRow(presenter_.linkedName(), {}, bytesOf(row), 0, map_->totalBytes);
        case Kind::other:
            return presenter_.mapRow(presenter_.otherName(), {}, bytesOf(row), coveredOf(row), map_->totalBytes);
        case Kind::folder: break;
    }
    const UsageFolder& f = folderAt(row.folder);
    const std::string path = velmora::pathOf(*map_, row.folder);
    // A folder stored without a name is shown by the last component of its path.
    const std::string name = f.name.empty() ? velmora::scanner::lastComponent(path) : f.name;
    return presenter_.mapRow(name, velmora::displayPath(path, map_->homePath), bytesOf(row), coveredOf(row),
                             map_->totalBytes);
}

QVariant UsageMapList::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= static_cast<int>(rows_.size())) return {};
    const Row& row = rows_[static_cast<std::size_t>(index.row())];
    const bool folder = row.kind == Kind::folder;
    switch (role) {
    case Qt::DisplayRole:
    case NameRole: return QString::fromStdString(textsOf(row).name);
    case PathRole:
        return folder ? QString::fromStdString(velmora::fileUrlFromPath(velmora::pathOf(*map_, row.folder))) : QString();
    case PlaceRole:
        return folder ? QString::fromStdString(velmora::present::Presenter::placeText(
                            velmora::displayPath(velmora::pathOf(*map_, row.folder), map_->homePath)))
                      : QString();
    case BytesRole: return static_cast<double>(bytesOf(row));
    case ShareRole: return shareOf(bytesOf(row));
    // Capped at the row's own share, so the covered part of a bar cannot outgrow the bar.
    case CoveredShareRole: return std::min(shareOf(coveredOf(row)), shareOf(bytesOf(row)));
    case ShareTextRole: return QString::fromStdString(textsOf(row).share);
    case CoveredTextRole: return QString::fromStdString(textsOf(row).covered);
    case DetailRole: return QString::fromStdString(textsOf(row).detail);
    case DepthRole: return row.depth;
    case ExpandableRole: return folder && expandable(row.folder);
    case ExpandedRole: return folder && isOpen(row.folder);
    case KindRole:
        return folder ? QStringLiteral("folder") : row.kind == Kind::linked ? QStringLiteral("linked") : QStringLiteral("other");
    case SpokenRole: return QString::fromStdString(textsOf(row).spoken);
    default: return {};
    }
}

QHash<int, QByteArray> UsageMapList::roleNames() const {
    return {
        {NameRole, "name"},
        {PathRole, "path"},
        {PlaceRole, "place"},
        {BytesRole, "bytes"},
        {ShareRole, "share"},
        {CoveredShareRole, "coveredShare"},
        {ShareTextRole, "shareText"},
        {CoveredTextRole, "coveredText"},
        {DepthRole, "depth"},
        {ExpandableRole, "expandable"},
        {ExpandedRole, "expanded"},
        {KindRole, "kind"},
        {SpokenRole, "spoken"},
        {DetailRole, "detail"},
    };
}

// Changes no rows and emits no signal; without a map the parts are dropped.
void UsageMapList::setOutside(std::vector<velmora::OutsidePart> parts) {
    if (!map_) return;
    map_->outside = std::move(parts);
    map_->outsideMeasured = true;
}

std::set<std::string> UsageMapList::expanded() const {
    std::set<std::string> paths;
    if (!map_) return paths;
    // Remembered even where nothing inside shows now: it opens again when something does.
    for (std::uint32_t i = 0; i < open_.size(); ++i)
        if (open_[i]) paths.insert(velmora::pathOf(*map_, i));
    return paths;
}

std::optional<std::uint32_t> UsageMapList::folderAtPath(std::string_view path) const {
    if (!map_) return std::nullopt;
    const auto names = velmora::namesBelow(map_->rootPath, path);
    if (!names) return std::nullopt;
    std::uint32_t at = 0;
    for (const std::string_view name : *names) {
        const auto& children = folderAt(at).children;
        // Compares whole names exactly and searches all listed children, including those past the
        // shown limit.
        const auto it = std::find_if(children.begin(), children.end(),
                                     [&](std::uint32_t child) { return folderAt(child).name == name; });
        if (it == children.end()) return std::nullopt;
        at = *it;
    }
    return at;
}

void UsageMapList::resetRows() {
    const int before = count();
    beginResetModel();
    rows_ = flatten();
    endResetModel();
    if (count() != before) emit countChanged();
}

void UsageMapList::replace(std::optional<velmora::UsageMap> map) {
    // What was open, by path: the new map numbers its folders afresh.
    const std::set<std::string> wasOpen = expanded();
    const int before = count();
    beginResetModel();
    map_ = std::move(map);
    // A map without folders counts as no map, because flatten() starts from folder 0.
    if (map_ && map_->folders.empty()) map_.reset();
    // The flags must be sized for the new map before any path is marked. Paths the new map lacks
    // are forgotten.
    open_.assign(map_ ? map_->folders.size() : 0, 0);
    for (const std::string& path : wasOpen)
        if (auto at = folderAtPath(path)) open_[*at] = 1;
    rows_ = flatten();
    endResetModel();
    if (count() != before) emit countChanged();
}

void UsageMapList::toggle(int row) {
    if (row < 0 || row >= count()) return;
    const Row at = rows_[static_cast<std::size_t>(row)];
    if (at.kind != Kind::folder || !expandable(at.folder)) return;
    const std::size_t first = static_cast<std::size_t>(row) + 1;
    if (isOpen(at.folder)) {
        // Flags of folders deeper down are left alone, so opening this one again brings back the
        // same nested view.
        open_[at.folder] = 0;
        // For a row at depth 1 followed by depths 2, 3, 2, 1, the run ends before the last and
        // three rows go.
        std::size_t end = first;
        while (end < rows_.size() && rows_[end].depth > at.depth) ++end;
        if (end > first) {
            beginRemoveRows({}, static_cast<int>(first), static_cast<int>(end) - 1);
            rows_.erase(rows_.begin() + static_cast<std::ptrdiff_t>(first), rows_.begin() + static_cast<std::ptrdiff_t>(end));
            endRemoveRows();
        }
    } else {
        open_[at.folder] = 1;
        std::vector<Row> inside;
        // Collected first because beginInsertRows() needs the exact range before the list changes,
        // and an empty range must not be announced.
        appendInside(at.folder, at.depth + 1, inside);
        if (!inside.empty()) {
            beginInsertRows({}, static_cast<int>(first), static_cast<int>(first + inside.size()) - 1);
            rows_.insert(rows_.begin() + static_cast<std::ptrdiff_t>(first), inside.begin(), inside.end());
            endInsertRows();
        }
    }
    emit dataChanged(index(row), index(row), {ExpandedRole});
    emit countChanged();
}

bool UsageMapList::open(const QString& path) {
    if (!map_) return false;
    const std::string& home = map_->homePath;
    // Accepts "~", "~/Docs", an absolute path or one relative to home, so "Docs/" becomes the home
    // path plus "/Docs". A lone "/" keeps its slash.
    std::string wanted = path.toStdString();
    if (wanted == "~") wanted = home;
    else if (wanted.starts_with("~/")) wanted = home + wanted.substr(1);
    else if (!wanted.starts_with("/")) wanted = home + "/" + wanted;
    while (wanted.size() > 1 && wanted.back() == '/') wanted.pop_back();
    const auto found = folderAtPath(wanted);
    if (!found) return false;
    // Each ancestor must be open too, or the folder's row would stay hidden; the walk ends at the
    // root, which needs no flag.
    for (std::uint32_t at = *found; at != 0; at = folderAt(at).parent) open_[at] = 1;
    resetRows();
    return true;
}
