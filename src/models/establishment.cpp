#include "establishment.h"

#include "value_readers.h"

namespace {

// Optional text where the empty text means none; other kinds by their text form.
std::optional<QString> readTextEmptyAsNull(const QVariant &v)
{
    if (isNullValue(v))
        return std::nullopt;
    const QString s = textForm(v);
    if (s.isEmpty())
        return std::nullopt;
    return s;
}

// The keys from "description" to "logo", common to the three forms; the
// flags as 1/0 in the row and as booleans in JSON.
void insertBody(const Establishment &e, QVariantMap &m, bool row)
{
    const auto flag = [row](bool b) { return row ? QVariant(dbBool(b)) : QVariant(b); };
    m.insert(QStringLiteral("description"), e.description);
    m.insert(QStringLiteral("country_id"), nullable(e.countryId));
    m.insert(QStringLiteral("department_id"), nullable(e.departmentId));
    m.insert(QStringLiteral("province_id"), nullable(e.provinceId));
    m.insert(QStringLiteral("district_id"), nullable(e.districtId));
    m.insert(QStringLiteral("address"), e.address);
    m.insert(QStringLiteral("email"), nullable(e.email));
    m.insert(QStringLiteral("telephone"), nullable(e.telephone));
    m.insert(QStringLiteral("code"), e.code);
    m.insert(QStringLiteral("aditional_information"), nullable(e.aditionalInformation));
    m.insert(QStringLiteral("web_address"), nullable(e.webAddress));
    m.insert(QStringLiteral("trade_address"), nullable(e.tradeAddress));
    m.insert(QStringLiteral("created_at"), isoText(e.createdAt));
    m.insert(QStringLiteral("updated_at"), isoText(e.updatedAt));
    m.insert(QStringLiteral("customer_id"), nullable(e.customerId));
    m.insert(QStringLiteral("printer_name"), nullable(e.printerName));
    m.insert(QStringLiteral("default_document_type_03"), flag(e.defaultDocumentType03));
    m.insert(QStringLiteral("printer_document_type_01"), flag(e.printerDocumentType01));
    m.insert(QStringLiteral("printer_document_type_03"), flag(e.printerDocumentType03));
    m.insert(QStringLiteral("printer_document_type_80"), flag(e.printerDocumentType80));
    m.insert(QStringLiteral("logo"), nullable(e.logo));
}

} // namespace

Establishment Establishment::fromMap(const QVariantMap &map)
{
    const auto v = [&map](const char *key) { return map.value(QString::fromLatin1(key)); };
    Establishment e;
    e.id = parseIntStrict(v("id"));
    e.remoteId = parseIntStrict(v("remote_id"));
    e.description = parseString(v("description"));
    e.countryId = readTextEmptyAsNull(v("country_id"));
    e.departmentId = readTextEmptyAsNull(v("department_id"));
    e.provinceId = readTextEmptyAsNull(v("province_id"));
    e.districtId = readTextEmptyAsNull(v("district_id"));
    e.address = parseString(v("address"));
    e.email = readTextEmptyAsNull(v("email"));
    e.telephone = readTextEmptyAsNull(v("telephone"));
    e.code = parseString(v("code"));
    e.aditionalInformation = readTextEmptyAsNull(v("aditional_information"));
    e.webAddress = readTextEmptyAsNull(v("web_address"));
    e.tradeAddress = readTextEmptyAsNull(v("trade_address"));
    e.createdAt = parseDateTimeC(v("created_at"));
    e.updatedAt = parseDateTimeC(v("updated_at"));
    e.customerId = parseIntStrict(v("customer_id"));
    e.printerName = readTextEmptyAsNull(v("printer_name"));
    e.defaultDocumentType03 = parseBool(v("default_document_type_03"));
    e.printerDocumentType01 = parseBool(v("printer_document_type_01"));
    e.printerDocumentType03 = parseBool(v("printer_document_type_03"));
    e.printerDocumentType80 = parseBool(v("printer_document_type_80"));
    e.logo = readTextEmptyAsNull(v("logo"));
    e.syncStatus = parseString(v("sync_status"));
    return e;
}

QVariantMap Establishment::toMapForDb() const
{
    QVariantMap row;
    if (id)
        row.insert(QStringLiteral("id"), *id);
    row.insert(QStringLiteral("remote_id"), nullable(remoteId));
    insertBody(*this, row, true);
    row.insert(QStringLiteral("sync_status"), syncStatus);
    return row;
}

QVariantMap Establishment::toMapForApi() const
{
    QVariantMap body;
    if (remoteId)
        body.insert(QStringLiteral("id"), *remoteId);
    insertBody(*this, body, false);
    return body;
}

QVariantMap Establishment::toMapForApiLocal() const
{
    QVariantMap body;
    body.insert(QStringLiteral("id"), nullable(id));
    body.insert(QStringLiteral("remote_id"), nullable(remoteId));
    insertBody(*this, body, false);
    return body;
}
