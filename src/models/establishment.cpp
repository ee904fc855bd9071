/*
 * Maps a branch between its struct and the row, back-office and local-server maps. The readers are
 * chosen to accept whatever arrives: other kinds become text, empty optional texts become none and
 * unreadable dates become now, so that a read does not fail. fieldTable() gives the table to the
 * TableRecord base, which does the reading and writing.
 */
#include "establishment.h"

#include "record_fields.h"

namespace {

using namespace fields;

using E = Establishment;

// Optional text where the empty text means none; other kinds by their text form.
std::optional<QString> readTextEmptyAsNull(const QVariant &v, const QString &)
{
    // Tested before the conversion, so that a null is never turned into text.
    if (isNullValue(v))
        return std::nullopt;
    // A number is accepted too: 15 reads as "15".
    const QString s = textForm(v);
    if (s.isEmpty())
        return std::nullopt;
    return s;
}

Field<E> optionalText(const QString &key, std::optional<QString> E::*member)
{
    // Since "" is read as none and none is written as null, an empty text in the input goes out as
    // null.
    return make(key, member, readTextEmptyAsNull, orNull);
}

// A date-time as the variant C reader gives it (ISO text or epoch
// milliseconds, anything else now).
Field<E> dateC(const QString &key, DateTime E::*member)
{
    // 1700000000000 is read as 2023-11-14 22:13:20 UTC and then written as ISO text, so a date
    // that came as a number does not go out as one.
    return make(key, member, byValue(parseDateTimeC), asIso);
}

// A read replaces the member initialisers: without "sync_status" in the map the state is "", not
// "SYNCED". That key is written to the row only.
const FieldTable<Establishment> kEstablishmentFields{
    ids(&E::id, &E::remoteId),
    anyText("description", &E::description),
    optionalText("country_id", &E::countryId),
    optionalText("department_id", &E::departmentId),
    optionalText("province_id", &E::provinceId),
    optionalText("district_id", &E::districtId),
    anyText("address", &E::address),
    optionalText("email", &E::email),
    optionalText("telephone", &E::telephone),
    anyText("code", &E::code),
    optionalText("aditional_information", &E::aditionalInformation),
    optionalText("web_address", &E::webAddress),
    optionalText("trade_address", &E::tradeAddress),
    dateC("created_at", &E::createdAt),
    dateC("updated_at", &E::updatedAt),
    optInt("customer_id", &E::customerId),
    optionalText("printer_name", &E::printerName),
    flag("default_document_type_03", &E::defaultDocumentType03, parseBool),
    flag("printer_document_type_01", &E::printerDocumentType01, parseBool),
    flag("printer_document_type_03", &E::printerDocumentType03, parseBool),
    flag("printer_document_type_80", &E::printerDocumentType80, parseBool),
    optionalText("logo", &E::logo),
    anyText("sync_status", &E::syncStatus).in(ToRow),
};

} // namespace

const FieldTable<Establishment> &Establishment::fieldTable() { return kEstablishmentFields; }
template struct TableRecord<Establishment>;
