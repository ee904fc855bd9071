#include "store_indexes.h"

#include "sql.h"

#include <QSqlDriver>
#include <QSqlQuery>

namespace StoreIndexes {

namespace {

struct IndexDef {
    const char *name;
    const char *table;
    const char *columns;
    const char *where = nullptr; // a partial index: the rows it holds
};

// The rows waiting to go up (Sql::syncStatusTerm names the same condition).
constexpr const char *kPending = "sync_status <> 'SYNCED'";

// Child rows by their parent, rows by their back-office id, lists by their order.
constexpr IndexDef kIndexes[] = {
    {"idx_item_warehouse_item", "item_warehouse", "item_id, warehouse_id"},
    {"idx_item_unit_types_item", "item_unit_types", "item_id"},
    {"idx_item_warehouse_prices_item", "item_warehouse_prices", "item_id, warehouse_id"},
    {"idx_items_remote_id", "items", "remote_id"},
    // What a search of the products reads of each: a scan of this index
    // costs a fraction of a scan of the products' wide rows.
    {"idx_items_search", "items", "status, description, internal_id, barcode"},
    {"idx_items_created_at", "items", "created_at, id"},
    {"idx_item_unit_types_remote_id", "item_unit_types", "remote_id"},
    {"idx_item_warehouse_remote_id", "item_warehouse", "remote_id"},
    {"idx_item_warehouse_prices_remote_id", "item_warehouse_prices", "remote_id"},
    {"idx_document_items_document", "document_items", "document_id"},
    {"idx_document_payments_document", "document_payments", "document_id"},
    {"idx_documents_created_at", "documents", "created_at, id"},
    {"idx_documents_sync_status", "documents", "sync_status"},
    {"idx_documents_date_of_issue", "documents", "date_of_issue, sync_status"},
    {"idx_documents_remote_id", "documents", "remote_id"},
    {"idx_documents_external_id", "documents", "external_id"},
    {"idx_cash_documents_document", "cash_documents", "document_id"},
    {"idx_cash_documents_cash", "cash_documents", "cash_id"},
    {"idx_cash_user_state", "cash", "user_id, state"},
    {"idx_cash_remote_id", "cash", "remote_id"},
    {"idx_quotation_items_quotation", "quotation_items", "quotation_id"},
    {"idx_quotation_payments_quotation", "quotation_payments", "quotation_id"},
    {"idx_quotations_remote_id", "quotations", "remote_id"},
    {"idx_quotations_external_id", "quotations", "external_id"},
    {"idx_persons_remote_id", "persons", "remote_id"},
    {"idx_categories_remote_id", "categories", "remote_id"},
    {"idx_users_remote_id", "users", "remote_id"},
    {"idx_user_permissions_user", "user_permissions", "user_id"},
    {"idx_module_user_user", "module_user", "user_id"},
    {"idx_module_level_user_user", "module_level_user", "user_id"},
    // Every synchronisation cycle asks each table for its rows waiting to
    // go up: these hold those rows alone, so writing synchronised rows
    // costs them nothing.
    {"idx_items_pending", "items", "sync_status", kPending},
    {"idx_item_warehouse_pending", "item_warehouse", "sync_status", kPending},
    {"idx_item_unit_types_pending", "item_unit_types", "sync_status", kPending},
    {"idx_persons_pending", "persons", "sync_status", kPending},
    {"idx_categories_pending", "categories", "sync_status", kPending},
    {"idx_quotations_pending", "quotations", "sync_status", kPending},
    {"idx_cash_pending", "cash", "sync_status", kPending},
};

bool exists(QSqlDatabase &db, const QString &type, const QString &name)
{
    return Sql::scalar(db, QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE type = ? AND name = ?"),
                       {type, name})
               .toLongLong()
        > 0;
}

} // namespace

namespace {
bool &searchReady()
{
    static bool ready = false;
    return ready;
}
quint64 &serial()
{
    static quint64 count = 0;
    return count;
}
} // namespace

bool itemSearchReady()
{
    return searchReady();
}

void setItemSearchReady(bool ready)
{
    searchReady() = ready;
    ++serial();
}

quint64 connectionSerial()
{
    return serial();
}

sqlite3 *connectionHandle(const QSqlDatabase &db)
{
    const QVariant handle = db.driver() ? db.driver()->handle() : QVariant();
    if (handle.isValid() && qstrcmp(handle.typeName(), "sqlite3*") == 0)
        return *static_cast<sqlite3 *const *>(handle.data());
    return nullptr;
}

const QStringList &itemSearchColumns()
{
    static const QStringList columns{QStringLiteral("description"), QStringLiteral("barcode"),
                                     QStringLiteral("internal_id")};
    return columns;
}

QString itemSearchContentTable()
{
    return QLatin1String(itemSearchTable) + QStringLiteral("_content");
}

QString itemSearchContentColumn(const QString &column)
{
    // The index declares the search columns, then the state.
    const qsizetype at = column == QLatin1String("status") ? itemSearchColumns().size()
                                                           : itemSearchColumns().indexOf(column);
    Q_ASSERT(at >= 0);
    return QStringLiteral("c") + QString::number(at);
}

bool ensure(QSqlDatabase &db)
{
    QStringList tables;
    for (const auto &row : Sql::select(db, QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table'")))
        tables << row.value(QStringLiteral("name")).toString();

    QStringList statements;
    QStringList indexes;
    for (const IndexDef &index : kIndexes) {
        if (!tables.contains(QLatin1String(index.table)))
            continue;
        QString statement = QStringLiteral("CREATE INDEX IF NOT EXISTS %1 ON %2(%3)")
                                .arg(QLatin1String(index.name), QLatin1String(index.table), QLatin1String(index.columns));
        if (index.where)
            statement += QStringLiteral(" WHERE ") + QLatin1String(index.where);
        statements << statement;
    }

    const QString fts = QLatin1String(itemSearchTable);
    const bool withItems = tables.contains(QStringLiteral("items"));
    const bool newSearch = withItems && !tables.contains(fts);
    if (withItems) {
        const QString cols = itemSearchColumns().join(QStringLiteral(", "));
        QStringList newCols;
        QStringList oldCols;
        for (const QString &c : itemSearchColumns()) {
            newCols << QStringLiteral("new.") + c;
            oldCols << QStringLiteral("old.") + c;
        }
        // Its own copy of the text, addressed by the product's id: every
        // write of a product removes what was indexed under that id and
        // indexes the row as it now stands, whatever the conflict rule was.
        // The product's state rides along, unindexed, so that a count of a
        // search reads these rows alone.
        if (newSearch)
            statements << QStringLiteral("CREATE VIRTUAL TABLE %1 USING fts5(%2, status UNINDEXED, "
                                         "tokenize = 'trigram')")
                              .arg(fts, cols);
        const QString insertNew = QStringLiteral("DELETE FROM %1 WHERE rowid = new.id; "
                                                 "INSERT INTO %1(rowid, %2, status) VALUES (new.id, %3, new.status);")
                                      .arg(fts, cols, newCols.join(QStringLiteral(", ")));
        statements << QStringLiteral("CREATE TRIGGER IF NOT EXISTS %1_insert AFTER INSERT ON items BEGIN %2 END")
                          .arg(fts, insertNew);
        statements << QStringLiteral("CREATE TRIGGER IF NOT EXISTS %1_delete AFTER DELETE ON items BEGIN "
                                     "DELETE FROM %1 WHERE rowid = old.id; END")
                          .arg(fts);
        statements << QStringLiteral("CREATE TRIGGER IF NOT EXISTS %1_update AFTER UPDATE OF id, %2, status ON items BEGIN "
                                     "DELETE FROM %1 WHERE rowid = old.id; %3 END")
                          .arg(fts, cols, insertNew);
        if (newSearch)
            statements << QStringLiteral("INSERT INTO %1(rowid, %2, status) SELECT id, %2, status FROM items")
                              .arg(fts, cols);
    }

    // Skip the transaction when everything is there already.
    QStringList missing;
    for (const QString &statement : statements) {
        if (statement.startsWith(QLatin1String("CREATE INDEX IF NOT EXISTS "))) {
            const QString name = statement.section(QLatin1Char(' '), 5, 5);
            if (exists(db, QStringLiteral("index"), name))
                continue;
        } else if (statement.startsWith(QLatin1String("CREATE TRIGGER IF NOT EXISTS "))) {
            const QString name = statement.section(QLatin1Char(' '), 5, 5);
            if (exists(db, QStringLiteral("trigger"), name))
                continue;
        }
        missing << statement;
    }
    if (!missing.isEmpty()) {
        Sql::exec(db, QStringLiteral("BEGIN IMMEDIATE"));
        try {
            for (const QString &statement : missing)
                Sql::exec(db, statement);
            Sql::exec(db, QStringLiteral("COMMIT"));
        } catch (...) {
            QSqlQuery(db).exec(QStringLiteral("ROLLBACK"));
            throw;
        }
    }
    if (!withItems || !exists(db, QStringLiteral("table"), fts))
        return false;
    // The count reads the index's content table: its layout must be the one
    // expected, or the searches scan the products instead.
    QStringList content{QStringLiteral("id")};
    for (const QString &column : itemSearchColumns() + QStringList{QStringLiteral("status")})
        content << itemSearchContentColumn(column);
    return QSqlQuery(db).exec(QStringLiteral("SELECT ") + content.join(QStringLiteral(", ")) + QStringLiteral(" FROM ")
                              + itemSearchContentTable() + QStringLiteral(" LIMIT 0"));
}

} // namespace StoreIndexes
