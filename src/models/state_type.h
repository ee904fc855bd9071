#pragma once

#include <QMetaType>
#include <QString>
#include <QVariantMap>

#include <optional>

// A document state of the tax authority's catalogue ("01" registered,
// "05" accepted, "11" annulled...). Keyed by its code; no back-office id.
struct StateType
{
    std::optional<QString> id;
    QString description;
    QString syncStatus = QStringLiteral("SYNCED");

    // Throws FormatException when "id", "description" or "sync_status" holds
    // something other than text (a code sent as a JSON number included).
    static StateType fromMap(const QVariantMap &map);

    QVariantMap toMapForDb() const;  // "id" only when set
    QVariantMap toMapForApi() const; // "id" (null allowed) and "description"
};

Q_DECLARE_METATYPE(StateType)
