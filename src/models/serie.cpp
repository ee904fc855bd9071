/*
 * Binds each key of a numbering series to its member in one table, from which the base's reader
 * and writers are instantiated here, and makes copies of a series with another id or sync status.
 */
#include "serie.h"

#include "record_fields.h"

namespace {

using namespace fields;

const FieldTable<Serie> kSerieFields{
    ids(&Serie::id, &Serie::remoteId),
    intOr("establishment_id", &Serie::establishmentId, 1),
    text("document_type_id", &Serie::documentTypeId),
    text("number", &Serie::number),
    flag("contingency", &Serie::contingency),
    date("created_at", &Serie::createdAt),
    date("updated_at", &Serie::updatedAt),
    intOr("correlative", &Serie::correlative, 1),
    intOr("around", &Serie::around, 1),
    // Unlike most records, the back-office form carries the mark too.
    syncStatus(&Serie::syncStatus).in(ToRow | ToApi),
};

} // namespace

const FieldTable<Serie> &Serie::fieldTable() { return kSerieFields; }
template struct TableRecord<Serie>;

Serie Serie::copyWith(std::optional<qint64> newId, std::optional<QString> newSyncStatus) const
{
    // Start from a full copy; an argument of none means "keep", so a copy can replace the id but
    // cannot clear it.
    Serie s = *this;
    if (newId)
        s.id = newId;
    if (newSyncStatus)
        s.syncStatus = *newSyncStatus;
    return s;
}
