#include "person_local_data_source.h"

#include "models/app_exception.h"

namespace {

const QString kTable = QStringLiteral("persons");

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
    return QStringLiteral("p.") + Sql::checkedOrderBy(kTable, text);
}

} // namespace

PersonLocalDataSource::PersonLocalDataSource(DatabaseHelper &helper, std::shared_ptr<Logger> logger)
    : BaseLocalDataSource<Person>(kTable, helper, std::move(logger))
{
}

PersonLocalDataSource::Query PersonLocalDataSource::listCondition(const QVariantMap &filters,
                                                                  const QStringList &searchColumns,
                                                                  const QString &searchQuery) const
{
    QStringList conditions{QStringLiteral("p.status = ?")};
    QVariantList args{1};

    if (!searchQuery.isEmpty() && !searchColumns.isEmpty()) {
        const QString pattern = QLatin1Char('%') + searchQuery + QLatin1Char('%');
        QStringList terms;
        for (const QString &column : searchColumns) {
            Sql::requireColumn(kTable, column);
            terms << QStringLiteral("p.") + column + QStringLiteral(" LIKE ?");
            args << pattern;
        }
        conditions << QLatin1Char('(') + terms.join(QStringLiteral(" OR ")) + QLatin1Char(')');
    }

    for (auto it = filters.cbegin(); it != filters.cend(); ++it) {
        if (!it.value().isValid() || it.value().isNull())
            continue;
        Sql::requireColumn(kTable, it.key());
        conditions << QStringLiteral("p.") + it.key() + QStringLiteral(" = ?");
        args << it.value();
    }
    return {conditions.join(QStringLiteral(" AND ")), args};
}

QList<Person> PersonLocalDataSource::getPaginatedItems(int pageSize, int page, const QVariantMap &filters,
                                                       const QString &orderBy, const QStringList &searchColumns,
                                                       const QString &searchQuery)
{
    return guarded(QStringLiteral("Error obteniendo persons paginados"), [&] {
        const QString order = personOrderBy(orderBy);
        Query q = listCondition(filters, searchColumns, searchQuery);
        q.args << qint64(pageSize) << qint64(pageSize) * (qint64(page) - 1);
        const QString sql = kListHead + QStringLiteral(" WHERE ") + q.where + QStringLiteral(" ORDER BY ") + order
            + QStringLiteral(" LIMIT ? OFFSET ?");
        return fromRows(Sql::select(database(), sql, q.args));
    });
}

qint64 PersonLocalDataSource::getTotalCount(const QVariantMap &filters, const QStringList &searchColumns,
                                            const QString &searchQuery)
{
    return guarded(QStringLiteral("Error obteniendo conteo total de persons"), [&] {
        const Query q = listCondition(filters, searchColumns, searchQuery);
        return Sql::scalar(database(), kCountHead + QStringLiteral(" WHERE ") + q.where, q.args).toLongLong();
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
        QVariantMap row = toMap(person);
        row.remove(QStringLiteral("id"));
        return Sql::insert(db, kTable, row, Sql::Conflict::Replace);
    });
}

int PersonLocalDataSource::updateItem(const Person &person, qint64 id)
{
    return guarded(QStringLiteral("Error actualizando item ID: ") + QString::number(id) + QStringLiteral(" en persons"),
                   [&] {
                       // The row keeps its own id: writing another id with the
                       // replace rule would overwrite the row that holds it.
                       QVariantMap row = toMap(person);
                       row.remove(QStringLiteral("id"));
                       const int changed = Sql::update(database(), kTable, row, QStringLiteral("id = ?"), {id},
                                                       Sql::Conflict::Replace);
                       if (changed == 0)
                           throw PersonNotFoundException(person.id.value_or(id));
                       return changed;
                   });
}

QVariantMap PersonLocalDataSource::toMapForApi(const Person &person) const
{
    try {
        QVariantMap body = person.toMapForApi();
        if (person.remoteId) {
            body.insert(QStringLiteral("id"), *person.remoteId);
            body.remove(QStringLiteral("remote_id"));
        } else {
            body.remove(QStringLiteral("id"));
        }
        return body;
    } catch (...) {
        logger()->error(QStringLiteral("Error convirtiendo Person a mapa para API"),
                        Logger::describeCurrentException());
        throw;
    }
}
