#pragma once

// Rows written straight into the shop's database, bypassing the stores (their
// numbering, stock and cash links), for tests that need a given state.

#include "local/database_helper.h"
#include "local/sql.h"

#include "models/document.h"

namespace TestSupport {

// Writes a document with its lines and payments as they are (a new local id
// for each row); returns the document's local id.
inline qint64 storeRaw(const Document &d)
{
    QSqlDatabase db = DatabaseHelper::instance().database();
    QVariantMap header = d.toMapForDb();
    header.remove(QStringLiteral("id"));
    const qint64 id = Sql::insert(db, QStringLiteral("documents"), header);
    for (DocumentItem l : d.documentItems) {
        l.documentId = id;
        QVariantMap r = l.toMapForDb();
        r.remove(QStringLiteral("id"));
        Sql::insert(db, QStringLiteral("document_items"), r);
    }
    for (DocumentPayment p : d.documentPayments) {
        p.documentId = id;
        QVariantMap r = p.toMapForDb();
        r.remove(QStringLiteral("id"));
        Sql::insert(db, QStringLiteral("document_payments"), r);
    }
    return id;
}

// Opens a cash session of user `userId` (the user id a sale carries): a new
// sale is stored only in an open session of its user. Gives the session's
// local id.
inline qint64 openCashRaw(qint64 userId, const QString &opening = QStringLiteral("2024-05-01T08:00:00.000"))
{
    return Sql::insert(DatabaseHelper::instance().database(), QStringLiteral("cash"),
                       {{QStringLiteral("user_id"), userId},
                        {QStringLiteral("date_opening"), opening},
                        {QStringLiteral("time_opening"), QStringLiteral("08:00:00")},
                        {QStringLiteral("beginning_balance"), 0.0},
                        {QStringLiteral("state"), 1},
                        {QStringLiteral("sync_status"), QStringLiteral("SYNCED")},
                        {QStringLiteral("created_at"), opening},
                        {QStringLiteral("updated_at"), opening}});
}

} // namespace TestSupport
