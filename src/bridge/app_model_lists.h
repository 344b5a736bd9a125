// The list models through which the findings reach QML. The category model owns
// the category values; each category's item model is a view onto that storage,
// so a toggle changes one value and signals only the rows it touched.
#pragma once

#include <QAbstractListModel>
#include <QSortFilterProxyModel>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <optional>
#include <string_view>
#include <vector>

#include "layouts/words.h"
#include "model/records.h"

class CategoryListModel;

// Text from the disk, a desktop entry or a process as the views show it: its
// printable form, one line with nothing that steers the drawing. The engine's
// values stay as they are; exact ones (ids, paths) reach the views unchanged.
QString displayText(std::string_view text);

// The same text for showing where it may wrap: it breaks only at its spaces.
// Between a character that is no letter or digit and its neighbour inside a
// word, a word joiner keeps options, paths and settings of a command on one
// line ("--vacuum-size=200M", "/var/crash/*"), and a non-joiner between two
// hyphens keeps a face from drawing them as one dash. What is copied or read
// aloud is the text as it is, never this.
QString shownWhole(const QString& text);

// The items of one category. Lives as long as the scan result it shows; a new
// scan replaces it with a fresh object.
class ItemListModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Item lists come from a category's items role")
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    enum Role {
        ItemIdRole = Qt::UserRole + 1,
        NameRole,
        DetailRole,
        PathRole,
        HasUrlRole,
        BytesRole,
        ActionRole,
        SelectedRole,
        BlockedRole,
        BlockedReasonRole,
        EffectivelySelectedRole,
    };
    Q_ENUM(Role)

    ItemListModel(CategoryListModel* owner, int categoryRow, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    int count() const { return rowCount(); }

signals:
    void countChanged();

private:
    friend class CategoryListModel;
    const velmora::CleanCategory* category() const;
    void selectionChanged(int first, int last);
    // Empties the view before its storage goes away.
    void detach();

    CategoryListModel* owner_;
    int row_;
};

class CategoryListModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The category list belongs to the AppModel")
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    enum Role {
        CategoryIdRole = Qt::UserRole + 1,
        TitleRole,
        SymbolRole,
        RiskRole,
        SummaryRole,
        OutcomeRole,
        WarningRole,
        HasWarningRole,
        NoteRole,
        HasNoteRole,
        TotalBytesRole,
        SelectedBytesRole,
        SelectedCountRole,
        ItemCountRole,
        CheckStateRole,
        HasSelectableItemRole,
        ExpandedRole,
        ItemsRole,
        // "12 items" while nothing is selected, else "4 MB selected".
        CountLineRole,
    };
    Q_ENUM(Role)

    // `words` are the layout's; they outlive the model.
    explicit CategoryListModel(const velmora::Words& words, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    int count() const { return rowCount(); }

    // Replaces every category in one reset. Expansion is kept: it is by id.
    void replace(std::vector<velmora::CleanCategory> categories);
    const std::vector<velmora::CleanCategory>& categories() const { return categories_; }

    // Row of the first category with this id, or -1.
    int rowOf(const std::string& categoryId) const;
    ItemListModel* itemsAt(int row) const;

    // Flips one item's selection; false when nothing changed (blocked or unknown).
    bool toggleItem(int row, const velmora::Uuid& itemId);
    // Sets every selectable item to `selected`; false when nothing changed.
    bool setCategorySelected(int row, bool selected);

    const QStringList& expanded() const { return expanded_; }
    void toggleExpanded(const QString& categoryId);

    // The derived values of one category, kept current through every toggle so
    // that reading them does not walk thousands of items.
    struct Totals {
        std::int64_t totalBytes = 0;
        std::int64_t selectedBytes = 0;
        int selectedCount = 0;
        int selectableCount = 0;

        velmora::CheckState checkState() const;
    };
    const Totals& totalsAt(int row) const { return totals_[static_cast<std::size_t>(row)]; }
    std::int64_t totalBytes() const;  // every item, selected or not, blocked or not
    std::int64_t selectedBytes() const;
    int selectedCount() const;

signals:
    void countChanged();

private:
    void categoryChanged(int row, const QList<int>& roles);
    void selectionChangedAt(int row);
    static Totals totalsOf(const velmora::CleanCategory& category);
    QString countLine(const velmora::CleanCategory& category, const Totals& totals) const;

    const velmora::Words& words_;
    std::vector<velmora::CleanCategory> categories_;
    std::vector<Totals> totals_;
    std::vector<ItemListModel*> itemModels_;
    QStringList expanded_;
};

class TipListModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The tip list belongs to the AppModel")
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    enum Role {
        TipIdRole = Qt::UserRole + 1,
        TitleRole,
        SymbolRole,
        DetailRole,
        HasBytesRole,
        BytesRole,
        ActionTitleRole,
        HasActionTitleRole,
        TargetRole,
        HasTargetRole,
        TargetIsFileRole,
        LeadsToOutsideRole,  // its action opens the parts of the disk outside the home folder in the map
        ShownDetailRole,     // the detail as it is drawn, its commands whole (shownWhole)
    };
    Q_ENUM(Role)

    explicit TipListModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    int count() const { return rowCount(); }

    void replace(std::vector<velmora::Tip> tips);
    // The tip that names the largest parts of the disk outside the home
    // folder says so now, and leads to them; nothing changes without one.
    void nameOutside(const std::string& detail, const std::string& actionTitle);
    const std::vector<velmora::Tip>& tips() const { return tips_; }

signals:
    void countChanged();

private:
    std::vector<velmora::Tip> tips_;
};

// The categories of one tier, in catalogue order.
class TierFilterModel : public QSortFilterProxyModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Tier lists belong to the AppModel")
    Q_PROPERTY(int risk READ risk CONSTANT)
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    TierFilterModel(velmora::Risk risk, CategoryListModel* source, QObject* parent = nullptr);

    int risk() const { return velmora::riskId(risk_); }
    int count() const { return rowCount(); }

signals:
    void countChanged();

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;

private:
    void updateCount();

    velmora::Risk risk_;
    int lastCount_ = 0;
};
