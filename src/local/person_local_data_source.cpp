#include "person_local_data_source.h"

#include "models/app_exception.h"

namespace {

const QString kPersonTable = QStringLiteral("persons");

const QString kListHead = QStringLiteral("SELECT p.*, c.description as identity_document_type "
                                         "FROM persons p "
                                         "INNER JOIN cat_identity_document_types c "
                                         "ON p.identity_document_type_id = c.id");

const QString kCountHead = QStringLiteral("SELECT COUNT(DISTINCT p.id) as count "
                                          "FROM persons p "
                                          "INNER JOIN cat_identity_document_types c "
                                          "ON p.identity_document_type_id = c.id");

// "p.column [ASC|DESC]" from a column of persons, with or without "p.".
QString personOrderBy(const QString &orderBy)
{
    QString text = orderBy.trimmed();
    if (text.isEmpty())
        return QStringLiteral("p.id DESC");
    if (text.startsWith(QLatin1String("p.")))
        text = text.mid(2);
    return QStringLiteral("p.") + Sql::checkedOrderBy(kPersonTable, text);
}

} // namespace

PersonLocalDataSource::PersonLocalDataSource(DatabaseHelper &helper, std::shared_ptr<Logger> logger)
    : BaseLocalDataSource<Person>(kPersonTable, helper, std::move(logger))
{
}

PersonLocalDataSource::Condition PersonLocalDataSource::listCondition(const ListQuery &query) const
{
    Condition q{QStringLiteral("p.status = ?"), {1}};
    if (!query.searchQuery.isEmpty())
        Sql::appendSearch(q.sql, q.args, Sql::checkedColumns(kPersonTable, query.searchColumns, QStringLiteral("p.")),
                          query.searchQuery);
    Sql::appendEquals(q.sql, q.args, kPersonTable, query.filters, QStringLiteral("p."));
    return q;
}

QList<Person> PersonLocalDataSource::readPage(const ListQuery &query)
{
    return guarded(QStringLiteral("Error obteniendo persons paginados"), [&] {
        const QString order = personOrderBy(query.orderBy);
        Condition q = listCondition(query);
        q.args << qint64(query.pageSize) << query.offset();
        const QString sql = kListHead + QStringLiteral(" WHERE ") + q.sql + QStringLiteral(" ORDER BY ") + order
            + QStringLiteral(" LIMIT ? OFFSET ?");
        return fromRows(Sql::select(database(), sql, q.args));
    });
}

qint64 PersonLocalDataSource::countPage(const ListQuery &query)
{
    return guarded(QStringLiteral("Error obteniendo conteo total de persons"), [&] {
        const Condition q = listCondition(query);
        return Sql::scalar(database(), kCountHead + QStringLiteral(" WHERE ") + q.sql, q.args).toLongLong();
    });
}

qint64 PersonLocalDataSource::insertItem(const Person &person)
{
    return guarded(QStringLiteral("Error insertando item en persons"), [&] {
        QSqlDatabase db = database();
        const auto existing = Sql::selectOne(
            db, QStringLiteral("SELECT id FROM persons WHERE (name = ? OR number = ?) AND status = 1 LIMIT 1"),
            {person.name, person.number});
        if (existing)
            throw PersonAlreadyExistsException(person.name);
        return Sql::insert(db, kPersonTable, rowWithoutId(person), Sql::Conflict::Replace);
    });
}

int PersonLocalDataSource::updateItem(const Person &person, qint64 id)
{
    return guarded(QStringLiteral("Error actualizando item ID: ") + QString::number(id) + QStringLiteral(" en persons"),
                   [&] {
                       const int changed = rewriteRow(database(), person, id);
                       if (changed == 0)
                           throw PersonNotFoundException(person.id.value_or(id));
                       return changed;
                   });
}

QVariantMap PersonLocalDataSource::toMapForApi(const Person &person) const
{
    return backOfficeBody(person);
}
