#pragma once

#include "core/date_time.h"
#include "table_record.h"

#include <QMetaType>
#include <QString>
#include <QVariantMap>

#include <optional>

// A payment method of the shop ("01" cash...), keyed by its code; it comes
// with the catalogue download and has no back-office id.
struct PaymentMethodType : TableRecord<PaymentMethodType, ToRow | ToApi>
{
    std::optional<QString> id;
    std::optional<QString> description;
    bool hasCard = false;
    std::optional<qint64> charge;
    std::optional<qint64> numberDays;
    bool isCredit = false;
    std::optional<DateTime> createdAt;
    std::optional<DateTime> updatedAt;
    QString syncStatus = QStringLiteral("SYNCED");

    // fromMap reads a `payment_method_types` row or an element of the
    // catalogue object. It throws FormatException when "id", "description"
    // or "sync_status" is not text, or a date is neither null nor text; a
    // date text in no ISO-8601 form reads as none. toMapForDb writes "id"
    // only when set; toMapForApi writes 8 keys, "id" null allowed, no sync
    // state.
    static const FieldTable<PaymentMethodType> &fieldTable();
};

Q_DECLARE_METATYPE(PaymentMethodType)
