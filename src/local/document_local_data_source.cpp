#include "document_local_data_source.h"

#include "bulk_rows.h"
#include "child_rows.h"
#include "sale_records.h"
#include "schema_v1.h"
#include "sql_statements.h"

#include "core/json_codec.h"
#include "models/app_exception.h"
#include "models/cash.h"
#include "models/cash_document.h"
#include "models/value_readers.h"

#include <QHash>
#include <QSet>
#include <QUuid>

#include <cmath>

namespace {

const QString kDocumentTable = QStringLiteral("documents");
const QString kLines = QStringLiteral("document_items");
const QString kPayments = QStringLiteral("document_payments");
const QString kParent = QStringLiteral("document_id");

// What the list page and its count read from: one row per document (both
// joins are by primary key), so the page walks the documents in their list
// order and stops at its last row.
const QString kListFrom = QStringLiteral(" FROM documents d"
                                         " LEFT JOIN state_types st ON d.state_type_id = st.id"
                                         " LEFT JOIN cat_document_types dt ON d.document_type_id = dt.id"
                                         " WHERE 1=1");

// The search columns that name the customer: the name as sold is kept in
// "customer" (the customer row itself may have been renamed since).
const QStringList kCustomerNameColumns{QStringLiteral("customer_name"), QStringLiteral("customerName")};

// The value a plain equality filter compares with: its text form (the column
// affinity turns "15" back into a number); flags as the rows hold them.
QVariant filterValue(const QVariant &value)
{
    if (isBoolValue(value))
        return value.toBool() ? 1 : 0;
    return textForm(value);
}

// The new row of a line or payment of document `documentId`: the store
// numbers it.
template<typename Child>
QVariantMap newChildRow(Child child, qint64 documentId)
{
    child.documentId = documentId;
    QVariantMap row = child.toMapForDb();
    row.remove(QStringLiteral("id"));
    return row;
}

// Writes the lines or payments of document `id` by their sync state; an id
// that is not one of the document's own is left alone.
template<typename Child>
void rewriteChildren(QSqlDatabase &db, const QString &table, qint64 id, QList<Child> children)
{
    for (Child &child : children) {
        child.documentId = id;
        ChildRows::writeByState(db, table, kParent, id, child.id,
                                child.syncStatus == QLatin1String("PENDING_DELETE"), child.toMapForDb(),
                                ChildRows::UnknownId::Ignore);
    }
}

} // namespace

DocumentLocalDataSource::DocumentLocalDataSource(DatabaseHelper &helper, std::shared_ptr<Logger> logger)
    : BaseLocalDataSource<Document>(kDocumentTable, helper, std::move(logger))
{
}

DocumentLocalDataSource::Condition DocumentLocalDataSource::listConditions(const ListQuery &query) const
{
    Condition c{QStringLiteral(" AND d.sync_status != ?"), {QStringLiteral("DELETED")}};
    SaleRecords::appendSearch(c.sql, c.args, kDocumentTable, query.searchColumns, query.searchQuery, kCustomerNameColumns,
                              QStringLiteral("d.customer"));

    static const QStringList listKeys{QStringLiteral("state_type_id"), QStringLiteral("document_type_id"),
                                      QStringLiteral("series"), QStringLiteral("number"),
                                      QStringLiteral("customer_id")};
    for (auto it = query.filters.cbegin(); it != query.filters.cend(); ++it) {
        const QString &key = it.key();
        const QVariant &value = it.value();
        if (isNullValue(value))
            continue;

        if (key == QLatin1String("exclude_document_type_id")) {
            c.sql += QStringLiteral(" AND d.document_type_id != ?");
            c.args << textForm(value);
            continue;
        }

        Sql::requireColumn(kDocumentTable, key);
        if (SaleRecords::appendDateRange(c.sql, c.args, key, value))
            continue;

        if (listKeys.contains(key) && isListValue(value)) {
            const QVariantList elements = value.toList();
            QStringList marks;
            for (const QVariant &element : elements) {
                marks << QStringLiteral("?");
                c.args << element;
            }
            c.sql += QStringLiteral(" AND d.") + key + QStringLiteral(" IN (") + marks.join(QStringLiteral(", "))
                + QLatin1Char(')');
            continue;
        }

        c.sql += QStringLiteral(" AND d.") + key + QStringLiteral(" = ?");
        c.args << filterValue(value);
    }
    return c;
}

QList<Document> DocumentLocalDataSource::readPage(const ListQuery &query)
{
    return guarded(QStringLiteral("Error obteniendo documentos paginados"), [&] {
        const Condition c = listConditions(query);
        QSqlDatabase db = database();
        QVariantList args = c.args;
        args << query.pageSize << query.offset();
        const QList<QVariantMap> rows =
            Sql::select(db,
                        QStringLiteral("SELECT d.*, st.description as state_type_description, "
                                       "dt.description as document_type_description")
                            + kListFrom + c.sql
                            + QStringLiteral(" ORDER BY d.created_at DESC, d.id DESC LIMIT ? OFFSET ?"),
                        args);

        QList<Document> out;
        out.reserve(rows.size());
        for (const QVariantMap &row : rows) {
            const QVariant id = row.value(QStringLiteral("id"));
            QVariantMap map = row;
            map.insert(kLines, ChildRows::of(db, kLines, kParent, id));
            map.insert(kPayments, ChildRows::of(db, kPayments, kParent, id));
            out.append(fromMap(map));
        }
        return out;
    });
}

qint64 DocumentLocalDataSource::countPage(const ListQuery &query)
{
    return guarded(QStringLiteral("Error obteniendo conteo total de documentos"), [&] {
        const Condition c = listConditions(query);
        return Sql::scalar(database(),
                           // Every condition is on the document itself and the page's
                           // joins add no row, so the count reads the documents alone
                           // (through an index holding what the conditions read).
                           QStringLiteral("SELECT COUNT(*) as count FROM documents d WHERE 1=1") + c.sql,
                           c.args)
            .toLongLong();
    });
}

std::optional<Document> DocumentLocalDataSource::getDocumentWithRelationsById(qint64 id)
{
    return recordWithRelations(
        id, QStringLiteral("Error buscando documento con relaciones por ID: ") + QString::number(id),
        [id](QSqlDatabase &db, QVariantMap &map) {
            map.insert(kLines, ChildRows::of(db, kLines, kParent, id));
            map.insert(kPayments, ChildRows::of(db, kPayments, kParent, id, QStringLiteral(" AND status = ?"), {1}));
            const auto customer = SaleRecords::customerRow(db, map.value(QStringLiteral("customer_id")));
            map.insert(QStringLiteral("customer_navigation"), customer ? QVariant(*customer) : QVariant());
        });
}

QList<Document> DocumentLocalDataSource::getDocumentsWithRelations(const QString &syncStatus)
{
    return guarded(QStringLiteral("Error obteniendo documentos con relaciones"), [&] {
        const auto childColumns = [](const QString &table) {
            QStringList columns = SchemaV1::columnsOf(table);
            columns.removeAll(QStringLiteral("id"));
            columns.removeAll(kParent);
            return columns;
        };
        Sql::ParentQuery query{kDocumentTable, QStringLiteral("d"), {}, QStringLiteral("s.remote_id as series_id"),
                               QStringLiteral(" LEFT JOIN series s ON d.establishment_id = s.establishment_id"
                                              " AND d.document_type_id = s.document_type_id AND d.series = s.number"),
                               {QStringLiteral("series_id")}, {}};
        query.children = {
            {QStringLiteral("di"), QStringLiteral("item_id"), QStringLiteral("di_"), childColumns(kLines), kLines,
             kParent, kLines},
            {QStringLiteral("dp"), QStringLiteral("payment_id"), QStringLiteral("dp_"), childColumns(kPayments),
             kPayments, kParent, kPayments},
        };
        QList<Document> out;
        for (const QVariantMap &map : Sql::selectWithChildren(database(), query, syncStatus))
            out.append(fromMap(map));
        return out;
    });
}

void DocumentLocalDataSource::updateDocumentFromApi(const Document &document, qint64 id)
{
    guarded(QStringLiteral("Error actualizando documento desde API ID: ") + QString::number(id), [&] {
        // The row keeps the id it is addressed by.
        QVariantMap row = rowWithoutId(document);
        QSqlDatabase db = database();
        inTransaction(db, [&] { Sql::update(db, kDocumentTable, row, QStringLiteral("id = ?"), {id}); });
    });
}

int DocumentLocalDataSource::softDeleteItem(qint64 id)
{
    return guarded(softDeleteFailure(id), [&] { return SaleRecords::annul(database(), kDocumentTable, id); });
}

std::optional<qint64> DocumentLocalDataSource::openCashIdInTransaction(BulkRows &rows, qint64 userId)
{
    try {
        // The whole row is read as a session: one that cannot be read fails
        // the sale, as it fails wherever the session is read.
        const auto row = rows.selectOne(
            QStringLiteral("SELECT * FROM cash WHERE user_id = ? AND state = ? ORDER BY date_opening DESC LIMIT 1"),
            {userId, 1});
        if (!row)
            return std::nullopt;
        return Cash::fromMap(*row).id;
    } catch (...) {
        logger()->error(QStringLiteral("Error verificando caja aperturada en transacción"),
                        Logger::describeCurrentException());
        throw;
    }
}

double DocumentLocalDataSource::quantityInBaseUnits(const QVariant &snapshot, double quantity) const
{
    // A snapshot held as a record is read as it is; the text it is stored
    // as carries the same "presentation.quantity_unit".
    if (snapshot.metaType() == QMetaType::fromType<Item2>()) {
        const Item2 item = snapshot.value<Item2>();
        if (!item.presentation || item.presentation->quantityUnit.isNull())
            return quantity;
        bool ok = false;
        const double factor = item.presentation->quantityUnit.trimmed().toDouble(&ok);
        return quantity * (ok && std::isfinite(factor) ? factor : 1.0);
    }
    const QVariant &snapshotText = snapshot;
    if (isNullValue(snapshotText))
        return quantity;
    const QString text = snapshotText.toString();
    if (text.isEmpty())
        return quantity;
    try {
        const QVariant decoded = Json::decode(text.toUtf8());
        if (!isMapValue(decoded))
            throw FormatException(QStringLiteral("El item no es un objeto JSON"));
        const QVariant presentation = toVariantMap(decoded).value(QStringLiteral("presentation"));
        if (isNullValue(presentation))
            return quantity;
        if (!isMapValue(presentation))
            throw FormatException(QStringLiteral("presentation no es un objeto JSON"));
        const QVariant unit = toVariantMap(presentation).value(QStringLiteral("quantity_unit"));
        if (isNullValue(unit))
            return quantity;
        bool ok = false;
        const double factor = textForm(unit).trimmed().toDouble(&ok);
        return quantity * (ok && std::isfinite(factor) ? factor : 1.0);
    } catch (...) {
        logger()->error(QStringLiteral("Error procesando presentation.quantity_unit del item JSON"),
                        Logger::describeCurrentException());
        return quantity;
    }
}

void DocumentLocalDataSource::lowerStock(BulkRows &rows, qint64 warehouseId, qint64 itemId, double quantity)
{
    try {
        // Run for every line of every sale: SQLite's own statement, kept by
        // the connection between sales. The result is stored rounded to 10
        // decimals, so that many small fractional sales leave no binary dust
        // behind (and dust stored before goes at the row's next sale).
        static const QString kSql = QStringLiteral(
            "UPDATE item_warehouse SET stock = ROUND(stock - ?, 10) WHERE warehouse_id = ? AND item_id = ?");
        rows.execute(kSql, {quantity, warehouseId, itemId});
    } catch (...) {
        logger()->error(QStringLiteral("Error actualizando stock en item_warehouse"),
                        Logger::describeCurrentException());
        throw;
    }
}

void DocumentLocalDataSource::linkToCash(QSqlDatabase &db, BulkRows &rows, qint64 cashId, qint64 documentId)
{
    try {
        try {
            inTransaction(db, [&] {
                // A document is linked at most once, whoever links it first.
                if (rows.selectOne(QStringLiteral("SELECT id FROM cash_documents WHERE document_id = ? LIMIT 1"),
                                   {documentId}))
                    return;
                CashDocument link;
                link.cashId = cashId;
                link.documentId = documentId;
                link.syncStatus = QStringLiteral("PENDING_CREATE");
                QVariantMap row = link.toMapForDb();
                row.remove(QStringLiteral("id"));
                rows.insert(QStringLiteral("cash_documents"), row, Sql::Conflict::Replace);
            });
        } catch (...) {
            // Logged only: the connection stays open, the sale's transaction
            // goes on without the link.
            logger()->error(QStringLiteral("Error insertando cash_documents de forma asíncrona"),
                            Logger::describeCurrentException());
            throw;
        }
    } catch (...) {
        logger()->error(QStringLiteral("Error asíncrono insertando cash_documents para Document ID: ")
                            + QString::number(documentId),
                        Logger::describeCurrentException());
    }
}

qint64 DocumentLocalDataSource::insertItem(const Document &document)
{
    // No sale is kept outside an open cash session of its user: a new sale
    // of a user without one is refused where it would be linked, in the
    // sale's own transaction, so that no session can close between the
    // look-up and the sale.
    bool refused = false;
    const qint64 stored = guarded(QStringLiteral("Error insertando documento"), [&]() -> qint64 {
        QSqlDatabase db = database();
        const bool isNew = !document.remoteId.has_value();
        const bool numbered = isNew && document.syncStatus == QLatin1String("PENDING_CREATE");
        std::optional<qint64> cashId;

        // A sale stored again under the key of one already here (its first
        // attempt's answer was lost on the way to the screen) is that sale.
        if (isNew && document.externalId && !document.externalId->trimmed().isEmpty()) {
            const auto held = Sql::selectOne(
                db, QStringLiteral("SELECT id FROM documents WHERE external_id = ? ORDER BY id LIMIT 1"),
                {document.externalId->trimmed()});
            if (held)
                return held->value(QStringLiteral("id")).toLongLong();
        }
        const qint64 documentId = inTransaction(db, [&]() -> qint64 {
            // The sale's reads and writes go through statements kept by the
            // connection between sales and bound straight to SQLite: binding
            // through the SQL module, describing each read row's columns
            // again and checking and building each row's statement cost more
            // than the rows' writes. Same rows, same ids.
            BulkRows rows(db);
            cashId = openCashIdInTransaction(rows, document.userId);
            if (isNew && !cashId) {
                refused = true;
                return 0; // nothing written: no number taken, no stock moved
            }

            Document toStore = document;
            // A sale new to the shop carries its own id to the back office,
            // so that a pull can tell it from another sale.
            if (isNew && (!toStore.externalId || toStore.externalId->trimmed().isEmpty()))
                toStore.externalId = QUuid::createUuid().toString(QUuid::WithoutBraces);
            std::optional<qint64> seriesRowId;
            if (numbered) {
                // The same series text may be defined for several document
                // types (a receipt's "B001" and a credit note's "B001"), each
                // with its own count.
                const auto series = rows.selectOne(
                    QStringLiteral("SELECT id, correlative FROM series WHERE number = ? AND around = ? AND "
                                   "establishment_id = ? AND document_type_id = ? ORDER BY id LIMIT 1"),
                    {document.series, 1, document.establishmentId, document.documentTypeId});
                if (!series)
                    throw SeriesNotFoundException(QStringLiteral("No se encontró serie para number=") + document.series
                                       + QStringLiteral(", establishment_id=")
                                       + QString::number(document.establishmentId));
                toStore.number = series->value(QStringLiteral("correlative")).toLongLong();
                seriesRowId = series->value(QStringLiteral("id")).toLongLong();
            }

            const qint64 id = rows.insert(kDocumentTable, rowWithoutId(toStore), Sql::Conflict::Ignore);
            if (id <= 0)
                throw DatabaseException(
                    QStringLiteral("No se pudo guardar el documento: la base de datos no aceptó la fila"));

            for (const DocumentItem &line : document.documentItems) {
                rows.insert(kLines, newChildRow(line, id), Sql::Conflict::Replace);
                if (isNew)
                    lowerStock(rows, document.establishmentId, line.itemId,
                               quantityInBaseUnits(line.item, line.quantity));
            }
            for (const DocumentPayment &payment : document.documentPayments)
                rows.insert(kPayments, newChildRow(payment, id), Sql::Conflict::Replace);

            if (seriesRowId)
                rows.execute(QStringLiteral("UPDATE series SET correlative = correlative + 1 WHERE id = ?"),
                             {*seriesRowId});

            // The cash link commits with the sale, so no crash can leave a
            // stored sale outside its session; a failing link only rolls
            // back its own savepoint.
            if (cashId && isNew)
                linkToCash(db, rows, *cashId, id);
            return id;
        });
        return documentId;
    });
    if (refused) {
        logger()->warning(QStringLiteral("Venta rechazada: el usuario ") + QString::number(document.userId)
                          + QStringLiteral(" no tiene una caja aperturada"));
        throw NoOpenCashSessionException();
    }
    return stored;
}

int DocumentLocalDataSource::updateItem(const Document &document, qint64 id)
{
    return guardedTransaction(
        QStringLiteral("Error actualizando documento ID: ") + QString::number(id),
        [&](QSqlDatabase &db) {
            // The row keeps the id it is addressed by; a different id in the
            // record must not move it over another document.
            const int changed = rewriteRow(db, document, id);
            if (changed <= 0)
                throw AppException(QStringLiteral("No se encontró el documento con id ") + QString::number(id));

            // Children are addressed by their own id within this document only.
            rewriteChildren(db, kLines, id, document.documentItems);
            rewriteChildren(db, kPayments, id, document.documentPayments);
            return changed;
        });
}

QVariantMap DocumentLocalDataSource::toMapForApi(const Document &document) const
{
    return backOfficeBody(document);
}
