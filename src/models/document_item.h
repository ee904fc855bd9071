#pragma once

#include "sale_parts.h"
#include "table_record.h"

#include <QMetaType>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <optional>

// One line of a sales document (table `document_items`): the item sold, with
// a snapshot of it as it was at the time of the sale, the quantity, the unit
// value and price, the taxes by kind and the line totals.
struct DocumentItem : TableRecord<DocumentItem>, SaleLine
{
    // The item and the amounts: see SaleLine.
    std::optional<qint64> documentId; // local id of the owning document
    QString affectationIgvTypeId;
    std::optional<qint64> systemIscTypeId;
    double totalPlasticBagTaxes = 0.0;
    std::optional<qint64> priceTypeId;
    std::optional<QString> attributes; // JSON text
    std::optional<QString> discounts; // JSON text
    std::optional<QString> charges; // JSON text
    std::optional<QString> additionalInformation;
    std::optional<QString> nameProductPdf;
    QString syncStatus = QStringLiteral("SYNCED");

    // fromMap reads a row, a back-office object or a local-server object. It
    // throws FormatException when a text field holds another kind, or when
    // "item" is a map that cannot be read as a snapshot; a snapshot given as
    // text never fails the read.
    // toMapForDb: "item" as the snapshot's JSON text.
    // toMapForApi: "item" nested as an object, "item_id" the item's
    // back-office id; throws FormatException when the line holds a raw text
    // that is not a snapshot.
    // toMapForApiLocal: both ids, "item" as JSON text.
    static const FieldTable<DocumentItem> &fieldTable();
};

Q_DECLARE_METATYPE(DocumentItem)
