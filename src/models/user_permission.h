#pragma once

#include "core/date_time.h"

#include <QMetaType>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <optional>

// A named permission granted to a user (table "user_permissions"), such as
// "sales.purchase_unit_price". The row is also its shop-server form.
struct UserPermission {
    std::optional<qint64> id;
    std::optional<qint64> remoteId;
    qint64 userId = 0; // the user's local id
    QString permissionId; // code in "cat_permissions"
    DateTime createdAt = DateTime::now();
    QString syncStatus = QStringLiteral("SYNCED");

    // A map is read key by key; a text is taken as the permission's code (the
    // back office may send codes only); anything else gives an empty code in
    // state "ERROR_MAPPING". Throws FormatException only for a map whose
    // "created_at" is not ISO-8601 text or whose "sync_status" is not a text.
    static UserPermission fromMap(const QVariant &value);
    static UserPermission fromMap(const QVariantMap &map);

    QVariantMap toMapForDb() const;
};

Q_DECLARE_METATYPE(UserPermission)
