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
    QQmlEngine::setObjectOwnership(this, QQmlEngine::CppOwnership);
}

int UsageMapList::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

bool UsageMapList::isOpen(std::uint32_t at) const {
    return expandable(at) && expanded_.count(folderAt(at).path) > 0;
}

std::span<const std::uint32_t> UsageMapList::shownInside(std::uint32_t at) const {
    const std::vector<std::uint32_t>& children = folderAt(at).children;
    return {children.data(), std::min(children.size(), kShownFolders)};
}

void UsageMapList::appendInside(std::uint32_t at, int depth, std::vector<Row>& out) const {
    for (std::uint32_t child : shownInside(at)) {
        out.push_back({child, depth, false});
        if (isOpen(child)) appendInside(child, depth + 1, out);
    }
    if (otherRowBytes(at) > 0) out.push_back({at, depth, true});
}

std::int64_t UsageMapList::otherRowBytes(std::uint32_t at) const {
    // Its own files and small folders, and any listed folder past the shown ones.
    const UsageFolder& f = folderAt(at);
    std::int64_t rest = f.otherBytes;
    for (std::size_t i = kShownFolders; i < f.children.size(); ++i) rest += folderAt(f.children[i]).bytes;
    return rest;
}

std::vector<UsageMapList::Row> UsageMapList::flatten() const {
    std::vector<Row> out;
    if (map_) appendInside(0, 0, out);
    return out;
}

std::int64_t UsageMapList::bytesOf(const Row& row) const {
    return row.other ? otherRowBytes(row.folder) : folderAt(row.folder).bytes;
}

std::int64_t UsageMapList::coveredOf(const Row& row) const {
    const UsageFolder& f = folderAt(row.folder);
    if (!row.other) return velmora::present::Presenter::covered(f.findingBytes, f.bytes);
    // What the findings take in the rest of it: all of it but what its shown
    // folders hold.
    std::int64_t covered = f.findingBytes;
    for (std::uint32_t child : shownInside(row.folder)) covered -= folderAt(child).findingBytes;
    return velmora::present::Presenter::covered(covered, otherRowBytes(row.folder));
}

double UsageMapList::shareOf(std::int64_t bytes) const {
    if (map_->totalBytes <= 0) return 0;
    return std::clamp(static_cast<double>(bytes) / static_cast<double>(map_->totalBytes), 0.0, 1.0);
}

velmora::present::MapRowText UsageMapList::textsOf(const Row& row) const {
    const UsageFolder& f = folderAt(row.folder);
    if (row.other) return presenter_.mapRow(presenter_.otherName(), {}, bytesOf(row), coveredOf(row), map_->totalBytes);
    const std::string name = f.name.empty() ? velmora::scanner::lastComponent(f.path) : f.name;
    return presenter_.mapRow(name, velmora::displayPath(f.path, folderAt(0).path), bytesOf(row), coveredOf(row),
                             map_->totalBytes);
}

QVariant UsageMapList::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= static_cast<int>(rows_.size())) return {};
    const Row& row = rows_[static_cast<std::size_t>(index.row())];
    const UsageFolder& f = folderAt(row.folder);
    switch (role) {
    case Qt::DisplayRole:
    case NameRole: return QString::fromStdString(textsOf(row).name);
    case PathRole: return row.other ? QString() : QString::fromStdString(velmora::fileUrlFromPath(f.path));
    case PlaceRole:
        return row.other ? QString() : displayText(velmora::displayPath(f.path, folderAt(0).path));
    case BytesRole: return static_cast<double>(bytesOf(row));
    case ShareRole: return shareOf(bytesOf(row));
    case CoveredShareRole: return std::min(shareOf(coveredOf(row)), shareOf(bytesOf(row)));
    case ShareTextRole: return QString::fromStdString(textsOf(row).share);
    case CoveredTextRole: return QString::fromStdString(textsOf(row).covered);
    case DetailRole: return QString::fromStdString(textsOf(row).detail);
    case DepthRole: return row.depth;
    case ExpandableRole: return !row.other && expandable(row.folder);
    case ExpandedRole: return !row.other && isOpen(row.folder);
    case KindRole: return row.other ? QStringLiteral("other") : QStringLiteral("folder");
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

void UsageMapList::replace(std::optional<velmora::UsageMap> map) {
    const int before = count();
    beginResetModel();
    map_ = std::move(map);
    if (map_ && map_->folders.empty()) map_.reset();
    parents_.clear();
    std::set<std::string> kept;
    if (map_) {
        parents_.assign(map_->folders.size(), 0);
        for (std::uint32_t i = 0; i < map_->folders.size(); ++i) {
            for (std::uint32_t child : map_->folders[i].children) parents_[child] = i;
            if (expanded_.count(map_->folders[i].path) > 0) kept.insert(map_->folders[i].path);
        }
    }
    expanded_ = std::move(kept);
    rows_ = flatten();
    endResetModel();
    if (count() != before) emit countChanged();
}

void UsageMapList::toggle(int row) {
    if (row < 0 || row >= count()) return;
    const Row at = rows_[static_cast<std::size_t>(row)];
    if (at.other || !expandable(at.folder)) return;
    const std::size_t first = static_cast<std::size_t>(row) + 1;
    if (isOpen(at.folder)) {
        expanded_.erase(folderAt(at.folder).path);
        std::size_t end = first;
        while (end < rows_.size() && rows_[end].depth > at.depth) ++end;
        if (end > first) {
            beginRemoveRows({}, static_cast<int>(first), static_cast<int>(end) - 1);
            rows_.erase(rows_.begin() + static_cast<std::ptrdiff_t>(first), rows_.begin() + static_cast<std::ptrdiff_t>(end));
            endRemoveRows();
        }
    } else {
        expanded_.insert(folderAt(at.folder).path);
        std::vector<Row> inside;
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
    const std::string& home = folderAt(0).path;
    std::string wanted = path.toStdString();
    if (wanted == "~") wanted = home;
    else if (wanted.starts_with("~/")) wanted = home + wanted.substr(1);
    else if (!wanted.starts_with("/")) wanted = home + "/" + wanted;
    while (wanted.size() > 1 && wanted.back() == '/') wanted.pop_back();
    std::optional<std::uint32_t> found;
    for (std::uint32_t i = 0; i < map_->folders.size() && !found; ++i)
        if (map_->folders[i].path == wanted) found = i;
    if (!found) return false;
    for (std::uint32_t at = *found; at != 0; at = parents_[at]) expanded_.insert(folderAt(at).path);
    const int before = count();
    beginResetModel();
    rows_ = flatten();
    endResetModel();
    if (count() != before) emit countChanged();
    return true;
}
