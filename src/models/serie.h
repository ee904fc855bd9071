#pragma once

#include "core/date_time.h"
#include "table_record.h"

#include <QMetaType>
#include <QString>
#include <QVariantMap>

#include <optional>

// A numbering series of one establishment for one document type. The row's
// `correlative` always holds the number the next document of the series
// receives; the document store raises it by one when it numbers a document.
struct Serie : TableRecord<Serie>
{
    std::optional<qint64> id;
    std::optional<qint64> remoteId;
    qint64 establishmentId = 1;
    QString documentTypeId;
    QString number; // the series code that documents carry as their series
    bool contingency = false;
    DateTime createdAt;
    DateTime updatedAt;
    qint64 correlative = 1;
    qint64 around = 1; // 1 on the rows that number documents
    QString syncStatus = QStringLiteral("SYNCED");

    // fromMap reads a `series` row, a back-office object or a local-server
    // object. It throws FormatException when a date is missing or not
    // ISO-8601 text, or when "document_type_id", "number" or "sync_status"
    // is not text.
    // toMapForApi: the back-office form; unlike most records it carries
    // "sync_status".
    // toMapForApiLocal: both ids, no "sync_status".
    static const FieldTable<Serie> &fieldTable();

    // Replaces the fields that are given; the others are copied.
    Serie copyWith(std::optional<qint64> id = std::nullopt,
                   std::optional<QString> syncStatus = std::nullopt) const;
};

Q_DECLARE_METATYPE(Serie)
