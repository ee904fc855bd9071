// The quotation PDF: a quotation turned into a sales document of type "COT"
// and rendered by the sales-document PDF without saving.

#include "pdf_service.h"

#include "core/json_codec.h"

#include <QVariantMap>

namespace {

// The text read as a whole number; `fallback` when absent or not a number.
qint64 integerOr(const std::optional<QString> &text, qint64 fallback)
{
    if (!text)
        return fallback;
    bool ok = false;
    const qint64 value = text->trimmed().toLongLong(&ok);
    return ok ? value : fallback;
}

std::optional<QString> jsonTextOrAbsent(const QVariantList &list)
{
    if (list.isEmpty())
        return std::nullopt;
    return Json::encodeToString(list);
}

QVariant textOrNull(const std::optional<QString> &text)
{
    return text ? QVariant(*text) : QVariant();
}

DocumentItem toDocumentItem(const QuotationItem &line)
{
    DocumentItem item;
    item.itemId = line.itemId;
    item.item = line.item;
    item.quantity = line.quantity;
    item.unitValue = line.unitValue;
    item.affectationIgvTypeId = line.affectationIgvTypeId;
    item.totalBaseIgv = line.totalBaseIgv;
    item.percentageIgv = line.percentageIgv;
    item.totalIgv = line.totalIgv;
    item.totalTaxes = line.totalTaxes;
    item.priceTypeId = integerOr(line.priceTypeId, 1);
    item.unitPrice = line.unitPrice;
    item.totalValue = line.totalValue;
    item.total = line.total;
    item.attributes = jsonTextOrAbsent(line.attributes);
    item.discounts = jsonTextOrAbsent(line.discounts);
    item.charges = jsonTextOrAbsent(line.charges);
    // ISC, other taxes, charges and discounts stay zero.
    item.syncStatus = QStringLiteral("SYNCED");
    return item;
}

} // namespace

Document PdfService::quotationToDocument(const Quotation &quotation)
{
    Document document;
    document.documentTypeId = QStringLiteral("COT");
    document.documentTypeDescription = QStringLiteral("COTIZACIÓN ELECTRÓNICA");
    document.series = quotation.prefix.value_or(QString());
    document.number = integerOr(quotation.number, 0);
    document.id = quotation.id.value_or(0);
    document.userId = quotation.userId;
    document.establishmentId = quotation.establishmentId;
    document.stateTypeId = quotation.stateTypeId;
    document.dateOfIssue = quotation.dateOfIssue;
    document.timeOfIssue = quotation.timeOfIssue;
    document.dateOfDue = quotation.dateOfDue.value_or(DateTime::now());
    document.customerId = quotation.customerId;
    document.customer = quotation.customer;
    document.customerNavigation = quotation.customerNavigation;
    document.currencyTypeId = quotation.currencyTypeId;
    document.paymentMethodTypeId = integerOr(quotation.paymentMethodTypeId, 1);
    document.totalTaxed = quotation.totalTaxed;
    document.totalExonerated = quotation.totalExonerated;
    document.totalIgv = quotation.totalIgv;
    document.totalTaxes = quotation.totalTaxes;
    document.totalValue = quotation.totalValue;
    document.total = quotation.total;
    document.additionalInformation = quotation.description;
    document.createdAt = quotation.createdAt;

    QVariantMap extra;
    extra.insert(QStringLiteral("validity_date"),
                 quotation.dateOfDue ? QVariant(quotation.dateOfDue->toIsoString()) : QVariant());
    extra.insert(QStringLiteral("delivery_time"), textOrNull(quotation.deliveryDate));
    extra.insert(QStringLiteral("shipping_address"), quotation.shippingAddress);
    extra.insert(QStringLiteral("contact"), quotation.contact);
    extra.insert(QStringLiteral("phone"), quotation.phone);
    extra.insert(QStringLiteral("observation"), quotation.description);
    extra.insert(QStringLiteral("referential_info"), quotation.referentialInformation);
    extra.insert(QStringLiteral("account_number"), quotation.accountNumber);
    document.dataJson = Json::encodeToString(extra);

    document.documentItems.reserve(quotation.items.size());
    for (const QuotationItem &line : quotation.items)
        document.documentItems.append(toDocumentItem(line));
    return document;
}

QCoro::Task<ResponseModel> PdfService::createExampleQuotationObject(Company company, Establishment establishment,
                                                                    QString format, Quotation quotation)
{
    Document document;
    try {
        document = quotationToDocument(quotation);
    } catch (...) {
        const QString error = Logger::describeCurrentException();
        m_logger->error(QStringLiteral("Error creating Quotation PDF: ") + error);
        co_return ResponseModel{false, QStringLiteral("Error al generar PDF de cotización: ") + error, std::nullopt};
    }
    ResponseModel result;
    bool failed = false;
    QString error;
    try {
        result = co_await createExampleInvoiceObject(std::move(company), std::move(document), std::move(establishment),
                                                     std::move(format), false);
    } catch (...) {
        // The renderer answers its failures itself; this is a last guard.
        failed = true;
        error = Logger::describeCurrentException();
    }
    if (failed) {
        m_logger->error(QStringLiteral("Error creating Quotation PDF: ") + error);
        co_return ResponseModel{false, QStringLiteral("Error al generar PDF: ") + error, std::nullopt};
    }
    co_return result;
}
