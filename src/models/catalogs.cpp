#include "catalogs.h"

#include "core/number_text.h"
#include "record_fields.h"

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

// ---- catalogue fields ------------------------------------------------------------
// Each kind reads a catalogue element (FieldSource::Api) and a stored row
// (FieldSource::Row) by its own rule and writes the row.

// The entry's code: "id" as text, and "remote_id" the same code (see
// remoteCode for the row).
template<typename C>
Field<C> code()
{
    Field<C> f;
    f.read = [](C &c, const QVariantMap &map, FieldSource source) {
        if (source == FieldSource::Api) {
            c.id = apiText(map, kId);
            c.remoteId = c.id;
        } else {
            c.id = requiredText(map, kId);
            c.remoteId = remoteCode(map, c.id);
        }
    };
    f.write = [](const C &c, FieldWriter, QVariantMap &out) {
        out.insert(kId, c.id);
        out.insert(kRemoteId, c.remoteId);
    };
    return f;
}

// Text: the element may leave it null (""), the row must hold text.
template<typename C>
Field<C> text(const QString &key, QString C::*member)
{
    Field<C> f;
    f.read = [key, member](C &c, const QVariantMap &map, FieldSource source) {
        c.*member = source == FieldSource::Api ? apiText(map, key) : requiredText(map, key);
    };
    f.write = [key, member](const C &c, FieldWriter, QVariantMap &out) { out.insert(key, c.*member); };
    return f;
}

// A flag: a boolean or null in the element, 1 for true in the row; the row
// stores 0/1, none as 0.
template<typename C>
Field<C> flag(const QString &key, std::optional<bool> C::*member)
{
    Field<C> f;
    f.read = [key, member](C &c, const QVariantMap &map, FieldSource source) {
        c.*member = source == FieldSource::Api ? apiFlag(map, key) : std::optional<bool>(equalsOne(map.value(key)));
    };
    f.write = [key, member](const C &c, FieldWriter, QVariantMap &out) {
        out.insert(key, dbBool((c.*member).value_or(false)));
    };
    return f;
}

// Creation and update dates: "createdAt"/"updatedAt" in the element (null
// gives now), "created_at"/"updated_at" in the row (see updatedOrCreated).
template<typename C>
Field<C> dates()
{
    Field<C> f;
    f.read = [](C &c, const QVariantMap &map, FieldSource source) {
        if (source == FieldSource::Api) {
            c.createdAt = apiDate(map, QStringLiteral("createdAt"));
            c.updatedAt = apiDate(map, QStringLiteral("updatedAt"));
        } else {
            c.createdAt = requiredIsoDate(map, QStringLiteral("created_at"));
            c.updatedAt = updatedOrCreated(map, c.createdAt);
        }
    };
    f.write = [](const C &c, FieldWriter, QVariantMap &out) {
        out.insert(QStringLiteral("created_at"), isoText(c.createdAt));
        out.insert(QStringLiteral("updated_at"), isoText(c.updatedAt));
    };
    return f;
}

// The row's "sync_status", which must be text; an element's is never read.
template<typename C>
Field<C> rowSyncStatus()
{
    Field<C> f;
    f.read = [](C &c, const QVariantMap &map, FieldSource source) {
        if (source == FieldSource::Row)
            c.syncStatus = requiredText(map, kSyncStatus);
    };
    f.write = [](const C &c, FieldWriter, QVariantMap &out) { out.insert(kSyncStatus, c.syncStatus); };
    return f;
}

// Fields are read in the order of the row reader.

const FieldTable<CatAffectationIgvTypes> kAffectationFields{
    code<CatAffectationIgvTypes>(),
    flag(kActive, &CatAffectationIgvTypes::active),
    flag(kExportation, &CatAffectationIgvTypes::exportation),
    flag(kFree, &CatAffectationIgvTypes::free),
    text(kDescription, &CatAffectationIgvTypes::description),
    rowSyncStatus<CatAffectationIgvTypes>(),
};

const FieldTable<CatCurrencyTypes> kCurrencyFields{
    code<CatCurrencyTypes>(),
    text(kDescription, &CatCurrencyTypes::description),
    text(kSymbol, &CatCurrencyTypes::symbol),
    flag(kActive, &CatCurrencyTypes::active),
    rowSyncStatus<CatCurrencyTypes>(),
};

const FieldTable<CatDocumentTypes> kDocumentTypeFields{
    code<CatDocumentTypes>(),
    text(kDescription, &CatDocumentTypes::description),
    text(kShort, &CatDocumentTypes::short_),
    flag(kActive, &CatDocumentTypes::active),
    dates<CatDocumentTypes>(),
    rowSyncStatus<CatDocumentTypes>(),
};

const FieldTable<CatIdentityDocumentTypes> kIdentityTypeFields{
    code<CatIdentityDocumentTypes>(),
    flag(kActive, &CatIdentityDocumentTypes::active),
    text(kDescription, &CatIdentityDocumentTypes::description),
    rowSyncStatus<CatIdentityDocumentTypes>(),
};

const FieldTable<CatPaymentMethodTypes> kPaymentMethodTypeFields{
    code<CatPaymentMethodTypes>(),
    text(kDescription, &CatPaymentMethodTypes::description),
    flag(kActive, &CatPaymentMethodTypes::active),
    rowSyncStatus<CatPaymentMethodTypes>(),
};

// The catalogue object's units carry no symbol: only the row is read for it.
Field<CatUnitType> rowSymbol()
{
    Field<CatUnitType> f;
    f.read = [](CatUnitType &c, const QVariantMap &map, FieldSource source) {
        if (source == FieldSource::Row)
            c.symbol = readStringOrNullStrict(map.value(kSymbol), kSymbol);
    };
    f.write = [](const CatUnitType &c, FieldWriter, QVariantMap &out) { out.insert(kSymbol, nullable(c.symbol)); };
    return f;
}

const FieldTable<CatUnitType> kUnitTypeFields{
    code<CatUnitType>(),
    flag(kActive, &CatUnitType::active),
    rowSymbol(),
    text(kDescription, &CatUnitType::description),
    dates<CatUnitType>(),
    rowSyncStatus<CatUnitType>(),
};

} // namespace

#define POS_CATALOG_READERS(Type, table)                                                                              \
    Type Type::fromApi(const QVariantMap &map) { return table.read(map, FieldSource::Api); }                      \
    Type Type::fromMap(const QVariantMap &map) { return table.read(map, FieldSource::Row); }                      \
    QVariantMap Type::toMap() const { return table.write(*this, ToRow); }

POS_CATALOG_READERS(CatAffectationIgvTypes, kAffectationFields)
POS_CATALOG_READERS(CatCurrencyTypes, kCurrencyFields)
POS_CATALOG_READERS(CatDocumentTypes, kDocumentTypeFields)
POS_CATALOG_READERS(CatIdentityDocumentTypes, kIdentityTypeFields)
POS_CATALOG_READERS(CatPaymentMethodTypes, kPaymentMethodTypeFields)
POS_CATALOG_READERS(CatUnitType, kUnitTypeFields)

#undef POS_CATALOG_READERS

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
