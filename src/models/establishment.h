#pragma once

#include "core/date_time.h"
#include "table_record.h"

#include <QMetaType>
#include <QString>
#include <QVariantMap>

#include <optional>

// One branch of the tenant's company (table "establishments").
struct Establishment : TableRecord<Establishment>
{
    std::optional<qint64> id;
    std::optional<qint64> remoteId;
    QString description; // the branch's name
    std::optional<QString> countryId;
    std::optional<QString> departmentId;
    std::optional<QString> provinceId;
    std::optional<QString> districtId;
    QString address;
    std::optional<QString> email;
    std::optional<QString> telephone;
    QString code;
    std::optional<QString> aditionalInformation;
    std::optional<QString> webAddress;
    std::optional<QString> tradeAddress;
    DateTime createdAt = DateTime::now();
    DateTime updatedAt = DateTime::now();
    std::optional<qint64> customerId;
    std::optional<QString> printerName;
    bool defaultDocumentType03 = false;
    bool printerDocumentType01 = false;
    bool printerDocumentType03 = false;
    bool printerDocumentType80 = false;
    std::optional<QString> logo;
    QString syncStatus = QStringLiteral("SYNCED");

    // fromMap never fails; a missing "sync_status" reads as the empty text.
    // toMapForApi: the back-office object; also the shop server's answer for
    // one branch.
    // toMapForApiLocal: the shop server's list form and the cash report's:
    // both ids, "id" even when null.
    static const FieldTable<Establishment> &fieldTable();
};

Q_DECLARE_METATYPE(Establishment)
