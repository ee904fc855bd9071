/*
 * Reads a granted permission from a finished record, a map or a bare code, and writes it back as a
 * row. The QVariant overload of fromMap chooses by the kind of value and hands a map to the
 * QVariantMap overload, which runs the field table.
 */
#include "user_permission.h"

#include "record_fields.h"

namespace {

using namespace fields;

// "created_at": null keeps the time the grant was made here; otherwise it
// must be ISO-8601 text.
Field<UserPermission> createdAt()
{
    // Starts from the ordinary date field and replaces only its reader.
    Field<UserPermission> f = date("created_at", &UserPermission::createdAt);
    f.read = [](UserPermission &p, const QVariantMap &map, FieldSource) {
        const QVariant created = map.value(QStringLiteral("created_at"));
        if (isNullValue(created))
            return;
        // A value that is not text becomes none, just like unreadable text, so the one test below
        // refuses both.
        const auto d = isTextValue(created) ? DateTime::parseIso(created.toString()) : std::nullopt;
        if (!d)
            throwShapeError(QStringLiteral("created_at"), "una fecha ISO-8601");
        p.createdAt = *d;
    };
    return f;
}

const FieldTable<UserPermission> kPermissionFields{
    ids(&UserPermission::id, &UserPermission::remoteId),
    intOr("user_id", &UserPermission::userId),
    anyText("permission_id", &UserPermission::permissionId),
    createdAt(),
    syncStatus(&UserPermission::syncStatus),
};

} // namespace

UserPermission UserPermission::fromMap(const QVariant &value)
{
    // A finished record is not a map; without this test it would end as "ERROR_MAPPING".
    if (value.metaType() == QMetaType::fromType<UserPermission>())
        return value.value<UserPermission>();
    if (isMapValue(value))
        return fromMap(toVariantMap(value));
    UserPermission p;
    if (isTextValue(value)) {
        // Only the code is known here: both ids stay none and userId stays 0.
        p.permissionId = value.toString();
    } else {
        p.permissionId = QString(QLatin1String(""));
        p.syncStatus = QStringLiteral("ERROR_MAPPING");
    }
    return p;
}

UserPermission UserPermission::fromMap(const QVariantMap &map) { return kPermissionFields.read(map); }
QVariantMap UserPermission::toMapForDb() const { return kPermissionFields.write(*this, ToRow); }
