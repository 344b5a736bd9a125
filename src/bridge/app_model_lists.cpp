/*
 * Turns the engine's findings and tips into Qt list models that QML views read by role name. The
 * category list owns the findings together with one cached set of totals and one item list per
 * row; an item list holds no data, only its owner and a row number, and looks its category up on
 * each read. Selection changes go through the category list, which updates item and totals first
 * and then signals both lists. A tier filter sits on top and lets through the categories of one
 * risk. A new scan swaps the whole content through a model reset, while the expanded ids are kept
 * apart and survive it.
 */
#include "bridge/app_model_lists.h"

#include <QQmlEngine>

#include "bridge/app_model_enums.h"
#include "model/format.h"
#include "model/text.h"
#include "present/presenter.h"

using velmora::CleanCategory;
using velmora::CleanItem;

QString displayText(std::string_view text) { return QString::fromStdString(velmora::printable(text)); }

// Glues text so that lines can break only at its spaces: U+2060, the word joiner, goes between
// neighbours where punctuation would otherwise offer a break. "a-b" becomes a, joiner, hyphen,
// joiner, b: five code units instead of three. The result carries invisible characters, so it is
// for display and not for copying or comparing.
QString shownWhole(const QString& text) {
    // Surrogates count as plain so that the two halves of a character beyond the 16-bit range are
    // never split by a joiner.
    const auto plain = [](QChar c) { return c.isLetterOrNumber() || c.isSurrogate(); };
    QString out;
    out.reserve(text.size() * 2);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        out += c;
        if (i + 1 == text.size()) break;
        const QChar next = text[i + 1];
        // No joiner beside a space, where breaking is wanted, nor before a combining mark, which
        // must stay directly behind its base character, nor inside a run of letters and digits.
        if (c.isSpace() || next.isSpace() || next.isMark() || (plain(c) && plain(next))) continue;
        // Between two hyphens a zero-width non-joiner goes in as well, which keeps a font from
        // drawing the pair as one ligature.
        if (c == u'-' && next == u'-') out += QChar(0x200C);
        out += QChar(0x2060);
    }
    return out;
}

namespace {

// Exact values: ids, symbol names, paths and targets handed back to the desktop.
QString text(const std::string& s) { return QString::fromStdString(s); }
// An absent value becomes a null QString, which QML sees as an empty string; the separate "has"
// roles tell the two apart.
QString text(const std::optional<std::string>& s) { return s ? QString::fromStdString(*s) : QString(); }
// Words for the views, which may come from the disk, a desktop entry or a process.
QString shown(const std::optional<std::string>& s) { return s ? displayText(*s) : QString(); }

}  // namespace

// ---- ItemListModel

ItemListModel::ItemListModel(CategoryListModel* owner, int categoryRow, QObject* parent)
    : QAbstractListModel(parent), owner_(owner), row_(categoryRow) {
    // QML must never collect it: the category list owns it.
    QQmlEngine::setObjectOwnership(this, QQmlEngine::CppOwnership);
}

// Null once the list is detached or its row is out of range, so callers must check. The pointer
// leads into the owner's vector and holds only until the next replace(); don't keep it.
const CleanCategory* ItemListModel::category() const {
    if (!owner_ || row_ < 0 || row_ >= static_cast<int>(owner_->categories().size())) return nullptr;
    return &owner_->categories()[static_cast<std::size_t>(row_)];
}

int ItemListModel::rowCount(const QModelIndex& parent) const {
    // The list is flat: a valid parent is a row, and rows have no children.
    if (parent.isValid()) return 0;
    const CleanCategory* c = category();
    return c ? static_cast<int>(c->items.size()) : 0;
}

QVariant ItemListModel::data(const QModelIndex& index, int role) const {
    const CleanCategory* c = category();
    if (!c || !index.isValid() || index.row() >= static_cast<int>(c->items.size())) return {};
    const CleanItem& item = c->items[static_cast<std::size_t>(index.row())];
    switch (role) {
    case Qt::DisplayRole:
    case NameRole: return displayText(item.name);
    case ItemIdRole: return text(item.id.toString());
    case DetailRole: return displayText(item.detail);
    case PathRole: return text(item.url);
    case HasUrlRole: return item.url.has_value();
    // QML numbers are doubles, which hold whole byte counts exactly up to 2^53.
    case BytesRole: return static_cast<double>(item.bytes);
    case ActionRole: return QString::fromLatin1(velmora::actionName(item.action.kind));
    case SelectedRole: return item.selected;
    case BlockedRole: return !item.selectable();
    case BlockedReasonRole: return shown(item.blockedReason);
    case EffectivelySelectedRole: return item.effectivelySelected();
    default: return {};
    }
}

QHash<int, QByteArray> ItemListModel::roleNames() const {
    return {
        {ItemIdRole, "itemId"},
        {NameRole, "name"},
        {DetailRole, "detail"},
        {PathRole, "path"},
        {HasUrlRole, "hasUrl"},
        {BytesRole, "bytes"},
        {ActionRole, "action"},
        {SelectedRole, "selected"},
        {BlockedRole, "blocked"},
        {BlockedReasonRole, "blockedReason"},
        {EffectivelySelectedRole, "effectivelySelected"},
    };
}

// Tells views about rows first to last, both included. The totals are the category list's to
// update, and it does so before calling this.
void ItemListModel::selectionChanged(int first, int last) {
    static const QList<int> roles{SelectedRole, EffectivelySelectedRole};
    emit dataChanged(index(first), index(last), roles);
}

// Cuts the list off from its owner: with owner_ null, category() gives null and the list reads as
// empty. The count is taken beforehand, since afterwards it is always 0.
void ItemListModel::detach() {
    const bool had = rowCount() > 0;
    beginResetModel();
    owner_ = nullptr;
    endResetModel();
    if (had) emit countChanged();
}

// ---- CategoryListModel

CategoryListModel::CategoryListModel(const velmora::Words& words, QObject* parent)
    : QAbstractListModel(parent), words_(words) {
    QQmlEngine::setObjectOwnership(this, QQmlEngine::CppOwnership);
}

int CategoryListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(categories_.size());
}

QVariant CategoryListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= static_cast<int>(categories_.size())) return {};
    const CleanCategory& c = categories_[static_cast<std::size_t>(index.row())];
    // totals_, itemModels_ and categories_ run in parallel, one entry per row; replace() rebuilds
    // all three together.
    const Totals& t = totals_[static_cast<std::size_t>(index.row())];
    switch (role) {
    case Qt::DisplayRole:
    case TitleRole: return displayText(c.title);
    case CategoryIdRole: return text(c.id);
    case SymbolRole: return text(c.symbol);
    // Sent as a plain int, which TierFilterModel reads back with toInt() to choose its rows.
    case RiskRole: return int(toQml(c.risk));
    case SummaryRole: return displayText(c.summary);
    case OutcomeRole: return displayText(c.outcome);
    case WarningRole: return shown(c.warning);
    case HasWarningRole: return c.warning.has_value();
    case NoteRole: return shown(c.note);
    case HasNoteRole: return c.note.has_value();
    case TotalBytesRole: return static_cast<double>(t.totalBytes);
    case SelectedBytesRole: return static_cast<double>(t.selectedBytes);
    case SelectedCountRole: return t.selectedCount;
    case ItemCountRole: return static_cast<int>(c.items.size());
    case CheckStateRole: return int(toQml(t.checkState()));
    case HasSelectableItemRole: return t.selectableCount > 0;
    case ExpandedRole: return expanded_.contains(text(c.id));
    case ItemsRole: return QVariant::fromValue<QObject*>(itemModels_[static_cast<std::size_t>(index.row())]);
    case CountLineRole: return countLine(c, t);
    default: return {};
    }
}

QHash<int, QByteArray> CategoryListModel::roleNames() const {
    return {
        {CategoryIdRole, "categoryId"},
        {TitleRole, "title"},
        {SymbolRole, "symbol"},
        {RiskRole, "risk"},
        {SummaryRole, "summary"},
        {OutcomeRole, "outcome"},
        {WarningRole, "warning"},
        {HasWarningRole, "hasWarning"},
        {NoteRole, "note"},
        {HasNoteRole, "hasNote"},
        {TotalBytesRole, "totalBytes"},
        {SelectedBytesRole, "selectedBytes"},
        {SelectedCountRole, "selectedCount"},
        {ItemCountRole, "itemCount"},
        {CheckStateRole, "checkState"},
        {HasSelectableItemRole, "hasSelectableItem"},
        {ExpandedRole, "expanded"},
        {ItemsRole, "items"},
        {CountLineRole, "countLine"},
    };
}

QString CategoryListModel::countLine(const CleanCategory& category, const Totals& totals) const {
    return QString::fromStdString(velmora::present::Presenter(words_).categoryCount(
        static_cast<std::int64_t>(category.items.size()), totals.selectedCount, totals.selectedBytes));
}

// Replaces all findings. Everything between begin and end of the reset must stay there, because
// views may read again as soon as it ends, and by then rows, totals and item lists have to match.
// expanded_ is left alone, so a category with the same id stays open after a new scan.
void CategoryListModel::replace(std::vector<CleanCategory> categories) {
    const int before = count();
    beginResetModel();
    // Views still holding an old item list see it empty, then it goes away.
    for (ItemListModel* m : itemModels_) {
        // Detaching comes before the new categories move in: detach() still counts its rows
        // through the owner, and would otherwise count those of the new category at the same row.
        m->detach();
        // Deletion waits for the event loop, as a view may still hold the pointer at this moment.
        m->deleteLater();
    }
    itemModels_.clear();
    categories_ = std::move(categories);
    totals_.clear();
    for (const CleanCategory& c : categories_) totals_.push_back(totalsOf(c));
    // Each item list gets its row number for good; that works because categories never move
    // between two resets.
    itemModels_.reserve(categories_.size());
    for (std::size_t i = 0; i < categories_.size(); ++i)
        itemModels_.push_back(new ItemListModel(this, static_cast<int>(i), this));
    endResetModel();
    // Only a different number of categories is announced here. Totals can change with the count
    // unchanged, so this signal can't stand in for them.
    if (count() != before) emit countChanged();
}

// Linear search; the first match wins, and -1 means the id isn't in the current findings.
int CategoryListModel::rowOf(const std::string& categoryId) const {
    for (std::size_t i = 0; i < categories_.size(); ++i)
        if (categories_[i].id == categoryId) return static_cast<int>(i);
    return -1;
}

ItemListModel* CategoryListModel::itemsAt(int row) const {
    if (row < 0 || row >= static_cast<int>(itemModels_.size())) return nullptr;
    return itemModels_[static_cast<std::size_t>(row)];
}

void CategoryListModel::categoryChanged(int row, const QList<int>& roles) {
    const QModelIndex i = index(row);
    emit dataChanged(i, i, roles);
}

// Selecting changes neither the category's total bytes nor its item count, so those roles are left
// out and views don't reread them.
void CategoryListModel::selectionChangedAt(int row) {
    static const QList<int> roles{SelectedBytesRole, SelectedCountRole, CheckStateRole, CountLineRole};
    categoryChanged(row, roles);
}

// Flips one item and returns true only if something changed; a bad row, an unknown id or a blocked
// item gives false and no signal.
bool CategoryListModel::toggleItem(int row, const velmora::Uuid& itemId) {
    if (row < 0 || row >= count()) return false;
    auto& items = categories_[static_cast<std::size_t>(row)].items;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (!(items[i].id == itemId)) continue;
        if (!items[i].selectable()) return false;
        items[i].selected = !items[i].selected;
        Totals& t = totals_[static_cast<std::size_t>(row)];
        // The totals are adjusted instead of recounted. With 2 items and 1000 bytes selected,
        // ticking one of 500 bytes gives 3 and 1500; unticking it gives 2 and 1000 again. This
        // agrees with totalsOf() because blocked items never get this far.
        const int sign = items[i].selected ? 1 : -1;
        t.selectedCount += sign;
        t.selectedBytes += sign * items[i].bytes;
        itemModels_[static_cast<std::size_t>(row)]->selectionChanged(static_cast<int>(i), static_cast<int>(i));
        selectionChangedAt(row);
        return true;
    }
    return false;
}

// Brings every selectable item to the given state and returns whether any item changed. Blocked
// items keep theirs.
bool CategoryListModel::setCategorySelected(int row, bool selected) {
    if (row < 0 || row >= count()) return false;
    auto& items = categories_[static_cast<std::size_t>(row)].items;
    int first = -1;
    int last = -1;
    for (std::size_t i = 0; i < items.size(); ++i) {
        CleanItem& item = items[i];
        if (!item.selectable() || item.selected == selected) continue;
        item.selected = selected;
        // One signal covers the span from the first to the last changed item. If items 1 and 3
        // changed, rows 1 to 3 are announced; row 2 is merely read again.
        if (first < 0) first = static_cast<int>(i);
        last = static_cast<int>(i);
    }
    if (first < 0) return false;
    // Recounted before either signal goes out, since views read the totals while handling it.
    totals_[static_cast<std::size_t>(row)] = totalsOf(categories_[static_cast<std::size_t>(row)]);
    itemModels_[static_cast<std::size_t>(row)]->selectionChanged(first, last);
    selectionChangedAt(row);
    return true;
}

// Measured against the selectable items and not all of them, so blocked ones don't affect the
// state.
velmora::CheckState CategoryListModel::Totals::checkState() const {
    return velmora::checkStateOf(selectedCount, selectableCount);
}

// Blocked items add to the total and to nothing else. Items of 100 bytes selected, 200 unselected
// and 300 blocked give a total of 600, two selectable, one selected and 100 bytes selected.
CategoryListModel::Totals CategoryListModel::totalsOf(const CleanCategory& category) {
    Totals t;
    for (const CleanItem& i : category.items) {
        t.totalBytes += i.bytes;
        if (!i.selectable()) continue;
        ++t.selectableCount;
        if (i.selected) {
            ++t.selectedCount;
            t.selectedBytes += i.bytes;
        }
    }
    return t;
}

std::int64_t CategoryListModel::selectedBytes() const {
    std::int64_t sum = 0;
    for (const Totals& t : totals_) sum += t.selectedBytes;
    return sum;
}

std::int64_t CategoryListModel::totalBytes() const {
    std::int64_t sum = 0;
    for (const Totals& t : totals_) sum += t.totalBytes;
    return sum;
}

int CategoryListModel::selectedCount() const {
    int n = 0;
    for (const Totals& t : totals_) n += t.selectedCount;
    return n;
}

// removeOne() returns false when the id wasn't there, and then it is added. An id without a
// current row is still remembered; only the row's signal is skipped.
void CategoryListModel::toggleExpanded(const QString& categoryId) {
    if (!expanded_.removeOne(categoryId)) expanded_.append(categoryId);
    const int row = rowOf(categoryId.toStdString());
    if (row >= 0) categoryChanged(row, {ExpandedRole});
}

// ---- TipListModel

TipListModel::TipListModel(QObject* parent) : QAbstractListModel(parent) {
    QQmlEngine::setObjectOwnership(this, QQmlEngine::CppOwnership);
}

int TipListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(tips_.size());
}

QVariant TipListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= static_cast<int>(tips_.size())) return {};
    const velmora::Tip& t = tips_[static_cast<std::size_t>(index.row())];
    switch (role) {
    case Qt::DisplayRole:
    case TitleRole: return displayText(t.title);
    case TipIdRole: return text(t.id.toString());
    case SymbolRole: return text(t.symbol);
    case DetailRole: return displayText(t.detail);
    case HasBytesRole: return t.bytes.has_value();
    // Without a size this reads 0, so views need hasBytes to tell an unknown size from an empty
    // one.
    case BytesRole: return static_cast<double>(t.bytes.value_or(0));
    case ActionTitleRole: return shown(t.actionTitle);
    case HasActionTitleRole: return t.actionTitle.has_value();
    case TargetRole: return text(t.target);
    case HasTargetRole: return t.target.has_value();
    // The presence check must come first, as the target is dereferenced right after it.
    case TargetIsFileRole: return t.target.has_value() && velmora::isFileUrl(*t.target);
    case LeadsToOutsideRole: return t.namesOutside && t.actionTitle.has_value();
    case ShownDetailRole: return shownWhole(displayText(t.detail));
    default: return {};
    }
}

QHash<int, QByteArray> TipListModel::roleNames() const {
    return {
        {TipIdRole, "tipId"},
        {TitleRole, "title"},
        {SymbolRole, "symbol"},
        {DetailRole, "detail"},
        {HasBytesRole, "hasBytes"},
        {BytesRole, "bytes"},
        {ActionTitleRole, "actionTitle"},
        {HasActionTitleRole, "hasActionTitle"},
        {TargetRole, "target"},
        {HasTargetRole, "hasTarget"},
        {TargetIsFileRole, "targetIsFile"},
        {LeadsToOutsideRole, "leadsToOutside"},
        {ShownDetailRole, "shownDetail"},
    };
}

// Rewrites each tip flagged as naming the outside part with the new detail and action. An empty
// detail leaves all tips as they were. The old target is dropped, so hasTarget and targetIsFile
// turn false while leadsToOutside becomes true.
void TipListModel::nameOutside(const std::string& detail, const std::string& actionTitle) {
    if (detail.empty()) return;
    for (std::size_t i = 0; i < tips_.size(); ++i) {
        velmora::Tip& tip = tips_[i];
        if (!tip.namesOutside) continue;
        tip.detail = detail;
        tip.actionTitle = actionTitle;
        tip.target.reset();
        const QModelIndex at = index(static_cast<int>(i));
        // No role list means that all roles may have changed, which includes derived ones such as
        // shownDetail and hasActionTitle.
        emit dataChanged(at, at);
    }
}

void TipListModel::replace(std::vector<velmora::Tip> tips) {
    const int before = count();
    beginResetModel();
    tips_ = std::move(tips);
    endResetModel();
    if (count() != before) emit countChanged();
}

// ---- TierFilterModel

TierFilterModel::TierFilterModel(velmora::Risk risk, CategoryListModel* source, QObject* parent)
    : QSortFilterProxyModel(parent), risk_(risk) {
    QQmlEngine::setObjectOwnership(this, QQmlEngine::CppOwnership);
    setSourceModel(source);
    // The starting count is taken after the source is set and before the connections are made, so
    // setting up announces no change.
    lastCount_ = rowCount();
    connect(this, &QAbstractItemModel::rowsInserted, this, &TierFilterModel::updateCount);
    connect(this, &QAbstractItemModel::rowsRemoved, this, &TierFilterModel::updateCount);
    connect(this, &QAbstractItemModel::modelReset, this, &TierFilterModel::updateCount);
    connect(this, &QAbstractItemModel::layoutChanged, this, &TierFilterModel::updateCount);
}

// Keeps a category when its risk number, read through the source model's role, equals this
// filter's own.
bool TierFilterModel::filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const {
    const QModelIndex i = sourceModel()->index(sourceRow, 0, sourceParent);
    return i.data(CategoryListModel::RiskRole).toInt() == velmora::riskId(risk_);
}

// Runs after each insert, removal, reset or layout change, but signals only when the number
// differs: a rescan that leaves three categories in this tier where there were three stays silent.
void TierFilterModel::updateCount() {
    const int n = rowCount();
    if (n == lastCount_) return;
    lastCount_ = n;
    emit countChanged();
}
