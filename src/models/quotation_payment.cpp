#include "quotation_payment.h"

#include "value_readers.h"

QuotationPayment QuotationPayment::fromMap(const QVariantMap &map)
{
    QuotationPayment p;
    p.id = parseInt(map.value(QStringLiteral("id")));
    p.remoteId = parseInt(map.value(QStringLiteral("remote_id")));
    p.quotationId = parseInt(map.value(QStringLiteral("quotation_id"))).value_or(0);
    p.dateOfPayment = parseString(map.value(QStringLiteral("date_of_payment")));
    p.paymentMethodTypeId = parseString(map.value(QStringLiteral("payment_method_type_id")));
    p.hasCard = parseBool(map.value(QStringLiteral("has_card")));
    p.cardBrandId = parseString(map.value(QStringLiteral("card_brand_id")));
    p.reference = parseString(map.value(QStringLiteral("reference")));
    p.change = parseDouble(map.value(QStringLiteral("change")));
    p.payment = parseDouble(map.value(QStringLiteral("payment")));
    p.glosa = parseString(map.value(QStringLiteral("glosa")));
    p.syncStatus = readStringOrNullStrict(map.value(QStringLiteral("sync_status")), QStringLiteral("sync_status"))
                       .value_or(QStringLiteral("SYNCED"));
    return p;
}

QVariantMap QuotationPayment::toMapForDb() const
{
    QVariantMap m;
    if (id)
        m.insert(QStringLiteral("id"), QVariant::fromValue(*id));
    m.insert(QStringLiteral("remote_id"), nullable(remoteId));
    m.insert(QStringLiteral("quotation_id"), QVariant::fromValue(quotationId));
    m.insert(QStringLiteral("date_of_payment"), dateOfPayment);
    m.insert(QStringLiteral("payment_method_type_id"), paymentMethodTypeId);
    m.insert(QStringLiteral("has_card"), dbBool(hasCard));
    m.insert(QStringLiteral("card_brand_id"), cardBrandId);
    m.insert(QStringLiteral("reference"), reference);
    m.insert(QStringLiteral("change"), change);
    m.insert(QStringLiteral("payment"), payment);
    m.insert(QStringLiteral("glosa"), glosa);
    m.insert(QStringLiteral("sync_status"), syncStatus);
    return m;
}

QVariantMap QuotationPayment::toMapForApi() const
{
    QVariantMap m;
    if (remoteId) {
        m.insert(QStringLiteral("id"), QVariant::fromValue(*remoteId));
        m.insert(QStringLiteral("quotation_id"), QVariant::fromValue(quotationId));
    }
    m.insert(QStringLiteral("date_of_payment"), dateOfPayment);
    m.insert(QStringLiteral("payment_method_type_id"), paymentMethodTypeId);
    m.insert(QStringLiteral("has_card"), hasCard);
    m.insert(QStringLiteral("card_brand_id"), cardBrandId);
    m.insert(QStringLiteral("reference"), reference);
    m.insert(QStringLiteral("change"), change);
    m.insert(QStringLiteral("payment"), payment);
    m.insert(QStringLiteral("glosa"), glosa);
    return m;
}

QuotationPayment QuotationPayment::copyWith(const Changes &changes) const
{
    QuotationPayment p = *this;
    if (changes.id)
        p.id = changes.id;
    if (changes.remoteId)
        p.remoteId = changes.remoteId;
    if (changes.quotationId)
        p.quotationId = *changes.quotationId;
    return p;
}

QVariantMap QuotationPayment::toMapForApiLocal() const
{
    QVariantMap m = toMapForApi();
    m.insert(QStringLiteral("id"), nullable(id));
    m.insert(QStringLiteral("remote_id"), nullable(remoteId));
    m.insert(QStringLiteral("quotation_id"), QVariant::fromValue(quotationId));
    m.insert(QStringLiteral("sync_status"), syncStatus);
    return m;
}
