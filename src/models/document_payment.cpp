#include "document_payment.h"

#include "value_readers.h"

namespace {

// The keys every form shares, from "date_of_payment" to "status".
void writeBody(const DocumentPayment &p, QVariantMap &m, bool jsonBooleans)
{
    m.insert(QStringLiteral("date_of_payment"), p.dateOfPayment.toIsoString());
    m.insert(QStringLiteral("payment_method_type_id"), p.paymentMethodTypeId);
    m.insert(QStringLiteral("has_card"), jsonBooleans ? QVariant(p.hasCard) : QVariant(dbBool(p.hasCard)));
    m.insert(QStringLiteral("card_brand_id"), nullable(p.cardBrandId));
    m.insert(QStringLiteral("reference"), nullable(p.reference));
    m.insert(QStringLiteral("change"), p.change);
    m.insert(QStringLiteral("payment"), p.payment);
    m.insert(QStringLiteral("evidence"), nullable(p.evidence));
    m.insert(QStringLiteral("status"), jsonBooleans ? QVariant(p.status) : QVariant(dbBool(p.status)));
}

} // namespace

DocumentPayment DocumentPayment::fromMap(const QVariantMap &map)
{
    auto value = [&map](const char *key) { return map.value(QString::fromLatin1(key)); };

    DocumentPayment p;
    p.id = parseIntStrict(value("id"));
    p.remoteId = parseIntStrict(value("remote_id"));
    p.documentId = parseIntStrictOr(value("document_id"), 0);
    // ISO text only: a date-only text is local midnight, anything else now.
    p.dateOfPayment = parseDateTimeE(value("date_of_payment"));
    p.paymentMethodTypeId = readStringOrNullStrict(value("payment_method_type_id"), QStringLiteral("payment_method_type_id"))
                                .value_or(QString(QLatin1String("")));
    p.hasCard = parseBoolStrict(value("has_card"));
    p.cardBrandId = parseIntStrict(value("card_brand_id"));
    p.reference = readStringOrNullStrict(value("reference"), QStringLiteral("reference"));
    p.change = parseDouble(value("change"));
    p.payment = parseDouble(value("payment"));
    p.evidence = readStringOrNullStrict(value("evidence"), QStringLiteral("evidence"));
    // The column defaults to 1, but a map without the key reads as inactive.
    p.status = parseBoolStrict(value("status"));
    p.syncStatus = readStringOrNullStrict(value("sync_status"), QStringLiteral("sync_status"))
                       .value_or(QStringLiteral("SYNCED"));
    return p;
}

QVariantMap DocumentPayment::toMapForDb() const
{
    QVariantMap m;
    if (id)
        m.insert(QStringLiteral("id"), *id);
    m.insert(QStringLiteral("remote_id"), nullable(remoteId));
    m.insert(QStringLiteral("document_id"), nullable(documentId));
    writeBody(*this, m, false);
    m.insert(QStringLiteral("sync_status"), syncStatus);
    return m;
}

QVariantMap DocumentPayment::toMapForApi() const
{
    QVariantMap m;
    if (remoteId) {
        m.insert(QStringLiteral("id"), *remoteId);
        m.insert(QStringLiteral("document_id"), nullable(documentId));
    }
    writeBody(*this, m, true);
    return m;
}

QVariantMap DocumentPayment::toMapForApiLocal() const
{
    QVariantMap m;
    m.insert(QStringLiteral("id"), nullable(id));
    m.insert(QStringLiteral("remote_id"), nullable(remoteId));
    m.insert(QStringLiteral("document_id"), nullable(documentId));
    writeBody(*this, m, true);
    return m;
}
