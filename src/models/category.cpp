/*
 * Maps a category to and from its keyed forms through one field table, and makes new or changed
 * categories as separate values. The row form starts from that table and then settles the two
 * dates.
 */
#include "category.h"

#include "record_fields.h"

namespace {

using namespace fields;

// The sync state goes only into the row and the local server's form; the back office is not sent
// it.
const FieldTable<Category> kCategoryFields{
    ids(&Category::id, &Category::remoteId),
    textOr("name", &Category::name, "N/A"),
    optDate("created_at", &Category::createdAt),
    optDate("updated_at", &Category::updatedAt),
    flag("status", &Category::status),
    syncStatus(&Category::syncStatus).in(ToRow | ToLocal),
};

} // namespace

const FieldTable<Category> &Category::fieldTable() { return kCategoryFields; }
template struct TableRecord<Category, ToApi | ToLocal>;

QVariantMap Category::toMapForDb() const
{
    // Both dates are required columns: a category that came without them is
    // stamped now rather than refused.
    const DateTime now = DateTime::stampNow();
    QVariantMap m = kCategoryFields.write(*this, ToRow);
    // insert replaces what the table wrote under the same key, so these lines must follow write.
    // Sharing one stamp makes both dates equal when both are missing.
    m.insert(QStringLiteral("created_at"), (createdAt ? *createdAt : now).toIsoString());
    m.insert(QStringLiteral("updated_at"), (updatedAt ? *updatedAt : now).toIsoString());
    return m;
}

Category Category::copyWith(const Changes &changes) const
{
    return withChanges(*this, changes.id, changes.name, changes.syncStatus, changes.updatedAt);
}

Category Category::newNamed(const QString &typedName)
{
    Category category;
    category.name = typedName.toUpper();
    category.createdAt = DateTime::stampNow();
    // Copied rather than stamped again, so a new category's two dates match exactly. Both ids stay
    // empty here.
    category.updatedAt = category.createdAt;
    category.status = true;
    category.syncStatus = QStringLiteral("PENDING_CREATE");
    return category;
}
