#include "cash_document.h"

#include "value_readers.h"

CashDocument CashDocument::fromMap(const QVariantMap &map)
{
    CashDocument d;
    d.id = parseIntStrict(map.value(QStringLiteral("id")));
    d.remoteId = parseIntStrict(map.value(QStringLiteral("remote_id")));
    d.cashId = parseIntStrictOr(map.value(QStringLiteral("cash_id")), 0);
    d.documentId = parseIntStrict(map.value(QStringLiteral("document_id")));
    d.expensePaymentId = parseIntStrict(map.value(QStringLiteral("expense_payment_id")));
    d.saleNoteId = parseIntStrict(map.value(QStringLiteral("sale_note_id")));
    d.syncStatus = readStringOrNullStrict(map.value(QStringLiteral("sync_status")), QStringLiteral("sync_status"))
                       .value_or(QStringLiteral("SYNCED"));
    return d;
}

QVariantMap CashDocument::toMapForDb() const
{
    QVariantMap m;
    if (id)
        m.insert(QStringLiteral("id"), *id);
    m.insert(QStringLiteral("remote_id"), nullable(remoteId));
    m.insert(QStringLiteral("cash_id"), cashId);
    m.insert(QStringLiteral("document_id"), nullable(documentId));
    m.insert(QStringLiteral("expense_payment_id"), nullable(expensePaymentId));
    m.insert(QStringLiteral("sale_note_id"), nullable(saleNoteId));
    m.insert(QStringLiteral("sync_status"), syncStatus);
    return m;
}

QVariantMap CashDocument::toMapForApi() const
{
    QVariantMap m;
    if (remoteId)
        m.insert(QStringLiteral("id"), *remoteId);
    m.insert(QStringLiteral("cash_id"), cashId);
    m.insert(QStringLiteral("document_id"), nullable(documentId));
    m.insert(QStringLiteral("expense_payment_id"), nullable(expensePaymentId));
    m.insert(QStringLiteral("sale_note_id"), nullable(saleNoteId));
    return m;
}

CashDocument CashDocument::copyWith(const Changes &changes) const
{
    CashDocument d = *this;
    if (changes.cashId)
        d.cashId = *changes.cashId;
    if (changes.remoteId)
        d.remoteId = changes.remoteId;
    if (changes.syncStatus)
        d.syncStatus = *changes.syncStatus;
    return d;
}
