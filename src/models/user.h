#pragma once

#include "core/date_time.h"
#include "module_user.h"
#include "table_record.h"
#include "user_permission.h"

#include <QList>
#include <QMetaType>
#include <QString>
#include <QVariantMap>

#include <optional>

// An account of the tenant with its grants (table "users").
//
// password, apiToken and rememberToken live in memory only: no row and no
// shop-server answer carries them. The password hash and salt are stored for
// the shop server's sign-in and never leave the device.
struct User : TableRecord<User, ToRow | ToLocal>
{
    std::optional<qint64> id;
    std::optional<qint64> remoteId;
    QString name;
    std::optional<QString> email; // the sign-in name
    std::optional<DateTime> emailVerifiedAt;
    std::optional<QString> password;
    std::optional<QString> apiToken;
    qint64 establishmentId = 0;
    QString type; // role, such as "admin"
    bool locked = false;
    static constexpr bool status = true; // every user the system holds is active
    std::optional<qint64> identityDocumentTypeId;
    std::optional<QString> number;
    std::optional<QString> address;
    std::optional<QString> telephone;
    std::optional<QString> rememberToken;
    DateTime createdAt = DateTime::now();
    DateTime updatedAt = DateTime::now();
    std::optional<QString> passwordHash; // Base64
    std::optional<QString> passwordSalt; // Base64
    QString syncStatus = QStringLiteral("SYNCED");
    QList<ModuleUser> moduleUsers;
    QList<ModuleLevelUser> moduleLevelUsers;
    QList<UserPermission> permissions;
    // The back office's raw module and level grants ("app_module_id" and
    // "remote_id"/"id"), turned into grants by the user synchronisation.
    QList<QVariantMap> appModuleUser;

    // fromMap throws FormatException when "created_at"/"updated_at" is
    // missing or not ISO-8601, "email_verified_at" is present but not
    // ISO-8601, a text field holds another kind, or a grant list or grant is
    // malformed.
    // toMapForDb: the "users" row, without grants; "password", "api_token"
    // and "remember_token" are never written.
    // toMapForApiLocal: the shop server's form: grants nested, no password,
    // token, hash or salt.
    static const FieldTable<User> &fieldTable();

    // The back-office body: grants as "module_ids" and "module_level_ids".
    QVariantMap toMapForApi() const;
};

Q_DECLARE_METATYPE(User)
