#pragma once

#include "item2.h"

#include <QString>
#include <QVariant>

#include <optional>

// The parts that a sales document (Document) and a quotation (Quotation)
// share, and those that their lines share. Each record derives from its part
// and keeps beside it what is its own; sale_fields.h holds the fields that
// read and write a part, spliced into each record's table.

// Who issued a sale or an offer, to whom, and the texts the back office keeps
// for it.
struct SaleHeader
{
    std::optional<qint64> id;
    std::optional<qint64> remoteId;
    qint64 userId = 0;
    std::optional<QString> externalId;
    qint64 establishmentId = 0;
    std::optional<QString> establishment;
    std::optional<QString> soapTypeId;
    QString stateTypeId;
    QString timeOfIssue; // HH:MM:SS, apart from the date of issue
    qint64 customerId = 0; // local id of the customer
    std::optional<qint64> customerRemoteId;
    QString customer; // the customer's display text as issued
    QString currencyTypeId;
    // JSON texts held exactly as the back office sent them.
    std::optional<QString> prepayments;
    std::optional<QString> related;
    std::optional<QString> perception;
    std::optional<QString> detraction;
    std::optional<QString> legends;
    std::optional<QString> filename;
};

// The totals of a sale or an offer, by kind of tax.
struct SaleTotals
{
    double totalPrepayment = 0.0;
    double totalCharge = 0.0;
    double totalDiscount = 0.0;
    double totalExportation = 0.0;
    double totalFree = 0.0;
    double totalTaxed = 0.0;
    double totalUnaffected = 0.0;
    double totalExonerated = 0.0;
    double totalIgv = 0.0;
    double totalBaseIsc = 0.0;
    double totalIsc = 0.0;
    double totalBaseOtherTaxes = 0.0;
    double totalOtherTaxes = 0.0;
    double totalTaxes = 0.0;
    double totalValue = 0.0;
    double total = 0.0;
};

// One line of a sale or an offer: the item, with a snapshot of it as it was
// then, and the amounts: quantity, unit value and price, the taxes by kind
// and the line totals.
struct SaleLine
{
    std::optional<qint64> id;
    std::optional<qint64> remoteId;
    qint64 itemId = 0; // local id of the item
    std::optional<qint64> remoteItemId; // back-office id of the item
    // An Item2 in every normal case; a stored value that cannot be read as
    // one is kept as it came (see ItemSnapshot); null when there is none.
    QVariant item;
    std::optional<qint64> warehouseId;
    double quantity = 0.0;
    double unitValue = 0.0;
    double totalBaseIgv = 0.0;
    double percentageIgv = 0.0;
    double totalIgv = 0.0;
    double totalBaseIsc = 0.0;
    double percentageIsc = 0.0;
    double totalIsc = 0.0;
    double totalBaseOtherTaxes = 0.0;
    double percentageOtherTaxes = 0.0;
    double totalOtherTaxes = 0.0;
    double totalTaxes = 0.0;
    double unitPrice = 0.0;
    double totalValue = 0.0;
    double totalCharge = 0.0;
    double totalDiscount = 0.0;
    double total = 0.0;

    // The snapshot, when the line holds one.
    std::optional<Item2> snapshot() const { return ItemSnapshot::snapshotOf(item); }
};
