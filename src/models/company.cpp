#include "company.h"

#include "core/number_text.h"
#include "record_fields.h"

namespace {

using namespace fields;

using C = Company;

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

Field<C> companyInt(const QString &key, std::optional<qint64> C::*member)
{
    return optInt(key, member, readCompanyInt);
}

// A service credential: kept in memory and sent to the back office, never
// stored on the device (the row writes null).
Field<C> credential(const QString &key, std::optional<QString> C::*member)
{
    return optText(key, member).writtenFor(ToRow, [](const C &) { return QVariant(); });
}

// The row writes "id" even when null, which lets the database assign it:
// as the local server's form writes both ids. The back-office form sends the
// back office's id as "id" when there is one.
Field<C> companyIds()
{
    Field<C> f = ids(&C::id, &C::remoteId, readCompanyInt);
    f.write = [write = f.write](const C &c, FieldWriter w, QVariantMap &out) { write(c, w == ToRow ? ToLocal : w, out); };
    return f;
}

Field<C> extras()
{
    Field<C> f;
    f.read = [](C &c, const QVariantMap &map, FieldSource) {
        c.syncStatus = QStringLiteral("SYNCED"); // whatever the source says
        c.modulesAndLevels = readModulesAndLevels(map.value(QStringLiteral("modules_and_levels")));
    };
    f.write = [](const C &c, FieldWriter, QVariantMap &out) { out.insert(QStringLiteral("sync_status"), c.syncStatus); };
    f.writers = ToRow;
    return f;
}

const FieldTable<Company> kCompanyFields{
    companyIds(),
    companyInt("identity_document_type_id", &C::identityDocumentTypeId),
    optText("number", &C::number),
    text("name", &C::name),
    text("trade_name", &C::tradeName),
    optText("soap_send_id", &C::soapSendId),
    optText("soap_type_id", &C::soapTypeId),
    credential("soap_username", &C::soapUsername),
    credential("soap_password", &C::soapPassword),
    optText("soap_url", &C::soapUrl),
    optText("certificate", &C::certificate),
    optText("certificate_due", &C::certificateDue),
    optText("logo", &C::logo),
    optText("detraction_account", &C::detractionAccount),
    optText("logo_store", &C::logoStore),
    optText("img_firm", &C::imgFirm),
    companyInt("operation_amazonia", &C::operationAmazonia),
    date("created_at", &C::createdAt),
    date("updated_at", &C::updatedAt),
    credential("soap_username_guides", &C::soapUsernameGuides),
    credential("soap_password_guides", &C::soapPasswordGuides),
    credential("soap_clientid_guides", &C::soapClientidGuides),
    credential("soap_clientsecret_guides", &C::soapClientsecretGuides),
    extras(),
};

} // namespace

const FieldTable<Company> &Company::fieldTable() { return kCompanyFields; }
template struct TableRecord<Company, ToRow | ToApi>;

QVariantMap Company::toShopMap() const
{
    QVariantMap map = toMapForDb();
    map.removeIf([](const auto &entry) { return isCredentialKey(entry.key()); });
    return map;
}
