/*
 * Serves the cart's lines and the pages of items to the views as Qt list models, and turns each
 * new list into row signals. Both models answer data() by role from a list they hold, and
 * PosListModel::get builds its map from those same roles. setRows and setItems take a whole new
 * list, compare it with the one held, mostly by id, and then insert, remove, move or reset rows.
 * The held list changes between the matching begin and end calls, or just before dataChanged, so a
 * view that reads back during a signal finds rows that agree with it.
 */
#include "pos_models.h"

#include <algorithm>
#include <utility>

namespace {

// A custom price wins even when it is 0, since only its presence is tested. Without one the unit's
// price1 counts, and a unit with no price1 gives 0.
double linePrice(const CartItem &line)
{
    if (line.customPrice)
        return *line.customPrice;
    return line.selectedUnitType.price1.value_or(0.0);
}

} // namespace

QVariantMap PosListModel::get(int row) const
{
    QVariantMap out;
    if (row < 0 || row >= size())
        return out;
    // The map holds what roleNames() lists, each value read through data(), so a role left out
    // there is missing here too.
    const auto names = roleNames();
    for (auto it = names.begin(); it != names.end(); ++it)
        out.insert(QString::fromUtf8(it.value()), data(index(row), it.key()));
    return out;
}

CartLinesModel::CartLinesModel(QObject *parent) : PosListModel(parent) {}

QVariant CartLinesModel::data(const QModelIndex &index, int role) const
{
    if (!holds(index))
        return {};
    const Row &row = m_rows.at(index.row());
    const CartItem &line = row.line;
    switch (role) {
    case IdRole:
    case LineIdRole:
        return line.id;
    case DescriptionRole:
    case TitleRole:
        return line.name();
    case UnitLabelRole:
        return line.unitType;
    case UnitTypeIdRole:
        return line.selectedUnitType.unitTypeId.value_or(QString());
    case ItemIdRole:
        return line.item.id.value_or(-1);
    case QuantityRole:
        return line.quantity;
    case UnitPriceRole:
        return linePrice(line);
    case TotalRole:
    case TotalPriceRole:
        return line.totalPrice();
    case UnitCodeRole:
        // Falls back to the unit's label, whereas UnitTypeIdRole gives an empty string for the
        // same line.
        return line.selectedUnitType.unitTypeId.value_or(line.unitType);
    case QuantityTextRole:
        return row.quantityText;
    case PriceTextRole:
        return row.priceText;
    case HasCustomPriceRole:
        return line.customPrice.has_value();
    case IsSelectedRole:
        // With no selection no row is marked, not even a line whose own id is empty.
        return !m_selectedId.isEmpty() && line.id == m_selectedId;
    case FocusRequestRole:
        return row.focusRequest;
    default:
        return {};
    }
}

QHash<int, QByteArray> CartLinesModel::roleNames() const
{
    return {
        {IdRole, "id"},
        {TitleRole, "title"},
        {UnitLabelRole, "unitLabel"},
        {UnitTypeIdRole, "unitTypeId"},
        {ItemIdRole, "itemId"},
        {QuantityRole, "quantity"},
        {UnitPriceRole, "unitPrice"},
        {TotalRole, "total"},
        {QuantityTextRole, "quantityText"},
        {PriceTextRole, "priceText"},
        {HasCustomPriceRole, "hasCustomPrice"},
        {IsSelectedRole, "isSelected"},
        {FocusRequestRole, "focusRequest"},
        {LineIdRole, "lineId"},
        {DescriptionRole, "description"},
        {TotalPriceRole, "totalPrice"},
        {UnitCodeRole, "unitCode"},
    };
}

int CartLinesModel::indexOf(const QString &lineId) const
{
    for (int i = 0; i < m_rows.size(); ++i)
        if (m_rows.at(i).line.id == lineId)
            return i;
    return -1;
}

void CartLinesModel::setRows(const QList<Row> &rows, const QString &selectedId)
{
    // Set before any row signal: delegates built during the insert or the reset read isSelected at
    // once, and inserted rows get no dataChanged afterwards to correct them.
    m_selectedId = selectedId;
    // The lines kept at both ends stay (their delegates too); only the lines
    // between them are removed and inserted. A scan adds one line, so the
    // view builds one delegate, not one per line. Lines with nothing in
    // common (another cart, a paid one emptied) reset the view.
    const qsizetype oldCount = m_rows.size();
    const qsizetype newCount = rows.size();
    qsizetype head = 0;
    while (head < oldCount && head < newCount && m_rows.at(head).line.id == rows.at(head).line.id)
        ++head;
    // The tail may only use rows the head has left, or one row would count twice. Going from A A
    // to A, the head is 1 and the tail stays 0, so one row is removed; a tail of 1 would make the
    // added count -1.
    qsizetype tail = 0;
    while (tail < oldCount - head && tail < newCount - head
           && m_rows.at(oldCount - 1 - tail).line.id == rows.at(newCount - 1 - tail).line.id)
        ++tail;
    // An empty model skips the reset and goes on to the plain insert below.
    if (head + tail == 0 && oldCount > 0) {
        beginResetModel();
        m_rows = rows;
        endResetModel();
        if (oldCount != newCount)
            emit countChanged();
        return;
    }
    // From A B C to A C the head is 1 and the tail is 1, so removed is 3 - 1 - 1 = 1 and added is
    // 2 - 1 - 1 = 0: only row 1 goes.
    const qsizetype removed = oldCount - head - tail;
    const qsizetype added = newCount - head - tail;
    if (removed > 0) {
        beginRemoveRows({}, int(head), int(head + removed - 1));
        m_rows.remove(head, removed);
        endRemoveRows();
    }
    if (added > 0) {
        beginInsertRows({}, int(head), int(head + added - 1));
        // The same index serves both lists, because the rows before it are the common head.
        for (qsizetype i = 0; i < added; ++i)
            m_rows.insert(head + i, rows.at(head + i));
        endInsertRows();
    }
    // The kept lines take their new quantities, prices and selection.
    m_rows = rows;
    // No roles are named, so views reread them all; this also moves the selection mark when only
    // the selected id changed.
    if (head > 0)
        emit dataChanged(index(0), index(int(head) - 1));
    // The tail is counted from the end of the new list: with 5 rows and a tail of 2, rows 3 and 4
    // are signalled.
    if (tail > 0)
        emit dataChanged(index(int(newCount - tail)), index(int(newCount) - 1));
    if (oldCount != newCount)
        emit countChanged();
}

PosItemListModel::PosItemListModel(QObject *parent) : PosListModel(parent) {}

QVariant PosItemListModel::data(const QModelIndex &index, int role) const
{
    if (!holds(index))
        return {};
    return roleValue(m_items.at(index.row()), role);
}

// Static, so that sameShownRow can compare items from two lists without either being in the model.
QVariant PosItemListModel::roleValue(const Item &item, int role)
{
    switch (role) {
    case IdRole:
        return item.id.value_or(-1);
    case RemoteIdRole:
        return item.remoteId.value_or(-1);
    case DescriptionRole:
        return item.description.value_or(item.name);
    case InternalIdRole:
        return item.internalId.value_or(QString());
    case BarcodeRole:
        return item.barcode.value_or(QString());
    case PriceRole:
        return item.saleUnitPrice;
    case PurchasePriceRole:
        return item.purchaseUnitPrice;
    case StockRole:
        // An invalid QVariant keeps "no stock figure" apart from a stock of 0.
        return item.stock ? QVariant(*item.stock) : QVariant();
    case IsFavoriteRole:
        return item.isFavorite;
    case ImageRole:
        // Only an absent image falls through to the next; one that is present but empty is given
        // as it is.
        return item.imageMedium.value_or(item.image.value_or(QString()));
    case UnitTypeIdRole:
        return item.unitTypeId.value_or(QString());
    case UnitTypeDescriptionRole:
        return item.unitTypeDescription.value_or(QString());
    case CategoryIdRole:
        return item.categoryId.value_or(-1);
    default:
        return {};
    }
}

QHash<int, QByteArray> PosItemListModel::roleNames() const
{
    return {
        {IdRole, "itemId"},
        {RemoteIdRole, "remoteId"},
        {DescriptionRole, "description"},
        {InternalIdRole, "internalId"},
        {BarcodeRole, "barcode"},
        {PriceRole, "price"},
        {PurchasePriceRole, "purchasePrice"},
        {StockRole, "stock"},
        {IsFavoriteRole, "isFavorite"},
        {ImageRole, "image"},
        {UnitTypeIdRole, "unitTypeId"},
        {UnitTypeDescriptionRole, "unitTypeDescription"},
        {CategoryIdRole, "categoryId"},
    };
}

int PosItemListModel::indexOfItem(qint64 itemId) const
{
    for (int i = 0; i < m_items.size(); ++i)
        if (m_items.at(i).id && *m_items.at(i).id == itemId)
            return i;
    return -1;
}

bool PosItemListModel::sameShownRow(const Item &a, const Item &b)
{
    // Ids are compared as optionals, since IdRole shows -1 both for a missing id and for an id of
    // -1.
    if (a.id != b.id)
        return false;
    // What a row shows is what its roles give.
    for (int role = IdRole; role <= CategoryIdRole; ++role) {
        if (roleValue(a, role) != roleValue(b, role))
            return false;
    }
    return true;
}

bool PosItemListModel::setItems(const QList<Item> &items, Replace how)
{
    if (how == Replace::SamePage)
        return moveRowsInPlace(items);
    // The same items again (their stock or price read anew): the rows
    // change in place, so a view keeps its highlighted row and scroll.
    const auto sameRows = [&] {
        // Two empty lists do not count as the same rows, so setting an empty page on an empty
        // model still resets it and returns true.
        if (items.size() != m_items.size() || items.isEmpty())
            return false;
        for (qsizetype i = 0; i < items.size(); ++i)
            if (items.at(i).id != m_items.at(i).id || !items.at(i).id)
                return false;
        return true;
    };
    if (sameRows()) {
        // The new items must be in m_items before the signals, as views read them from there; the
        // old ones are kept for the comparison.
        const QList<Item> before = std::exchange(m_items, items);
        return signalChangedRows(before);
    }
    // Taken before m_items is replaced, when the two sizes can still differ.
    const bool countChanges = items.size() != m_items.size();
    beginResetModel();
    m_items = items;
    endResetModel();
    if (countChanges)
        emit countChanged();
    return true;
}

bool PosItemListModel::signalChangedRows(const QList<Item> &before)
{
    // Rows whose shown values stay are left alone: a view draws nothing
    // for a page read again that did not change.
    bool changed = false;
    qsizetype first = -1;
    // Closes the open run of changed rows, with `end` being the row after its last. If rows 2, 3
    // and 5 of six changed, row 4 flushes 2 to 3 and the final call flushes 5 to 5, so two signals
    // go out.
    const auto flush = [&](qsizetype end) {
        if (first >= 0)
            emit dataChanged(index(int(first)), index(int(end) - 1));
        first = -1;
    };
    for (qsizetype row = 0; row < m_items.size(); ++row) {
        const bool same = row < before.size() && sameShownRow(before.at(row), m_items.at(row));
        if (same) {
            flush(row);
        } else {
            changed = true;
            if (first < 0)
                first = row;
        }
    }
    flush(m_items.size());
    return changed;
}

// Turns the rows shown into `items` by removals, moves and inserts. From A B C to C A D: B is
// removed, C moves from row 1 to row 0, A is then already in place, and D is inserted at row 2.
bool PosItemListModel::moveRowsInPlace(const QList<Item> &items)
{
    const qsizetype before = m_items.size();
    bool moved = false;
    // Items without an id match nothing, so their rows are removed and inserted again each time.
    const auto sameItem = [](const Item &a, const Item &b) { return a.id && b.id && *a.id == *b.id; };
    // Rows whose item is no longer on the page go first.
    for (qsizetype row = m_items.size() - 1; row >= 0; --row) {
        // Rows are visited from the last to the first, so a removal does not shift those still to
        // be checked.
        const Item &shown = m_items.at(row);
        if (std::any_of(items.begin(), items.end(), [&](const Item &item) { return sameItem(item, shown); }))
            continue;
        beginRemoveRows(QModelIndex(), int(row), int(row));
        m_items.removeAt(row);
        endRemoveRows();
        moved = true;
    }
    // Then, row by row, the item due there: already there, moved up from
    // further down, or inserted. Each row keeps its item as shown until all
    // are in place, so that only the rows whose values changed are signalled.
    for (qsizetype row = 0; row < items.size(); ++row) {
        const Item &wanted = items.at(row);
        // The search starts at `row` because the rows above are settled; an item listed twice in
        // `items` therefore needs a second row of its own.
        qsizetype from = -1;
        for (qsizetype i = row; i < m_items.size() && from < 0; ++i)
            if (sameItem(m_items.at(i), wanted))
                from = i;
        if (from == row)
            continue;
        moved = true;
        if (from > row) {
            // For a move upwards Qt's destination row and the target of QList::move are the same
            // number; for a move downwards they would differ by one.
            beginMoveRows(QModelIndex(), int(from), int(from), QModelIndex(), int(row));
            m_items.move(from, row);
            endMoveRows();
        } else {
            beginInsertRows(QModelIndex(), int(row), int(row));
            m_items.insert(row, wanted);
            endInsertRows();
        }
    }
    // Rows left over (an item listed twice before) go.
    if (m_items.size() > items.size()) {
        // The first items.size() rows now match `items` in order, so what is left over sits at the
        // end.
        beginRemoveRows(QModelIndex(), int(items.size()), int(m_items.size()) - 1);
        m_items.resize(items.size());
        endRemoveRows();
        moved = true;
    }
    // Both lists now pair up row for row, which signalChangedRows needs. Rows just inserted
    // already hold their new values and are not signalled again.
    const QList<Item> shown = std::exchange(m_items, items);
    const bool changed = signalChangedRows(shown);
    if (m_items.size() != before)
        emit countChanged();
    // A removal, move or insert counts as a change even when no remaining row has a new value.
    return moved || changed;
}
