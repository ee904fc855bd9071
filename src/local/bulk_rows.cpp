#include "bulk_rows.h"

#include "models/app_exception.h"

#include <QSqlError>

namespace {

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

void bindRow(QSqlQuery &query, const QVariantMap &row)
{
    int i = 0;
    for (auto it = row.cbegin(); it != row.cend(); ++it, ++i)
        query.bindValue(i, Sql::bindable(it.value()));
}

} // namespace

BulkRows::BulkRows(QSqlDatabase db)
    : m_db(std::move(db))
{
}

void BulkRows::fail(const QSqlQuery &query)
{
    const QString text = query.lastError().text();
    throw DatabaseException(text.trimmed().isEmpty() ? QStringLiteral("Error de base de datos") : text);
}

QSqlQuery &BulkRows::prepared(const QString &key, const QVariantMap &row, const std::function<QString()> &sql)
{
    std::vector<Statement> &statements = m_statements[key];
    for (Statement &statement : statements) {
        if (sameColumns(row, statement.columns))
            return statement.query;
    }

    // A new column set: checked and prepared once.
    const QString table = key.section(QLatin1Char(' '), 1);
    Sql::requireTable(table);
    Statement statement;
    for (auto it = row.keyBegin(); it != row.keyEnd(); ++it) {
        Sql::requireColumn(table, *it);
        statement.columns << *it;
    }
    statement.query = QSqlQuery(m_db);
    statement.query.setForwardOnly(true);
    const QString text = sql();
    if (!statement.query.prepare(text))
        fail(statement.query);
    statements.push_back(std::move(statement));
    return statements.back().query;
}

qint64 BulkRows::insert(const QString &table, const QVariantMap &row, Sql::Conflict conflict)
{
    const QString key = QStringLiteral("insert") + conflictWord(conflict).remove(QLatin1Char(' ')) + QLatin1Char(' ')
        + table;
    QSqlQuery &query = prepared(key, row, [&] {
        QString sql = QStringLiteral("INSERT") + conflictWord(conflict) + QStringLiteral(" INTO ") + table;
        if (row.isEmpty())
            return sql + QStringLiteral(" DEFAULT VALUES");
        QStringList marks;
        marks.fill(QStringLiteral("?"), row.size());
        return sql + QStringLiteral(" (") + row.keys().join(QStringLiteral(", ")) + QStringLiteral(") VALUES (")
            + marks.join(QStringLiteral(", ")) + QLatin1Char(')');
    });
    bindRow(query, row);
    if (!query.exec())
        fail(query);
    const qint64 id = query.numRowsAffected() > 0 ? query.lastInsertId().toLongLong() : 0;
    query.finish();
    if (id > 0)
        note(table, id, true);
    return id;
}

int BulkRows::updateById(const QString &table, const QVariantMap &row, qint64 id)
{
    if (row.isEmpty())
        return 0;
    QSqlQuery &query = prepared(QStringLiteral("update ") + table, row, [&] {
        QStringList sets;
        for (auto it = row.keyBegin(); it != row.keyEnd(); ++it)
            sets << *it + QStringLiteral(" = ?");
        return QStringLiteral("UPDATE ") + table + QStringLiteral(" SET ") + sets.join(QStringLiteral(", "))
            + QStringLiteral(" WHERE id = ?");
    });
    bindRow(query, row);
    query.bindValue(int(row.size()), id);
    if (!query.exec())
        fail(query);
    const int changed = query.numRowsAffected();
    query.finish();
    return changed;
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
    for (qsizetype from = 0; from < unknown.size(); from += 500) {
        QStringList marks;
        QVariantList args;
        for (qint64 id : unknown.mid(from, 500)) {
            marks << QStringLiteral("?");
            args << id;
        }
        const auto rows = Sql::select(m_db,
                                      QStringLiteral("SELECT id FROM ") + table + QStringLiteral(" WHERE id IN (")
                                          + marks.join(QStringLiteral(", ")) + QLatin1Char(')'),
                                      args);
        for (const QVariantMap &row : rows)
            entry.taken.insert(row.value(QStringLiteral("id")).toLongLong());
    }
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
