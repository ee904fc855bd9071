/*
 * Describes each code catalogue as a table of fields, which the shared record code uses to read a
 * downloaded element or a stored row and to write the row back. The functions at the top hold the
 * rules for codes that SQLite turned into numbers, flags stored as numbers and dates left null in
 * an element. Permissions have a more lenient table of their own. The key constants must stay
 * above the tables, because objects in one file are initialized in order of definition and the
 * tables are built from those strings.
 */
#include "catalogs.h"

#include "catalog_fields.h"
#include "core/number_text.h"

namespace catalogFields {

namespace {

bool isAsciiDigits(const QString &s)
{
    if (s.isEmpty())
        return false;
    for (const QChar c : s)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    return true;
}

} // namespace

// "remote_id" is an integer column, so SQLite gives a code made only of
// digits back as a number ("01" as 1). The entry's own code is the same
// code, so when the number matches it the code keeps its leading zeros.
// The column may be null (an entry stored on this device, never
// downloaded): the code is then the entry's own.
QString remoteCode(const QVariantMap &row, const QString &code)
{
    const QString key = QStringLiteral("remote_id");
    const QVariant v = row.value(key);
    if (isNullValue(v))
        return code;
    if (isTextValue(v))
        return v.toString();
    if (isIntValue(v)) {
        const qint64 n = v.toLongLong();
        // With code "01" a stored 1 gives back "01"; with code "PEN" it gives "1". Testing for
        // digits first keeps a code with a sign or a blank from counting as a match.
        if (isAsciiDigits(code) && NumberText::parseInteger(code) == n)
            return code;
        return NumberText::fromInt(n);
    }
    throwShapeError(key, "un texto o un entero");
}

// Null, text and numbers such as 2 give false without an exception. A flag that was none is
// written as 0, so it comes back as false, not as none.
bool equalsOne(const QVariant &v)
{
    if (isIntValue(v))
        return v.toLongLong() == 1;
    if (isDoubleValue(v))
        return v.toDouble() == 1.0;
    return false;
}

DateTime dateOrNow(const QVariant &v, const QString &key)
{
    // Each date is read by its own call, so an element with both dates null gets two clock
    // readings that may differ slightly.
    if (isNullValue(v))
        return DateTime::now();
    return readIsoDateRequired(v, key);
}

} // namespace catalogFields

namespace {

using namespace catalogFields;

const QString kDescription = QStringLiteral("description");
const QString kShort = QStringLiteral("short");
const QString kSymbol = QStringLiteral("symbol");
const QString kActive = QStringLiteral("active");
const QString kExportation = QStringLiteral("exportation");
const QString kFree = QStringLiteral("free");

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

// Four fields fill five columns, because code() writes both "id" and "remote_id".
const FieldTable<CatPaymentMethodTypes> kPaymentMethodTypeFields{
    code<CatPaymentMethodTypes>(),
    text(kDescription, &CatPaymentMethodTypes::description),
    flag(kActive, &CatPaymentMethodTypes::active),
    rowSyncStatus<CatPaymentMethodTypes>(),
};

// The catalogue object's units carry no symbol: only the row is read for it.
Field<CatUnitType> rowSymbol()
{
    // The row's reader comes first and the element's second; swapping them would still compile but
    // lose the stored symbols. The element's reader ignores its value, so the result is none even
    // if a symbol were sent.
    return fields::bySource(
        kSymbol, &CatUnitType::symbol, readStringOrNullStrict,
        [](const QVariant &, const QString &) { return std::optional<QString>(); },
        fields::orNull);
}

// A row whose "updated_at" is null takes its creation date there, so writing it back stores that
// date instead of null.
const FieldTable<CatUnitType> kUnitTypeFields{
    code<CatUnitType>(),
    flag(kActive, &CatUnitType::active),
    rowSymbol(),
    text(kDescription, &CatUnitType::description),
    dates<CatUnitType>(),
    rowSyncStatus<CatUnitType>(),
};

// A permission's back-office id: the integer its value's text form spells,
// else none.
std::optional<qint64> permissionRemoteId(const QVariant &v)
{
    if (isNullValue(v))
        return std::nullopt;
    // The text "12" and the integer 12 both give 12. Text that spells no integer gives none rather
    // than an exception, so the permission is still read.
    return NumberText::parseInteger(textForm(v));
}

// The fields:: prefix matters: without it, text and flag would mean the stricter catalogue kinds,
// which tell an element from a row.
const FieldTable<CatPermission> kPermissionFields{
    fields::anyText("id", &CatPermission::id),
    fields::optInt("remote_id", &CatPermission::remoteId, permissionRemoteId),
    fields::text("name", &CatPermission::name),
    fields::optText(kDescription, &CatPermission::description),
    fields::text("permission_type", &CatPermission::permissionType),
    fields::flag(kActive, &CatPermission::active),
    fields::syncStatus(&CatPermission::syncStatus),
};

} // namespace

// These return references to file-level tables, so a static initializer in another file must not
// call them: the table might not be built yet.
const FieldTable<CatAffectationIgvTypes> &CatAffectationIgvTypes::fieldTable() { return kAffectationFields; }
const FieldTable<CatCurrencyTypes> &CatCurrencyTypes::fieldTable() { return kCurrencyFields; }
const FieldTable<CatDocumentTypes> &CatDocumentTypes::fieldTable() { return kDocumentTypeFields; }
const FieldTable<CatIdentityDocumentTypes> &CatIdentityDocumentTypes::fieldTable() { return kIdentityTypeFields; }
const FieldTable<CatPaymentMethodTypes> &CatPaymentMethodTypes::fieldTable() { return kPaymentMethodTypeFields; }
const FieldTable<CatUnitType> &CatUnitType::fieldTable() { return kUnitTypeFields; }

template struct MapRecord<CatAffectationIgvTypes, true>;
template struct MapRecord<CatCurrencyTypes, true>;
template struct MapRecord<CatDocumentTypes, true>;
template struct MapRecord<CatIdentityDocumentTypes, true>;
template struct MapRecord<CatPaymentMethodTypes, true>;
template struct MapRecord<CatUnitType, true>;

const FieldTable<CatPermission> &CatPermission::fieldTable() { return kPermissionFields; }
template struct TableRecord<CatPermission, ToRow>;

