#pragma once

#include "sale_parts.h"
#include "record_changes.h"
#include "table_record.h"

#include <QMetaType>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

#include <optional>

// One line of a quotation (table `quotation_items`). The line keeps a
// snapshot of the item as it was offered (see SaleLine).
struct QuotationItem : TableRecord<QuotationItem>, SaleLine
{
    // The item and the amounts: see SaleLine.
    qint64 quotationId = 0;
    QString affectationIgvTypeId;
    QVariant affectationIgvType; // whatever the back office sends; never stored
    QString systemIscTypeId;
    QString priceTypeId;
    QVariantList attributes; // passed through the JSON, never stored
    QVariantList charges;
    QVariantList discounts;
    QString additionalInformation;
    QString nameProductPdf;
    QString syncStatus = QStringLiteral("SYNCED");

    // fromMap reads a row, a back-office object or a local-server object. It
    // throws FormatException when a list key holds something else, when
    // "sync_status" is not text, or when "item" is a map the snapshot reader
    // refuses; a snapshot given as text never fails the read.
    // toMapForApi throws when the line holds a snapshot text that does not
    // decode.
    // toMapForApiLocal: the line inside the quotation's local-server JSON:
    // the back-office keys with "id" and "item_id" carrying the local ids,
    // plus "remote_id", "remote_item_id", "system_isc_type_id" and
    // "sync_status", so that a line sent between shop devices keeps both ids
    // and its sync state. A snapshot that never decoded is passed on as held
    // instead of failing.
    static const FieldTable<QuotationItem> &fieldTable();

    // A value left empty keeps the current one: a copy never clears a field.
    struct Changes {
        Change<&QuotationItem::quotationId> quotationId;
        Change<&QuotationItem::remoteItemId> remoteItemId;
    };
    QuotationItem copyWith(const Changes &changes) const;
};

Q_DECLARE_METATYPE(QuotationItem)
