#include "person.h"

#include "value_readers.h"

namespace {

// Dates of a customer: ISO text only; anything else (or nothing) gives none.
std::optional<DateTime> readTextDate(const QVariant &v)
{
    const QString text = parseString(v);
    if (text.isEmpty())
        return std::nullopt;
    return DateTime::parseIso(text);
}

// The keys both JSON forms share, from "number" to "updated_at".
void writeJsonBody(const Person &p, QVariantMap &m)
{
    m.insert(QStringLiteral("number"), p.number);
    m.insert(QStringLiteral("name"), p.name);
    m.insert(QStringLiteral("enabled"), nullable(p.enabled));
    m.insert(QStringLiteral("identity_document_type_id"), p.identityDocumentTypeId);
    m.insert(QStringLiteral("identity_document_type"), p.identityDocumentType);
    m.insert(QStringLiteral("trade_name"), nullable(p.tradeName));
    m.insert(QStringLiteral("country_id"), nullable(p.countryId));
    m.insert(QStringLiteral("department_id"), nullable(p.departmentId));
    m.insert(QStringLiteral("province_id"), nullable(p.provinceId));
    m.insert(QStringLiteral("district_id"), nullable(p.districtId));
    m.insert(QStringLiteral("address"), nullable(p.address));
    m.insert(QStringLiteral("condition"), nullable(p.condition));
    m.insert(QStringLiteral("state"), nullable(p.state));
    m.insert(QStringLiteral("email"), nullable(p.email));
    m.insert(QStringLiteral("telephone"), nullable(p.telephone));
    m.insert(QStringLiteral("perception_agent"), nullable(p.perceptionAgent));
    m.insert(QStringLiteral("person_type_id"), nullable(p.personTypeId));
    m.insert(QStringLiteral("contact"), nullable(p.contact));
    m.insert(QStringLiteral("comment"), nullable(p.comment));
    m.insert(QStringLiteral("percentage_perception"), nullable(p.percentagePerception));
    m.insert(QStringLiteral("type"), p.type);
    m.insert(QStringLiteral("status"), nullable(p.status));
    m.insert(QStringLiteral("created_at"), isoText(p.createdAt));
    m.insert(QStringLiteral("updated_at"), isoText(p.updatedAt));
}

} // namespace

Person Person::fromMap(const QVariantMap &map)
{
    auto text = [&map](const char *key) {
        const QString k = QString::fromLatin1(key);
        return readStringOrNullStrict(map.value(k), k);
    };

    Person p;
    p.id = parseIntStrict(map.value(QStringLiteral("id")));
    p.remoteId = parseIntStrict(map.value(QStringLiteral("remote_id")));
    p.number = parseString(map.value(QStringLiteral("number")));
    p.name = parseString(map.value(QStringLiteral("name")));
    p.enabled = parseBoolOrNull(map.value(QStringLiteral("enabled")));
    p.identityDocumentTypeId = parseString(map.value(QStringLiteral("identity_document_type_id")));
    p.identityDocumentType = parseString(map.value(QStringLiteral("identity_document_type")));
    p.tradeName = text("trade_name");
    p.countryId = text("country_id");
    p.departmentId = text("department_id");
    p.provinceId = text("province_id");
    p.districtId = text("district_id");
    p.address = text("address");
    p.condition = text("condition");
    p.state = text("state");
    p.email = text("email");
    p.telephone = text("telephone");
    p.perceptionAgent = parseBoolOrNull(map.value(QStringLiteral("perception_agent")));
    p.personTypeId = parseIntStrict(map.value(QStringLiteral("person_type_id")));
    p.contact = text("contact");
    p.comment = text("comment");
    p.percentagePerception = parseDoubleOrNull(map.value(QStringLiteral("percentage_perception")));
    p.type = parseString(map.value(QStringLiteral("type")));
    p.status = parseBoolOrNull(map.value(QStringLiteral("status")));
    // A map without a sync state reads as the empty text, not "SYNCED".
    p.syncStatus = parseString(map.value(QStringLiteral("sync_status")));
    p.createdAt = readTextDate(map.value(QStringLiteral("created_at")));
    p.updatedAt = readTextDate(map.value(QStringLiteral("updated_at")));
    return p;
}

QVariantMap Person::toMapForDb() const
{
    QVariantMap m;
    if (id)
        m.insert(QStringLiteral("id"), *id);
    m.insert(QStringLiteral("remote_id"), nullable(remoteId));
    m.insert(QStringLiteral("number"), number);
    m.insert(QStringLiteral("name"), name);
    m.insert(QStringLiteral("enabled"), dbBool(enabled));
    m.insert(QStringLiteral("identity_document_type_id"), identityDocumentTypeId);
    m.insert(QStringLiteral("trade_name"), nullable(tradeName));
    m.insert(QStringLiteral("country_id"), nullable(countryId));
    m.insert(QStringLiteral("department_id"), nullable(departmentId));
    m.insert(QStringLiteral("province_id"), nullable(provinceId));
    m.insert(QStringLiteral("district_id"), nullable(districtId));
    m.insert(QStringLiteral("address"), nullable(address));
    m.insert(QStringLiteral("condition"), nullable(condition));
    m.insert(QStringLiteral("state"), nullable(state));
    m.insert(QStringLiteral("email"), nullable(email));
    m.insert(QStringLiteral("telephone"), nullable(telephone));
    // The table keeps the perception data too; writing it keeps a customer
    // saved on this device (or sent by a client device) whole.
    m.insert(QStringLiteral("perception_agent"), dbBool(perceptionAgent));
    m.insert(QStringLiteral("contact"), nullable(contact));
    m.insert(QStringLiteral("comment"), nullable(comment));
    m.insert(QStringLiteral("percentage_perception"), nullable(percentagePerception));
    m.insert(QStringLiteral("type"), type);
    m.insert(QStringLiteral("person_type_id"), nullable(personTypeId));
    m.insert(QStringLiteral("status"), dbBool(status));
    m.insert(QStringLiteral("sync_status"), syncStatus);
    m.insert(QStringLiteral("created_at"), isoText(createdAt));
    m.insert(QStringLiteral("updated_at"), isoText(updatedAt));
    return m;
}

QVariantMap Person::toMapForApi() const
{
    QVariantMap m;
    if (remoteId)
        m.insert(QStringLiteral("id"), *remoteId);
    writeJsonBody(*this, m);
    return m;
}

QVariantMap Person::toMapForApiLocal() const
{
    QVariantMap m;
    m.insert(QStringLiteral("id"), nullable(id));
    m.insert(QStringLiteral("remote_id"), nullable(remoteId));
    writeJsonBody(*this, m);
    return m;
}
