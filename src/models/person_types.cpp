#include "person_types.h"

#include "catalog_fields.h"

namespace {

using namespace catalogFields;

const QString kId = QStringLiteral("id");
const QString kCreatedAt = QStringLiteral("created_at");
const QString kUpdatedAt = QStringLiteral("updated_at");

// The entry's numeric id, kept from the back office: the element's "id"
// (an integer or null, 0 when null) is both ids; the row must hold both as
// integers.
Field<PersonTypes> numericIds()
{
    Field<PersonTypes> f;
    f.read = [](PersonTypes &t, const QVariantMap &map, FieldSource source) {
        if (source == FieldSource::Api) {
            t.id = readIntStrict(map.value(kId), kId).value_or(0);
            t.remoteId = t.id;
            return;
        }
        t.id = readIntRequired(map.value(kId), kId);
        t.remoteId = readIntRequired(map.value(QStringLiteral("remote_id")), QStringLiteral("remote_id"));
    };
    f.write = [](const PersonTypes &t, FieldWriter, QVariantMap &out) {
        out.insert(kId, t.id);
        out.insert(QStringLiteral("remote_id"), t.remoteId);
    };
    return f;
}

// The element's dates as every catalogue's; the row must hold both (null
// fails before either is parsed).
Field<PersonTypes> rowDatesRequired()
{
    Field<PersonTypes> f = dates<PersonTypes>();
    const auto readElement = f.read;
    f.read = [readElement](PersonTypes &t, const QVariantMap &map, FieldSource source) {
        if (source == FieldSource::Api) {
            readElement(t, map, source);
            return;
        }
        for (const QString &key : {kCreatedAt, kUpdatedAt})
            if (isNullValue(map.value(key)))
                throwShapeError(key, "una fecha");
        t.createdAt = readIsoDateRequired(map.value(kCreatedAt), kCreatedAt);
        t.updatedAt = readIsoDateRequired(map.value(kUpdatedAt), kUpdatedAt);
    };
    return f;
}

const FieldTable<PersonTypes> kPersonTypeFields{
    numericIds(),
    text(QStringLiteral("description"), &PersonTypes::description),
    rowDatesRequired(),
    rowSyncStatus<PersonTypes>(),
};

} // namespace

const FieldTable<PersonTypes> &PersonTypes::fieldTable() { return kPersonTypeFields; }
template struct MapRecord<PersonTypes, true>;
