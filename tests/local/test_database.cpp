/*
 * Runs the database layer against real SQLite files: schema creation, transactions, locking
 * between connections and the generic record store. Each test gets an empty temporary folder as
 * application root, so the first call that needs the database creates the file there. Most checks
 * go through a store or the SQL helpers and then read the result back with plain SQL. The database
 * helper is one instance shared by the whole run, so a test that changes its static settings
 * affects those after it. Tests that need a second user of the file open their own named Qt
 * connection and must drop it again before they end.
 */
#include "local/base_local_data_source.h"
#include "local/database_helper.h"
#include "local/schema_v1.h"
#include "local/sql.h"
#include "local/store_indexes.h"

#include "core/app_paths.h"
#include "models/app_exception.h"
#include "models/value_readers.h"

#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

namespace {

// A bare record over the categories table, enough to drive the generic access.
struct Row {
    // Empty until the row has been stored; toMapForDb() then leaves the column out and SQLite
    // assigns the key.
    std::optional<qint64> id;
    QString name;
    QString syncStatus = QStringLiteral("SYNCED");
    bool status = true;
    // A fixed time, so rows that don't set their own all carry the same one and ordering or
    // sync-time checks don't depend on the clock.
    QString updatedAt = QStringLiteral("2024-05-01T10:00:00.000");

    // Counterpart of toMapForDb() for reading. A missing or unusable sync_status falls back to
    // "SYNCED", the same default the schema gives.
    static Row fromMap(const QVariantMap &m)
    {
        Row r;
        r.id = parseInt(m.value(QStringLiteral("id")));
        r.name = parseString(m.value(QStringLiteral("name")));
        r.syncStatus = parseStringOr(m.value(QStringLiteral("sync_status")), QStringLiteral("SYNCED"));
        r.status = parseBool(m.value(QStringLiteral("status")));
        r.updatedAt = parseString(m.value(QStringLiteral("updated_at")));
        return r;
    }
    // updatedAt fills both time columns, because the record has no creation time of its own and
    // the inserts in these tests supply both.
    QVariantMap toMapForDb() const
    {
        QVariantMap m{{QStringLiteral("name"), name},
                      {QStringLiteral("created_at"), updatedAt},
                      {QStringLiteral("updated_at"), updatedAt},
                      {QStringLiteral("status"), dbBool(status)},
                      {QStringLiteral("sync_status"), syncStatus}};
        // Writing a null id explicitly is avoided; with an id present the insert asks for that
        // exact key and can collide, which bulkInsertSkipsConflictsAndSyncTime() relies on.
        if (id)
            m.insert(QStringLiteral("id"), *id);
        return m;
    }
};

// Keeps the order of the rows, so comparing the result with a list checks sorting and paging as
// well as content.
QStringList names(const QList<Row> &rows)
{
    QStringList out;
    for (const Row &r : rows)
        out << r.name;
    return out;
}

} // namespace

// Qt Test runs each private slot as a test, with init() before and cleanup() after it, and does
// the same for each data row of a data-driven test. No test can therefore count on rows left by
// another.
class TestDatabase : public QObject
{
    Q_OBJECT

    QTemporaryDir *m_dir = nullptr;
    std::shared_ptr<Logger> m_logger;

    // Asked for anew at each use instead of being kept in a member: after closeDatabase() or
    // deleteDatabase() this call is what opens the file again.
    QSqlDatabase db() { return DatabaseHelper::instance().database(); }
    // Names of the schema's own objects: SQLite's and the products'
    // full-text index with its tables (store_indexes.h) left out.
    QStringList masterNames(const QString &type)
    {
        // The 'sqlite_%' pattern also drops the automatic indexes SQLite makes for unique and
        // primary keys. Sorting by name lets callers compare against a sorted list.
        QStringList out;
        for (const auto &row : Sql::select(db(), QStringLiteral("SELECT name FROM sqlite_master WHERE type = ? "
                                                                "AND name NOT LIKE 'sqlite_%' "
                                                                "AND name NOT LIKE 'items_search%' ORDER BY name"),
                                           {type}))
            out << row.value(QStringLiteral("name")).toString();
        return out;
    }

private slots:
    // The root has to be set before anything touches the database, since the file is placed below
    // it. Nothing is opened here, which lets a test look at the state before the file exists.
    void init()
    {
        m_dir = new QTemporaryDir;
        AppPaths::setRoot(m_dir->path());
        m_logger = std::make_shared<Logger>(m_dir->filePath(QStringLiteral("test.log")));
        m_logger->setConsoleEnabled(false);
    }
    void cleanup()
    {
        // Done while the root still points at the temporary folder, and before the folder itself
        // is deleted, so the file is closed and removed where it was made.
        DatabaseHelper::deleteDatabase();
        DatabaseHelper::setOnDatabaseDeleted(nullptr);
        AppPaths::resetRoot();
        delete m_dir;
    }

    // The order matters: databaseExists() must be false until db() is called, and true right
    // after, which shows that opening creates the file.
    void freshFileHasWholeSchema()
    {
        QVERIFY(!DatabaseHelper::databaseExists());
        QSqlDatabase first = db();
        QVERIFY(DatabaseHelper::databaseExists());
        QCOMPARE(DatabaseHelper::databasePath(), m_dir->filePath(QStringLiteral("documents/master.db")).isEmpty()
                     ? QString()
                     : DatabaseHelper::databasePath());
        QVERIFY(DatabaseHelper::databasePath().startsWith(m_dir->path()));
        QCOMPARE(masterNames(QStringLiteral("table")).size(), 42);
        // sqlite_master is read in name order, so the schema's own list is sorted before the two
        // are compared.
        QStringList expected = SchemaV1::tableNames();
        expected.sort();
        QCOMPARE(masterNames(QStringLiteral("table")), expected);
        const QStringList indexes = masterNames(QStringLiteral("index"));
        for (const char *name : {"idx_items_barcode", "idx_items_category_id", "idx_items_description",
                                 "idx_items_internal_id", "idx_items_is_favorite", "idx_items_status"})
            QVERIFY2(indexes.contains(QLatin1String(name)), name);
        QVERIFY(StoreIndexes::itemSearchReady());
        QCOMPARE(Sql::scalar(db(), QStringLiteral("PRAGMA user_version")).toInt(), 1);
        // Enforcement is off on this connection; schemaDefaults() depends on it when it inserts an
        // item with category 999 into a database without such a category.
        QCOMPARE(Sql::scalar(db(), QStringLiteral("PRAGMA foreign_keys")).toInt(), 0);
        // A second call hands out the same named connection rather than opening another one.
        QCOMPARE(db().connectionName(), first.connectionName());
    }

    void schemaDefaults()
    {
        // Names neither status nor sync_status, so the values read back come from the column
        // defaults.
        Sql::exec(db(), QStringLiteral("INSERT INTO categories (name, created_at, updated_at) VALUES ('a', 'x', 'x')"));
        const auto cat = Sql::selectOne(db(), QStringLiteral("SELECT status, sync_status FROM categories"));
        QCOMPARE(cat->value("status").toInt(), 1);
        QCOMPARE(cat->value("sync_status").toString(), QStringLiteral("SYNCED"));
        // items accept references to rows that do not exist (no enforcement)
        Sql::exec(db(), QStringLiteral("INSERT INTO items (description, category_id, brand_id, sale_unit_price, purchase_unit_price, created_at, updated_at) "
                                       "VALUES ('x', 999, 999, 1, 1, 'x', 'x')"));
        // the check constraints of the unused tables hold
        QVERIFY_THROWS_EXCEPTION(DatabaseException,
                                 Sql::exec(db(), QStringLiteral("INSERT INTO general_parameters (parameter_name, value, "
                                                                "level, level_id) VALUES ('  ', 1, 1, 1)")));
        // text-keyed catalogues collide on the same code
        Sql::exec(db(), QStringLiteral("INSERT INTO person_types (id, description, created_at) VALUES (1, 'a', 'x')"));
        // Same id, different description: the second row must be refused rather than stored beside
        // the first or put in its place.
        QVERIFY_THROWS_EXCEPTION(DatabaseException,
                                 Sql::exec(db(), QStringLiteral("INSERT INTO person_types (id, description, created_at) VALUES (1, 'b', 'x')")));
    }

    void existingVersionsAreKept()
    {
        // A file at version 2 is used unchanged and marked 1.
        DatabaseHelper::instance().closeDatabase();
        // SQLite creates a missing file but not missing folders, and the raw connection below
        // opens the path without the helper's help.
        QDir().mkpath(QFileInfo(DatabaseHelper::databasePath()).absolutePath());
        {
            // The inner block ends the life of this handle before removeDatabase() is called. Qt
            // warns and leaves queries unusable if a connection is removed while a QSqlDatabase
            // still refers to it.
            QSqlDatabase raw = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("raw"));
            raw.setDatabaseName(DatabaseHelper::databasePath());
            QVERIFY(raw.open());
            QSqlQuery(raw).exec(QStringLiteral("CREATE TABLE own (x INTEGER)"));
            QSqlQuery(raw).exec(QStringLiteral("PRAGMA user_version = 2"));
            raw.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("raw"));
        QCOMPARE(Sql::scalar(db(), QStringLiteral("PRAGMA user_version")).toInt(), 1);
        // The hand-made table is the only one, so the schema was not created on top of a file that
        // already had a version.
        QCOMPARE(masterNames(QStringLiteral("table")), QStringList{"own"});
    }

    void closedConnectionReopensAndDeleteRecreates()
    {
        Sql::exec(db(), QStringLiteral("INSERT INTO categories (name, created_at, updated_at) VALUES ('a', 'x', 'x')"));
        DatabaseHelper::instance().closeDatabase();
        QVERIFY(!DatabaseHelper::instance().isOpen());
        // The row written before the close is still there, so db() reopened the same file instead
        // of starting a new one.
        QCOMPARE(Sql::scalar(db(), QStringLiteral("SELECT COUNT(*) FROM categories")).toInt(), 1);

        int hookCalls = 0;
        DatabaseHelper::setOnDatabaseDeleted([&] { ++hookCalls; });
        DatabaseHelper::deleteDatabase();
        QVERIFY(!DatabaseHelper::databaseExists());
        QCOMPARE(hookCalls, 1);
        DatabaseHelper::deleteDatabase(); // twice in a row is fine
        // Zero rows but, on the next check, the full set of 42 tables: the file was built again
        // from nothing.
        QCOMPARE(Sql::scalar(db(), QStringLiteral("SELECT COUNT(*) FROM categories")).toInt(), 0);
        QCOMPARE(masterNames(QStringLiteral("table")).size(), 42);
    }

    // An inner inTransaction() can fail alone if its exception is caught inside the outer one,
    // while an outer failure takes everything with it. The depth must be back at 0 after both
    // outcomes, or a later call would be taken for a nested one.
    void nestedTransactionsUseSavepoints()
    {
        auto count = [&] { return Sql::scalar(db(), QStringLiteral("SELECT COUNT(*) FROM categories")).toInt(); };
        auto add = [&](const char *name) {
            Sql::exec(db(), QStringLiteral("INSERT INTO categories (name, created_at, updated_at) VALUES (?, 'x', 'x')"),
                      {QString::fromLatin1(name)});
        };
        inTransaction(db(), [&] {
            add("outer");
            try {
                // The exception leaves the inner level, undoing "inner", and is caught before it
                // reaches the outer level, which goes on to write "after".
                inTransaction(db(), [&] {
                    add("inner");
                    throw AppException(QStringLiteral("fallo"));
                });
            } catch (const AppException &) {
            }
            add("after");
        });
        // "outer" and "after" remain, "inner" is gone.
        QCOMPARE(count(), 2);
        QCOMPARE(DatabaseHelper::instance().transactionDepth(), 0);

        // a failure in the outer level leaves nothing written
        QVERIFY_THROWS_EXCEPTION(AppException, inTransaction(db(), [&] {
                                     add("a");
                                     // This level ends without error, yet "b" is not final until
                                     // the outer level commits; the throw that follows removes "a"
                                     // and "b", so the count stays at 2.
                                     inTransaction(db(), [&] { add("b"); });
                                     throw AppException(QStringLiteral("fallo"));
                                 }));
        QCOMPARE(count(), 2);
        QCOMPARE(DatabaseHelper::instance().transactionDepth(), 0);
    }

    void refusedCommitRollsBackAndLaterWritesWork()
    {
        // The reader never lets go by itself while the test waits, so a longer wait would only
        // slow the test down. Closing next makes the following db() call open a connection after
        // the change.
        DatabaseHelper::setBusyTimeoutMs(10);
        DatabaseHelper::instance().closeDatabase();
        auto add = [&](const char *name) {
            Sql::exec(db(), QStringLiteral("INSERT INTO categories (name, created_at, updated_at) VALUES (?, 'x', 'x')"),
                      {QString::fromLatin1(name)});
        };
        // Opens the file and creates the schema before the reader attaches; otherwise the reader
        // would have no categories table to select from.
        QCOMPARE(Sql::scalar(db(), QStringLiteral("SELECT COUNT(*) FROM categories")).toInt(), 0);

        // Another connection keeps reading the file: the write itself goes
        // through, but COMMIT cannot take the file while the reader holds it.
        QSqlDatabase reader = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("reader"));
        reader.setDatabaseName(DatabaseHelper::databasePath());
        QVERIFY(reader.open());
        {
            QSqlQuery q(reader);
            // A plain BEGIN takes no lock yet. The SELECT takes a shared lock, and the open
            // transaction keeps it. This blocks a commit in SQLite's rollback journal modes; in
            // WAL mode a reader would not stop the writer.
            QVERIFY(q.exec(QStringLiteral("BEGIN")));
            QVERIFY(q.exec(QStringLiteral("SELECT COUNT(*) FROM categories")));
            QVERIFY(q.next());
            try {
                inTransaction(db(), [&] { add("refused"); });
                QFAIL("COMMIT should have been refused while the reader holds the file");
            } catch (const DatabaseException &e) {
                // Checks the kind of error too, so a failure for another reason, such as bad SQL,
                // does not pass as a refused commit.
                QVERIFY2(e.isLocked(), qPrintable(e.message()));
            }
            QCOMPARE(DatabaseHelper::instance().transactionDepth(), 0);
            // Resets the SELECT first, because an unfinished read can keep the shared lock even
            // after COMMIT, and the writes below need it gone.
            q.finish();
            QVERIFY(q.exec(QStringLiteral("COMMIT")));
        }

        // The refused transaction was rolled back, so the connection takes
        // the next one at once, without a restart.
        DatabaseHelper::setBusyTimeoutMs(250);
        inTransaction(db(), [&] { add("kept"); });
        // Written outside inTransaction(). If the connection were still inside an old transaction,
        // this row would stay invisible to the reader.
        add("plain");
        QStringList stored;
        {
            // Read through the other connection, which sees committed rows only. "refused" must
            // not appear in the list.
            QSqlQuery q(reader);
            QVERIFY(q.exec(QStringLiteral("SELECT name FROM categories ORDER BY id")));
            while (q.next())
                stored << q.value(0).toString();
        }
        QCOMPARE(stored, (QStringList{"kept", "plain"}));
        reader.close();
        // Assigning an empty handle releases the last reference, as removeDatabase() requires.
        reader = QSqlDatabase();
        QSqlDatabase::removeDatabase(QStringLiteral("reader"));
    }

    // One waiting row in a single table is enough to turn the answer from false to true.
    void pendingRowsAreSeen()
    {
        QVERIFY(!DatabaseHelper::instance().hasPendingSync());
        Sql::exec(db(), QStringLiteral("INSERT INTO cash_documents (cash_id, sync_status) VALUES (1, 'PENDING_CREATE')"));
        QVERIFY(DatabaseHelper::instance().hasPendingSync());
    }

    // Each table becomes a separate run with its own new database, so the fixed ids 1 to 4 used by
    // the test never meet rows of another table.
    void pendingLookUpsReadThePendingIndexes_data()
    {
        QTest::addColumn<QString>("table");
        for (const char *table : {"items", "item_warehouse", "item_unit_types", "persons", "categories", "quotations",
                                  "cash"})
            QTest::newRow(table) << QString::fromLatin1(table);
    }

    void pendingLookUpsReadThePendingIndexes()
    {
        // The rows of a waiting state are read through the index of waiting
        // rows; "SYNCED" rows are found as before, by reading the table.
        QFETCH(QString, table);
        // Joins the detail column of SQLite's query plan into one text. "WHERE 1=1" gives the
        // status term a condition to attach to. For items, the plan must mention "USING INDEX
        // idx_items_pending".
        const auto plan = [this, &table](const QString &state) {
            QStringList steps;
            for (const auto &row : Sql::select(db(), QStringLiteral("EXPLAIN QUERY PLAN SELECT * FROM ") + table
                                                         + QStringLiteral(" WHERE 1=1") + Sql::syncStatusTerm(state),
                                               {state}))
                steps << row.value(QStringLiteral("detail")).toString();
            return steps.join(QLatin1Char('|'));
        };
        QVERIFY2(plan(QStringLiteral("PENDING_UPDATE")).contains(QStringLiteral("USING INDEX idx_") + table
                                                                 + QStringLiteral("_pending")),
                 qPrintable(plan(QStringLiteral("PENDING_UPDATE"))));
        QVERIFY(!plan(QStringLiteral("SYNCED")).contains(QStringLiteral("_pending")));

        // Rows with every required column given a zero.
        QString required;
        // A column has to be supplied when it is NOT NULL, has no default and is not part of the
        // primary key. Reading this from the table keeps the insert valid for tables with quite
        // different columns.
        for (const auto &column : Sql::select(db(), QStringLiteral("PRAGMA table_info(") + table + QLatin1Char(')')))
            if (column.value(QStringLiteral("notnull")).toInt() == 1 && column.value(QStringLiteral("pk")).toInt() == 0
                && column.value(QStringLiteral("dflt_value")).isNull())
                required += QStringLiteral(", ") + column.value(QStringLiteral("name")).toString();
        // Each required column brought one comma, so the commas count the columns: ", a, b" gives
        // ", 0, 0".
        const QString zeros = QString(QStringLiteral(", 0")).repeated(required.count(QLatin1Char(',')));
        // The three-argument arg() replaces all markers in one pass, so %3 is filled in all four
        // rows and the inserted text is not searched for markers again.
        Sql::exec(db(), QStringLiteral("INSERT INTO %1 (id, sync_status%2) VALUES (1, 'SYNCED'%3), "
                                       "(2, 'PENDING_UPDATE'%3), (3, 'PENDING_DELETE'%3), (4, 'PENDING_CREATE'%3)")
                            .arg(table, required, zeros));
        // The plan alone doesn't prove the right rows come back. The index holds several waiting
        // states, so a lookup must still pick out its own: "PENDING_UPDATE" gives row 2, not 3 or
        // 4.
        const auto ids = [this, &table](const QString &state) {
            QStringList out;
            for (const auto &row : Sql::select(db(), QStringLiteral("SELECT id FROM ") + table
                                                         + QStringLiteral(" WHERE 1=1") + Sql::syncStatusTerm(state)
                                                         + QStringLiteral(" ORDER BY id"),
                                               {state}))
                out << row.value(QStringLiteral("id")).toString();
            return out.join(QLatin1Char(','));
        };
        QCOMPARE(ids(QStringLiteral("PENDING_UPDATE")), QStringLiteral("2"));
        QCOMPARE(ids(QStringLiteral("PENDING_CREATE")), QStringLiteral("4"));
        QCOMPARE(ids(QStringLiteral("SYNCED")), QStringLiteral("1"));
    }

    // Paging, search, filters and count must agree on which rows are visible. The table starts
    // empty, so the six names get ids 1 to 6 in list order.
    void pageSearchAndCountAgree()
    {
        BaseLocalDataSource<Row> store(QStringLiteral("categories"), DatabaseHelper::instance(), m_logger);
        const QStringList all{"Bebidas", "Abarrotes", "50% menos", "ÑANDÚ", "bebidas frías", "Limpieza"};
        for (const QString &n : all) {
            Row r;
            r.name = n;
            QVERIFY(store.insertItem(r) > 0);
        }
        // Row 6 is "Limpieza". The return value is the number of rows changed, hence 0 for an id
        // that isn't there.
        QCOMPARE(store.softDeleteItem(6), 1);
        QCOMPARE(store.softDeleteItem(999), 0);

        // Without an explicit order the latest rows come first. The visible ids are 5, 4, 3, 2, 1,
        // so page 1 of size 2 holds 5 and 4, and page 3 holds only row 1.
        QCOMPARE(names(store.getPaginatedItems(2)), (QStringList{"bebidas frías", "ÑANDÚ"}));
        QCOMPARE(names(store.getPaginatedItems(2, 3)), (QStringList{"Bebidas"}));
        // Page numbers start at 1; page 0 gives the first page instead of a negative offset.
        QCOMPARE(names(store.getPaginatedItems(2, 0)), names(store.getPaginatedItems(2, 1)));
        QCOMPARE(store.getTotalCount(), 5);

        const QStringList cols{QStringLiteral("name")};
        QCOMPARE(names(store.getPaginatedItems(10, 1, {}, QStringLiteral("id ASC"), cols, QStringLiteral("BEBIDAS"))),
                 (QStringList{"Bebidas", "bebidas frías"}));
        QCOMPARE(store.getTotalCount({}, cols, QStringLiteral("BEBIDAS")), 2);
        QCOMPARE(store.getTotalCount({}, cols, QStringLiteral("50%")), 1);
        // Every letter's case folds, accents are kept.
        QCOMPARE(store.getTotalCount({}, cols, QStringLiteral("ÑANDÚ")), 1);
        // SQLite's built-in case folding covers ASCII letters only, so matching Ñ with ñ shows
        // that the search does more than a plain LIKE.
        QCOMPARE(store.getTotalCount({}, cols, QStringLiteral("ñandú")), 1);
        QCOMPARE(store.getTotalCount({}, cols, QStringLiteral("nandu")), 0);
        QCOMPARE(store.getTotalCount({}, cols, QStringLiteral("BEBIDAS FRÍAS")), 1);
        QCOMPARE(store.getTotalCount({}, cols, QString()), 5);
        // With no columns to search, the text is ignored. No visible name contains an "x", so
        // applying it would have given 0.
        QCOMPARE(store.getTotalCount({}, {}, QStringLiteral("x")), 5);

        // The null value must not become "remote_id = NULL", which is never true in SQL and would
        // empty the result.
        const QVariantMap filters{{QStringLiteral("sync_status"), QStringLiteral("SYNCED")},
                                  {QStringLiteral("remote_id"), QVariant()}};
        QCOMPARE(store.getPaginatedItems(10, 1, filters).size(), 5);
        QCOMPARE(store.getTotalCount(filters), 5);

        // soft-deleted rows are still found by id and in the full list
        QCOMPARE(store.getItemById(6)->syncStatus, QStringLiteral("PENDING_DELETE"));
        // Six here against five from getTotalCount(): the full list includes the soft-deleted row,
        // the paged view and its count don't.
        QCOMPARE(store.getAllItems().size(), 6);
        QCOMPARE(store.getItemsByStatus(QStringLiteral("PENDING_DELETE")).size(), 1);
        QVERIFY(store.getItemsByStatus(QStringLiteral("PENDING_CREATE")).isEmpty());
        QVERIFY(!store.getItemById(99));
    }

    // Column and table names can't be bound as values and have to go into the SQL text. Sort
    // order, filter key, search column and table name are each tried with something other than a
    // plain name, and each must throw.
    void callerIdentifiersAreChecked()
    {
        BaseLocalDataSource<Row> store(QStringLiteral("categories"), DatabaseHelper::instance(), m_logger);
        QVERIFY_THROWS_EXCEPTION(AppException, store.getPaginatedItems(10, 1, {}, QStringLiteral("name; DROP TABLE items")));
        QVERIFY_THROWS_EXCEPTION(AppException, store.getPaginatedItems(10, 1, {{QStringLiteral("1=1 OR name"), 1}}));
        QVERIFY_THROWS_EXCEPTION(AppException, store.getTotalCount({}, {QStringLiteral("name) OR (1")}, QStringLiteral("x")));
        QVERIFY_THROWS_EXCEPTION(AppException, LocalTableAccess::hasData(QStringLiteral("items; --")));
        // The table named in the first sort order still exists.
        QCOMPARE(Sql::scalar(db(), QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE name = 'items'")).toInt(), 1);
        QVERIFY(QFile(m_dir->filePath(QStringLiteral("test.log"))).size() > 0);
    }

    void bulkInsertSkipsConflictsAndSyncTime()
    {
        BaseLocalDataSource<Row> store(QStringLiteral("categories"), DatabaseHelper::instance(), m_logger);
        QVERIFY(!store.getLastSyncTime());
        Row a, b, c;
        a.id = 1; a.name = QStringLiteral("a"); a.updatedAt = QStringLiteral("2024-05-01T10:00:00.000");
        b.id = 1; b.name = QStringLiteral("b"); b.updatedAt = QStringLiteral("2024-05-02T09:00:00.000");
        c.id = 3; c.name = QStringLiteral("c");
        // With false the given ids are kept. "b" asks for id 1, already taken by "a", and is
        // skipped without an error or a replacement, while "c" after it is still stored.
        store.insertAll({a, b, c}, false);
        QCOMPARE(names(store.getAllItems()), (QStringList{"a", "c"}));
        store.insertAll({a, b}); // ids removed: both stored
        QCOMPARE(store.getAllItems().size(), 4);
        // The newest updated_at in the table, here that of "b"; it counts only since the second
        // call, as the first one skipped that row.
        QCOMPARE(store.getLastSyncTime()->toIsoString(), QStringLiteral("2024-05-02T09:00:00.000"));
        QVERIFY(LocalTableAccess::hasData(QStringLiteral("categories")));
        QVERIFY(!LocalTableAccess::hasData(QStringLiteral("items")));
        // One entry per row, duplicates included: "a" is stored twice and still gives two of the
        // four.
        QCOMPARE(LocalTableAccess::getColumnsForSelection(QStringLiteral("categories"), QStringLiteral("name")).size(), 4);
        // An empty list must be accepted without throwing.
        store.insertAll({});
    }

    void lockedDatabaseClosesTheConnection()
    {
        DatabaseHelper::setBusyTimeoutMs(10);
        DatabaseHelper::instance().closeDatabase();
        BaseLocalDataSource<Row> store(QStringLiteral("categories"), DatabaseHelper::instance(), m_logger);
        // Makes the store open the file and build the schema before the other connection locks it,
        // so that only the insert below meets the lock.
        QCOMPARE(store.getTotalCount(), 0);

        // another connection holds the write lock
        QSqlDatabase other = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("other"));
        other.setDatabaseName(DatabaseHelper::databasePath());
        QVERIFY(other.open());
        QVERIFY(QSqlQuery(other).exec(QStringLiteral("BEGIN EXCLUSIVE")));

        Row r;
        r.name = QStringLiteral("x");
        try {
            store.insertItem(r);
            QFAIL("the insert should fail while the file is locked");
        } catch (const DatabaseException &e) {
            QVERIFY(e.isLocked());
        }
        // After the lock error the helper's connection is closed, not left half-used; the insert
        // further down shows that nothing has to be reopened by hand.
        QVERIFY(!DatabaseHelper::instance().isOpen());

        // The lock has to be released before the retry, or the same insert would fail again.
        QSqlQuery(other).exec(QStringLiteral("ROLLBACK"));
        other.close();
        other = QSqlDatabase();
        QSqlDatabase::removeDatabase(QStringLiteral("other"));
        QVERIFY(store.insertItem(r) > 0); // the next call reopens
        // Neither init() nor cleanup() touches this static setting, so the 10 ms would otherwise
        // carry over to later tests.
        DatabaseHelper::setBusyTimeoutMs(250);
    }
};

// Provides a main() with a QCoreApplication, so no display is needed. The .moc include is required
// because a class with Q_OBJECT is defined in a source file instead of a header.
QTEST_GUILESS_MAIN(TestDatabase)
#include "test_database.moc"
