#pragma once

#include "core/date_time.h"
#include "record_changes.h"
#include "table_record.h"

#include <QMetaType>
#include <QString>
#include <QVariantMap>

#include <optional>

// A product category. Items point to it by its back-office id
// (`Item::categoryId` holds `Category::remoteId`).
struct Category : TableRecord<Category, ToApi | ToLocal>
{
    std::optional<qint64> id;
    std::optional<qint64> remoteId;
    QString name = QStringLiteral("N/A");
    std::optional<DateTime> createdAt;
    std::optional<DateTime> updatedAt;
    bool status = true; // false after a soft delete
    QString syncStatus = QStringLiteral("SYNCED");

    // fromMap reads a `categories` row, a back-office or local-server object
    // or a request body. It throws FormatException when "name" or
    // "sync_status" is neither text nor null, or a date is neither null nor
    // ISO-8601 text.
    static const FieldTable<Category> &fieldTable();

    // A category typed by the user, to be created: the name in upper case,
    // active, stamped now and waiting to be sent.
    static Category newNamed(const QString &typedName);

    // The `categories` row. A missing creation or update date is written as
    // the current local time, which the table requires.
    QVariantMap toMapForDb() const;

    // Fields a copy may replace; a field left empty keeps its value.
    // `remoteId`, `createdAt` and `status` always stay.
    struct Changes
    {
        Change<&Category::id> id;
        Change<&Category::name> name;
        Change<&Category::syncStatus> syncStatus;
        Change<&Category::updatedAt> updatedAt;
    };
    Category copyWith(const Changes &changes) const;
};

Q_DECLARE_METATYPE(Category)
