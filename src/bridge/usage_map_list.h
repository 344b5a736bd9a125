// The map of the home folder as the rows the window shows: the home folder's
// biggest folders, each open one followed by its own biggest folders (up to
// twelve) and one row for the rest of it, indented by depth. The tree is
// flattened here, so the view only draws rows; which folders are open is kept
// by path, so a rescan keeps them open wherever they still are.
#pragma once

#include <QAbstractListModel>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <cstdint>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "present/presenter.h"
#include "model/records.h"

class UsageMapList : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The map belongs to the AppModel")
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    enum Role {
        NameRole = Qt::UserRole + 1,
        PathRole,          // a file URL, exact whatever bytes the path holds, for the file manager;
                           // empty for the row of a folder's rest
        PlaceRole,         // "~/...", printable
        BytesRole,
        ShareRole,         // of the home folder, 0 to 1
        CoveredShareRole,  // what the findings in it take, of the home folder, 0 to 1
        ShareTextRole,     // "18 %"
        CoveredTextRole,   // "2.4 GB in findings", empty when they cover nothing
        DepthRole,         // 0 for the home folder's own folders
        ExpandableRole,
        ExpandedRole,
        KindRole,          // "folder", or "other" for the rest of a folder
        SpokenRole,        // the row as a screen reader names it
        DetailRole,        // and describes it: its place, and what the findings cover in it
    };
    Q_ENUM(Role)

    // `presenter` speaks the layout's words; it outlives the list.
    explicit UsageMapList(const velmora::present::Presenter& presenter, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    int count() const { return rowCount(); }

    // Shows this map, or none. Folders open before stay open where the new
    // map still has them (by path); the others are forgotten.
    void replace(std::optional<velmora::UsageMap> map);
    const std::optional<velmora::UsageMap>& map() const { return map_; }
    // What lies outside the home folder, measured after the scan: its rows
    // stay as they are.
    void setOutside(std::vector<velmora::OutsidePart> parts);

    // Opens or closes the folder of this row; its open subfolders open again with it.
    Q_INVOKABLE void toggle(int row);
    // Opens the folder at `path` (absolute, or from the home folder) and every
    // folder above it; false when the map has no such folder.
    Q_INVOKABLE bool open(const QString& path);

    // The open folders' paths, byte for byte as the engine has them.
    std::set<std::string> expanded() const;

signals:
    void countChanged();

private:
    enum class Kind { folder, linked, other };
    struct Row {
        std::uint32_t folder;  // the folder, or for the rows of what is in it besides its folders, that folder
        int depth;
        Kind kind;
    };

    // An open folder shows this many of its biggest folders; the rest of it is one row.
    static constexpr std::size_t kShownFolders = 12;

    const velmora::UsageFolder& folderAt(std::uint32_t at) const { return map_->folders[at]; }
    bool expandable(std::uint32_t at) const { return !folderAt(at).children.empty(); }
    std::span<const std::uint32_t> shownInside(std::uint32_t at) const;
    // What the row of its rest takes.
    std::int64_t otherRowBytes(std::uint32_t at) const;
    bool isOpen(std::uint32_t at) const { return open_[at] && expandable(at); }
    // The rows of a folder's insides at `depth`, open subfolders included.
    void appendInside(std::uint32_t at, int depth, std::vector<Row>& out) const;
    std::vector<Row> flatten() const;
    std::int64_t bytesOf(const Row& row) const;
    std::int64_t coveredOf(const Row& row) const;
    velmora::present::MapRowText textsOf(const Row& row) const;
    double shareOf(std::int64_t bytes) const;
    // The folder of the map at an absolute path, found name by name.
    std::optional<std::uint32_t> folderAtPath(std::string_view path) const;
    void resetRows();

    const velmora::present::Presenter& presenter_;
    std::optional<velmora::UsageMap> map_;
    std::vector<Row> rows_;
    std::vector<char> open_;  // by folder of the map
};
