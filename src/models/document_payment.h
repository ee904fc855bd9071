#pragma once

#include "core/date_time.h"
#include "table_record.h"

#include <QMetaType>
#include <QString>
#include <QVariantMap>

#include <optional>

// One payment of a sales document (table `document_payments`): when and how
// it was paid, the amount received and the change handed back.
struct DocumentPayment : TableRecord<DocumentPayment>
{
    std::optional<qint64> id;
    std::optional<qint64> remoteId;
    std::optional<qint64> documentId; // local id of the owning document
    DateTime dateOfPayment = DateTime::now();
    QString paymentMethodTypeId; // text code of a payment method type
    bool hasCard = false;
    std::optional<qint64> cardBrandId;
    std::optional<QString> reference;
    double change = 0.0;
    double payment = 0.0;
    std::optional<QString> evidence;
    bool status = true; // an active payment; the stores read only active ones
    QString syncStatus = QStringLiteral("SYNCED");

    // fromMap reads a row, a back-office object or a local-server object. It
    // throws FormatException when "payment_method_type_id", "reference",
    // "evidence" or "sync_status" holds something other than text or null.
    // toMapForApi sends "id" and "document_id" only once the back office
    // knows the payment.
    static const FieldTable<DocumentPayment> &fieldTable();
};

Q_DECLARE_METATYPE(DocumentPayment)
