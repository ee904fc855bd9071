#include "sale_document.h"

#include "models/app_exception.h"
#include "models/item2.h"

#include "core/number_text.h"
#include "core/preferences.h"

namespace {

bool isExonerated(const Item &item)
{
    return item.saleAffectationIgvTypeId.value_or(QString()) == QLatin1String("20");
}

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
    s.id = item.id.value_or(0);
    s.itemId = item.id.value_or(0);
    s.remoteId = item.remoteId;
    s.categoryId = item.categoryId.value_or(0);
    s.description = item.description.value_or(QString());
    s.currencyTypeId = item.currencyTypeId.value_or(QStringLiteral("PEN"));
    s.saleUnitPrice = terms.saleUnitPrice;
    s.unitTypeId = unit.unitTypeId ? unit.unitTypeId : terms.unitTypeFallback;
    s.saleAffectationIgvTypeId = item.saleAffectationIgvTypeId.value_or(QStringLiteral("10"));
    s.purchaseAffectationIgvTypeId = item.purchaseAffectationIgvTypeId;
    s.calculateQuantity = item.calculateQuantity.value_or(false);
    s.hasIgv = item.hasIgv.value_or(false);
    s.lotsEnabled = item.lotsEnabled.value_or(false);
    s.seriesEnabled = item.seriesEnabled.value_or(false);
    s.amountPlasticBagTaxes = terms.decimalText(item.amountPlasticBagTaxes);
    Presentation presentation;
    presentation.description = unit.description.value_or(QString());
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
    if (line.customPrice)
        return *line.customPrice;
    return line.selectedUnitType.price1.value_or(0.0);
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
    if (!userId)
        throw AppException(QStringLiteral("No se pudo identificar al usuario de la venta."));
    return build(cart, igvRate, establishmentId, *userId, documentType, series, payments);
}

Document build(const Cart &cart, double igvRate, qint64 establishmentId, qint64 userId, const QString &documentType,
               const QString &series, const QVariantList &payments)
{
    const double r = igvRate;
    double taxed = 0, exonerated = 0, igvTotal = 0, total = 0;
    QList<DocumentItem> lines;
    for (const CartItem &line : cart.items) {
        const double t = line.totalPrice();
        if (isExonerated(line.item)) {
            exonerated += t;
        } else {
            taxed += t / (1 + r);
            igvTotal += t / (1 + r) * r;
        }
        total += t;

        const double p = unitPrice(line);
        const double q = line.quantity;
        const double plain = p * q; // without the rounding switch
        const bool lineTaxed = !isExonerated(line.item);
        DocumentItem d;
        d.itemId = line.item.id.value_or(0);
        d.remoteItemId = line.item.remoteId;
        const SnapshotTerms terms{line.item.saleUnitPrice, line.item.unitTypeId, numberOrNull};
        d.item = QVariant::fromValue(lineSnapshot(line, p, q, terms));
        d.quantity = q;
        d.unitValue = lineTaxed ? p / (1 + r) : p;
        d.affectationIgvTypeId = lineTaxed ? line.item.saleAffectationIgvTypeId.value_or(QStringLiteral("10"))
                                           : QStringLiteral("20");
        d.totalBaseIgv = lineTaxed ? plain / (1 + r) : 0;
        d.percentageIgv = lineTaxed ? 18 : 0;
        d.totalIgv = lineTaxed ? plain - plain / (1 + r) : 0;
        d.totalTaxes = d.totalIgv;
        d.totalValue = lineTaxed ? plain / (1 + r) : plain;
        d.unitPrice = p;
        d.total = plain;
        d.priceTypeId = 1;
        d.warehouseId = 1;
        d.attributes = QString();
        d.discounts = QString();
        d.charges = QString();
        d.additionalInformation = line.selectedUnitType.description;
        d.syncStatus = QStringLiteral("PENDING_CREATE");
        lines.append(d);
    }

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
    doc.totalTaxed = taxed;
    doc.totalExonerated = exonerated;
    doc.totalIgv = igvTotal;
    doc.totalTaxes = igvTotal;
    doc.totalValue = taxed + exonerated;
    doc.total = total;
    doc.soapShippingResponse = QStringLiteral("0");
    doc.createdAt = now;
    doc.updatedAt = now;
    doc.operationTypeId = QStringLiteral("0101");
    doc.paymentConditionId = QStringLiteral("01");
    doc.syncStatus = QStringLiteral("PENDING_CREATE");
    doc.documentItems = lines;

    for (const QVariant &value : payments) {
        const QVariantMap map = value.toMap();
        const QString code = map.value(QStringLiteral("payment_method_type_id")).toString();
        DocumentPayment payment;
        payment.dateOfPayment = now;
        payment.paymentMethodTypeId = code;
        payment.hasCard = isCardPayment(code);
        if (code == QLatin1String("04") || code == QLatin1String("14") || code == QLatin1String("15"))
            payment.reference = QStringLiteral("REF-") + QString::number(DateTime::now().millisecondsSinceEpoch());
        payment.payment = map.value(QStringLiteral("amount")).toDouble();
        payment.change = map.value(QStringLiteral("change")).toDouble();
        payment.evidence = QString();
        payment.status = true;
        payment.syncStatus = QStringLiteral("PENDING_CREATE");
        doc.documentPayments.append(payment);
    }
    return doc;
}

} // namespace SaleDocument
