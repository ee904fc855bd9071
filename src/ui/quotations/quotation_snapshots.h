#pragma once

#include "models/cart.h"
#include "models/quotation.h"

#include <QList>
#include <QString>
#include <QVariant>

// The product snapshot a stored quotation line keeps: read back when a
// quotation is opened again, and written with the lines' taxes when it is
// saved.
namespace QuotationSnapshots {

// Name and unit code of a stored line's snapshot.
struct Name {
    QString name = QStringLiteral("Item");
    QString unitCode = QStringLiteral("NIU");
};
Name nameOf(const QVariant &raw);

// The unit of a stored line's snapshot (its presentation).
struct Unit {
    QString code;
    QString description = QStringLiteral("Unidad");
    double factor = 1;
};
Unit unitOf(const QVariant &raw, const QString &defaultCode);

// The cart's lines as a quotation stores them (taxes per line, the
// product's snapshot in its unit), with the sums of the quotation.
struct Totals {
    double taxed = 0, exonerated = 0, igv = 0, sum = 0;
};
QList<QuotationItem> storedLines(const QList<CartItem> &items, qint64 quotationId, Totals &totals);

} // namespace QuotationSnapshots
