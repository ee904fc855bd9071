#pragma once

#include "record_changes.h"
#include "table_record.h"

#include <QMetaType>
#include <QString>
#include <QVariantMap>

#include <optional>

// Links one sales document, expense payment or sale note to a cash session
// (table "cash_documents").
struct CashDocument : TableRecord<CashDocument, ToRow | ToApi>
{
    std::optional<qint64> id;
    std::optional<qint64> remoteId;
    qint64 cashId = 0; // the session's id
    std::optional<qint64> documentId;
    std::optional<qint64> expensePaymentId;
    std::optional<qint64> saleNoteId;
    QString syncStatus = QStringLiteral("SYNCED");

    // fromMap throws FormatException when "sync_status" holds something other
    // than text. toMapForApi is also the form a session's local-server map
    // lists its links in.
    static const FieldTable<CashDocument> &fieldTable();

    struct Changes {
        Change<&CashDocument::cashId> cashId;
        Change<&CashDocument::remoteId> remoteId;
        Change<&CashDocument::syncStatus> syncStatus;
    };
    // A copy with the given fields replaced; the linked ids are always kept.
    CashDocument copyWith(const Changes &changes) const;

    bool operator==(const CashDocument &) const = default;
};

Q_DECLARE_METATYPE(CashDocument)
