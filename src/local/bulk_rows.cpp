#include "bulk_rows.h"

#include "sql_statements.h"
#include "store_indexes.h"

#include "core/date_time.h"
#include "models/app_exception.h"

#include <QDate>
#include <QDateTime>
#include <QTime>

#include <sqlite3.h>

#include <algorithm>

namespace {

// Statement kinds besides the inserts (whose kind is their conflict rule):
// an update by id, and inserts of several rows (plus their count).
constexpr int kUpdateKind = 100;
constexpr int kTextKind = 200;
constexpr int kRowsKind = 1000;
// Rows of one multi-row insert at most: a longer statement costs more to
// prepare than it saves.
constexpr qsizetype kRowsPerStatement = 64;

// INSERT INTO table (columns) VALUES (?, ...), ... for `count` rows.
QString rowsInsertText(const QString &table, const QStringList &columns, qsizetype count)
{
    QStringList marks;
    marks.fill(QStringLiteral("?"), columns.size());
    const QString one = QLatin1Char('(') + marks.join(QStringLiteral(", ")) + QLatin1Char(')');
    QStringList values;
    values.fill(one, count);
    return QStringLiteral("INSERT INTO ") + table + QStringLiteral(" (") + columns.join(QStringLiteral(", "))
        + QStringLiteral(") VALUES ") + values.join(QStringLiteral(", "));
}

QString conflictWord(Sql::Conflict conflict)
{
    switch (conflict) {
    case Sql::Conflict::Ignore:
        return QStringLiteral(" OR IGNORE");
    case Sql::Conflict::Replace:
        return QStringLiteral(" OR REPLACE");
    case Sql::Conflict::None:
        break;
    }
    return {};
}

// True when the row's keys are `columns`, in the same order.
bool sameColumns(const QVariantMap &row, const QStringList &columns)
{
    if (row.size() != columns.size())
        return false;
    qsizetype i = 0;
    for (auto it = row.keyBegin(); it != row.keyEnd(); ++it, ++i) {
        if (*it != columns[i])
            return false;
    }
    return true;
}

// A value the SQL module would store as NULL.
bool isNullForSql(const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return true;
    switch (value.typeId()) {
    case QMetaType::QString:
        return static_cast<const QString *>(value.constData())->isNull();
    case QMetaType::QByteArray:
        return static_cast<const QByteArray *>(value.constData())->isNull();
    case QMetaType::QDateTime:
        return static_cast<const QDateTime *>(value.constData())->isNull();
    case QMetaType::QDate:
        return static_cast<const QDate *>(value.constData())->isNull();
    case QMetaType::QTime:
        return static_cast<const QTime *>(value.constData())->isNull();
    default:
        return false;
    }
}

} // namespace

// Text goes in as UTF-8, the database's own encoding: bound as UTF-16,
// SQLite would copy it and then translate it to UTF-8 itself, a slower
// per-character loop. The stored text is the same. The UTF-8 bytes stay
// here until the statement has run, so SQLite reads them where they are
// instead of copying each value.
int BulkRows::bindText(sqlite3_stmt *statement, int index, const QString &text)
{
    m_texts.push_back(text.toUtf8());
    const QByteArray &utf8 = m_texts.back();
    return sqlite3_bind_text64(statement, index, utf8.constData(), sqlite3_uint64(utf8.size()), SQLITE_STATIC,
                               SQLITE_UTF8);
}

int BulkRows::bindValue(sqlite3_stmt *statement, int index, const QVariant &value)
{
    // The kinds nearly every value is, read where they lie; the others
    // below. Each binds as below.
    switch (value.typeId()) {
    case QMetaType::QString: {
        const auto *text = static_cast<const QString *>(value.constData());
        return value.isNull() || text->isNull() ? sqlite3_bind_null(statement, index)
                                                : bindText(statement, index, *text);
    }
    case QMetaType::LongLong:
        return value.isNull() ? sqlite3_bind_null(statement, index)
                              : sqlite3_bind_int64(statement, index, *static_cast<const qlonglong *>(value.constData()));
    case QMetaType::Double:
        return value.isNull() ? sqlite3_bind_null(statement, index)
                              : sqlite3_bind_double(statement, index, *static_cast<const double *>(value.constData()));
    case QMetaType::Int:
        return value.isNull() ? sqlite3_bind_null(statement, index)
                              : sqlite3_bind_int(statement, index, *static_cast<const int *>(value.constData()));
    default:
        break;
    }
    // The values Sql::bindable turns into others (dates into their text).
    if (value.metaType() == QMetaType::fromType<DateTime>() || value.typeId() == QMetaType::QDateTime) {
        const QVariant text = Sql::bindable(value);
        return isNullForSql(text) ? sqlite3_bind_null(statement, index)
                                  : bindText(statement, index, text.toString());
    }
    if (isNullForSql(value))
        return sqlite3_bind_null(statement, index);
    switch (value.typeId()) {
    case QMetaType::QByteArray: {
        const auto *bytes = static_cast<const QByteArray *>(value.constData());
        return sqlite3_bind_blob(statement, index, bytes->constData(), int(bytes->size()), SQLITE_TRANSIENT);
    }
    case QMetaType::Int:
    case QMetaType::Bool:
        return sqlite3_bind_int(statement, index, value.toInt());
    case QMetaType::Double:
        return sqlite3_bind_double(statement, index, value.toDouble());
    case QMetaType::UInt:
    case QMetaType::LongLong:
        return sqlite3_bind_int64(statement, index, value.toLongLong());
    case QMetaType::QString:
        return bindText(statement, index, *static_cast<const QString *>(value.constData()));
    default:
        return bindText(statement, index, value.toString());
    }
}

BulkRows::BulkRows(QSqlDatabase db)
    : m_db(std::move(db)),
      m_handle(StoreIndexes::connectionHandle(m_db))
{
    if (!m_handle)
        throw DatabaseException(QStringLiteral("Error de base de datos: la conexión no está abierta"));
    m_texts.reserve(256);
}

BulkRows::~BulkRows()
{
    for (auto &entry : m_statements) {
        for (Statement &statement : entry.second) {
            sqlite3_reset(statement.handle);
            sqlite3_clear_bindings(statement.handle);
            if (statement.text.isEmpty() || !Sql::keepStatement(m_db, statement.text, statement.handle))
                sqlite3_finalize(statement.handle);
        }
    }
}

void BulkRows::fail(int code)
{
    QString text = QString::fromUtf8(sqlite3_errmsg(m_handle));
    if (text.trimmed().isEmpty() || code == SQLITE_MISUSE)
        text = QString::fromUtf8(sqlite3_errstr(code));
    throw DatabaseException(text.trimmed().isEmpty() ? QStringLiteral("Error de base de datos") : text);
}

int BulkRows::bindRow(sqlite3_stmt *statement, const QVariantMap &row)
{
    int index = 1;
    for (auto it = row.cbegin(); it != row.cend(); ++it, ++index) {
        const int code = bindValue(statement, index, it.value());
        if (code != SQLITE_OK)
            fail(code);
    }
    return index;
}

void BulkRows::run(sqlite3_stmt *statement)
{
    // The bound text lives in m_texts until the statement has run. Its
    // bindings are left as they are: every use of a statement binds each of
    // its parameters again before it runs (clearing thousands of them
    // after each run cost more than the binding).
    const auto done = [&] {
        sqlite3_reset(statement);
        m_texts.clear();
    };
    int code = sqlite3_step(statement);
    while (code == SQLITE_ROW)
        code = sqlite3_step(statement);
    if (code != SQLITE_DONE) {
        // The error is read before the reset, which would report it again.
        try {
            fail(code);
        } catch (...) {
            done();
            throw;
        }
    }
    done();
}

std::map<std::pair<int, QString>, std::vector<BulkRows::Known>> &BulkRows::knownStatements()
{
    // The schema's tables and columns never change while the program runs.
    thread_local std::map<std::pair<int, QString>, std::vector<Known>> known;
    return known;
}

const BulkRows::Known *BulkRows::knownStatement(int kind, const QString &table, const QStringList &columns)
{
    auto &all = knownStatements();
    const auto found = all.find({kind, table});
    if (found == all.end())
        return nullptr;
    for (const Known &known : found->second) {
        if (known.columns == columns)
            return &known;
    }
    return nullptr;
}

template<typename MakeSql>
sqlite3_stmt *BulkRows::prepared(int kind, const QString &table, const QVariantMap &row, MakeSql &&sql)
{
    for (Statement &statement : m_statements[{kind, table}]) {
        if (sameColumns(row, statement.columns))
            return statement.handle;
    }
    return prepared(kind, table, row.keys(), std::forward<MakeSql>(sql));
}

template<typename MakeSql>
sqlite3_stmt *BulkRows::prepared(int kind, const QString &table, const QStringList &columns, MakeSql &&sql)
{
    std::vector<Statement> &statements = m_statements[{kind, table}];
    for (Statement &statement : statements) {
        if (statement.columns == columns)
            return statement.handle;
    }

    // A new column set: checked and prepared once. A one-row statement's
    // column set and text are also known from an earlier batch (a sale
    // writes the same ones every time), and the statement itself is kept by
    // the shared connection; a many-row one is large and seldom the same
    // twice.
    const bool oneRow = kind < kRowsKind;
    Statement statement;
    const Known *known = oneRow ? knownStatement(kind, table, columns) : nullptr;
    QString text;
    if (known) {
        statement.columns = known->columns;
        text = known->text;
    } else {
        Sql::requireTable(table);
        for (const QString &column : columns)
            Sql::requireColumn(table, column);
        statement.columns = columns;
        text = sql();
        if (oneRow)
            knownStatements()[{kind, table}].push_back({statement.columns, text});
    }
    Statement made = prepare(text, oneRow);
    statement.handle = made.handle;
    statement.text = made.text;
    statements.push_back(std::move(statement));
    return statements.back().handle;
}

BulkRows::Statement BulkRows::prepare(const QString &text, bool keep)
{
    Statement statement;
    if (keep) {
        statement.text = text;
        statement.handle = Sql::takeKeptStatement(m_db, text);
    }
    if (!statement.handle) {
        const int code = sqlite3_prepare16_v3(m_handle, text.utf16(), int(text.size() * sizeof(QChar)),
                                              SQLITE_PREPARE_PERSISTENT, &statement.handle, nullptr);
        if (code != SQLITE_OK) {
            sqlite3_finalize(statement.handle);
            fail(code);
        }
    }
    return statement;
}

sqlite3_stmt *BulkRows::boundText(const QString &sql, const QVariantList &values)
{
    std::vector<Statement> &statements = m_statements[{kTextKind, sql}];
    if (statements.empty())
        statements.push_back(prepare(sql, true));
    sqlite3_stmt *statement = statements.front().handle;
    int index = 1;
    for (const QVariant &value : values) {
        const int code = bindValue(statement, index++, value);
        if (code != SQLITE_OK)
            fail(code);
    }
    return statement;
}

int BulkRows::execute(const QString &sql, const QVariantList &values)
{
    sqlite3_stmt *statement = boundText(sql, values);
    run(statement);
    return sqlite3_changes(m_handle);
}

std::optional<QVariantMap> BulkRows::selectOne(const QString &sql, const QVariantList &values)
{
    sqlite3_stmt *statement = boundText(sql, values);
    const auto done = [&] {
        sqlite3_reset(statement);
        m_texts.clear();
    };
    const int code = sqlite3_step(statement);
    if (code != SQLITE_ROW) {
        if (code == SQLITE_DONE) {
            done();
            return std::nullopt;
        }
        try {
            fail(code);
        } catch (...) {
            done();
            throw;
        }
    }
    // Each value as the SQL module's SQLite driver reads it.
    QVariantMap row;
    const int columns = sqlite3_column_count(statement);
    for (int i = 0; i < columns; ++i) {
        QString name(reinterpret_cast<const QChar *>(sqlite3_column_name16(statement, i)));
        name.remove(u'"');
        QVariant value;
        switch (sqlite3_column_type(statement, i)) {
        case SQLITE_INTEGER:
            value = qint64(sqlite3_column_int64(statement, i));
            break;
        case SQLITE_FLOAT:
            value = sqlite3_column_double(statement, i);
            break;
        case SQLITE_BLOB:
            value = QByteArray(static_cast<const char *>(sqlite3_column_blob(statement, i)),
                               sqlite3_column_bytes(statement, i));
            break;
        case SQLITE_NULL:
            break;
        default:
            value = QString(reinterpret_cast<const QChar *>(sqlite3_column_text16(statement, i)),
                            sqlite3_column_bytes16(statement, i) / qsizetype(sizeof(QChar)));
            break;
        }
        row.insert(name, value);
    }
    done();
    return row;
}

qint64 BulkRows::insert(const QString &table, const QVariantMap &row, Sql::Conflict conflict)
{
    sqlite3_stmt *statement = prepared(int(conflict), table, row, [&] {
        QString sql = QStringLiteral("INSERT") + conflictWord(conflict) + QStringLiteral(" INTO ") + table;
        if (row.isEmpty())
            return sql + QStringLiteral(" DEFAULT VALUES");
        QStringList marks;
        marks.fill(QStringLiteral("?"), row.size());
        return sql + QStringLiteral(" (") + row.keys().join(QStringLiteral(", ")) + QStringLiteral(") VALUES (")
            + marks.join(QStringLiteral(", ")) + QLatin1Char(')');
    });
    bindRow(statement, row);
    run(statement);
    const qint64 id = sqlite3_changes(m_handle) > 0 ? qint64(sqlite3_last_insert_rowid(m_handle)) : 0;
    if (id > 0)
        note(table, id, true);
    return id;
}

void BulkRows::insertRows(const QString &table, const QList<QVariantMap> &rows)
{
    const qsizetype limit = parameterLimit();
    qsizetype from = 0;
    while (from < rows.size()) {
        const QVariantMap &first = rows[from];
        if (!first.contains(QStringLiteral("id")) || first.isEmpty())
            throw DatabaseException(QStringLiteral("Error de base de datos: fila sin id"));
        const QStringList columns = first.keys();
        const qsizetype most = std::clamp<qsizetype>(limit / columns.size(), 1, kRowsPerStatement);
        qsizetype to = from + 1;
        while (to < rows.size() && to - from < most && sameColumns(rows[to], columns))
            ++to;
        const qsizetype count = to - from;
        sqlite3_stmt *statement = prepared(kRowsKind + int(count), table, first,
                                           [&] { return rowsInsertText(table, columns, count); });
        int index = 1;
        for (qsizetype i = from; i < to; ++i) {
            for (auto it = rows[i].cbegin(); it != rows[i].cend(); ++it, ++index) {
                const int code = bindValue(statement, index, it.value());
                if (code != SQLITE_OK)
                    fail(code);
            }
        }
        run(statement);
        if (sqlite3_changes(m_handle) != count)
            throw DatabaseException(QStringLiteral("No se pudo guardar: la base de datos omitió filas"));
        for (qsizetype i = from; i < to; ++i)
            note(table, rows[i].value(QStringLiteral("id")).toLongLong(), true);
        from = to;
    }
}

void BulkRows::insertRows(const QString &table, const QStringList &columns, const std::vector<QVariant> &values)
{
    const qsizetype width = columns.size();
    const qsizetype idAt = columns.indexOf(QStringLiteral("id"));
    if (width == 0 || idAt < 0)
        throw DatabaseException(QStringLiteral("Error de base de datos: fila sin id"));
    const qsizetype total = qsizetype(values.size()) / width;
    const qsizetype most = std::clamp<qsizetype>(parameterLimit() / width, 1, kRowsPerStatement);
    for (qsizetype from = 0; from < total;) {
        const qsizetype count = std::min(most, total - from);
        sqlite3_stmt *statement = prepared(kRowsKind + int(count), table, columns,
                                           [&] { return rowsInsertText(table, columns, count); });
        const QVariant *value = values.data() + from * width;
        const qsizetype bound = count * width;
        for (qsizetype index = 1; index <= bound; ++index, ++value) {
            const int code = bindValue(statement, int(index), *value);
            if (code != SQLITE_OK)
                fail(code);
        }
        run(statement);
        if (sqlite3_changes(m_handle) != count)
            throw DatabaseException(QStringLiteral("No se pudo guardar: la base de datos omitió filas"));
        for (qsizetype i = from; i < from + count; ++i)
            note(table, values[size_t(i * width + idAt)].toLongLong(), true);
        from += count;
    }
}

qsizetype BulkRows::parameterLimit() const
{
    return std::max(1, sqlite3_limit(m_handle, SQLITE_LIMIT_VARIABLE_NUMBER, -1));
}

qint64 BulkRows::nextId(const QString &table)
{
    Sql::requireTable(table);
    qint64 last = Sql::scalar(m_db, QStringLiteral("SELECT COALESCE(MAX(id), 0) FROM ") + table).toLongLong();
    if (Sql::selectOne(m_db, QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'sqlite_sequence'"))) {
        const QVariant given = Sql::scalar(m_db, QStringLiteral("SELECT seq FROM sqlite_sequence WHERE name = ?"), {table});
        if (given.isValid() && !given.isNull())
            last = std::max(last, given.toLongLong());
    }
    return last + 1;
}

int BulkRows::updateById(const QString &table, const QVariantMap &row, qint64 id)
{
    if (row.isEmpty())
        return 0;
    sqlite3_stmt *statement = prepared(kUpdateKind, table, row, [&] {
        QStringList sets;
        for (auto it = row.keyBegin(); it != row.keyEnd(); ++it)
            sets << *it + QStringLiteral(" = ?");
        return QStringLiteral("UPDATE ") + table + QStringLiteral(" SET ") + sets.join(QStringLiteral(", "))
            + QStringLiteral(" WHERE id = ?");
    });
    const int next = bindRow(statement, row);
    const int code = sqlite3_bind_int64(statement, next, id);
    if (code != SQLITE_OK)
        fail(code);
    run(statement);
    return sqlite3_changes(m_handle);
}

void BulkRows::removeChildren(const QString &table, const QList<qint64> &ids, qint64 itemId)
{
    for (qsizetype from = 0; from < ids.size(); from += 500) {
        const QList<qint64> part = ids.mid(from, 500);
        QStringList marks;
        QVariantList args;
        for (qint64 id : part) {
            marks << QStringLiteral("?");
            args << id;
        }
        Sql::remove(m_db, table,
                    QStringLiteral("id IN (") + marks.join(QStringLiteral(", ")) + QStringLiteral(") AND item_id = ?"),
                    args << itemId);
        // The ids were read as this product's children: they are free now.
        for (qint64 id : part)
            note(table, id, false);
    }
}

void BulkRows::preloadIds(const QString &table, const QList<qint64> &ids)
{
    Sql::requireTable(table);
    Ids &entry = m_ids[table];
    QList<qint64> unknown;
    for (qint64 id : ids) {
        if (!entry.known.contains(id)) {
            entry.known.insert(id);
            unknown << id;
        }
    }
    if (unknown.isEmpty())
        return;
    // An id past the table's largest is not taken: only the others are
    // looked up (on a first download, none of them).
    const qint64 largest =
        Sql::scalar(m_db, QStringLiteral("SELECT COALESCE(MAX(id), 0) FROM ") + table).toLongLong();
    unknown.removeIf([largest](qint64 id) { return id > largest; });
    const auto rows = Sql::selectIn(m_db, QStringLiteral("SELECT id FROM ") + table + QStringLiteral(" WHERE id IN ("),
                                    unknown);
    for (const QVariantMap &row : rows)
        entry.taken.insert(row.value(QStringLiteral("id")).toLongLong());
}

bool BulkRows::isTaken(const QString &table, qint64 id)
{
    const Ids &entry = m_ids[table];
    if (entry.known.contains(id))
        return entry.taken.contains(id);
    Sql::requireTable(table);
    return Sql::selectOne(m_db, QStringLiteral("SELECT 1 FROM ") + table + QStringLiteral(" WHERE id = ?"), {id})
        .has_value();
}

void BulkRows::note(const QString &table, qint64 id, bool taken)
{
    Ids &entry = m_ids[table];
    m_journal.push_back({table, id, entry.taken.contains(id), entry.known.contains(id)});
    entry.known.insert(id);
    if (taken)
        entry.taken.insert(id);
    else
        entry.taken.remove(id);
}

void BulkRows::undoTo(qsizetype mark)
{
    while (qsizetype(m_journal.size()) > mark) {
        const Change change = m_journal.back();
        m_journal.pop_back();
        Ids &entry = m_ids[change.table];
        if (change.taken)
            entry.taken.insert(change.id);
        else
            entry.taken.remove(change.id);
        if (!change.known)
            entry.known.remove(change.id);
    }
}
