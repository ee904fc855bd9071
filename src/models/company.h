#pragma once

#include "core/date_time.h"
#include "module.h"
#include "table_record.h"

#include <QMetaType>
#include <QString>
#include <QVariantMap>

#include <optional>

// The tenant's company (table "companies"; one per database).
//
// The invoicing and guides service credentials (soap user names, passwords,
// client id and secret) are kept in memory as the back office sends them; the
// stored row writes them as null. The shop map, which the local server serves
// and the cash report embeds, leaves them out together with the certificate.
struct Company : TableRecord<Company, ToRow | ToApi>
{
    std::optional<qint64> id;
    std::optional<qint64> remoteId;
    std::optional<qint64> identityDocumentTypeId;
    std::optional<QString> number; // tax number
    QString name;                   // legal name
    QString tradeName;
    std::optional<QString> soapSendId;
    std::optional<QString> soapTypeId;
    std::optional<QString> soapUsername; // credential
    std::optional<QString> soapPassword; // credential
    std::optional<QString> soapUrl;
    std::optional<QString> certificate;
    std::optional<QString> certificateDue; // a text, not a date
    std::optional<QString> logo;           // logo address on the back office
    std::optional<QString> detractionAccount;
    std::optional<QString> logoStore; // cached logo file (or its address on the shop server)
    std::optional<QString> imgFirm;
    std::optional<qint64> operationAmazonia; // 1: Amazon-region legend on receipts
    DateTime createdAt = DateTime::now();
    DateTime updatedAt = DateTime::now();
    std::optional<QString> soapUsernameGuides;     // credential
    std::optional<QString> soapPasswordGuides;     // credential
    std::optional<QString> soapClientidGuides;     // credential
    std::optional<QString> soapClientsecretGuides; // credential
    QString syncStatus = QStringLiteral("SYNCED");
    ModuleAndLevels modulesAndLevels;

    // fromMap reads the back office's object, a row (with
    // "modules_and_levels" added by the store), the shop map and a client's
    // company. It throws FormatException when a date is missing or not
    // ISO-8601 or a text field holds another kind. Always "SYNCED".
    // toMapForDb: the "companies" row: "id" even when null, credentials null.
    // toMapForApi: the back-office body: "id" is the back-office id,
    // credentials as held.
    static const FieldTable<Company> &fieldTable();

    // The company for the shop's devices and the cash report: the stored
    // columns without the seven credential fields (certificate included).
    QVariantMap toShopMap() const;
};

Q_DECLARE_METATYPE(Company)
