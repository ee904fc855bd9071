#include "person.h"

#include "record_fields.h"

namespace {

using namespace fields;

// Dates of a customer: ISO text only; anything else (or nothing) gives none.
std::optional<DateTime> readTextDate(const QVariant &v, const QString &)
{
    const QString text = parseString(v);
    if (text.isEmpty())
        return std::nullopt;
    return DateTime::parseIso(text);
}

const FieldTable<Person> kPersonFields{
    ids(&Person::id, &Person::remoteId),
    anyText("number", &Person::number),
    anyText("name", &Person::name),
    optFlag("enabled", &Person::enabled),
    anyText("identity_document_type_id", &Person::identityDocumentTypeId),
    // The description comes from the list query; the row has no such column.
    anyText("identity_document_type", &Person::identityDocumentType).in(ToApi | ToLocal),
    optText("trade_name", &Person::tradeName),
    optText("country_id", &Person::countryId),
    optText("department_id", &Person::departmentId),
    optText("province_id", &Person::provinceId),
    optText("district_id", &Person::districtId),
    optText("address", &Person::address),
    optText("condition", &Person::condition),
    optText("state", &Person::state),
    optText("email", &Person::email),
    optText("telephone", &Person::telephone),
    // The table keeps the perception data too; writing it keeps a customer
    // saved on this device (or sent by a client device) whole.
    optFlag("perception_agent", &Person::perceptionAgent),
    optInt("person_type_id", &Person::personTypeId),
    optText("contact", &Person::contact),
    optText("comment", &Person::comment),
    optNumber("percentage_perception", &Person::percentagePerception),
    anyText("type", &Person::type),
    optFlag("status", &Person::status),
    // A map without a sync state reads as the empty text, not "SYNCED".
    anyText("sync_status", &Person::syncStatus).in(ToRow),
    optDate("created_at", &Person::createdAt, readTextDate),
    optDate("updated_at", &Person::updatedAt, readTextDate),
};

} // namespace

const FieldTable<Person> &Person::fieldTable() { return kPersonFields; }
template struct TableRecord<Person>;
