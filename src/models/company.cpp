#include "company.h"

#include "core/number_text.h"
#include "value_readers.h"

namespace {

// Integers of the company: booleans give 1 or 0, anything else goes through
// its text form, so the double 12.0 gives none.
std::optional<qint64> readCompanyInt(const QVariant &v)
{
    if (isNullValue(v))
        return std::nullopt;
    if (isBoolValue(v))
        return v.toBool() ? 1 : 0;
    if (isIntValue(v))
        return v.toLongLong();
    return NumberText::parseInteger(textForm(v));
}

ModuleAndLevels readModulesAndLevels(const QVariant &v)
{
    if (v.metaType() == QMetaType::fromType<ModuleAndLevels>())
        return v.value<ModuleAndLevels>();
    if (isMapValue(v))
        return ModuleAndLevels::fromMap(toVariantMap(v));
    return {};
}

// The columns that carry the invoicing and guides service credentials.
bool isCredentialKey(const QString &key)
{
    static const QStringList keys = {
        QStringLiteral("soap_username"),        QStringLiteral("soap_password"),
        QStringLiteral("certificate"),          QStringLiteral("soap_username_guides"),
        QStringLiteral("soap_password_guides"), QStringLiteral("soap_clientid_guides"),
        QStringLiteral("soap_clientsecret_guides"),
    };
    return keys.contains(key);
}

} // namespace

Company Company::fromMap(const QVariantMap &map)
{
    const auto text = [&map](const char *key) {
        const QString k = QString::fromLatin1(key);
        return readStringOrNullStrict(map.value(k), k);
    };
    Company c;
    c.id = readCompanyInt(map.value(QStringLiteral("id")));
    c.remoteId = readCompanyInt(map.value(QStringLiteral("remote_id")));
    c.identityDocumentTypeId = readCompanyInt(map.value(QStringLiteral("identity_document_type_id")));
    c.number = text("number");
    c.name = readStringStrict(map.value(QStringLiteral("name")), QStringLiteral("name"));
    c.tradeName = readStringStrict(map.value(QStringLiteral("trade_name")), QStringLiteral("trade_name"));
    c.soapSendId = text("soap_send_id");
    c.soapTypeId = text("soap_type_id");
    c.soapUsername = text("soap_username");
    c.soapPassword = text("soap_password");
    c.soapUrl = text("soap_url");
    c.certificate = text("certificate");
    c.certificateDue = text("certificate_due");
    c.logo = text("logo");
    c.detractionAccount = text("detraction_account");
    c.logoStore = text("logo_store");
    c.imgFirm = text("img_firm");
    c.operationAmazonia = readCompanyInt(map.value(QStringLiteral("operation_amazonia")));
    c.createdAt = readIsoDateRequired(map.value(QStringLiteral("created_at")), QStringLiteral("created_at"));
    c.updatedAt = readIsoDateRequired(map.value(QStringLiteral("updated_at")), QStringLiteral("updated_at"));
    c.soapUsernameGuides = text("soap_username_guides");
    c.soapPasswordGuides = text("soap_password_guides");
    c.soapClientidGuides = text("soap_clientid_guides");
    c.soapClientsecretGuides = text("soap_clientsecret_guides");
    c.syncStatus = QStringLiteral("SYNCED"); // whatever the source says
    c.modulesAndLevels = readModulesAndLevels(map.value(QStringLiteral("modules_and_levels")));
    return c;
}

QVariantMap Company::toMapForDb() const
{
    QVariantMap row;
    row.insert(QStringLiteral("id"), nullable(id)); // null lets the database assign it
    row.insert(QStringLiteral("remote_id"), nullable(remoteId));
    row.insert(QStringLiteral("identity_document_type_id"), nullable(identityDocumentTypeId));
    row.insert(QStringLiteral("number"), nullable(number));
    row.insert(QStringLiteral("name"), name);
    row.insert(QStringLiteral("trade_name"), tradeName);
    row.insert(QStringLiteral("soap_send_id"), nullable(soapSendId));
    row.insert(QStringLiteral("soap_type_id"), nullable(soapTypeId));
    row.insert(QStringLiteral("soap_username"), QVariant()); // never stored on the device
    row.insert(QStringLiteral("soap_password"), QVariant());
    row.insert(QStringLiteral("soap_url"), nullable(soapUrl));
    row.insert(QStringLiteral("certificate"), nullable(certificate));
    row.insert(QStringLiteral("certificate_due"), nullable(certificateDue));
    row.insert(QStringLiteral("logo"), nullable(logo));
    row.insert(QStringLiteral("detraction_account"), nullable(detractionAccount));
    row.insert(QStringLiteral("logo_store"), nullable(logoStore));
    row.insert(QStringLiteral("img_firm"), nullable(imgFirm));
    row.insert(QStringLiteral("operation_amazonia"), nullable(operationAmazonia));
    row.insert(QStringLiteral("created_at"), isoText(createdAt));
    row.insert(QStringLiteral("updated_at"), isoText(updatedAt));
    row.insert(QStringLiteral("soap_username_guides"), QVariant());
    row.insert(QStringLiteral("soap_password_guides"), QVariant());
    row.insert(QStringLiteral("soap_clientid_guides"), QVariant());
    row.insert(QStringLiteral("soap_clientsecret_guides"), QVariant());
    row.insert(QStringLiteral("sync_status"), syncStatus);
    return row;
}

QVariantMap Company::toShopMap() const
{
    QVariantMap map = toMapForDb();
    for (auto it = map.begin(); it != map.end();) {
        if (isCredentialKey(it.key()))
            it = map.erase(it);
        else
            ++it;
    }
    return map;
}

QVariantMap Company::toMapForApi() const
{
    QVariantMap body;
    if (remoteId)
        body.insert(QStringLiteral("id"), *remoteId);
    body.insert(QStringLiteral("identity_document_type_id"), nullable(identityDocumentTypeId));
    body.insert(QStringLiteral("number"), nullable(number));
    body.insert(QStringLiteral("name"), name);
    body.insert(QStringLiteral("trade_name"), tradeName);
    body.insert(QStringLiteral("soap_send_id"), nullable(soapSendId));
    body.insert(QStringLiteral("soap_type_id"), nullable(soapTypeId));
    body.insert(QStringLiteral("soap_username"), nullable(soapUsername));
    body.insert(QStringLiteral("soap_password"), nullable(soapPassword));
    body.insert(QStringLiteral("soap_url"), nullable(soapUrl));
    body.insert(QStringLiteral("certificate"), nullable(certificate));
    body.insert(QStringLiteral("certificate_due"), nullable(certificateDue));
    body.insert(QStringLiteral("logo"), nullable(logo));
    body.insert(QStringLiteral("detraction_account"), nullable(detractionAccount));
    body.insert(QStringLiteral("logo_store"), nullable(logoStore));
    body.insert(QStringLiteral("img_firm"), nullable(imgFirm));
    body.insert(QStringLiteral("operation_amazonia"), nullable(operationAmazonia));
    body.insert(QStringLiteral("created_at"), isoText(createdAt));
    body.insert(QStringLiteral("updated_at"), isoText(updatedAt));
    body.insert(QStringLiteral("soap_username_guides"), nullable(soapUsernameGuides));
    body.insert(QStringLiteral("soap_password_guides"), nullable(soapPasswordGuides));
    body.insert(QStringLiteral("soap_clientid_guides"), nullable(soapClientidGuides));
    body.insert(QStringLiteral("soap_clientsecret_guides"), nullable(soapClientsecretGuides));
    return body;
}
