/*
 * Translates between the forms in which a quotation line's product is kept and what the cart and
 * the store need. nameOf and unitOf read a raw variant that may be a typed snapshot, a map or a
 * JSON text. storedLines goes the other way: it turns cart lines into stored lines with a fresh
 * snapshot and adds their amounts to the caller's totals. Line amounts come from SaleDocument, so
 * a quotation and a sale of the same line agree.
 */
#include "quotation_snapshots.h"

#include "quotation_cart_lines.h"

#include "core/money.h"
#include "models/item2.h"
#include "sale/sale_document.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>

namespace {

QuotationSnapshots::Name nameFromMap(const QVariantMap &map, const QString &fallbackName)
{
    QuotationSnapshots::Name result;
    bool found = false;
    // Only the first key with a non-null value is considered; later keys are not tried, even if
    // that value turns out not to be text.
    for (const char *key : {"description", "name", "full_description", "fullName", "productName"}) {
        const QVariant value = map.value(QString::fromLatin1(key));
        if (value.isValid() && !value.isNull()) {
            found = true;
            if (value.typeId() == QMetaType::QString) {
                result.name = value.toString();
            } else {
                // A name that is not text, such as a number, is replaced by the fallback or
                // "Item". This return skips the unit, which keeps its default.
                result.name = fallbackName.isEmpty() ? QStringLiteral("Item") : fallbackName;
                return result;
            }
            break;
        }
    }
    if (!found && !fallbackName.isEmpty())
        result.name = fallbackName;
    const QVariant unit = map.value(QStringLiteral("unit_type_id"));
    if (unit.isValid() && !unit.isNull())
        result.unitCode = unit.toString();
    return result;
}

// A decimal as the stored snapshot writes it: 1 -> "1.0", none -> "null".
QString storedDecimalText(const std::optional<double> &value)
{
    if (!value)
        return QStringLiteral("null");
    // Below 1e15 a whole number fits a qint64 and is exact as a double, so 3 is written "3.0"
    // without an exponent.
    if (std::floor(*value) == *value && std::abs(*value) < 1e15)
        return QString::number(qint64(*value)) + QStringLiteral(".0");
    // Seventeen significant digits let the same double be read back: 2.5 stays "2.5", while 0.1
    // becomes "0.10000000000000001".
    return QString::number(*value, 'g', 17);
}

} // namespace

QuotationSnapshots::Name QuotationSnapshots::nameOf(const QVariant &raw)
{
    QuotationSnapshots::Name result;
    // No item at all leaves the result at its defaults, as does a type that none of the branches
    // below knows.
    if (!raw.isValid() || raw.isNull())
        return result;
    if (raw.metaType() == QMetaType::fromType<Item2>()) {
        const Item2 snapshot = raw.value<Item2>();
        result.name = snapshot.description.value_or(QStringLiteral("Item"));
        result.unitCode = snapshot.unitTypeId.value_or(QStringLiteral("NIU"));
        return result;
    }
    if (raw.metaType() == QMetaType::fromType<Item>()) {
        const Item item = raw.value<Item>();
        result.name = item.name;
        result.unitCode = item.unitTypeId.value_or(QStringLiteral("NIU"));
        return result;
    }
    if (raw.typeId() == QMetaType::QVariantMap)
        return nameFromMap(raw.toMap(), QString());
    if (raw.typeId() == QMetaType::QString) {
        const QString text = raw.toString();
        const QJsonDocument json = QJsonDocument::fromJson(text.toUtf8());
        // For a JSON object the whole text is the fallback name, so an object without a name key
        // gives its own text. A map above has no fallback.
        if (json.isObject())
            return nameFromMap(json.object().toVariantMap(), text);
        result.name = text;
        return result;
    }
    return result;
}

QuotationSnapshots::Unit QuotationSnapshots::unitOf(const QVariant &raw, const QString &defaultCode)
{
    QuotationSnapshots::Unit unit;
    // The default stands until a snapshot offers something better; description and factor likewise
    // keep the defaults of Unit when they are missing.
    unit.code = defaultCode;
    QVariantMap map;
    if (raw.metaType() == QMetaType::fromType<Item2>()) {
        const Item2 snapshot = raw.value<Item2>();
        if (snapshot.unitTypeId && !snapshot.unitTypeId->isEmpty())
            unit.code = *snapshot.unitTypeId;
        if (snapshot.presentation) {
            if (!snapshot.presentation->description.isEmpty())
                unit.description = snapshot.presentation->description;
            bool ok = false;
            // The quantity is kept as text. "12" gives a factor of 12; an empty or non-numeric
            // text clears ok and leaves the factor alone.
            const double factor = snapshot.presentation->quantityUnit.toDouble(&ok);
            if (ok)
                unit.factor = factor;
        }
        return unit;
    }
    if (raw.typeId() == QMetaType::QVariantMap) {
        map = raw.toMap();
    } else if (raw.typeId() == QMetaType::QString) {
        const QJsonDocument json = QJsonDocument::fromJson(raw.toString().toUtf8());
        if (json.isObject())
            map = json.object().toVariantMap();
    }
    // A plain text, a null or a typed Item leaves the map empty and so gets defaultCode.
    if (map.isEmpty())
        return unit;
    const QVariant code = map.value(QStringLiteral("unit_type_id"));
    if (code.isValid() && !code.isNull())
        unit.code = code.toString();
    const QVariant presentation = map.value(QStringLiteral("presentation"));
    if (presentation.typeId() == QMetaType::QVariantMap) {
        const QVariantMap p = presentation.toMap();
        const QVariant description = p.value(QStringLiteral("description"));
        if (description.isValid() && !description.isNull())
            unit.description = description.toString();
        bool ok = false;
        // Going through text accepts both a JSON number and a quoted one: 12 and "12.0000" both
        // give 12.
        const double factor = p.value(QStringLiteral("quantity_unit")).toString().toDouble(&ok);
        if (ok)
            unit.factor = factor;
    }
    return unit;
}

// Adds to totals without clearing it, so the caller must pass it zeroed. Lines keep the cart's
// order, and an empty cart returns no lines.
QList<QuotationItem> QuotationSnapshots::storedLines(const QList<CartItem> &items, qint64 quotationId, Totals &totals)
{
    QList<QuotationItem> lines;
    for (const CartItem &cartLine : items) {
        const double p = QuotationCartLines::linePrice(cartLine);
        const double q = cartLine.quantity;
        // The line's amounts as a sale of it carries them (in cents unless
        // the rounding switch is on).
        const SaleDocument::LineAmounts amounts = SaleDocument::lineAmounts(cartLine, QuotationCartLines::IgvRate);
        const double t = amounts.total;
        // Only code "20" takes the exonerated branch. A product without a code is handled as
        // taxed.
        const bool isExonerated = cartLine.item.saleAffectationIgvTypeId.value_or(QString()) == QStringLiteral("20");
        QuotationItem line;
        // The line keeps the local and remote ids it came with from the cart, while the quotation
        // id is the caller's.
        line.id = cartLine.quotationItemId;
        line.remoteId = cartLine.quotationItemRemoteId;
        line.quotationId = quotationId;
        line.itemId = cartLine.item.id.value_or(0);
        line.remoteItemId = cartLine.item.remoteId;
        line.quantity = q;
        line.unitPrice = p;
        line.priceTypeId = QStringLiteral("01");
        line.syncStatus = QStringLiteral("SYNCED");
        if (isExonerated) {
            totals.exonerated += t;
            // Without tax the unit value equals the price and the line's value equals its total;
            // the IGV fields are not set.
            line.unitValue = p;
            line.affectationIgvTypeId = QStringLiteral("20");
            line.totalValue = t;
        } else {
            const double b = amounts.value;
            totals.taxed += b;
            totals.igv += amounts.igv;
            // The price includes the tax, so dividing takes it out: at a rate of 0.18, a price of
            // 118 gives a unit value of 100. This value is not rounded here.
            line.unitValue = p / (1 + QuotationCartLines::IgvRate);
            line.affectationIgvTypeId = QStringLiteral("10");
            line.totalBaseIgv = b;
            // Written as a fixed percentage, not derived from IgvRate, so the two have to be
            // changed together.
            line.percentageIgv = 18;
            line.totalIgv = amounts.igv;
            line.totalTaxes = amounts.igv;
            line.totalValue = b;
        }
        line.total = t;
        totals.sum += t;

        // storedDecimalText is passed along as the formatter, so decimals in the snapshot take the
        // stored form described above.
        const SaleDocument::SnapshotTerms terms{p, cartLine.unitType, storedDecimalText};
        Item2 snapshot = SaleDocument::lineSnapshot(cartLine, p, q, terms);
        if (!cartLine.item.amountPlasticBagTaxes)
            snapshot.amountPlasticBagTaxes.reset(); // left out, not written as "null"
        line.item = QVariant::fromValue(snapshot);
        lines.append(line);
    }
    // Binary addition of 0.1 and 0.2 gives 0.30000000000000004, which rounding brings back to 0.3.
    // When amounts are not kept in cents, the sums stay unrounded.
    if (SaleDocument::amountsInCents()) {
        // Sums of cents, without the binary noise the additions leave.
        totals.taxed = Money::round(totals.taxed);
        totals.exonerated = Money::round(totals.exonerated);
        totals.igv = Money::round(totals.igv);
        totals.sum = Money::round(totals.sum);
    }
    return lines;
}
