#include "catalogs.h"

#include "core/number_text.h"
#include "value_readers.h"

namespace {

const QString kId = QStringLiteral("id");
const QString kRemoteId = QStringLiteral("remote_id");
const QString kDescription = QStringLiteral("description");
const QString kShort = QStringLiteral("short");
const QString kSymbol = QStringLiteral("symbol");
const QString kActive = QStringLiteral("active");
const QString kExportation = QStringLiteral("exportation");
const QString kFree = QStringLiteral("free");
const QString kSyncStatus = QStringLiteral("sync_status");

// ---- row readers ---------------------------------------------------------------

// The value must be text; null and other kinds fail.
QString requiredText(const QVariantMap &map, const QString &key)
{
    const QVariant v = map.value(key);
    if (!isTextValue(v))
        throwShapeError(key, "un texto");
    return v.toString();
}

bool isAsciiDigits(const QString &s)
{
    if (s.isEmpty())
        return false;
    for (const QChar c : s)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    return true;
}

// "remote_id" is an integer column, so SQLite gives a code made only of
// digits back as a number ("01" as 1). The entry's own code is the same
// code, so when the number matches it the code keeps its leading zeros.
// The column may be null (an entry stored on this device, never
// downloaded): the code is then the entry's own.
QString remoteCode(const QVariantMap &map, const QString &code)
{
    const QVariant v = map.value(kRemoteId);
    if (isNullValue(v))
        return code;
    if (isTextValue(v))
        return v.toString();
    if (isIntValue(v)) {
        const qint64 n = v.toLongLong();
        if (isAsciiDigits(code) && NumberText::parseInteger(code) == n)
            return code;
        return NumberText::fromInt(n);
    }
    throwShapeError(kRemoteId, "un texto o un entero");
}


// A stored flag is true only when it holds the number 1.
bool equalsOne(const QVariant &v)
{
    if (isIntValue(v))
        return v.toLongLong() == 1;
    if (isDoubleValue(v))
        return v.toDouble() == 1.0;
    return false;
}

DateTime requiredIsoDate(const QVariantMap &map, const QString &key)
{
    const QVariant v = map.value(key);
    if (v.metaType() == QMetaType::fromType<DateTime>())
        return v.value<DateTime>();
    if (isTextValue(v)) {
        if (const auto parsed = DateTime::parseIso(v.toString()))
            return *parsed;
    }
    throwShapeError(key, "una fecha ISO-8601");
}

// "updated_at" may be null in the row (never changed since it was stored):
// the entry was last changed when it was created.
DateTime updatedOrCreated(const QVariantMap &map, const DateTime &createdAt)
{
    if (isNullValue(map.value(QStringLiteral("updated_at"))))
        return createdAt;
    return requiredIsoDate(map, QStringLiteral("updated_at"));
}

// ---- catalogue-object readers -------------------------------------------------

// null gives ""; a text is kept; any other kind fails.
QString apiText(const QVariantMap &map, const QString &key)
{
    return readStringStrict(map.value(key), key);
}

// null stays none; a boolean is kept; any other kind (1 included) fails.
std::optional<bool> apiFlag(const QVariantMap &map, const QString &key)
{
    const QVariant v = map.value(key);
    if (isNullValue(v))
        return std::nullopt;
    if (isBoolValue(v))
        return v.toBool();
    throwShapeError(key, "un booleano");
}

// null gives the current local time; otherwise ISO-8601 text or a failure.
DateTime apiDate(const QVariantMap &map, const QString &key)
{
    if (isNullValue(map.value(key)))
        return DateTime::now();
    return requiredIsoDate(map, key);
}

// ---- row writers ------------------------------------------------------------------

int rowFlag(const std::optional<bool> &b)
{
    return dbBool(b.value_or(false));
}

} // namespace

// ---- CatAffectationIgvTypes ----------------------------------------------------

CatAffectationIgvTypes CatAffectationIgvTypes::fromApi(const QVariantMap &map)
{
    CatAffectationIgvTypes c;
    c.id = apiText(map, kId);
    c.remoteId = c.id;
    c.description = apiText(map, kDescription);
    c.active = apiFlag(map, kActive);
    c.exportation = apiFlag(map, kExportation);
    c.free = apiFlag(map, kFree);
    return c;
}

CatAffectationIgvTypes CatAffectationIgvTypes::fromMap(const QVariantMap &map)
{
    CatAffectationIgvTypes c;
    c.id = requiredText(map, kId);
    c.remoteId = remoteCode(map, c.id);
    c.active = equalsOne(map.value(kActive));
    c.exportation = equalsOne(map.value(kExportation));
    c.free = equalsOne(map.value(kFree));
    c.description = requiredText(map, kDescription);
    c.syncStatus = requiredText(map, kSyncStatus);
    return c;
}

QVariantMap CatAffectationIgvTypes::toMap() const
{
    return {
        {kId, id},
        {kRemoteId, remoteId},
        {kActive, rowFlag(active)},
        {kExportation, rowFlag(exportation)},
        {kFree, rowFlag(free)},
        {kDescription, description},
        {kSyncStatus, syncStatus},
    };
}

// ---- CatCurrencyTypes -------------------------------------------------------------

CatCurrencyTypes CatCurrencyTypes::fromApi(const QVariantMap &map)
{
    CatCurrencyTypes c;
    c.id = apiText(map, kId);
    c.remoteId = c.id;
    c.description = apiText(map, kDescription);
    c.symbol = apiText(map, kSymbol);
    c.active = apiFlag(map, kActive);
    return c;
}

CatCurrencyTypes CatCurrencyTypes::fromMap(const QVariantMap &map)
{
    CatCurrencyTypes c;
    c.id = requiredText(map, kId);
    c.remoteId = remoteCode(map, c.id);
    c.description = requiredText(map, kDescription);
    c.symbol = requiredText(map, kSymbol);
    c.active = equalsOne(map.value(kActive));
    c.syncStatus = requiredText(map, kSyncStatus);
    return c;
}

QVariantMap CatCurrencyTypes::toMap() const
{
    return {
        {kId, id},
        {kRemoteId, remoteId},
        {kDescription, description},
        {kSymbol, symbol},
        {kActive, rowFlag(active)},
        {kSyncStatus, syncStatus},
    };
}

// ---- CatDocumentTypes -------------------------------------------------------------

CatDocumentTypes CatDocumentTypes::fromApi(const QVariantMap &map)
{
    CatDocumentTypes c;
    c.id = apiText(map, kId);
    c.remoteId = c.id;
    c.description = apiText(map, kDescription);
    c.short_ = apiText(map, kShort);
    c.active = apiFlag(map, kActive);
    c.createdAt = apiDate(map, QStringLiteral("createdAt"));
    c.updatedAt = apiDate(map, QStringLiteral("updatedAt"));
    return c;
}

CatDocumentTypes CatDocumentTypes::fromMap(const QVariantMap &map)
{
    CatDocumentTypes c;
    c.id = requiredText(map, kId);
    c.remoteId = remoteCode(map, c.id);
    c.description = requiredText(map, kDescription);
    c.short_ = requiredText(map, kShort);
    c.active = equalsOne(map.value(kActive));
    c.createdAt = requiredIsoDate(map, QStringLiteral("created_at"));
    c.updatedAt = updatedOrCreated(map, c.createdAt);
    c.syncStatus = requiredText(map, kSyncStatus);
    return c;
}

QVariantMap CatDocumentTypes::toMap() const
{
    return {
        {kId, id},
        {kRemoteId, remoteId},
        {kDescription, description},
        {kShort, short_},
        {kActive, rowFlag(active)},
        {QStringLiteral("created_at"), isoText(createdAt)},
        {QStringLiteral("updated_at"), isoText(updatedAt)},
        {kSyncStatus, syncStatus},
    };
}

// ---- CatIdentityDocumentTypes -----------------------------------------------------

CatIdentityDocumentTypes CatIdentityDocumentTypes::fromApi(const QVariantMap &map)
{
    CatIdentityDocumentTypes c;
    c.id = apiText(map, kId);
    c.remoteId = c.id;
    c.description = apiText(map, kDescription);
    c.active = apiFlag(map, kActive);
    return c;
}

CatIdentityDocumentTypes CatIdentityDocumentTypes::fromMap(const QVariantMap &map)
{
    CatIdentityDocumentTypes c;
    c.id = requiredText(map, kId);
    c.remoteId = remoteCode(map, c.id);
    c.active = equalsOne(map.value(kActive));
    c.description = requiredText(map, kDescription);
    c.syncStatus = requiredText(map, kSyncStatus);
    return c;
}

QVariantMap CatIdentityDocumentTypes::toMap() const
{
    return {
        {kId, id},
        {kRemoteId, remoteId},
        {kActive, rowFlag(active)},
        {kDescription, description},
        {kSyncStatus, syncStatus},
    };
}

// ---- CatPaymentMethodTypes --------------------------------------------------------

CatPaymentMethodTypes CatPaymentMethodTypes::fromApi(const QVariantMap &map)
{
    CatPaymentMethodTypes c;
    c.id = apiText(map, kId);
    c.remoteId = c.id;
    c.description = apiText(map, kDescription);
    c.active = apiFlag(map, kActive);
    return c;
}

CatPaymentMethodTypes CatPaymentMethodTypes::fromMap(const QVariantMap &map)
{
    CatPaymentMethodTypes c;
    c.id = requiredText(map, kId);
    c.remoteId = remoteCode(map, c.id);
    c.description = requiredText(map, kDescription);
    c.active = equalsOne(map.value(kActive));
    c.syncStatus = requiredText(map, kSyncStatus);
    return c;
}

QVariantMap CatPaymentMethodTypes::toMap() const
{
    return {
        {kId, id},
        {kRemoteId, remoteId},
        {kDescription, description},
        {kActive, rowFlag(active)},
        {kSyncStatus, syncStatus},
    };
}

// ---- CatUnitType ------------------------------------------------------------------

CatUnitType CatUnitType::fromApi(const QVariantMap &map)
{
    CatUnitType c;
    c.id = apiText(map, kId);
    c.remoteId = c.id;
    c.active = apiFlag(map, kActive);
    c.description = apiText(map, kDescription);
    c.createdAt = apiDate(map, QStringLiteral("createdAt"));
    c.updatedAt = apiDate(map, QStringLiteral("updatedAt"));
    return c;
}

CatUnitType CatUnitType::fromMap(const QVariantMap &map)
{
    CatUnitType c;
    c.id = requiredText(map, kId);
    c.remoteId = remoteCode(map, c.id);
    c.active = equalsOne(map.value(kActive));
    c.symbol = readStringOrNullStrict(map.value(kSymbol), kSymbol);
    c.description = requiredText(map, kDescription);
    c.createdAt = requiredIsoDate(map, QStringLiteral("created_at"));
    c.updatedAt = updatedOrCreated(map, c.createdAt);
    c.syncStatus = requiredText(map, kSyncStatus);
    return c;
}

QVariantMap CatUnitType::toMap() const
{
    return {
        {kId, id},
        {kRemoteId, remoteId},
        {kActive, rowFlag(active)},
        {kSymbol, nullable(symbol)},
        {kDescription, description},
        {QStringLiteral("created_at"), isoText(createdAt)},
        {QStringLiteral("updated_at"), isoText(updatedAt)},
        {kSyncStatus, syncStatus},
    };
}

// ---- CatPermission ----------------------------------------------------------------

CatPermission CatPermission::fromMap(const QVariantMap &map)
{
    CatPermission c;
    c.id = parseString(map.value(kId));
    const QVariant remote = map.value(kRemoteId);
    if (!isNullValue(remote))
        c.remoteId = NumberText::parseInteger(textForm(remote));
    c.name = readStringStrict(map.value(QStringLiteral("name")), QStringLiteral("name"));
    c.description = readStringOrNullStrict(map.value(kDescription), kDescription);
    c.permissionType = readStringStrict(map.value(QStringLiteral("permission_type")), QStringLiteral("permission_type"));
    c.active = parseBoolStrict(map.value(kActive));
    const QVariant sync = map.value(kSyncStatus);
    if (!isNullValue(sync))
        c.syncStatus = readStringStrict(sync, kSyncStatus);
    return c;
}

QVariantMap CatPermission::toMapForDb() const
{
    return {
        {kId, id},
        {kRemoteId, nullable(remoteId)},
        {QStringLiteral("name"), name},
        {kDescription, nullable(description)},
        {QStringLiteral("permission_type"), permissionType},
        {kActive, dbBool(active)},
        {kSyncStatus, syncStatus},
    };
}
