#pragma once

#include "core/date_time.h"

#include <QMetaType>
#include <QString>
#include <QVariantMap>

#include <optional>

// The tax authority's code catalogues mirrored on the device, one table each.
// An entry is keyed by its text code ("01", "PEN", "10"); `remoteId` holds the
// same code again. `fromApi` reads an element of the back office's catalogue
// object (the local server repeats it in the same shape), `fromMap` reads a
// row of the entry's table, `toMap` writes that row. Both readers throw
// FormatException on a value of the wrong kind.

// IGV affectation types: table `cat_affectation_igv_types`, catalogue key
// "affectation_igv_types".
struct CatAffectationIgvTypes
{
    QString id;
    QString remoteId;
    std::optional<bool> active;
    std::optional<bool> exportation;
    std::optional<bool> free;
    QString description;
    QString syncStatus = QStringLiteral("SYNCED");

    static CatAffectationIgvTypes fromApi(const QVariantMap &map);
    static CatAffectationIgvTypes fromMap(const QVariantMap &map);
    QVariantMap toMap() const;
};

// Currencies: table `cat_currency_types`, catalogue key "currency_types".
struct CatCurrencyTypes
{
    QString id;
    QString remoteId;
    QString description;
    QString symbol;
    std::optional<bool> active;
    QString syncStatus = QStringLiteral("SYNCED");

    static CatCurrencyTypes fromApi(const QVariantMap &map);
    static CatCurrencyTypes fromMap(const QVariantMap &map);
    QVariantMap toMap() const;
};

// Document types: table `cat_document_types`, catalogue key "document_types".
struct CatDocumentTypes
{
    QString id;
    QString remoteId;
    QString description;
    QString short_; // the short name, key "short"
    std::optional<bool> active;
    DateTime createdAt;
    DateTime updatedAt;
    QString syncStatus = QStringLiteral("SYNCED");

    static CatDocumentTypes fromApi(const QVariantMap &map);
    static CatDocumentTypes fromMap(const QVariantMap &map);
    QVariantMap toMap() const;
};

// Identity document types: table `cat_identity_document_types`, catalogue key
// "identity_document_types".
struct CatIdentityDocumentTypes
{
    QString id;
    QString remoteId;
    std::optional<bool> active;
    QString description;
    QString syncStatus = QStringLiteral("SYNCED");

    static CatIdentityDocumentTypes fromApi(const QVariantMap &map);
    static CatIdentityDocumentTypes fromMap(const QVariantMap &map);
    QVariantMap toMap() const;
};

// Payment method types of the tax catalogue: table `cat_payment_method_types`,
// catalogue key "cat_payment_method_types".
struct CatPaymentMethodTypes
{
    QString id;
    QString remoteId;
    QString description;
    std::optional<bool> active;
    QString syncStatus = QStringLiteral("SYNCED");

    static CatPaymentMethodTypes fromApi(const QVariantMap &map);
    static CatPaymentMethodTypes fromMap(const QVariantMap &map);
    QVariantMap toMap() const;
};

// Units of measure: table `cat_unit_types`, catalogue key "unitTypes". The
// catalogue object's entries carry no symbol; only a stored row may.
struct CatUnitType
{
    QString id;
    QString remoteId;
    std::optional<bool> active;
    std::optional<QString> symbol;
    QString description;
    DateTime createdAt;
    DateTime updatedAt;
    QString syncStatus = QStringLiteral("SYNCED");

    static CatUnitType fromApi(const QVariantMap &map);
    static CatUnitType fromMap(const QVariantMap &map);
    QVariantMap toMap() const;
};

// A permission that users can hold: table `cat_permissions`, catalogue key
// "cat_permissions". One lenient reader for rows and catalogue elements alike.
struct CatPermission
{
    QString id;
    std::optional<qint64> remoteId;
    QString name;
    std::optional<QString> description;
    QString permissionType;
    bool active = false;
    QString syncStatus = QStringLiteral("SYNCED");

    // Throws FormatException only when "name", "permission_type",
    // "description" or "sync_status" holds something other than text.
    static CatPermission fromMap(const QVariantMap &map);
    // The row; also the JSON in which the local server repeats the list.
    QVariantMap toMapForDb() const;
};

Q_DECLARE_METATYPE(CatAffectationIgvTypes)
Q_DECLARE_METATYPE(CatCurrencyTypes)
Q_DECLARE_METATYPE(CatDocumentTypes)
Q_DECLARE_METATYPE(CatIdentityDocumentTypes)
Q_DECLARE_METATYPE(CatPaymentMethodTypes)
Q_DECLARE_METATYPE(CatUnitType)
Q_DECLARE_METATYPE(CatPermission)
