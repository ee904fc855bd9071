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
#include <cstring>

namespace {

// Statement kinds besides the inserts (whose kind is their conflict rule):
// an update by id, and inserts of several rows (plus their count).
constexpr int kUpdateKind = 100;
constexpr int kTextKind = 200;
constexpr int kFlatKind = 300;
constexpr int kRowsKind = 1000;
// Rows of one multi-row insert at most: a longer statement costs more to
// prepare than it saves.
constexpr qsizetype kRowsPerStatement = 64;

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

namespace {

// Where a value goes: a statement's parameter (BindTo) or the column a
// table's cursor gives (ResultTo). Text goes in as UTF-8, the database's own
// encoding: given as UTF-16, SQLite would copy it and then translate it to
// UTF-8 itself, a slower per-character loop. The UTF-8 bytes stay in
// `texts` until the statement has run, so SQLite reads them where they are
// instead of copying each value.
struct BindTo {
    sqlite3_stmt *statement;
    int index;
    Utf8Texts &texts;

    int null() { return sqlite3_bind_null(statement, index); }
    int int32(int v) { return sqlite3_bind_int(statement, index, v); }
    int int64(qint64 v) { return sqlite3_bind_int64(statement, index, v); }
    int real(double v) { return sqlite3_bind_double(statement, index, v); }
    int text(const QString &v)
    {
        qsizetype size = 0;
        const char *utf8 = texts.put(v, &size);
        return sqlite3_bind_text64(statement, index, utf8, sqlite3_uint64(size), SQLITE_STATIC, SQLITE_UTF8);
    }
    int blob(const QByteArray &v)
    {
        return sqlite3_bind_blob(statement, index, v.constData(), int(v.size()), SQLITE_TRANSIENT);
    }
};

struct ResultTo {
    sqlite3_context *context;
    Utf8Texts &texts;

    int null() { return sqlite3_result_null(context), SQLITE_OK; }
    int int32(int v) { return sqlite3_result_int(context, v), SQLITE_OK; }
    int int64(qint64 v) { return sqlite3_result_int64(context, v), SQLITE_OK; }
    int real(double v) { return sqlite3_result_double(context, v), SQLITE_OK; }
    int text(const QString &v)
    {
        qsizetype size = 0;
        const char *utf8 = texts.put(v, &size);
        sqlite3_result_text64(context, utf8, sqlite3_uint64(size), SQLITE_STATIC, SQLITE_UTF8);
        return SQLITE_OK;
    }
    int blob(const QByteArray &v)
    {
        sqlite3_result_blob64(context, v.constData(), sqlite3_uint64(v.size()), SQLITE_TRANSIENT);
        return SQLITE_OK;
    }
};

// A value as the SQL module binds it: a null string is NULL, integers and
// booleans integers, numbers reals, dates their text, the rest text.
template<typename To>
int putValue(To &&to, const QVariant &value)
{
    // The kinds nearly every value is, read where they lie; the others
    // below.
    switch (value.typeId()) {
    case QMetaType::QString: {
        const auto *text = static_cast<const QString *>(value.constData());
        return value.isNull() || text->isNull() ? to.null() : to.text(*text);
    }
    case QMetaType::LongLong:
        return value.isNull() ? to.null() : to.int64(*static_cast<const qlonglong *>(value.constData()));
    case QMetaType::Double:
        return value.isNull() ? to.null() : to.real(*static_cast<const double *>(value.constData()));
    case QMetaType::Int:
        return value.isNull() ? to.null() : to.int32(*static_cast<const int *>(value.constData()));
    default:
        break;
    }
    // The values Sql::bindable turns into others (dates into their text).
    if (value.metaType() == QMetaType::fromType<DateTime>() || value.typeId() == QMetaType::QDateTime) {
        const QVariant text = Sql::bindable(value);
        return isNullForSql(text) ? to.null() : to.text(text.toString());
    }
    if (isNullForSql(value))
        return to.null();
    switch (value.typeId()) {
    case QMetaType::QByteArray:
        return to.blob(*static_cast<const QByteArray *>(value.constData()));
    case QMetaType::Int:
    case QMetaType::Bool:
        return to.int32(value.toInt());
    case QMetaType::Double:
        return to.real(value.toDouble());
    case QMetaType::UInt:
    case QMetaType::LongLong:
        return to.int64(value.toLongLong());
    case QMetaType::QString:
        return to.text(*static_cast<const QString *>(value.constData()));
    default:
        return to.text(value.toString());
    }
}

// ---- the connection's table of flat rows --------------------------------
//
// "bulk_flat_rows(?)" reads the rows of a FlatSource bound to its one
// argument (sqlite3_bind_pointer): row after row, its columns c0, c1, ...
// are the row's values, each as it would have been bound. A table-valued
// function of the connection (an eponymous virtual table, registered the
// first time a statement needs it): `INSERT INTO t (columns) SELECT c0, c1,
// ... FROM bulk_flat_rows(?)` writes every row in one statement of fixed
// text, the values taking the target columns' affinities as bound
// parameters do.

constexpr const char *kFlatModule = "bulk_flat_rows";
constexpr const char *kFlatPointer = "bulk_flat_rows_source";
constexpr int kFlatColumns = 128; // the widest row it gives (wider than any table)

struct FlatSource {
    const QVariant *values = nullptr;
    qsizetype width = 0;
    qsizetype rows = 0;
    Utf8Texts *texts = nullptr;
};

struct FlatCursor {
    sqlite3_vtab_cursor base;
    const FlatSource *source;
    qsizetype row;
};

int flatConnect(sqlite3 *db, void *, int, const char *const *, sqlite3_vtab **table, char **)
{
    static const QByteArray schema = [] {
        QByteArray text = "CREATE TABLE x(";
        for (int i = 0; i < kFlatColumns; ++i)
            text += 'c' + QByteArray::number(i) + ", ";
        return text + "source HIDDEN)";
    }();
    const int code = sqlite3_declare_vtab(db, schema.constData());
    if (code != SQLITE_OK)
        return code;
    sqlite3_vtab_config(db, SQLITE_VTAB_DIRECTONLY);
    *table = static_cast<sqlite3_vtab *>(sqlite3_malloc(sizeof(sqlite3_vtab)));
    if (!*table)
        return SQLITE_NOMEM;
    std::memset(*table, 0, sizeof(sqlite3_vtab));
    return SQLITE_OK;
}

int flatDisconnect(sqlite3_vtab *table)
{
    sqlite3_free(table);
    return SQLITE_OK;
}

int flatBestIndex(sqlite3_vtab *, sqlite3_index_info *info)
{
    for (int i = 0; i < info->nConstraint; ++i) {
        const auto &constraint = info->aConstraint[i];
        if (constraint.iColumn != kFlatColumns || constraint.op != SQLITE_INDEX_CONSTRAINT_EQ)
            continue;
        if (!constraint.usable)
            return SQLITE_CONSTRAINT;
        info->aConstraintUsage[i].argvIndex = 1;
        info->aConstraintUsage[i].omit = 1;
        info->idxNum = 1;
        info->estimatedCost = 1;
        return SQLITE_OK;
    }
    // Without its source it has no rows.
    info->idxNum = 0;
    info->estimatedCost = 1e12;
    return SQLITE_OK;
}

int flatOpen(sqlite3_vtab *, sqlite3_vtab_cursor **cursor)
{
    auto *made = static_cast<FlatCursor *>(sqlite3_malloc(sizeof(FlatCursor)));
    if (!made)
        return SQLITE_NOMEM;
    std::memset(made, 0, sizeof(FlatCursor));
    *cursor = &made->base;
    return SQLITE_OK;
}

int flatClose(sqlite3_vtab_cursor *cursor)
{
    sqlite3_free(cursor);
    return SQLITE_OK;
}

int flatFilter(sqlite3_vtab_cursor *base, int idxNum, const char *, int argc, sqlite3_value **argv)
{
    auto *cursor = reinterpret_cast<FlatCursor *>(base);
    cursor->row = 0;
    cursor->source = idxNum == 1 && argc > 0
        ? static_cast<const FlatSource *>(sqlite3_value_pointer(argv[0], kFlatPointer))
        : nullptr;
    return SQLITE_OK;
}

int flatNext(sqlite3_vtab_cursor *base)
{
    ++reinterpret_cast<FlatCursor *>(base)->row;
    return SQLITE_OK;
}

int flatEof(sqlite3_vtab_cursor *base)
{
    const auto *cursor = reinterpret_cast<FlatCursor *>(base);
    return !cursor->source || cursor->row >= cursor->source->rows;
}

int flatColumn(sqlite3_vtab_cursor *base, sqlite3_context *context, int column)
{
    const auto *cursor = reinterpret_cast<FlatCursor *>(base);
    const FlatSource *source = cursor->source;
    if (column >= source->width) {
        sqlite3_result_null(context);
        return SQLITE_OK;
    }
    return putValue(ResultTo{context, *source->texts}, source->values[cursor->row * source->width + column]);
}

int flatRowid(sqlite3_vtab_cursor *base, sqlite3_int64 *rowid)
{
    *rowid = reinterpret_cast<FlatCursor *>(base)->row + 1;
    return SQLITE_OK;
}

const sqlite3_module kFlatRows = {
    0,              // iVersion
    nullptr,        // xCreate: only the eponymous table
    flatConnect,
    flatBestIndex,
    flatDisconnect,
    nullptr,        // xDestroy
    flatOpen,
    flatClose,
    flatFilter,
    flatNext,
    flatEof,
    flatColumn,
    flatRowid,
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
};

// INSERT INTO table (columns) SELECT c0, c1, ... FROM bulk_flat_rows(?).
QString flatInsertText(const QString &table, const QStringList &columns)
{
    QStringList read;
    for (qsizetype i = 0; i < columns.size(); ++i)
        read << QStringLiteral("c") + QString::number(i);
    return QStringLiteral("INSERT INTO ") + table + QStringLiteral(" (") + columns.join(QStringLiteral(", "))
        + QStringLiteral(") SELECT ") + read.join(QStringLiteral(", ")) + QStringLiteral(" FROM ")
        + QLatin1String(kFlatModule) + QStringLiteral("(?)");
}

// Bytes of a new block of texts: room for several rows' texts at once.
constexpr qsizetype kTextBlock = 64 * 1024;

} // namespace

char *Utf8Texts::room(qsizetype bytes)
{
    if (m_block < m_blocks.size() && m_used + bytes <= m_blocks[m_block].size)
        return m_blocks[m_block].bytes.get() + m_used;
    // The next block, made (or made larger) when it cannot take them.
    if (m_block < m_blocks.size() && m_used > 0)
        ++m_block;
    m_used = 0;
    if (m_block == m_blocks.size())
        m_blocks.emplace_back();
    Block &block = m_blocks[m_block];
    if (block.size < bytes || !block.bytes) {
        block.size = std::max(kTextBlock, bytes);
        block.bytes = std::make_unique<char[]>(size_t(block.size));
    }
    return block.bytes.get();
}

const char *Utf8Texts::put(const QString &text, qsizetype *size)
{
    // Three bytes at most for each UTF-16 unit outside the surrogates.
    const qsizetype length = text.size();
    const char16_t *in = reinterpret_cast<const char16_t *>(text.utf16());
    char *const out = room(length * 3);
    char *at = out;
    for (qsizetype i = 0; i < length; ++i) {
        // Four ASCII characters at a time, as long as they come.
        while (i + 4 <= length) {
            quint64 four;
            std::memcpy(&four, in + i, sizeof four);
            if (four & 0xff80ff80ff80ff80ULL)
                break;
            at[0] = char(in[i]);
            at[1] = char(in[i + 1]);
            at[2] = char(in[i + 2]);
            at[3] = char(in[i + 3]);
            at += 4;
            i += 4;
        }
        if (i == length)
            break;
        const char16_t c = in[i];
        if (c < 0x80) {
            *at++ = char(c);
        } else if (c < 0x800) {
            *at++ = char(0xc0 | (c >> 6));
            *at++ = char(0x80 | (c & 0x3f));
        } else if (c >= 0xd800 && c < 0xe000) {
            // A character beyond the first plane, or half of one: as Qt
            // writes it.
            m_converted.push_back(text.toUtf8());
            *size = m_converted.back().size();
            return m_converted.back().constData();
        } else {
            *at++ = char(0xe0 | (c >> 12));
            *at++ = char(0x80 | ((c >> 6) & 0x3f));
            *at++ = char(0x80 | (c & 0x3f));
        }
    }
    m_used += at - out;
    *size = at - out;
    return out;
}

void Utf8Texts::clear()
{
    m_block = 0;
    m_used = 0;
    m_converted.clear();
}

int BulkRows::bindValue(sqlite3_stmt *statement, int index, const QVariant &value)
{
    return putValue(BindTo{statement, index, m_texts}, value);
}

BulkRows::BulkRows(QSqlDatabase db)
    : m_db(std::move(db)),
      m_handle(StoreIndexes::connectionHandle(m_db))
{
    if (!m_handle)
        throw DatabaseException(QStringLiteral("Error de base de datos: la conexión no está abierta"));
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
    // The bound texts live in m_texts until the statement has run. Its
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
    // the shared connection; so is the insert of a table's flat rows (the
    // same text for any number of rows). A many-row one is large and seldom
    // the same twice.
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
    for (bool first = true; !statement.handle; first = false) {
        const int code = sqlite3_prepare16_v3(m_handle, text.utf16(), int(text.size() * sizeof(QChar)),
                                              SQLITE_PREPARE_PERSISTENT, &statement.handle, nullptr);
        if (code == SQLITE_OK)
            break;
        sqlite3_finalize(statement.handle);
        statement.handle = nullptr;
        // The flat rows table is made known to the connection the first
        // time a statement reads it (never twice: that would drop the one
        // the connection's statements use).
        if (first && std::strstr(sqlite3_errmsg(m_handle), kFlatModule)
            && sqlite3_create_module_v2(m_handle, kFlatModule, &kFlatRows, nullptr, nullptr) == SQLITE_OK)
            continue;
        fail(code);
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
        if (row.isEmpty())
            return QStringLiteral("INSERT") + conflictWord(conflict) + QStringLiteral(" INTO ") + table
                + QStringLiteral(" DEFAULT VALUES");
        return rowsInsertText(table, row.keys(), 1, conflict);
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
    qsizetype from = 0;
    while (from < rows.size()) {
        const QVariantMap &first = rows[from];
        if (!first.contains(QStringLiteral("id")) || first.isEmpty())
            throw DatabaseException(QStringLiteral("Error de base de datos: fila sin id"));
        const QStringList columns = first.keys();
        const qsizetype most = rowsPerStatement(columns.size());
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
    if (width > kFlatColumns)
        throw DatabaseException(QStringLiteral("Error de base de datos: fila de demasiadas columnas"));
    const qsizetype total = qsizetype(values.size()) / width;
    if (total == 0)
        return;
    sqlite3_stmt *statement =
        prepared(kFlatKind, table, columns, [&] { return flatInsertText(table, columns); });
    FlatSource source{values.data(), width, total, &m_texts};
    const int code = sqlite3_bind_pointer(statement, 1, &source, kFlatPointer, nullptr);
    if (code != SQLITE_OK)
        fail(code);
    try {
        run(statement);
    } catch (...) {
        sqlite3_bind_null(statement, 1);
        throw;
    }
    sqlite3_bind_null(statement, 1); // the rows are gone after this
    if (sqlite3_changes(m_handle) != total)
        throw DatabaseException(QStringLiteral("No se pudo guardar: la base de datos omitió filas"));
    Ids &ids = m_ids[table];
    for (qsizetype i = 0; i < total; ++i)
        note(ids, values[size_t(i * width + idAt)].toLongLong(), true);
}

QString BulkRows::rowsInsertText(const QString &table, const QStringList &columns, qsizetype count,
                                 Sql::Conflict conflict)
{
    QStringList marks;
    marks.fill(QStringLiteral("?"), columns.size());
    const QString one = QLatin1Char('(') + marks.join(QStringLiteral(", ")) + QLatin1Char(')');
    QStringList values;
    values.fill(one, count);
    return QStringLiteral("INSERT") + conflictWord(conflict) + QStringLiteral(" INTO ") + table + QStringLiteral(" (")
        + columns.join(QStringLiteral(", ")) + QStringLiteral(") VALUES ") + values.join(QStringLiteral(", "));
}

qsizetype BulkRows::rowsPerStatement(qsizetype width) const
{
    const qsizetype limit = std::max(1, sqlite3_limit(m_handle, SQLITE_LIMIT_VARIABLE_NUMBER, -1));
    return std::clamp<qsizetype>(limit / std::max<qsizetype>(1, width), 1, kRowsPerStatement);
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

void BulkRows::note(Ids &entry, qint64 id, bool taken)
{
    m_journal.push_back({&entry, id, entry.taken.contains(id), entry.known.contains(id)});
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
        Ids &entry = *change.ids;
        if (change.taken)
            entry.taken.insert(change.id);
        else
            entry.taken.remove(change.id);
        if (!change.known)
            entry.known.remove(change.id);
    }
}
