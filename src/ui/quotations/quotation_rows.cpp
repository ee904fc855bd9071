/*
 * Turns quotations and their lines into the ready-made texts and colours that QML draws, so the
 * views need no formatting rules of their own. row builds one card or table entry and itemLines
 * the dialog's lines, both using money for amounts. The functions keep no state and read only
 * their arguments. The hard part is the line name, because a line's item can be held in several
 * forms.
 */
#include "quotation_rows.h"

#include "ui/widgets/screen_support.h"

#include "core/date_time.h"
#include "core/money.h"
#include "models/item.h"
#include "models/item2.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace {

// The line name of the items dialog: from the line's snapshot, else its
// PDF name.
QString lineName(const QuotationItem &line)
{
    // The stored type of the variant decides how the name is read: a typed Item2 or Item, a map,
    // or a text. The line's own snapshot() is asked only when none of these fits.
    QString name;
    const QVariant &raw = line.item;
    auto fromMap = [](const QVariantMap &map) {
        // The first key with a non-null value wins, even if its text is empty: {"description": "",
        // "name": "Arroz"} gives an empty name, not "Arroz".
        for (const char *key : {"description", "name", "full_description"}) {
            const QVariant value = map.value(QString::fromLatin1(key));
            if (value.isValid() && !value.isNull())
                return value.toString();
        }
        return QStringLiteral("Item");
    };
    if (raw.canConvert<Item2>() && raw.metaType() == QMetaType::fromType<Item2>()) {
        name = raw.value<Item2>().description.value_or(QStringLiteral("Item"));
    } else if (raw.metaType() == QMetaType::fromType<Item>()) {
        name = raw.value<Item>().name;
    } else if (raw.typeId() == QMetaType::QVariantMap) {
        name = fromMap(raw.toMap());
    } else if (raw.typeId() == QMetaType::QString) {
        // The text may be a JSON object or simply the name. "Arroz 5 kg" does not parse as an
        // object, so it is used as it stands.
        const QString text = raw.toString();
        const QJsonDocument json = QJsonDocument::fromJson(text.toUtf8());
        name = json.isObject() ? fromMap(json.object().toVariantMap()) : text;
    } else if (const auto snapshot = line.snapshot()) {
        name = snapshot->description.value_or(QStringLiteral("Item"));
    } else {
        name = QStringLiteral("Item");
    }
    // "Item" is the placeholder of the branches above, so it gives way to the PDF name just as an
    // empty name does. Without a PDF name it stays.
    if ((name == QStringLiteral("Item") || name.isEmpty()) && !line.nameProductPdf.isEmpty())
        name = line.nameProductPdf;
    return name;
}

} // namespace

QString QuotationRows::money(double value)
{
    return Money::text(value);
}

QString QuotationRows::itemCode(const Item &item)
{
    // A code that is present but empty counts as absent, so the next choice is tried.
    if (item.itemCode && !item.itemCode->isEmpty())
        return *item.itemCode;
    if (item.internalId && !item.internalId->isEmpty())
        return *item.internalId;
    return QStringLiteral("-");
}

QString QuotationRows::titleOf(const Quotation &quotation)
{
    return quotation.prefix.value_or(QStringLiteral("COT")) + QLatin1Char('-')
           + quotation.number.value_or(QStringLiteral("---"));
}

// State id "11" is enough by itself. Otherwise the description decides, compared in upper case, so
// a quotation still waiting to be annulled ("Por anular") also counts.
bool QuotationRows::isAnnulled(const Quotation &quotation)
{
    if (quotation.stateTypeId == QStringLiteral("11"))
        return true;
    if (!quotation.stateTypeDescription)
        return false;
    const QString upper = quotation.stateTypeDescription->toUpper();
    return upper == QStringLiteral("ANULADO") || upper == QStringLiteral("POR ANULAR");
}

QString QuotationRows::formatTime(const QString &timeOfIssue)
{
    return storedTimeText(timeOfIssue);
}

QVariantMap QuotationRows::row(const Quotation &q)
{
    QVariantMap row;
    // A quotation without an id gives an invalid QVariant, so the key is still in the map.
    row.insert(QStringLiteral("id"), q.id ? QVariant(*q.id) : QVariant());
    row.insert(QStringLiteral("title"), titleOf(q));
    row.insert(QStringLiteral("customer"), q.customer);
    row.insert(QStringLiteral("dateText"), q.dateOfIssue.toQDateTime().toString(QStringLiteral("dd/MM/yyyy")));
    row.insert(QStringLiteral("timeText"), formatTime(q.timeOfIssue));
    row.insert(QStringLiteral("totalText"), money(q.total));
    row.insert(QStringLiteral("totalTaxedText"), QStringLiteral("Gravado: ") + money(q.totalTaxed));
    row.insert(QStringLiteral("stateTypeId"), q.stateTypeId);
    const QString description = q.stateTypeDescription.value_or(QString());
    row.insert(QStringLiteral("stateDescription"), description);
    row.insert(QStringLiteral("isAnnulled"), isAnnulled(q));

    // Grey is the starting point and also the marker for a state that was not recognised; the
    // background below is chosen by comparing against it.
    QString statusColor = QStringLiteral("#757575");
    QString statusBackground = QStringLiteral("#1A9E9E9E");
    QString statusText = description.toUpper();
    // These comparisons are case-sensitive, unlike those in isAnnulled. Any other description
    // keeps the grey and is only upper-cased.
    if (description == QStringLiteral("Por anular")) {
        statusColor = QStringLiteral("#FFB703");
        statusText = QStringLiteral("POR ANULAR");
    } else if (description == QStringLiteral("Anulado")) {
        statusColor = QStringLiteral("#F44336");
        statusText = QStringLiteral("ANULADO");
    } else if (description == QStringLiteral("Aceptado")) {
        statusColor = QStringLiteral("#4CAF50");
        statusText = QStringLiteral("ACEPTADO");
    }
    // QML reads eight digits as #AARRGGBB, so the alpha goes in front of the colour without its
    // "#": "#F44336" becomes "#1AF44336", about 10% opaque.
    if (statusColor != QStringLiteral("#757575"))
        statusBackground = QStringLiteral("#1A") + statusColor.mid(1);
    row.insert(QStringLiteral("statusText"), statusText);
    row.insert(QStringLiteral("statusColor"), statusColor);
    row.insert(QStringLiteral("statusBackground"), statusBackground);

    struct Sync {
        const char *color, *icon, *card, *table, *tooltip;
    };
    // Stays in force for any sync status not matched below. The card and table texts are separate
    // because a pending delete reads differently in the two.
    Sync sync{"#757575", "help", "DESCONOCIDO", "DESCONOCIDO", "Estado de sincronización desconocido"};
    if (q.syncStatus == QStringLiteral("SYNCED"))
        sync = {"#4CAF50", "cloud_done", "SINCRONIZADO", "SINCRONIZADO", "Sincronizado con la nube"};
    else if (q.syncStatus == QStringLiteral("PENDING_CREATE"))
        sync = {"#2196F3", "cloud_upload", "PENDIENTE ENVÍO", "PENDIENTE ENVÍO", "Pendiente de subir a la nube"};
    else if (q.syncStatus == QStringLiteral("PENDING_UPDATE"))
        sync = {"#9ACBD0", "sync_problem", "PENDIENTE CAMBIOS", "PENDIENTE CAMBIOS",
                "Cambios pendientes de sincronizar"};
    else if (q.syncStatus == QStringLiteral("PENDING_DELETE"))
        sync = {"#F44336", "delete_sweep", "POR ANULAR", "POR ELIMINAR", "Eliminación pendiente en la nube"};
    const QString syncColor = QString::fromLatin1(sync.color);
    // The unknown state is recognised by its grey, so that colour must not be given to a known
    // status.
    const bool unknown = syncColor == QStringLiteral("#757575");
    row.insert(QStringLiteral("syncStatus"), q.syncStatus);
    row.insert(QStringLiteral("syncColor"), syncColor);
    row.insert(QStringLiteral("syncBackground"),
               unknown ? QStringLiteral("#1A9E9E9E") : QStringLiteral("#26") + syncColor.mid(1));
    // The border applies to the unknown state as well: alpha 4D is about 30%, which gives
    // "#4D757575" there.
    row.insert(QStringLiteral("syncBorder"), QStringLiteral("#4D") + syncColor.mid(1));
    row.insert(QStringLiteral("syncIcon"), QString::fromLatin1(sync.icon));
    // These texts can hold accented letters, as in "PENDIENTE ENVÍO", and need UTF-8; the colours
    // and icon names above are plain ASCII.
    row.insert(QStringLiteral("syncCardText"), QString::fromUtf8(sync.card));
    row.insert(QStringLiteral("syncTableText"), QString::fromUtf8(sync.table));
    row.insert(QStringLiteral("syncTooltip"), QString::fromUtf8(sync.tooltip));
    return row;
}

QVariantList QuotationRows::itemLines(const Quotation &quotation)
{
    QVariantList lines;
    // Positions count from 1 in the order the quotation holds its lines.
    int position = 1;
    for (const QuotationItem &line : quotation.items) {
        lines.append(QVariantMap{
            {QStringLiteral("position"), position++},
            {QStringLiteral("name"), lineName(line)},
            {QStringLiteral("quantityText"), QString::number(line.quantity, 'f', 2) + QStringLiteral(" unid.")},
            {QStringLiteral("unitPriceText"), QStringLiteral("x  ") + money(line.unitPrice)},
            {QStringLiteral("totalText"), money(line.total)}});
    }
    return lines;
}
