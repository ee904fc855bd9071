#pragma once

#include "core/date_time.h"
#include "table_record.h"

#include <QMetaType>
#include <QString>
#include <QVariantMap>

// An entry of the customer-type catalogue (table person_types); its id is
// kept from the back office.
struct PersonTypes : CatalogRecord<PersonTypes>
{
    qint64 id = 0;
    qint64 remoteId = 0;
    QString description;
    DateTime createdAt;
    DateTime updatedAt;
    QString syncStatus = QStringLiteral("SYNCED");

    // fromMap reads a stored row, in which every column must be present with
    // its kind; fromApi the back office's catalogue object (camel-case date
    // keys); toMap writes the row.
    static const FieldTable<PersonTypes> &fieldTable();
};

Q_DECLARE_METATYPE(PersonTypes)
