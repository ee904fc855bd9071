#include "document.h"

#include "record_fields.h"

namespace {

using namespace fields;

using D = Document;

const unsigned kJson = ToApi | ToLocal;

// A date-time as the variant A reader gives it (anything unreadable is now).
Field<D> dateA(const QString &key, DateTime D::*member)
{
    return make(
        key, member, [](const QVariant &v, const QString &) { return parseDateTime(v); },
        [](const DateTime &v, FieldWriter) { return isoText(v); });
}

// Text with a default for null or empty text.
Field<D> anyTextOr(const QString &key, QString D::*member, const QString &fallback)
{
    return make(
        key, member, [fallback](const QVariant &v, const QString &) { return parseStringOr(v, fallback); },
        [](const QString &v, FieldWriter) { return QVariant(v); });
}

// Who bought: the row and the local server's form name the local customer
// and keep the back office's id apart; the back office knows the customer
// by its own id, as "customer_id".
Field<D> customerIds()
{
    Field<D> f;
    f.read = [](D &d, const QVariantMap &map, FieldSource) {
        d.customerId = parseIntStrictOr(map.value(QStringLiteral("customer_id")), 0);
        d.customerRemoteId = parseIntStrict(map.value(QStringLiteral("customer_remote_id")));
    };
    f.write = [](const D &d, FieldWriter w, QVariantMap &out) {
        if (w == ToApi) {
            out.insert(QStringLiteral("customer_id"), nullable(d.customerRemoteId));
            return;
        }
        out.insert(QStringLiteral("customer_id"), d.customerId);
        out.insert(QStringLiteral("customer_remote_id"), nullable(d.customerRemoteId));
    };
    return f;
}

// The lines and payments travel nested in the JSON forms, each in the same
// form as the document; the row has tables for them.
Field<D> children()
{
    Field<D> f;
    f.read = [](D &d, const QVariantMap &map, FieldSource) {
        d.customerNavigation =
            readRecord<Person>(map.value(QStringLiteral("customer_navigation")), QStringLiteral("customer_navigation"));
        d.documentPayments = readChildren<DocumentPayment>(map.value(QStringLiteral("document_payments")),
                                                           QStringLiteral("document_payments"));
        d.documentItems =
            readChildren<DocumentItem>(map.value(QStringLiteral("document_items")), QStringLiteral("document_items"));
    };
    f.write = [](const D &d, FieldWriter w, QVariantMap &out) {
        const bool api = w == ToApi;
        if (!api)
            out.insert(QStringLiteral("customer_navigation"),
                       d.customerNavigation ? QVariant(d.customerNavigation->toMapForApiLocal()) : QVariant());
        QVariantList lines;
        lines.reserve(d.documentItems.size());
        for (const DocumentItem &line : d.documentItems)
            lines.append(api ? line.toMapForApi() : line.toMapForApiLocal());
        QVariantList payments;
        payments.reserve(d.documentPayments.size());
        for (const DocumentPayment &p : d.documentPayments)
            payments.append(api ? p.toMapForApi() : p.toMapForApiLocal());
        out.insert(QStringLiteral("document_items"), lines);
        out.insert(QStringLiteral("document_payments"), payments);
    };
    f.writers = kJson;
    return f;
}

const FieldTable<Document> kDocumentFields{
    ids(&D::id, &D::remoteId),
    intOr("user_id", &D::userId),
    anyText("external_id", &D::externalId),
    intOr("establishment_id", &D::establishmentId),
    anyText("establishment", &D::establishment),
    anyText("soap_type_id", &D::soapTypeId),
    anyText("state_type_id", &D::stateTypeId),
    anyText("state_type_description", &D::stateTypeDescription).in(ToLocal),
    anyText("ubl_version", &D::ublVersion),
    optInt("group_id", &D::groupId),
    anyText("document_type_id", &D::documentTypeId),
    anyText("document_type_description", &D::documentTypeDescription).in(ToLocal),
    anyText("series", &D::series),
    // The series' back-office id (0 when missing) goes up with the document
    // only.
    intOr("series_id", &D::seriesId).in(ToApi),
    intOr("number", &D::number),
    dateA("date_of_issue", &D::dateOfIssue),
    customerIds(),
    anyText("customer", &D::customer),
    anyText("currency_type_id", &D::currencyTypeId),
    intOr("payment_method_type_id", &D::paymentMethodTypeId),
    anyText("purchase_order", &D::purchaseOrder),
    anyText("plate_number", &D::plateNumber),
    optInt("sale_note_id", &D::saleNoteId),
    optInt("order_note_id", &D::orderNoteId),
    make(
        "exchange_rate_sale", &D::exchangeRateSale,
        [](const QVariant &v, const QString &) { return std::optional<double>(parseDouble(v)); },
        [](const std::optional<double> &v, FieldWriter) { return nullable(v); }),
    number("total_prepayment", &D::totalPrepayment),
    number("total_charge", &D::totalCharge),
    number("total_discount", &D::totalDiscount),
    number("total_exportation", &D::totalExportation),
    number("total_free", &D::totalFree),
    number("total_taxed", &D::totalTaxed),
    number("total_unaffected", &D::totalUnaffected),
    number("total_exonerated", &D::totalExonerated),
    number("total_igv", &D::totalIgv),
    number("total_base_isc", &D::totalBaseIsc),
    number("total_isc", &D::totalIsc),
    number("total_base_other_taxes", &D::totalBaseOtherTaxes),
    number("total_other_taxes", &D::totalOtherTaxes),
    number("total_plastic_bag_taxes", &D::totalPlasticBagTaxes),
    number("total_taxes", &D::totalTaxes),
    number("total_value", &D::totalValue),
    number("total", &D::total),
    flag("has_prepayment", &D::hasPrepayment, parseBool),
    anyText("affectation_type_prepayment", &D::affectationTypePrepayment),
    flag("was_deducted_prepayment", &D::wasDeductedPrepayment, parseBool),
    number("pending_amount_prepayment", &D::pendingAmountPrepayment),
    anyText("charges", &D::charges),
    anyText("discounts", &D::discounts),
    anyText("prepayments", &D::prepayments),
    anyText("guides", &D::guides),
    anyText("related", &D::related),
    anyText("perception", &D::perception),
    anyText("detraction", &D::detraction),
    anyText("legends", &D::legends),
    anyText("additional_information", &D::additionalInformation),
    anyText("filename", &D::filename),
    anyText("hash", &D::hash),
    anyText("qr", &D::qr),
    flag("has_xml", &D::hasXml, parseBool),
    flag("has_pdf", &D::hasPdf, parseBool),
    flag("has_cdr", &D::hasCdr, parseBool),
    anyText("data_json", &D::dataJson),
    flag("send_server", &D::sendServer, parseBool),
    flag("success_shipping_status", &D::successShippingStatus, parseBool),
    anyText("shipping_status", &D::shippingStatus),
    flag("success_sunat_shipping_status", &D::successSunatShippingStatus, parseBool),
    flag("sunat_shipping_status", &D::sunatShippingStatus, parseBool),
    anyText("query_status", &D::queryStatus),
    // None until the query is made.
    optFlag("success_query_status", &D::successQueryStatus,
            [](const QVariant &v) { return isNullValue(v) ? std::nullopt : std::optional<bool>(parseBool(v)); }),
    flag("total_canceled", &D::totalCanceled, parseBool),
    anyText("soap_shipping_response", &D::soapShippingResponse),
    dateA("created_at", &D::createdAt),
    optDate("updated_at", &D::updatedAt, [](const QVariant &v, const QString &) { return parseDateTimeNullable(v); }),
    anyText("time_of_issue", &D::timeOfIssue),
    dateA("date_of_due", &D::dateOfDue),
    anyText("operation_type_id", &D::operationTypeId),
    anyTextOr("payment_condition_id", &D::paymentConditionId, QStringLiteral("01")),
    anyText("details", &D::details),
    optInt("quotation_id", &D::quotationId),
    anyTextOr("sync_status", &D::syncStatus, QStringLiteral("SYNCED")),
    children(),
};

} // namespace

Document Document::fromMap(const QVariantMap &map) { return kDocumentFields.read(map); }
QVariantMap Document::toMapForDb() const { return kDocumentFields.write(*this, ToRow); }
QVariantMap Document::toMapForApi() const { return kDocumentFields.write(*this, ToApi); }
QVariantMap Document::toMapForApiLocal() const { return kDocumentFields.write(*this, ToLocal); }
