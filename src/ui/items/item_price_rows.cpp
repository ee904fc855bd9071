/*
 * Keeps the price rows in a list and, beside it, three hashes of text holders keyed by a row's
 * place in that list. The setters write both the holder and the row, while
 * updatePriceListFromControllers reads quantities and prices back from the holders before a save.
 * Since the place is the key, whatever shifts the rows must shift the hashes with them. A row that
 * has been stored is marked inactive instead of being taken out, so it keeps its place, loses its
 * holders and is left out of the rows shown.
 */
#include "item_price_rows.h"

#include "item_fields.h"
#include "item_form_controller.h"
#include "items_controller.h"

#include "ui/widgets/screen_support.h"

#include "core/coro_helpers.h"
#include "core/date_time.h"
#include "core/ui_messages.h"

#include <QPointer>

namespace {

// The sync states this code gives a row: create for one without a local id, update for one with it
// when the texts are written in, delete for a stored row that was removed.
const QString kRowPendingCreate = QStringLiteral("PENDING_CREATE");
const QString kRowPendingUpdate = QStringLiteral("PENDING_UPDATE");
const QString kRowPendingDelete = QStringLiteral("PENDING_DELETE");

// The quantity a unit code stands for: "DZN" gives 12, "CEN" gives 100, and any other code,
// including the "0" of setRowUnit, gives 1.
double rowUnitFactor(const QString &code)
{
    if (code == QLatin1String("DZN"))
        return 12.0;
    if (code == QLatin1String("CEN"))
        return 100.0;
    return 1.0;
}

} // namespace

ItemPriceRows::ItemPriceRows(ItemFormController *owner)
    : QObject(owner)
    , m_owner(owner)
{
}

void ItemPriceRows::load(const QList<ItemUnitType> &rows, qint64 itemId)
{
    m_priceList.clear();
    for (const ItemUnitType &unit : rows) {
        ItemUnitType copy = unit;
        copy.itemId = itemId;
        m_priceList.append(copy);
    }
    initializePriceItemControllers();
}

void ItemPriceRows::clear()
{
    m_priceList.clear();
    disposePriceItemControllers();
}

QVariantList ItemPriceRows::priceRowsModel() const
{
    QVariantList rows;
    const QVariantList units = m_owner->items() ? m_owner->items()->unitTypesModel() : QVariantList();
    // `index` counts hidden rows too. With row 1 of three removed, the entries carry 0 and 2,
    // which are the numbers the setters and removePriceItem expect.
    for (int index = 0; index < m_priceList.size(); ++index) {
        const ItemUnitType &row = m_priceList.at(index);
        // Only a status explicitly set to false hides a row; a missing status leaves it shown.
        if (row.status.has_value() && !*row.status)
            continue;
        // The unit shown: the row's code, else "Unidades", else the first.
        QString unit;
        for (const QVariant &entry : units) {
            const QVariantMap map = entry.toMap();
            if (row.unitTypeId && map.value(QStringLiteral("id")).toString() == *row.unitTypeId) {
                unit = map.value(QStringLiteral("description")).toString();
                break;
            }
        }
        if (unit.isEmpty()) {
            for (const QVariant &entry : units) {
                if (entry.toMap().value(QStringLiteral("description")).toString() == ItemFields::Unidades) {
                    unit = ItemFields::Unidades;
                    break;
                }
            }
        }
        if (unit.isEmpty())
            unit = units.isEmpty() ? ItemFields::Unidades : units.first().toMap().value(QStringLiteral("description")).toString();
        FormField *quantity = m_quantityControllers.value(index);
        FormField *price = m_priceControllers.value(index);
        FormField *description = m_descriptionControllers.value(index);
        // A missing key gives a null pointer. The holders are handed out together or not at all,
        // so a delegate that sees "hasFields" can use all three.
        const bool hasFields = quantity && price && description;
        QVariantMap entry{
            {QStringLiteral("index"), index},
            {QStringLiteral("unitDescription"), unit},
            {QStringLiteral("hasFields"), hasFields},
        };
        if (hasFields) {
            entry.insert(QStringLiteral("descriptionField"), QVariant::fromValue<QObject *>(description));
            entry.insert(QStringLiteral("quantityField"), QVariant::fromValue<QObject *>(quantity));
            entry.insert(QStringLiteral("priceField"), QVariant::fromValue<QObject *>(price));
        }
        rows.append(entry);
    }
    return rows;
}

std::optional<QString> ItemPriceRows::quantityField(int index) const
{
    // A row without a holder gives no value, which a caller can tell from an empty text.
    if (const FormField *field = m_quantityControllers.value(index))
        return field->text();
    return std::nullopt;
}

std::optional<QString> ItemPriceRows::priceField(int index) const
{
    if (const FormField *field = m_priceControllers.value(index))
        return field->text();
    return std::nullopt;
}

FormField *ItemPriceRows::newField(const QString &text)
{
    // Parented to this object, so a holder that was never disposed of goes with it.
    auto *field = new FormField(this);
    field->setText(text);
    return field;
}

void ItemPriceRows::dispose(QHash<int, FormField *> &holders, int index)
{
    // The holder leaves the hash at once, so lookups stop finding it although the object lives on
    // for a moment. A missing index is harmless, as take() then gives null.
    FormField *field = holders.take(index);
    if (!field)
        return;
    // Queued: deleted once the rows shown on it have been let go (the
    // change of the list that follows rebuilds them), never under them.
    QMetaObject::invokeMethod(field, &QObject::deleteLater, Qt::QueuedConnection);
}

void ItemPriceRows::priceListChanged()
{
    // The holders must exist before the signal goes out, because whoever answers it reads
    // priceRowsModel(), which looks them up.
    initializePriceItemControllers();
    emit priceRowsChanged();
}

void ItemPriceRows::addPriceItem()
{
    // Taken before the append, so it is the new row's index.
    const int n = int(m_priceList.size());
    ItemUnitType row;
    row.id = std::nullopt;
    row.remoteId = std::nullopt;
    // 0 stands for "not at the back office yet": no back-office id at all.
    row.remoteItemId = m_owner->editingRemoteId() > 0 ? std::optional<qint64>(m_owner->editingRemoteId()) : std::nullopt;
    row.itemId = m_owner->isEditing() ? m_owner->editingItemId() : 0;
    row.warehouseId = m_owner->items() ? m_owner->items()->warehouseId() : 1;
    row.description = ItemFields::Unidades;
    row.unitTypeId = QStringLiteral("NIU");
    row.quantityUnit = 1.0;
    row.priceDefault = 1;
    row.status = true;
    row.createdAt = DateTime::stampNow();
    row.updatedAt = row.createdAt;
    row.uuid = QString();
    row.syncStatus = kRowPendingCreate;
    m_priceList.append(row);
    // Inserted before priceListChanged(), which would otherwise fill the quantity text from the
    // row's 1.0. The field starts empty instead, and if it is left so,
    // updatePriceListFromControllers keeps the 1.0.
    m_quantityControllers.insert(n, newField(QString()));
    m_priceControllers.insert(n, newField(QString()));
    m_descriptionControllers.insert(n, newField(*row.description));
    priceListChanged();
}

void ItemPriceRows::removePriceItem(int index)
{
    if (index < 0 || index >= m_priceList.size())
        return;
    // A copy, not a reference: the row is removed or replaced below.
    const ItemUnitType row = m_priceList.at(index);
    for (QHash<int, FormField *> *holders : {&m_quantityControllers, &m_priceControllers, &m_descriptionControllers})
        dispose(*holders, index);
    // A row with neither id was never stored, so it can simply be taken out. A stored one stays in
    // the list as inactive, so that the deletion is still there to be saved, and no index moves.
    if (!row.id && !row.remoteId) {
        m_priceList.removeAt(index);
        // The later rows move down one place and keep their own fields.
        for (QHash<int, FormField *> *holders : {&m_quantityControllers, &m_priceControllers, &m_descriptionControllers}) {
            // Built as a new hash because keys cannot be changed in place. Removing index 1 of
            // four leaves keys 0, 2 and 3, which become 0, 1 and 2. The removed key was already
            // taken out above; otherwise it would collide with its neighbour.
            QHash<int, FormField *> moved;
            for (auto it = holders->cbegin(); it != holders->cend(); ++it)
                moved.insert(it.key() > index ? it.key() - 1 : it.key(), it.value());
            *holders = moved;
        }
    } else {
        ItemUnitType::Changes changes;
        changes.status = false;
        changes.syncStatus = kRowPendingDelete;
        changes.updatedAt = DateTime::stampNow();
        m_priceList[index] = row.copyWith(changes);
    }
    priceListChanged();
}

void ItemPriceRows::confirmRemovePriceItem(int index)
{
    detached(confirmRemovePriceItemAsync(index), QStringLiteral("Error al eliminar precio"));
}

QCoro::Task<void> ItemPriceRows::confirmRemovePriceItemAsync(int index)
{
    QPointer<ItemPriceRows> self(this);
    const bool confirmed = co_await confirmDeletion(QStringLiteral("Eliminar precio"),
                                                    QStringLiteral("¿Estás seguro de eliminar este precio?"));
    // The dialog may outlast this object, hence the pointer check. The index was fixed when the
    // dialog opened, and removePriceItem checks its range again.
    if (self && confirmed)
        removePriceItem(index);
}

void ItemPriceRows::setRowUnit(int index, const QString &unitDescription)
{
    if (index < 0 || index >= m_priceList.size())
        return;
    QString code = QStringLiteral("0");
    QString description = ItemFields::Unidades;
    const QVariantList units = m_owner->items() ? m_owner->items()->unitTypesModel() : QVariantList();
    for (const QVariant &entry : units) {
        const QVariantMap map = entry.toMap();
        if (map.value(QStringLiteral("description")).toString() == unitDescription) {
            code = map.value(QStringLiteral("id")).toString();
            description = unitDescription;
            break;
        }
    }
    // Choosing a unit replaces any quantity typed before: an entry with id "DZN" sets both the row
    // and its text to 12.
    const double factor = rowUnitFactor(code);
    ItemUnitType &row = m_priceList[index];
    row.unitTypeId = code;
    row.description = description;
    row.quantityUnit = factor;
    if (FormField *quantity = m_quantityControllers.value(index))
        quantity->setText(QString::number(qint64(factor)));
    if (FormField *field = m_descriptionControllers.value(index))
        field->setText(description);
    // The unit's name is a plain value in the model's maps and not a holder, so the rows have to
    // be read again to show it.
    emit priceRowsChanged();
}

void ItemPriceRows::setRowDescription(int index, const QString &text)
{
    if (index < 0 || index >= m_priceList.size())
        return;
    if (FormField *field = m_descriptionControllers.value(index))
        field->setText(text);
    m_priceList[index].description = text;
}

void ItemPriceRows::setRowQuantity(int index, const QString &text, bool phoneLayout)
{
    if (index < 0 || index >= m_priceList.size())
        return;
    if (FormField *field = m_quantityControllers.value(index))
        field->setText(text);
    const auto value = ItemFields::readNumber(text);
    // On the tablet blank text is tested first, so it gives 0 while "abc" gives 1. The value
    // matters later too: when the text cannot be read, updatePriceListFromControllers keeps the
    // quantity set here.
    if (phoneLayout)
        m_priceList[index].quantityUnit = value;
    else
        m_priceList[index].quantityUnit = text.trimmed().isEmpty() ? 0.0 : value.value_or(1.0);
}

void ItemPriceRows::setRowPrice(int index, const QString &text, bool phoneLayout)
{
    if (index < 0 || index >= m_priceList.size())
        return;
    if (FormField *field = m_priceControllers.value(index))
        field->setText(text);
    const auto value = ItemFields::readNumber(text);
    if (phoneLayout)
        m_priceList[index].price1 = value;
    else
        m_priceList[index].price1 = value.value_or(0.0);
}

// Gives active rows the holders they lack and leaves existing ones alone, so text already typed
// survives when another row is added or removed.
void ItemPriceRows::initializePriceItemControllers()
{
    cleanupDisposedControllers();
    for (int index = 0; index < m_priceList.size(); ++index) {
        const ItemUnitType &row = m_priceList.at(index);
        if (row.status.has_value() && !*row.status)
            continue;
        // The quantity holder stands for the description holder as well: when it is missing, both
        // are made. The old description holder is disposed of first, since insert() would merely
        // overwrite the pointer and leave the object alive until its parent goes.
        if (!m_quantityControllers.contains(index)) {
            m_quantityControllers.insert(index, newField(row.quantityUnit ? NumberText::fromDouble(*row.quantityUnit) : QString()));
            dispose(m_descriptionControllers, index);
            m_descriptionControllers.insert(index, newField(row.description.value_or(QString())));
        }
        if (!m_priceControllers.contains(index))
            m_priceControllers.insert(index, newField(row.price1 ? NumberText::fromDouble(*row.price1) : QString()));
    }
}

void ItemPriceRows::cleanupDisposedControllers()
{
    // An empty list gives -1, so holders at every index are dropped; a list of two gives 1, and
    // those from 2 upwards go.
    const int last = int(m_priceList.size()) - 1;
    // A copy of the keys, because dispose() changes the hash during the loop.
    const QList<int> indexes = m_quantityControllers.keys();
    for (int index : indexes) {
        if (index > last) {
            for (QHash<int, FormField *> *holders : {&m_quantityControllers, &m_priceControllers, &m_descriptionControllers})
                dispose(*holders, index);
        }
    }
}

void ItemPriceRows::disposePriceItemControllers()
{
    for (QHash<int, FormField *> *holders : {&m_quantityControllers, &m_priceControllers, &m_descriptionControllers}) {
        // keys() returns a separate list, so taking entries out of the hash does not disturb the
        // loop.
        for (const int index : holders->keys())
            dispose(*holders, index);
    }
}

void ItemPriceRows::updatePriceListFromControllers()
{
    // One stamp for the whole pass, so the rows written together share the same update time.
    const DateTime now = DateTime::stampNow();
    for (int index = 0; index < m_priceList.size(); ++index) {
        const FormField *quantityField = m_quantityControllers.value(index);
        const FormField *priceField = m_priceControllers.value(index);
        // Also passes over removed rows, whose holders are gone. Without this their pending delete
        // would be overwritten by the status set below.
        if (!quantityField || !priceField)
            continue;
        const ItemUnitType &row = m_priceList.at(index);
        ItemUnitType copy = row;
        const auto quantity = ItemFields::readNumber(quantityField->text());
        // Unreadable text keeps the row's earlier quantity, and likewise its price below. The
        // description holder is not read, because setRowUnit and setRowDescription already write
        // the row.
        copy.quantityUnit = quantity ? quantity : row.quantityUnit;
        if (const auto price = ItemFields::readNumber(priceField->text()))
            copy.price1 = *price;
        // Only a row without a description gets one: the catalogue's text for its unit code, or
        // "Unidades" when the code is not found.
        if (!row.description || row.description->isEmpty()) {
            QString description = ItemFields::Unidades;
            const QVariantList units = m_owner->items() ? m_owner->items()->unitTypesModel() : QVariantList();
            for (const QVariant &entry : units) {
                const QVariantMap map = entry.toMap();
                if (row.unitTypeId && map.value(QStringLiteral("id")).toString() == *row.unitTypeId) {
                    description = map.value(QStringLiteral("description")).toString();
                    break;
                }
            }
            copy.description = description;
        }
        if (!copy.createdAt)
            copy.createdAt = now;
        copy.updatedAt = now;
        // The local id alone decides between update and create.
        copy.syncStatus = row.id ? kRowPendingUpdate : kRowPendingCreate;
        // `row` refers to this very element, so the copy is written back only after its last use.
        m_priceList[index] = copy;
    }
    emit priceRowsChanged();
}

bool ItemPriceRows::complete() const
{
    for (int index = 0; index < m_priceList.size(); ++index) {
        const ItemUnitType &row = m_priceList.at(index);
        // Only rows with status true are checked, so removed ones, which have no holders, do not
        // make the list incomplete. The description holder is not looked at.
        if (row.status.value_or(false)
            && (!m_quantityControllers.contains(index) || !m_priceControllers.contains(index)))
            return false;
    }
    return true;
}
