#pragma once

#include "table_record.h"

#include <QMetaType>
#include <QString>
#include <QVariantMap>

#include <optional>

// A module granted to a user (table "module_user"). Its reader and writers
// are declared here rather than taken from TableRecord: callers build grants
// with designated initializers, which a base class would not allow cleanly.
struct ModuleUser {
    std::optional<qint64> id;
    std::optional<qint64> remoteId;
    qint64 moduleId = 0;
    qint64 userId = 0; // the user's local id (0 while the user has no row)
    QString syncStatus = QStringLiteral("SYNCED");

    // Throws FormatException when "module_id" or "user_id" is missing or not a whole number.
    static ModuleUser fromMap(const QVariantMap &map);
    QVariantMap toMapForDb() const;
    QVariantMap toMapForApiLocal() const;
};

// A module level (menu entry) granted to a user (table "module_level_user").
struct ModuleLevelUser : TableRecord<ModuleLevelUser, ToRow | ToLocal>
{
    std::optional<qint64> id;
    std::optional<qint64> remoteId;
    qint64 moduleLevelId = 0;
    qint64 userId = 0;
    bool status = true;
    QString syncStatus = QStringLiteral("SYNCED");

    // fromMap throws FormatException when "module_level_id" or "user_id" is
    // missing or not a whole number.
    static const FieldTable<ModuleLevelUser> &fieldTable();
};

Q_DECLARE_METATYPE(ModuleUser)
Q_DECLARE_METATYPE(ModuleLevelUser)
