#pragma once

#include "item2.h"

#include <QMetaType>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

#include <optional>

// One line of a quotation (table `quotation_items`). The line keeps a
// snapshot of the item as it was offered: an Item2 in every normal case,
// or the raw value it was read from when that cannot be read as one.
struct QuotationItem
{
    std::optional<qint64> id;
    std::optional<qint64> remoteId;
    qint64 quotationId = 0;
    qint64 itemId = 0;
    std::optional<qint64> remoteItemId;
    QVariant item; // an Item2, a raw value as received, or null
    double quantity = 0.0;
    double unitValue = 0.0;
    QString affectationIgvTypeId;
    QVariant affectationIgvType; // whatever the back office sends; never stored
    double totalBaseIgv = 0.0;
    double percentageIgv = 0.0;
    double totalIgv = 0.0;
    QString systemIscTypeId;
    double totalBaseIsc = 0.0;
    double percentageIsc = 0.0;
    double totalIsc = 0.0;
    double totalBaseOtherTaxes = 0.0;
    double percentageOtherTaxes = 0.0;
    double totalOtherTaxes = 0.0;
    double totalTaxes = 0.0;
    QString priceTypeId;
    double unitPrice = 0.0;
    double totalValue = 0.0;
    double totalCharge = 0.0;
    double totalDiscount = 0.0;
    double total = 0.0;
    QVariantList attributes; // passed through the JSON, never stored
    QVariantList charges;
    QVariantList discounts;
    QString additionalInformation;
    std::optional<qint64> warehouseId;
    QString nameProductPdf;
    QString syncStatus = QStringLiteral("SYNCED");

    // Reads a row, a back-office object or a local-server object. Throws
    // FormatException when a list key holds something else, when
    // "sync_status" is not text, or when "item" is a map the snapshot reader
    // refuses; a snapshot given as text never fails the read.
    static QuotationItem fromMap(const QVariantMap &map);

    // The snapshot, when the line holds one.
    std::optional<Item2> snapshot() const;

    QVariantMap toMapForDb() const;
    // Throws when the line holds a snapshot text that does not decode.
    QVariantMap toMapForApi() const;
    // The line inside the quotation's local-server JSON: the back-office
    // keys with "id" and "item_id" carrying the local ids, plus "remote_id",
    // "remote_item_id", "system_isc_type_id" and "sync_status", so that a
    // line sent between shop devices keeps both ids and its sync state. A
    // snapshot that never decoded is passed on as held instead of failing.
    QVariantMap toMapForApiLocal() const;

    // A value left empty keeps the current one: a copy never clears a field.
    struct Changes {
        std::optional<qint64> quotationId {};
        std::optional<qint64> remoteItemId {};
    };
    QuotationItem copyWith(const Changes &changes) const;
};

Q_DECLARE_METATYPE(QuotationItem)
