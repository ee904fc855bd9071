#pragma once

#include "sql.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

// UTF-8 copies of the texts bound to one statement, kept until it has run:
// written one after another into blocks that never move and are reused from
// one statement to the next, instead of an allocation per text. Each text's
// bytes are those QString::toUtf8 gives.
class Utf8Texts
{
public:
    // The text's UTF-8 bytes (never null) and their count in `size`; valid
    // until clear().
    const char *put(const QString &text, qsizetype *size);
    // Forgets the texts; the blocks stay for the next statement.
    void clear();

private:
    char *room(qsizetype bytes);

    struct Block {
        std::unique_ptr<char[]> bytes;
        qsizetype size = 0;
    };
    std::vector<Block> m_blocks;
    size_t m_block = 0;  // the block being filled
    qsizetype m_used = 0; // bytes used in it
    std::vector<QByteArray> m_converted; // texts with surrogates, converted by QString::toUtf8
};

// The writes of one batch of downloaded rows (a thousand products with their
// sale units, stock and prices), made through statements prepared once per
// table and column set: Sql::insert and Sql::update check every column name
// and build the statement's text again for each row, which costs more than
// the row's write itself. The rows written are the same as theirs.
//
// It also answers "is this id taken?" for the child tables from one look-up
// per table for the whole batch (`preloadIds`), kept up to date by the writes
// made through it, instead of a query per row. A failed product rolls back
// its savepoint; `mark` and `undoTo` give back what its writes noted.
//
// The statements are SQLite's own, on the connection's handle: binding a
// value through the SQL module costs more than the value's write. Values
// bind as the module binds them (a null string is NULL, integers and
// booleans as integers, numbers as reals, the rest as text).
//
// Lives for one batch, inside its transaction, on one connection. On the
// shared connection its one-row statements and its inserts of flat rows
// outlive it (Sql::keepStatement):
// the next batch, or the next sale, takes them up again instead of
// preparing them anew.
class BulkRows
{
public:
    explicit BulkRows(QSqlDatabase db);
    ~BulkRows();
    BulkRows(const BulkRows &) = delete;
    BulkRows &operator=(const BulkRows &) = delete;

    // INSERT [OR IGNORE | OR REPLACE] INTO table (the row's columns): as
    // Sql::insert, gives the new row's id, or 0 when no row was written.
    qint64 insert(const QString &table, const QVariantMap &row, Sql::Conflict conflict = Sql::Conflict::None);
    // INSERT INTO table of rows that each name their "id", several rows to a
    // statement while the column sets of neighbouring rows are the same.
    // Every row must be written: throws (the batch is rolled back) when one
    // is not. A table with triggers runs them once per statement instead of
    // once per row, which is what the product search index is fed by.
    void insertRows(const QString &table, const QList<QVariantMap> &rows);
    // The same for rows given as flat values: `columns` are every row's keys
    // in the order a QVariantMap row lists them ("id" among them), and
    // `values` the rows one after another, each in that order. The rows are
    // the same as insertRows writes from the same rows given as maps, in the
    // same order, but all of them in one statement that reads them where
    // they lie (an INSERT ... SELECT from the connection's "bulk_flat_rows"
    // table, see bulk_rows.cpp): its text is the same for every batch, so it
    // is prepared once and kept, and the search index fed by the items'
    // triggers writes the whole batch as one segment instead of one per
    // statement of 64 rows.
    void insertRows(const QString &table, const QStringList &columns, const std::vector<QVariant> &values);
    // INSERT [OR IGNORE | OR REPLACE] INTO table (columns) VALUES (?, ...),
    // ... for `count` rows; for one row, the text `insert` prepares for a
    // row of those columns.
    static QString rowsInsertText(const QString &table, const QStringList &columns, qsizetype count,
                                  Sql::Conflict conflict = Sql::Conflict::None);
    // The rows of `width` columns one multi-row insert takes at most: 64, or
    // fewer when SQLite's limit of parameters is lower.
    qsizetype rowsPerStatement(qsizetype width) const;
    // The id the table would give the next row inserted without one: past
    // its largest id and past the largest it ever gave (AUTOINCREMENT).
    qint64 nextId(const QString &table);
    // UPDATE table SET (the row's columns) WHERE id = ?: as Sql::update with
    // "id = ?"; gives the rows changed.
    int updateById(const QString &table, const QVariantMap &row, qint64 id);
    // Runs a statement of fixed text with `values` bound in order (as the
    // rows' values bind), prepared once and kept like the others; gives the
    // rows changed.
    int execute(const QString &sql, const QVariantList &values);
    // The first row of a query of fixed text with `values` bound in order
    // (prepared once and kept like the others), as Sql::selectOne gives it:
    // column name to value, as the SQL module reads each (integers as
    // qint64, reals as double, text, bytes), null as an invalid QVariant.
    // None when the query gives no row. Reading the row through the SQL
    // module cost more than the query itself (it describes every column
    // again on each run).
    std::optional<QVariantMap> selectOne(const QString &sql, const QVariantList &values);
    // Deletes the rows of `table` with these ids that belong to `itemId`.
    void removeChildren(const QString &table, const QList<qint64> &ids, qint64 itemId);

    // Reads which of `ids` rows of `table` hold, in one pass (chunks of 500).
    // Later `isTaken` questions about other ids ask the database each time.
    void preloadIds(const QString &table, const QList<qint64> &ids);
    // True when a row of `table` holds this id now.
    bool isTaken(const QString &table, qint64 id);

    // A point to come back to when a product's savepoint is rolled back.
    qsizetype mark() const { return qsizetype(m_journal.size()); }
    // Forgets the ids noted since `mark` (their writes were rolled back).
    void undoTo(qsizetype mark);
    // Forgets the journal (the product's writes are kept).
    void keep() { m_journal.clear(); }

private:
    struct Statement {
        QStringList columns; // the row's keys, in order, the statement binds
        sqlite3_stmt *handle = nullptr;
        QString text;        // kept by the connection afterwards when not empty
    };
    struct Ids {
        QSet<qint64> known;  // ids that were asked for or written
        QSet<qint64> taken;  // those that a row holds
    };
    struct Change {
        Ids *ids; // of the table (m_ids' entries stay where they are)
        qint64 id;
        bool taken; // what the id was before
        bool known;
    };

    // A one-row statement's checked column set and text, by kind and table.
    struct Known {
        QStringList columns;
        QString text;
    };
    static std::map<std::pair<int, QString>, std::vector<Known>> &knownStatements();
    static const Known *knownStatement(int kind, const QString &table, const QStringList &columns);

    // The statement of this kind for the table and the row's column set,
    // prepared from `sql()` the first time.
    template<typename MakeSql>
    sqlite3_stmt *prepared(int kind, const QString &table, const QVariantMap &row, MakeSql &&sql);
    // The same for a column set given as a list.
    template<typename MakeSql>
    sqlite3_stmt *prepared(int kind, const QString &table, const QStringList &columns, MakeSql &&sql);
    // `text` as SQLite's statement: the one the connection kept when `keep`,
    // else prepared now.
    Statement prepare(const QString &text, bool keep);
    // The kept statement of `sql` with `values` bound in order.
    sqlite3_stmt *boundText(const QString &sql, const QVariantList &values);
    // Binds the row's values in key order from the first parameter on, and
    // gives the next parameter's number.
    int bindRow(sqlite3_stmt *statement, const QVariantMap &row);
    // Runs a bound statement to its end and resets it; throws on failure.
    void run(sqlite3_stmt *statement);
    int bindValue(sqlite3_stmt *statement, int index, const QVariant &value);
    // The most parameters one statement takes.
    void note(const QString &table, qint64 id, bool taken) { note(m_ids[table], id, taken); }
    void note(Ids &ids, qint64 id, bool taken);
    [[noreturn]] void fail(int code);

    QSqlDatabase m_db;
    sqlite3 *m_handle = nullptr;
    std::map<std::pair<int, QString>, std::vector<Statement>> m_statements; // by kind and table, one per column set
    std::map<QString, Ids> m_ids;           // by table
    std::vector<Change> m_journal;
    Utf8Texts m_texts; // UTF-8 of the texts bound to the statement about to run
};
