#include "database_helper.h"

#include "gathered_writes.h"
#include "schema_v1.h"
#include "search_fold.h"
#include "sql.h"
#include "sql_statements.h"
#include "store_indexes.h"

#include "core/app_paths.h"
#include "models/app_exception.h"

#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QTextStream>

#include <sqlite3.h>

namespace {

int &busyTimeout()
{
    static int ms = 250;
    return ms;
}

std::function<void()> &deletedHook()
{
    static std::function<void()> hook;
    return hook;
}

const QString kConnectionName = QStringLiteral("pos-master");

} // namespace

DatabaseHelper &DatabaseHelper::instance()
{
    static DatabaseHelper helper;
    return helper;
}

QString DatabaseHelper::databasePath()
{
    return AppPaths::databaseFile();
}

bool DatabaseHelper::databaseExists()
{
    return QFile::exists(databasePath());
}

void DatabaseHelper::setBusyTimeoutMs(int ms)
{
    busyTimeout() = ms < 0 ? 0 : ms;
}

int DatabaseHelper::busyTimeoutMs()
{
    return busyTimeout();
}

void DatabaseHelper::setOnDatabaseDeleted(std::function<void()> hook)
{
    deletedHook() = std::move(hook);
}

bool DatabaseHelper::isOpen() const
{
    return QSqlDatabase::contains(kConnectionName) && QSqlDatabase::database(kConnectionName, false).isOpen();
}

QSqlDatabase DatabaseHelper::database()
{
    if (QSqlDatabase::contains(kConnectionName)) {
        QSqlDatabase db = QSqlDatabase::database(kConnectionName, false);
        if (db.isOpen())
            return db;
    }
    return openDatabase();
}

QSqlDatabase DatabaseHelper::openDatabase()
{
    Sql::clearStatementCache();
    // SQLite's memory statistics (read by nothing here) take a lock around
    // every allocation it makes: they are turned off before its first use.
    static const bool noMemoryStatistics = sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0) == SQLITE_OK;
    Q_UNUSED(noMemoryStatistics);
    // Every connection of the process writes through the layer that joins
    // contiguous writes (gathered_writes.h); it is set up before the first.
    GatheredWrites::install();
    const QString path = databasePath();
    QSqlDatabase db = QSqlDatabase::contains(kConnectionName)
        ? QSqlDatabase::database(kConnectionName, false)
        : QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), kConnectionName);
    db.setDatabaseName(path);
    db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=") + QString::number(busyTimeout()));
    if (!db.open())
        throw DatabaseException(QStringLiteral("No se pudo abrir la base de datos: ") + db.lastError().text());
    m_transactionDepth = 0;
    try {
        const qint64 version = Sql::scalar(db, QStringLiteral("PRAGMA user_version")).toLongLong();
        if (version != SchemaV1::version) {
            // One exclusive transaction: the whole schema and the version, or nothing.
            Sql::exec(db, QStringLiteral("BEGIN EXCLUSIVE"));
            try {
                if (version == 0)
                    createSchema(db);
                // Versions above the current one are used as they are; there is
                // only one migration, so no upgrade step runs for them either.
                Sql::exec(db, QStringLiteral("PRAGMA user_version = ") + QString::number(SchemaV1::version));
                Sql::exec(db, QStringLiteral("COMMIT"));
            } catch (...) {
                QSqlQuery(db).exec(QStringLiteral("ROLLBACK"));
                throw;
            }
        }
        SearchFold::installLike(db);
        // Room for the pages a search and a list read again and again (the
        // products and their full-text index of a large shop), instead of
        // SQLite's 2 MB; memory is taken only as pages are read.
        Sql::exec(db, QStringLiteral("PRAGMA cache_size = -32768"));
        // Savepoints keep their journal in memory: a downloaded product is
        // written under a savepoint of its own, and once its journal passed
        // 64 KB SQLite wrote it to a temporary file, which cost a third of
        // the download.
        Sql::exec(db, QStringLiteral("PRAGMA temp_store = MEMORY"));
    } catch (...) {
        db.close();
        throw;
    }
    // The look-up structures are an aid: a file that cannot take them now
    // (another process holds it, say) is used without them and they are
    // made at a later opening; the products are then searched by scanning.
    try {
        StoreIndexes::setItemSearchReady(StoreIndexes::ensure(db));
    } catch (const std::exception &) {
        StoreIndexes::setItemSearchReady(false);
    }
    return db;
}

void DatabaseHelper::createSchema(QSqlDatabase &db)
{
    for (const QString &statement : SchemaV1::statements())
        Sql::exec(db, statement);
}

void DatabaseHelper::closeDatabase()
{
    Sql::clearStatementCache();
    if (QSqlDatabase::contains(kConnectionName)) {
        QSqlDatabase db = QSqlDatabase::database(kConnectionName, false);
        if (db.isOpen())
            db.close();
    }
    m_transactionDepth = 0;
    StoreIndexes::setItemSearchReady(false);
}

void DatabaseHelper::deleteDatabase()
{
    QTextStream out(stdout);
    try {
        instance().closeDatabase();
        if (QSqlDatabase::contains(kConnectionName))
            QSqlDatabase::removeDatabase(kConnectionName);
        const QString path = databasePath();
        if (QFile::exists(path)) {
            if (!QFile::remove(path))
                throw DatabaseException(QStringLiteral("no se pudo borrar ") + path);
            QFile::remove(path + QStringLiteral("-journal"));
            out << "✅ Base de datos eliminada exitosamente: " << path << Qt::endl;
        }
        if (deletedHook())
            deletedHook()();
    } catch (const std::exception &e) {
        out << "❌ Error eliminando la base de datos: " << QString::fromUtf8(e.what()) << Qt::endl;
    }
}

bool DatabaseHelper::hasPendingSync()
{
    QSqlDatabase db = database();
    QStringList parts;
    for (const QString &table : SchemaV1::tableNames())
        parts << QStringLiteral("SELECT 1 FROM ") + table + QStringLiteral(" WHERE sync_status LIKE 'PENDING%'");
    const QString sql = QStringLiteral("SELECT EXISTS (") + parts.join(QStringLiteral(" UNION ALL "))
        + QLatin1Char(')');
    return Sql::scalar(db, sql).toLongLong() == 1;
}

// ---- Transaction -------------------------------------------------------------

Transaction::Transaction(QSqlDatabase db)
    : m_db(std::move(db))
{
    DatabaseHelper &helper = DatabaseHelper::instance();
    m_level = helper.m_transactionDepth;
    if (m_level == 0)
        Sql::exec(m_db, QStringLiteral("BEGIN"));
    else
        Sql::exec(m_db, QStringLiteral("SAVEPOINT sp_") + QString::number(m_level));
    ++helper.m_transactionDepth;
}

Transaction::~Transaction()
{
    if (!m_done) {
        try {
            rollback();
        } catch (...) {
            // A failed rollback leaves nothing better to do than go on.
        }
    }
}

void Transaction::commit()
{
    if (m_done)
        return;
    try {
        if (m_level == 0)
            Sql::exec(m_db, QStringLiteral("COMMIT"));
        else
            Sql::exec(m_db, QStringLiteral("RELEASE sp_") + QString::number(m_level));
    } catch (...) {
        // A COMMIT refused (another connection still reads the file, say)
        // leaves the transaction open on the connection: end it here, or
        // every later BEGIN on this connection would fail.
        try {
            rollback();
        } catch (...) {
        }
        throw;
    }
    m_done = true;
    DatabaseHelper &helper = DatabaseHelper::instance();
    if (helper.m_transactionDepth > 0)
        --helper.m_transactionDepth;
}

void Transaction::rollback()
{
    if (m_done)
        return;
    m_done = true;
    DatabaseHelper &helper = DatabaseHelper::instance();
    if (helper.m_transactionDepth > 0)
        --helper.m_transactionDepth;
    if (!m_db.isOpen())
        return;
    QSqlQuery q(m_db);
    if (m_level == 0) {
        q.exec(QStringLiteral("ROLLBACK"));
    } else {
        q.exec(QStringLiteral("ROLLBACK TO sp_") + QString::number(m_level));
        q.exec(QStringLiteral("RELEASE sp_") + QString::number(m_level));
    }
}
