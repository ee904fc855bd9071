/*
 * Maps a sales document between its struct and the maps of the stored row, the back office and the
 * local server. The issuer, customer, totals and back-office texts come from the saleFields
 * templates, the rest is listed here, and in() limits the forms an entry is written to. Lines,
 * payments and the customer record are nested entries handled by their own types' tables, so an
 * error a child reader throws ends the read of the whole document.
 */
#include "document.h"

#include "sale_fields.h"

namespace {

using namespace fields;

using D = Document;

// A date-time as the variant A reader gives it (anything unreadable is now).
Field<D> dateA(const QString &key, DateTime D::*member)
{
    // byValue adapts a parser that takes only the value to a reader that is also given the key.
    // Because the fallback is the current time, a bad date does not stop the read, but reading the
    // same map twice gives two different times.
    return make(key, member, byValue(parseDateTime), asIso);
}

// Text with a default for null or empty text.
Field<D> anyTextOr(const QString &key, QString D::*member, const QString &fallback)
{
    // The lambda captures the fallback by value because the table keeps it long after this call
    // returns; a reference would dangle. With the fallback "01", a null or "" reads as "01", while
    // "02" stays "02".
    return make(
        key, member, [fallback](const QVariant &v, const QString &) { return parseStringOr(v, fallback); },
        asHeld);
}

// Some entries differ from their look-alikes. The exchange rate's reader wraps whatever number it
// parses, so none is found only in documents built in code. An empty "sync_status" becomes
// "SYNCED" here, whereas a document line keeps the empty text. "series_id" is not part of the row,
// so a document reloaded from its row needs it set again before an upload.
const FieldTable<Document> kDocumentFields{
    saleFields::issuer<D>(parseIntStrict),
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
    saleFields::customer<D>(parseIntStrict),
    intOr("payment_method_type_id", &D::paymentMethodTypeId),
    anyText("purchase_order", &D::purchaseOrder),
    anyText("plate_number", &D::plateNumber),
    optInt("sale_note_id", &D::saleNoteId),
    optInt("order_note_id", &D::orderNoteId),
    make(
        "exchange_rate_sale", &D::exchangeRateSale,
        [](const QVariant &v, const QString &) { return std::optional<double>(parseDouble(v)); },
        orNull),
    saleFields::totals<D>(),
    number("total_plastic_bag_taxes", &D::totalPlasticBagTaxes),
    flag("has_prepayment", &D::hasPrepayment, parseBool),
    anyText("affectation_type_prepayment", &D::affectationTypePrepayment),
    flag("was_deducted_prepayment", &D::wasDeductedPrepayment, parseBool),
    number("pending_amount_prepayment", &D::pendingAmountPrepayment),
    saleFields::backOfficeTexts<D>(),
    anyText("charges", &D::charges),
    anyText("discounts", &D::discounts),
    anyText("guides", &D::guides),
    anyText("additional_information", &D::additionalInformation),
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
    dateA("date_of_due", &D::dateOfDue),
    anyText("operation_type_id", &D::operationTypeId),
    anyTextOr("payment_condition_id", &D::paymentConditionId, QStringLiteral("01")),
    anyText("details", &D::details),
    optInt("quotation_id", &D::quotationId),
    anyTextOr("sync_status", &D::syncStatus, QStringLiteral("SYNCED")),
    // The customer record, the payments and the lines travel nested in the
    // JSON forms, each in the same form as the document; the row has tables
    // for the payments and lines.
    nestedRecord("customer_navigation", &D::customerNavigation).in(ToLocal),
    nested("document_payments", &D::documentPayments),
    nested("document_items", &D::documentItems),
};

} // namespace

// Hands out a reference to the one shared table; it is constant, so nothing may be adjusted per
// document.
const FieldTable<Document> &Document::fieldTable() { return kDocumentFields; }
// No forms are named, so TableRecord's default applies, as in the struct's base clause; change the
// two together.
template struct TableRecord<Document>;
