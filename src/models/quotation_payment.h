#pragma once

#include "record_changes.h"
#include "table_record.h"

#include <QMetaType>
#include <QString>
#include <QVariantMap>

#include <optional>

// One payment recorded against a quotation (table `quotation_payments`).
// It travels inside the quotation's JSON under "payments".
struct QuotationPayment : TableRecord<QuotationPayment>
{
    std::optional<qint64> id;
    std::optional<qint64> remoteId;
    qint64 quotationId = 0;
    QString dateOfPayment; // kept as received, never parsed as a date
    QString paymentMethodTypeId;
    bool hasCard = false;
    QString cardBrandId;
    QString reference;
    double change = 0.0;
    double payment = 0.0;
    QString glosa;
    QString syncStatus = QStringLiteral("SYNCED");

    // fromMap reads a row, a back-office object or a local-server object. It
    // throws FormatException when "sync_status" holds something other than
    // text.
    // toMapForApi sends "id" and "quotation_id" only once the back office
    // knows the payment.
    // toMapForApiLocal: the payment inside the quotation's local-server JSON:
    // both ids (the local "id" always), "quotation_id" always, and
    // "sync_status".
    static const FieldTable<QuotationPayment> &fieldTable();

    // A value left empty keeps the current one: a copy never clears a field.
    struct Changes {
        Change<&QuotationPayment::id> id;
        Change<&QuotationPayment::remoteId> remoteId;
        Change<&QuotationPayment::quotationId> quotationId;
    };
    QuotationPayment copyWith(const Changes &changes) const;
};

Q_DECLARE_METATYPE(QuotationPayment)
