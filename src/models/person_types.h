#pragma once

#include "core/date_time.h"

#include <QMetaType>
#include <QString>
#include <QVariantMap>

// An entry of the customer-type catalogue (table person_types); its id is
// kept from the back office.
struct PersonTypes {
    qint64 id = 0;
    qint64 remoteId = 0;
    QString description;
    DateTime createdAt;
    DateTime updatedAt;
    QString syncStatus = QStringLiteral("SYNCED");

    // A stored row; every column must be present with its kind.
    static PersonTypes fromMap(const QVariantMap &map);
    // The back office's catalogue object (camel-case date keys).
    static PersonTypes fromApi(const QVariantMap &map);
    QVariantMap toMap() const;
};

Q_DECLARE_METATYPE(PersonTypes)
