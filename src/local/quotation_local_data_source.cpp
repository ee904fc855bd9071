/*
 * Stores quotations as a header row with line and payment rows under it, and builds whole records
 * back from those rows. A read first fills one map per quotation with the header's columns and the
 * child rows under "items" and "payments"; the list and the single record add the customer's row
 * too. The list and its count take their terms from the same listConditions, so both filter alike.
 * Inserting and updating each run in one transaction and write the header before the children,
 * because the children carry its id.
 */
#include "quotation_local_data_source.h"

#include "child_rows.h"
#include "sale_records.h"
#include "schema_v1.h"

#include "models/app_exception.h"
#include "models/value_readers.h"

#include <QSet>
#include <QUuid>

namespace {

const QString kQuotationTable = QStringLiteral("quotations");
const QString kLines = QStringLiteral("quotation_items");
const QString kPayments = QStringLiteral("quotation_payments");
// Ties a line or a payment to its quotation in both child tables: reads select by this column and
// writes set it.
const QString kParent = QStringLiteral("quotation_id");

// What the list page reads from: one row per quotation (both joins are by
// primary key), so the page walks the quotations by id and stops at its last
// row; the lines and payments are read for the page's quotations only.
const QString kListFrom = QStringLiteral(" FROM quotations d"
                                         " LEFT JOIN state_types st ON d.state_type_id = st.id"
                                         " LEFT JOIN persons p ON d.customer_id = p.id"
                                         " WHERE 1=1");

// A key the map lacks counts as empty too, since QVariantMap::value then gives an invalid
// QVariant. A text of blanks does not count as empty, so it is kept where a fallback would
// otherwise go in.
bool isEmptyText(const QVariant &v)
{
    return isNullValue(v) || v.toString().isEmpty();
}

// The rows of a child table as the list the quotation reader takes.
QVariantList childRows(QSqlDatabase db, const QString &table, const QVariant &quotationId)
{
    return ChildRows::of(db, table, kParent, quotationId);
}

using ChildRows::hasLocalId;

// Stores a line or a payment of quotation `quotationId` as a row of `table`,
// under its own id only when `keepId` and it has one.
template<typename Child>
void writeQuotationChild(QSqlDatabase &db, const QString &table, const Child &child, qint64 quotationId, bool keepId)
{
    QVariantMap row = child.copyWith({.quotationId = quotationId}).toMapForDb();
    // Without "id" the table numbers the row itself. With it, the Replace below overwrites
    // whatever row already has that id, so an id may stay only when it is known to belong to this
    // quotation.
    if (!keepId || !hasLocalId(child.id))
        row.remove(QStringLiteral("id"));
    // Set last, so the row hangs under this quotation whatever value the record's own map gave for
    // the column.
    row.insert(kParent, quotationId);
    Sql::insert(db, table, row, Sql::Conflict::Replace);
}

// The line columns read back through the upload query, each under "qi_" + column.
const QStringList &uploadLineColumns()
{
    // The upload query asks for these columns and no others, so a line field left out here is
    // missing from the records getDocumentsWithRelations gives, even when it is stored.
    static const QStringList columns{
        QStringLiteral("remote_id"), QStringLiteral("item_id"), QStringLiteral("remote_item_id"),
        QStringLiteral("item"), QStringLiteral("quantity"), QStringLiteral("unit_value"),
        QStringLiteral("affectation_igv_type_id"), QStringLiteral("total_base_igv"),
        QStringLiteral("percentage_igv"), QStringLiteral("total_igv"), QStringLiteral("system_isc_type_id"),
        QStringLiteral("total_base_isc"), QStringLiteral("percentage_isc"), QStringLiteral("total_isc"),
        QStringLiteral("total_base_other_taxes"), QStringLiteral("percentage_other_taxes"),
        QStringLiteral("total_other_taxes"), QStringLiteral("total_taxes"), QStringLiteral("price_type_id"),
        QStringLiteral("unit_price"), QStringLiteral("total_value"), QStringLiteral("total_charge"),
        QStringLiteral("total_discount"), QStringLiteral("total"), QStringLiteral("attributes"),
        QStringLiteral("discounts"), QStringLiteral("charges"), QStringLiteral("additional_information"),
        QStringLiteral("warehouse_id"), QStringLiteral("name_product_pdf"), QStringLiteral("sync_status")};
    return columns;
}

// The payment columns read back through the upload query, each under "dp_" + column.
const QStringList &uploadPaymentColumns()
{
    // "remote_id" is not in this list; getDocumentsWithRelations appends it for its own query.
    static const QStringList columns{
        QStringLiteral("date_of_payment"), QStringLiteral("payment_method_type_id"), QStringLiteral("has_card"),
        QStringLiteral("card_brand_id"), QStringLiteral("reference"), QStringLiteral("change"),
        QStringLiteral("payment"), QStringLiteral("glosa"), QStringLiteral("sync_status")};
    return columns;
}

} // namespace

QuotationLocalDataSource::QuotationLocalDataSource(DatabaseHelper &helper, std::shared_ptr<Logger> logger)
    : BaseLocalDataSource<Quotation>(kQuotationTable, helper, std::move(logger))
{
}

// Builds the terms and their arguments side by side: each "?" added to the text must have its
// value appended at the same moment, or later values bind to the wrong term. A filter
// "state_type_id" with the value "01" adds " AND d.state_type_id = ?" to the text and "01" to the
// arguments.
QuotationLocalDataSource::Conditions QuotationLocalDataSource::listConditions(const ListQuery &query) const
{
    Conditions c;
    // Both customer names search the joined p.name. The flag handed back tells countPage that its
    // query needs the persons join as well.
    c.readsCustomer = SaleRecords::appendSearch(c.sql, c.args, kQuotationTable, query.searchColumns, query.searchQuery,
                                                {QStringLiteral("customer"), QStringLiteral("customer_name")},
                                                QStringLiteral("p.name"));

    for (auto it = query.filters.cbegin(); it != query.filters.cend(); ++it) {
        const QString &key = it.key();
        const QVariant &value = it.value();
        // A null value means that the filter is not set; it does not look for rows where the
        // column is NULL.
        if (isNullValue(value))
            continue;
        // The key becomes part of the SQL text, where no placeholder can stand for it, so it has
        // to be a known column before either branch below uses it.
        Sql::requireColumn(kQuotationTable, key);
        // The range form is tried first; a single date under the same key is not a map and falls
        // through to the equality term.
        if (SaleRecords::appendDateRange(c.sql, c.args, key, value))
            continue;
        c.sql += QStringLiteral(" AND d.") + key + QStringLiteral(" = ?");
        c.args << value;
    }
    return c;
}

// Reads the page's headers in one query, then the lines, payments and customer of each header
// separately. A page of 20 quotations therefore asks for up to 60 further reads, which is why the
// page size bounds the cost.
QList<Quotation> QuotationLocalDataSource::readPage(const ListQuery &query)
{
    return guarded(QStringLiteral("Error obteniendo cotizaciones paginadas"), [&] {
        const Conditions c = listConditions(query);
        QSqlDatabase db = database();
        QVariantList args = c.args;
        // These two belong to LIMIT and OFFSET, the last placeholders of the statement, so they
        // follow the arguments of the conditions in this order. A page size of 20 with an offset
        // of 40 gives the 41st to 60th quotations.
        args << query.pageSize << query.offset();
        const QList<QVariantMap> rows = Sql::select(
            db,
            QStringLiteral("SELECT d.*, st.description as state_type_description, p.name as customer_name")
                + kListFrom + c.sql + QStringLiteral(" ORDER BY d.id DESC LIMIT ? OFFSET ?"),
            args);

        QList<Quotation> out;
        out.reserve(rows.size());
        for (const QVariantMap &row : rows) {
            const QVariant id = row.value(QStringLiteral("id"));
            QVariantMap map = row;
            map.insert(QStringLiteral("items"), childRows(db, kLines, id));
            map.insert(QStringLiteral("payments"), childRows(db, kPayments, id));

            // The description joined from state_types wins; the fixed labels stand in only for
            // these two states, and only when the join gave no text.
            const QString state = row.value(QStringLiteral("state_type_id")).toString();
            if (state == QLatin1String("13") && isEmptyText(map.value(QStringLiteral("state_type_description"))))
                map.insert(QStringLiteral("state_type_description"), QStringLiteral("Por anular"));
            if (state == QLatin1String("11") && isEmptyText(map.value(QStringLiteral("state_type_description"))))
                map.insert(QStringLiteral("state_type_description"), QStringLiteral("Anulado"));

            // The page query reads just the customer's name, so the full row is fetched here. When
            // no customer is found, the map gets no "customer_navigation" key at all.
            if (const auto customer = SaleRecords::customerRow(db, row.value(QStringLiteral("customer_id")))) {
                map.insert(QStringLiteral("customer_navigation"), *customer);
                if (isEmptyText(map.value(QStringLiteral("customer_name"))))
                    map.insert(QStringLiteral("customer_name"), customer->value(QStringLiteral("name")));
            }
            out.append(fromMap(map));
        }
        return out;
    });
}

// Uses the arguments of the conditions alone, without page size and offset. The state_types join
// can be left out because listConditions writes terms on "d." columns and p.name, never on "st.".
qint64 QuotationLocalDataSource::countPage(const ListQuery &query)
{
    return guarded(QStringLiteral("Error obteniendo conteo total de cotizaciones"), [&] {
        const Conditions c = listConditions(query);
        // The page's joins add no row, so the count reads the quotations
        // alone, with their customer only when the search reads its name.
        const QString from = c.readsCustomer
            ? QStringLiteral(" FROM quotations d LEFT JOIN persons p ON d.customer_id = p.id WHERE 1=1")
            : QStringLiteral(" FROM quotations d WHERE 1=1");
        return Sql::scalar(database(), QStringLiteral("SELECT COUNT(*) as count") + from + c.sql, c.args).toLongLong();
    });
}

// The lambda completes the header's map with what the row itself lacks. It runs on the connection
// it is handed, and takes the id by value.
std::optional<Quotation> QuotationLocalDataSource::getQuotationWithRelationsById(qint64 id)
{
    return recordWithRelations(
        id, QStringLiteral("Error buscando cotización con relaciones por ID: ") + QString::number(id),
        [id](QSqlDatabase &db, QVariantMap &map) {
            map.insert(QStringLiteral("items"), childRows(db, kLines, id));
            map.insert(QStringLiteral("payments"), childRows(db, kPayments, id));

            const auto customer = SaleRecords::customerRow(db, map.value(QStringLiteral("customer_id")));
            // Here the key is present even without a customer, with a null value, while readPage
            // leaves it out.
            if (!customer) {
                map.insert(QStringLiteral("customer_navigation"), QVariant());
            } else {
                const QVariant name = customer->value(QStringLiteral("name"));
                map.insert(QStringLiteral("customer_navigation"), *customer);
                // The stored customer's name fills "customer" and "customer_name" separately, each
                // only when it is empty, so a text the quotation already carries is kept.
                if (isEmptyText(map.value(QStringLiteral("customer"))))
                    map.insert(QStringLiteral("customer"), name);
                if (isEmptyText(map.value(QStringLiteral("customer_name"))))
                    map.insert(QStringLiteral("customer_name"), name);
            }
        });
}

// A single UPDATE takes effect whole or not at all, so this needs no transaction of its own.
int QuotationLocalDataSource::softDeleteItem(qint64 id)
{
    return guarded(QStringLiteral("Error eliminando suavemente cotización ID: ") + QString::number(id),
                   [&] { return SaleRecords::annul(database(), kQuotationTable, id); });
}

// The order of the steps matters: the external id and the number must be in the row before it is
// written, and the header must be written before its children, which need the id it gets.
qint64 QuotationLocalDataSource::insertItem(const Quotation &quotation)
{
    return guardedTransaction(QStringLiteral("Error insertando cotización"), [&](QSqlDatabase &db) -> qint64 {
        // Decides three things below: whether the header keeps its "id", whether a series number
        // may be taken, and whether the children keep their own ids.
        const bool keepsId = hasLocalId(quotation.id);
        QVariantMap row = toMap(quotation);
        if (!keepsId)
            row.remove(QStringLiteral("id"));
        // A quotation new to the shop carries its own id to the back
        // office, so that a pull can tell it from another quotation.
        if (!quotation.remoteId && (!quotation.externalId || quotation.externalId->trimmed().isEmpty()))
            row.insert(QStringLiteral("external_id"), QUuid::createUuid().toString(QUuid::WithoutBraces));

        // A new quotation takes the next number of its series; the series
        // advances in this same transaction, so a failure below gives the
        // number back.
        std::optional<QString> number = quotation.number;
        const QString prefix = quotation.prefix.value_or(QString());
        // All three conditions must hold before the series is touched. A quotation in another sync
        // state, or one that already has a local id, keeps the number it carries and uses up none.
        if (quotation.syncStatus == QLatin1String("PENDING_CREATE") && !keepsId && !prefix.isEmpty()) {
            // If several series match, the one with the lowest id is used, so repeated calls draw
            // from the same one.
            const auto series = Sql::selectOne(
                db,
                QStringLiteral("SELECT id, correlative FROM series WHERE number = ? AND around = ? AND "
                               "establishment_id = ? ORDER BY id LIMIT 1"),
                {prefix, 1, quotation.establishmentId});
            if (series) {
                // The quotation takes the correlative as it stands before the step: a series at 7
                // gives the number "7" and is left at 8 for the next quotation.
                number = QString::number(series->value(QStringLiteral("correlative")).toLongLong());
                Sql::exec(db, QStringLiteral("UPDATE series SET correlative = correlative + 1 WHERE id = ?"),
                          {series->value(QStringLiteral("id"))});
            }
        }
        // Replaces whatever number the record's map held, and stores NULL when the quotation has
        // none and no series gave one.
        row.insert(QStringLiteral("number"), number ? QVariant(*number) : QVariant());

        const qint64 id = Sql::insert(db, kQuotationTable, row, Sql::Conflict::Replace);
        // Without a real id there is no header for the lines and payments to hang under, so the
        // call stops before writing them.
        if (id <= 0)
            throw DatabaseException(QStringLiteral("No se pudo guardar la cotización: la base de datos no "
                                                   "aceptó la fila"));

        for (const QuotationItem &line : quotation.items)
            writeQuotationChild(db, kLines, line, id, keepsId);
        for (const QuotationPayment &payment : quotation.payments)
            writeQuotationChild(db, kPayments, payment, id, keepsId);
        return id;
    });
}

// Lines and payments are treated differently: lines are replaced as a set and get new ids, while
// payments are handled one by one by their id and sync state.
int QuotationLocalDataSource::updateItem(const Quotation &quotation, qint64 id)
{
    return guardedTransaction(
        QStringLiteral("Error actualizando cotización ID: ") + QString::number(id),
        [&](QSqlDatabase &db) {
            // The row keeps the id it is addressed by; a different id in the
            // record must not move it over another quotation.
            const int changed = rewriteRow(db, quotation, id);
            // Checked before the children are touched, so no line or payment is written under an
            // id that has no header.
            if (changed <= 0)
                throw AppException(QStringLiteral("No se encontró la cotización con id ") + QString::number(id));

            // An empty list leaves the stored lines as they are, so it cannot be used to remove
            // them. With three lines stored and two in the record, the three are deleted and the
            // two inserted.
            if (!quotation.items.isEmpty()) {
                Sql::remove(db, kLines, QStringLiteral("quotation_id = ?"), {id});
                for (const QuotationItem &line : quotation.items)
                    writeQuotationChild(db, kLines, line, id, false);
            }

            // Only this quotation's own payments are touched; an id that is
            // not one of them is a new payment.
            for (const QuotationPayment &payment : quotation.payments) {
                // A stored payment that the record does not list is not visited here; removal is
                // asked for by listing it as "PENDING_DELETE".
                QVariantMap paymentRow = payment.copyWith({.quotationId = id}).toMapForDb();
                paymentRow.insert(kParent, id);
                ChildRows::writeByState(db, kPayments, kParent, id, payment.id,
                                        payment.syncStatus == QLatin1String("PENDING_DELETE"), paymentRow,
                                        ChildRows::UnknownId::InsertNew);
            }
            return changed;
        });
}

QList<Quotation> QuotationLocalDataSource::getDocumentsWithRelations(const QString &syncStatus)
{
    return guarded(QStringLiteral("Error obteniendo cotizaciones con relaciones"), [&] {
        Sql::ParentQuery query{kQuotationTable, QStringLiteral("q"), {}, {}, {}, {}, {}};
        // Lines and payments share column names, so each child has a prefix of its own:
        // "sync_status" comes back as "qi_sync_status" for a line and "qp_sync_status" for a
        // payment.
        query.children = {
            {QStringLiteral("qi"), QStringLiteral("item_id"), QStringLiteral("qi_"), uploadLineColumns(),
             QStringLiteral("items"), kParent, kLines},
            {QStringLiteral("qp"), QStringLiteral("payment_id"), QStringLiteral("qp_"),
             uploadPaymentColumns() + QStringList{QStringLiteral("remote_id")}, QStringLiteral("payments"), kParent,
             kPayments},
        };
        QList<Quotation> out;
        // Adds neither the customer's row nor the state label that readPage fills in; these
        // records carry the header, lines and payments.
        for (const QVariantMap &map : Sql::selectWithChildren(database(), query, syncStatus))
            out.append(fromMap(map));
        return out;
    });
}

QVariantMap QuotationLocalDataSource::toMapForApi(const Quotation &quotation) const
{
    return backOfficeBody(quotation);
}
