/*
 * Turns a cart into an unsaved sales document. For each cart line, build() works out the amounts
 * with lineAmounts and freezes the product with lineSnapshot; it then adds the totals and the
 * payments, while forCashier() first finds the user and hands over to it. The amounts follow one
 * of two rules, and the switch between them is read again at each step through amountsInCents().
 * It must therefore not change while a document is being built, or lines, totals and payments
 * would mix both rules.
 */
#include "sale_document.h"

#include "models/app_exception.h"
#include "models/item2.h"

#include "core/money.h"
#include "core/number_text.h"
#include "core/preferences.h"

namespace {

// Only the code "20" is exonerated. An item without a code counts as taxed, in line with the "10"
// that lineSnapshot and build() fall back to.
bool isExonerated(const Item &item)
{
    return item.saleAffectationIgvTypeId.value_or(QString()) == QLatin1String("20");
}

// A missing decimal is written as the word null, which keeps it apart from a real 0 in the
// snapshot.
QString numberOrNull(const std::optional<double> &value)
{
    return value ? NumberText::fromDouble(*value) : QStringLiteral("null");
}

} // namespace

namespace SaleDocument {

Item2 lineSnapshot(const CartItem &line, double unitPrice, double quantity, const SnapshotTerms &terms)
{
    const Item &item = line.item;
    const ItemUnitType &unit = line.selectedUnitType;
    Item2 s;
    s.auxQuantity = quantity;
    s.auxSaleUnitPrice = unitPrice;
    // An item without a local id is written as 0; the remote id is copied as it is, none included.
    s.id = item.id.value_or(0);
    s.itemId = item.id.value_or(0);
    s.remoteId = item.remoteId;
    s.categoryId = item.categoryId.value_or(0);
    s.description = item.description.value_or(QString());
    s.currencyTypeId = item.currencyTypeId.value_or(QStringLiteral("PEN"));
    // The list price or the quoted price, as the terms say. The price really charged is in
    // auxSaleUnitPrice and unitPrice, so the two can differ when a price was typed.
    s.saleUnitPrice = terms.saleUnitPrice;
    s.unitTypeId = unit.unitTypeId ? unit.unitTypeId : terms.unitTypeFallback;
    s.saleAffectationIgvTypeId = item.saleAffectationIgvTypeId.value_or(QStringLiteral("10"));
    s.purchaseAffectationIgvTypeId = item.purchaseAffectationIgvTypeId;
    s.calculateQuantity = item.calculateQuantity.value_or(false);
    s.hasIgv = item.hasIgv.value_or(false);
    s.lotsEnabled = item.lotsEnabled.value_or(false);
    s.seriesEnabled = item.seriesEnabled.value_or(false);
    // decimalText is null by default and is called here without a test, so a caller has to set it
    // in the terms.
    s.amountPlasticBagTaxes = terms.decimalText(item.amountPlasticBagTaxes);
    Presentation presentation;
    presentation.description = unit.description.value_or(QString());
    // Only the chosen unit's own code goes here. The fallback used for unitTypeId above does not
    // reach the presentation, which stays empty in that case.
    presentation.unitTypeId = unit.unitTypeId.value_or(QString());
    presentation.quantityUnit = terms.decimalText(unit.quantityUnit);
    presentation.price1 = terms.decimalText(unit.price1);
    presentation.price2 = terms.decimalText(unit.price2);
    presentation.price3 = terms.decimalText(unit.price3);
    presentation.priceDefault = 1;
    s.presentation = presentation;
    s.unitPrice = unitPrice;
    return s;
}

double unitPrice(const CartItem &line)
{
    // A typed price wins even when it is 0; only a line without one takes the unit's first price.
    if (line.customPrice)
        return *line.customPrice;
    return line.selectedUnitType.price1.value_or(0.0);
}

bool amountsInCents()
{
    return !CartItem::roundsToOneDecimal();
}

double charged(double amount)
{
    return amountsInCents() ? Money::round(amount) : amount;
}

LineAmounts lineAmounts(const CartItem &line, double igvRate)
{
    const double plain = unitPrice(line) * line.quantity;
    const bool exonerated = isExonerated(line.item);
    // With the rounding switch on nothing is rounded here; the IGV is still taken by subtraction,
    // as in the cents branch.
    if (!amountsInCents()) {
        const double value = exonerated ? plain : plain / (1 + igvRate);
        return {plain, value, exonerated ? 0.0 : plain - value};
    }
    // At a rate of 0.18, 3 units at 3.50 give 1050 cents; 10.50 / 1.18 is 8.898, so the value is
    // 890 cents and the IGV 160. Subtracting whole cents, instead of rounding the IGV on its own,
    // makes value and IGV add up to the total exactly.
    const qint64 total = Money::cents(plain);
    const qint64 value = exonerated ? total : Money::cents(double(total) / 100.0 / (1 + igvRate));
    return {double(total) / 100.0, double(value) / 100.0, double(total - value) / 100.0};
}

Totals totals(const QList<CartItem> &lines, double igvRate)
{
    Totals sums;
    if (!amountsInCents()) {
        for (const CartItem &line : lines) {
            // totalPrice() is used here and not lineAmounts(), whose total is the unrounded p x q.
            // In this mode the document's total can therefore differ from the sum of its lines.
            const double t = line.totalPrice();
            if (isExonerated(line.item)) {
                sums.exonerated += t;
            } else {
                sums.taxed += t / (1 + igvRate);
                sums.igv += t / (1 + igvRate) * igvRate;
            }
            sums.total += t;
        }
        return sums;
    }
    // Summed as integers because repeated addition of doubles such as 0.10 drifts. Money::cents
    // turns each line amount back into the whole cents that lineAmounts divided by 100.
    qint64 taxed = 0, exonerated = 0, igv = 0, total = 0;
    for (const CartItem &line : lines) {
        const LineAmounts amounts = lineAmounts(line, igvRate);
        if (isExonerated(line.item))
            exonerated += Money::cents(amounts.value);
        else
            taxed += Money::cents(amounts.value);
        igv += Money::cents(amounts.igv);
        total += Money::cents(amounts.total);
    }
    sums.taxed = double(taxed) / 100.0;
    sums.exonerated = double(exonerated) / 100.0;
    sums.igv = double(igv) / 100.0;
    sums.total = double(total) / 100.0;
    return sums;
}

bool isCardPayment(const QString &code)
{
    return code == QLatin1String("02") || code == QLatin1String("03") || code == QLatin1String("06");
}

Document forCashier(const Cart &cart, double igvRate, qint64 establishmentId, const QString &documentType,
                    const QString &series, const QVariantList &payments)
{
    const auto userId =
        NumberText::parseInteger(Preferences::instance()->getStringOr(QStringLiteral("remoteUserId"), QString()));
    // Checked before build() is called, so no document is made without a user.
    if (!userId)
        throw AppException(QStringLiteral("No se pudo identificar al usuario de la venta."));
    return build(cart, igvRate, establishmentId, *userId, documentType, series, payments);
}

Document build(const Cart &cart, double igvRate, qint64 establishmentId, qint64 userId, const QString &documentType,
               const QString &series, const QVariantList &payments)
{
    const double r = igvRate;
    QList<DocumentItem> lines;
    for (const CartItem &line : cart.items) {
        const double p = unitPrice(line);
        const double q = line.quantity;
        const LineAmounts amounts = lineAmounts(line, r);
        const bool lineTaxed = !isExonerated(line.item);
        DocumentItem d;
        d.itemId = line.item.id.value_or(0);
        d.remoteItemId = line.item.remoteId;
        // A sale's terms: the item's list price, the item's own unit code as fallback, and null as
        // text for missing decimals.
        const SnapshotTerms terms{line.item.saleUnitPrice, line.item.unitTypeId, numberOrNull};
        d.item = QVariant::fromValue(lineSnapshot(line, p, q, terms));
        d.quantity = q;
        // The unit value is not rounded, even in cents mode. For 3 units at 3.50 it is about
        // 2.9661, and three times that is 8.898, while totalValue holds 8.90.
        d.unitValue = lineTaxed ? p / (1 + r) : p;
        d.affectationIgvTypeId = lineTaxed ? line.item.saleAffectationIgvTypeId.value_or(QStringLiteral("10"))
                                           : QStringLiteral("20");
        d.totalBaseIgv = lineTaxed ? amounts.value : 0;
        d.percentageIgv = lineTaxed ? 18 : 0;
        d.totalIgv = amounts.igv;
        d.totalTaxes = d.totalIgv;
        d.totalValue = amounts.value;
        d.unitPrice = p;
        d.total = amounts.total;
        d.priceTypeId = 1;
        d.warehouseId = 1;
        d.attributes = QString();
        d.discounts = QString();
        d.charges = QString();
        d.additionalInformation = line.selectedUnitType.description;
        d.syncStatus = QStringLiteral("PENDING_CREATE");
        lines.append(d);
    }

    // The clock is read once for these dates, so issue, due, creation and payment dates agree even
    // when the build crosses midnight.
    const DateTime now = DateTime::now().toLocal();
    Document doc;
    doc.userId = userId;
    doc.establishmentId = establishmentId;
    doc.soapTypeId = QStringLiteral("01");
    doc.stateTypeId = QStringLiteral("01");
    doc.stateTypeDescription = QStringLiteral("Registrado");
    doc.ublVersion = QStringLiteral("2.1");
    doc.documentTypeId = documentType;
    doc.documentTypeDescription = QString();
    doc.series = series;
    doc.number = 0;
    doc.dateOfIssue = now;
    doc.timeOfIssue = now.timeText();
    doc.dateOfDue = now;
    doc.customerId = cart.customerId;
    doc.customerRemoteId = cart.customerRemoteId;
    doc.customer = cart.customer;
    doc.currencyTypeId = QStringLiteral("PEN");
    doc.paymentMethodTypeId = 0;
    doc.purchaseOrder = QStringLiteral("0");
    doc.exchangeRateSale = 1.0;
    // Taken from the cart again and not from the lines built above. In cents mode both come from
    // lineAmounts, so they match.
    const Totals sums = totals(cart.items, r);
    doc.totalTaxed = sums.taxed;
    doc.totalExonerated = sums.exonerated;
    doc.totalIgv = sums.igv;
    doc.totalTaxes = sums.igv;
    doc.totalValue = sums.value();
    doc.total = sums.total;
    doc.soapShippingResponse = QStringLiteral("0");
    doc.createdAt = now;
    doc.updatedAt = now;
    doc.operationTypeId = QStringLiteral("0101");
    doc.paymentConditionId = QStringLiteral("01");
    doc.syncStatus = QStringLiteral("PENDING_CREATE");
    doc.documentItems = lines;

    for (const QVariant &value : payments) {
        // An entry that is not a map reads as an empty one, and a missing amount or change reads
        // as 0; the payment is added all the same.
        const QVariantMap map = value.toMap();
        const QString code = map.value(QStringLiteral("payment_method_type_id")).toString();
        DocumentPayment payment;
        payment.dateOfPayment = now;
        payment.paymentMethodTypeId = code;
        payment.hasCard = isCardPayment(code);
        if (code == QLatin1String("04") || code == QLatin1String("14") || code == QLatin1String("15"))
            payment.reference = QStringLiteral("REF-") + QString::number(DateTime::now().millisecondsSinceEpoch());
        // Payments go through the same switch as the lines, so in cents mode they can be compared
        // with the document's total.
        payment.payment = charged(map.value(QStringLiteral("amount")).toDouble());
        payment.change = charged(map.value(QStringLiteral("change")).toDouble());
        payment.evidence = QString();
        payment.status = true;
        payment.syncStatus = QStringLiteral("PENDING_CREATE");
        doc.documentPayments.append(payment);
    }
    return doc;
}

} // namespace SaleDocument
