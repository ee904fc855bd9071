#pragma once

#include "item2.h"

#include <QMetaType>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <optional>

// One line of a sales document (table `document_items`): the item sold, with
// a snapshot of it as it was at the time of the sale, the quantity, the unit
// value and price, the taxes by kind and the line totals.
struct DocumentItem
{
    std::optional<qint64> id;
    std::optional<qint64> remoteId;
    std::optional<qint64> documentId; // local id of the owning document
    qint64 itemId = 0; // local id of the item
    std::optional<qint64> remoteItemId; // back-office id of the item
    // An Item2 in every normal case; a stored value that cannot be read as
    // one is kept as it came (see ItemSnapshot); null when there is none.
    QVariant item;
    double quantity = 0.0;
    double unitValue = 0.0;
    QString affectationIgvTypeId;
    double totalBaseIgv = 0.0;
    double percentageIgv = 0.0;
    double totalIgv = 0.0;
    std::optional<qint64> systemIscTypeId;
    double totalBaseIsc = 0.0;
    double percentageIsc = 0.0;
    double totalIsc = 0.0;
    double totalBaseOtherTaxes = 0.0;
    double percentageOtherTaxes = 0.0;
    double totalOtherTaxes = 0.0;
    double totalPlasticBagTaxes = 0.0;
    double totalTaxes = 0.0;
    std::optional<qint64> priceTypeId;
    double unitPrice = 0.0;
    double totalValue = 0.0;
    double totalCharge = 0.0;
    double totalDiscount = 0.0;
    double total = 0.0;
    std::optional<QString> attributes; // JSON text
    std::optional<QString> discounts; // JSON text
    std::optional<QString> charges; // JSON text
    std::optional<QString> additionalInformation;
    std::optional<qint64> warehouseId;
    std::optional<QString> nameProductPdf;
    QString syncStatus = QStringLiteral("SYNCED");

    // Reads a row, a back-office object or a local-server object. Throws
    // FormatException when a text field holds another kind, or when "item" is
    // a map that cannot be read as a snapshot; a snapshot given as text never
    // fails the read.
    static DocumentItem fromMap(const QVariantMap &map);

    // The snapshot, when the line holds one.
    std::optional<Item2> snapshot() const { return ItemSnapshot::snapshotOf(item); }

    // "item" as the snapshot's JSON text.
    QVariantMap toMapForDb() const;
    // "item" nested as an object, "item_id" the item's back-office id. Throws
    // FormatException when the line holds a raw text that is not a snapshot.
    QVariantMap toMapForApi() const;
    // Both ids, "item" as JSON text.
    QVariantMap toMapForApiLocal() const;
};

Q_DECLARE_METATYPE(DocumentItem)
