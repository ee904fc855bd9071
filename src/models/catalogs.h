#pragma once

#include "core/date_time.h"
#include "table_record.h"

#include <QMetaType>
#include <QString>
#include <QVariantMap>

#include <optional>

// The tax authority's code catalogues mirrored on the device, one table each.
// An entry is keyed by its text code ("01", "PEN", "10"); `remoteId` holds the
// same code again. Each is a CatalogRecord: `fromApi` reads an element of the
// back office's catalogue object (the local server repeats it in the same
// shape), `fromMap` reads a row of the entry's table, `toMap` writes that row.
// Both readers throw FormatException on a value of the wrong kind.

// What every entry of these catalogues has: its text code, the same code as
// the back office's id, and its sync state.
struct CatalogCode
{
    QString id;
    QString remoteId;
    QString syncStatus = QStringLiteral("SYNCED");
};

// IGV affectation types: table `cat_affectation_igv_types`, catalogue key
// "affectation_igv_types".
struct CatAffectationIgvTypes : CatalogRecord<CatAffectationIgvTypes>, CatalogCode
{
    std::optional<bool> active;
    std::optional<bool> exportation;
    std::optional<bool> free;
    QString description;

    static const FieldTable<CatAffectationIgvTypes> &fieldTable();
};

// Currencies: table `cat_currency_types`, catalogue key "currency_types".
struct CatCurrencyTypes : CatalogRecord<CatCurrencyTypes>, CatalogCode
{
    QString description;
    QString symbol;
    std::optional<bool> active;

    static const FieldTable<CatCurrencyTypes> &fieldTable();
};

// Document types: table `cat_document_types`, catalogue key "document_types".
struct CatDocumentTypes : CatalogRecord<CatDocumentTypes>, CatalogCode
{
    QString description;
    QString short_; // the short name, key "short"
    std::optional<bool> active;
    DateTime createdAt;
    DateTime updatedAt;

    static const FieldTable<CatDocumentTypes> &fieldTable();
};

// Identity document types: table `cat_identity_document_types`, catalogue key
// "identity_document_types".
struct CatIdentityDocumentTypes : CatalogRecord<CatIdentityDocumentTypes>, CatalogCode
{
    std::optional<bool> active;
    QString description;

    static const FieldTable<CatIdentityDocumentTypes> &fieldTable();
};

// Payment method types of the tax catalogue: table `cat_payment_method_types`,
// catalogue key "cat_payment_method_types".
struct CatPaymentMethodTypes : CatalogRecord<CatPaymentMethodTypes>, CatalogCode
{
    QString description;
    std::optional<bool> active;

    static const FieldTable<CatPaymentMethodTypes> &fieldTable();
};

// Units of measure: table `cat_unit_types`, catalogue key "unitTypes". The
// catalogue object's entries carry no symbol; only a stored row may.
struct CatUnitType : CatalogRecord<CatUnitType>, CatalogCode
{
    std::optional<bool> active;
    std::optional<QString> symbol;
    QString description;
    DateTime createdAt;
    DateTime updatedAt;

    static const FieldTable<CatUnitType> &fieldTable();
};

// A permission that users can hold: table `cat_permissions`, catalogue key
// "cat_permissions". One lenient reader for rows and catalogue elements alike.
struct CatPermission : TableRecord<CatPermission, ToRow>
{
    QString id;
    std::optional<qint64> remoteId;
    QString name;
    std::optional<QString> description;
    QString permissionType;
    bool active = false;
    QString syncStatus = QStringLiteral("SYNCED");

    // fromMap throws FormatException only when "name", "permission_type",
    // "description" or "sync_status" holds something other than text.
    // toMapForDb writes the row; also the JSON in which the local server
    // repeats the list.
    static const FieldTable<CatPermission> &fieldTable();
};

Q_DECLARE_METATYPE(CatAffectationIgvTypes)
Q_DECLARE_METATYPE(CatCurrencyTypes)
Q_DECLARE_METATYPE(CatDocumentTypes)
Q_DECLARE_METATYPE(CatIdentityDocumentTypes)
Q_DECLARE_METATYPE(CatPaymentMethodTypes)
Q_DECLARE_METATYPE(CatUnitType)
Q_DECLARE_METATYPE(CatPermission)
