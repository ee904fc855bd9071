#pragma once

#include <QSqlDatabase>
#include <QString>

#include <functional>

// Owner of the one shared connection to "master.db" in the application
// documents folder. The file is created with the whole schema in one
// transaction; a closed connection is reopened on the next request.
class DatabaseHelper
{
public:
    static DatabaseHelper &instance();

    // The open shared connection; opens (and if needed creates) the file.
    // Throws DatabaseException when the file cannot be opened or created.
    QSqlDatabase database();
    bool isOpen() const;
    // Closes the shared connection (after a "locked" error); never throws.
    void closeDatabase();

    static QString databasePath();
    static bool databaseExists();
    // Closes the connection and deletes the file; never fails. Also calls
    // the hook that forgets the synchronisation marks of the tables.
    static void deleteDatabase();
    static void setOnDatabaseDeleted(std::function<void()> hook);

    // True when any row of any table waits to be sent to the back office.
    bool hasPendingSync();

    // How long a statement waits for a lock held by another process before
    // failing with "database is locked". Applies to the next opening.
    static void setBusyTimeoutMs(int ms);
    static int busyTimeoutMs();

    // Nesting depth of the shared transaction guard.
    int transactionDepth() const { return m_transactionDepth; }

private:
    friend class Transaction;
    DatabaseHelper() = default;
    QSqlDatabase openDatabase();
    static void createSchema(QSqlDatabase &db);

    QString m_connectionName = QStringLiteral("pos-master");
    int m_transactionDepth = 0;
};

// The transaction guard shared by every store. At the outermost level it
// begins a transaction and commits or rolls back; nested inside an open one
// it opens a SAVEPOINT and on failure rolls back to it. A commit that the
// database refuses rolls back and rethrows: the guard is done only once its
// COMMIT (or RELEASE) has succeeded or its rollback has run.
class Transaction
{
public:
    explicit Transaction(QSqlDatabase db);
    ~Transaction();
    Transaction(const Transaction &) = delete;
    Transaction &operator=(const Transaction &) = delete;

    void commit();
    void rollback();

private:
    QSqlDatabase m_db;
    int m_level = 0;
    bool m_done = false;
};

// Runs fn inside a Transaction: commits when it returns, rolls back and
// rethrows when it throws.
template<typename Fn>
auto inTransaction(QSqlDatabase db, Fn &&fn) -> decltype(fn())
{
    Transaction tx(db);
    if constexpr (std::is_void_v<decltype(fn())>) {
        fn();
        tx.commit();
    } else {
        auto result = fn();
        tx.commit();
        return result;
    }
}
