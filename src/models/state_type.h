#pragma once

#include "table_record.h"

#include <QMetaType>
#include <QString>
#include <QVariantMap>

#include <optional>

// A document state of the tax authority's catalogue ("01" registered,
// "05" accepted, "11" annulled...). Keyed by its code; no back-office id.
struct StateType : TableRecord<StateType, ToRow | ToApi>
{
    std::optional<QString> id;
    QString description;
    QString syncStatus = QStringLiteral("SYNCED");

    // fromMap throws FormatException when "id", "description" or
    // "sync_status" holds something other than text (a code sent as a JSON
    // number included). toMapForDb writes "id" only when set; toMapForApi
    // writes "id" (null allowed) and "description".
    static const FieldTable<StateType> &fieldTable();
};

Q_DECLARE_METATYPE(StateType)
