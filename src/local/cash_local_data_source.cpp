/*
 * Keeps cash sessions and their links to documents, expense payments and sale notes in the local
 * database, and builds the cash report from them. Lists and counts share one set of conditions, so
 * a page and its total cover the same sessions. Writes store the session and its links in one
 * transaction, and the sync_status of the stored row decides whether a copy from the back office
 * may replace it. Sales are recounted from the linked documents, both for open sessions and at
 * closing, when the result is stored as income and final balance. The report throws when the
 * session or the company is missing, while its other parts fall back to defaults or empty lists.
 */
#include "cash_local_data_source.h"

#include "child_rows.h"
#include "schema_v1.h"

#include "core/money.h"
#include "models/app_exception.h"
#include "models/value_readers.h"

#include <QHash>

#include <algorithm>
#include <cmath>

namespace {

const QString kCash = QStringLiteral("cash");
// updateItem works out the final balance only for a record that carries this state. Like the other
// states starting with "PENDING_", it also stops updateCashFromApi from replacing the stored
// session.
const QString kPendingClosed = QStringLiteral("PENDING_CLOSED");
const QString kPendingDelete = QStringLiteral("PENDING_DELETE");
const QString kSynced = QStringLiteral("SYNCED");
// A deleted session whose deletion the back office has: kept, never listed.
const QString kDeleted = QStringLiteral("DELETED");

// A filter value "is not empty" the way the list screens send them: a null
// value still counts (it reads as the text "null").
bool filterTextPresent(const QVariant &value)
{
    // Because null passes, a null "user_id" filter still adds its condition, and a comparison with
    // NULL matches no row. A null "state" filter becomes 0 and so asks for the closed sessions.
    return isNullValue(value) || !textForm(value).isEmpty();
}

// A bound of a date range: present and not empty.
bool rangeBoundPresent(const QVariant &value)
{
    if (isNullValue(value))
        return false;
    // Only text can be empty here. A value of another type counts as a bound as it is, without a
    // check that it is a date.
    if (isTextValue(value))
        return !value.toString().isEmpty();
    return true;
}

// Open for the text "true", a boolean true and 1; closed for anything else.
int stateFilterValue(const QVariant &value)
{
    if (isNullValue(value))
        return 0;
    const QString text = textForm(value);
    return text == QLatin1String("true") || text == QLatin1String("1") ? 1 : 0;
}

// The link names the cash list's repository searches on. They are not
// columns of "cash": a search on them looks at the session's reference
// number and at its id as text.
const QStringList &linkSearchKeys()
{
    static const QStringList keys{QStringLiteral("cash_id"), QStringLiteral("document_id"),
                                  QStringLiteral("expense_payment_id"), QStringLiteral("sale_note_id")};
    return keys;
}

// Used for log messages only, where a session without an id shows as "null".
QString idText(const std::optional<qint64> &id)
{
    return id ? QString::number(*id) : QStringLiteral("null");
}

// The report's establishment when nothing better is stored.
Establishment placeholderEstablishment()
{
    // The values live only in the report being built. Nothing here writes this establishment to
    // the database.
    Establishment e;
    e.description = QStringLiteral("Oficina Principal");
    e.address = QString(QLatin1String(""));
    e.code = QString(QLatin1String(""));
    e.createdAt = DateTime::now();
    e.updatedAt = DateTime::now();
    e.defaultDocumentType03 = false;
    e.printerDocumentType01 = true;
    e.printerDocumentType03 = true;
    e.printerDocumentType80 = true;
    e.syncStatus = QStringLiteral("SYNCED");
    return e;
}

// The branch `read` gives; when reading fails, `failure` and the error are
// logged and the report gets the placeholder.
template<typename Fn>
Establishment establishmentOrPlaceholder(Logger &logger, const QString &failure, Fn read)
{
    // Catches everything, so `read` may throw freely, even on purpose to ask for the placeholder.
    // The error has to be described inside the handler, while the exception is still the current
    // one.
    try {
        return read();
    } catch (...) {
        logger.error(failure + Logger::describeCurrentException());
        return placeholderEstablishment();
    }
}

QString textOr(const QVariant &value, const QString &fallback)
{
    // Only null gives way to the fallback. An empty text is kept, so a caller that wants to
    // replace it must test for it.
    return isNullValue(value) ? fallback : textForm(value);
}

} // namespace

CashLocalDataSource::CashLocalDataSource(DatabaseHelper &helper, std::shared_ptr<Logger> logger)
    : BaseLocalDataSource<Cash>(kCash, helper, std::move(logger))
{
}

QVariantMap CashLocalDataSource::toMapForApi(const Cash &cash) const
{
    return backOfficeBody(cash);
}

// Infinity and NaN are given back unrounded, so a broken amount stays recognisable and does not
// reach Money::round.
double CashLocalDataSource::roundMoney(double value)
{
    if (!std::isfinite(value))
        return value;
    return Money::round(value);
}

// The label shown for a document in the report. It affects no amount: what counts as a sale is
// decided by validSaleCondition.
QString CashLocalDataSource::getTransactionType(const std::optional<QString> &documentTypeId)
{
    return CashSales::isFeeReceipt(documentTypeId) ? QStringLiteral("Honorarios") : QStringLiteral("Venta");
}

// ---- list and count ------------------------------------------------------------

QString CashLocalDataSource::Conditions::whereClause() const
{
    // The leading space lets callers append the clause straight after the table alias. With no
    // terms the result is empty and the statement stays valid.
    return terms.isEmpty() ? QString() : QStringLiteral(" WHERE ") + terms.join(QStringLiteral(" AND "));
}

// Gathers the SQL terms and their bound values side by side. Each "?" must get its value in the
// same order, so a new condition has to add to both lists at the same point. Every statement that
// uses the result must name the table "cash" with the alias "c".
CashLocalDataSource::Conditions CashLocalDataSource::listConditions(const ListQuery &query) const
{
    Conditions c;
    // A deleted session leaves the lists and counts at once, before and
    // after the synchronisation has pushed its deletion.
    c.terms << QStringLiteral("IFNULL(c.sync_status, '') NOT IN (?, ?)");
    // These two values fill the first two marks, ahead of those of the search and the filters.
    // IFNULL in the term keeps sessions without a sync status in the list, since NULL NOT IN (...)
    // would drop them.
    c.args << kPendingDelete << kDeleted;
    if (!query.searchQuery.isEmpty() && !query.searchColumns.isEmpty()) {
        QStringList searchTerms;
        const auto addTerm = [&searchTerms](const QString &term) {
            // Several link names lead to the same two terms, so repeats are skipped. Searching
            // "12" on cash_id and document_id gives one term on the reference number and one on
            // the id, and "%12%" is then bound twice, not four times.
            if (!searchTerms.contains(term))
                searchTerms << term;
        };
        for (const QString &column : query.searchColumns) {
            if (linkSearchKeys().contains(column)) {
                addTerm(QStringLiteral("c.reference_number LIKE ?"));
                addTerm(QStringLiteral("CAST(c.id AS TEXT) LIKE ?"));
            } else if (column == QLatin1String("id")) {
                addTerm(QStringLiteral("CAST(c.id AS TEXT) LIKE ?"));
            } else {
                // A column name cannot be bound as a value and is joined into the SQL text, so it
                // must be checked against the table before that.
                Sql::requireColumn(kCash, column);
                addTerm(QStringLiteral("c.") + column + QStringLiteral(" LIKE ?"));
            }
        }
        const QString pattern = QLatin1Char('%') + query.searchQuery + QLatin1Char('%');
        // One value per term left after removing repeats, not one per requested column. Otherwise
        // the marks and the values would no longer match.
        for (int i = 0; i < searchTerms.size(); ++i)
            c.args << pattern;
        // The brackets keep the OR terms together. Without them, AND would bind tighter, and a
        // match on a later search term would bypass the deleted-session rule and the filters.
        c.terms << QLatin1Char('(') + searchTerms.join(QStringLiteral(" OR ")) + QLatin1Char(')');
    }

    // Keys other than the four handled below add no condition and raise no error.
    for (auto it = query.filters.cbegin(); it != query.filters.cend(); ++it) {
        const QString &key = it.key();
        const QVariant &value = it.value();
        if (key == QLatin1String("user_id")) {
            if (filterTextPresent(value)) {
                c.terms << QStringLiteral("c.user_id = ?");
                c.args << value;
            }
        } else if (key == QLatin1String("state")) {
            if (filterTextPresent(value)) {
                c.terms << QStringLiteral("c.state = ?");
                c.args << stateFilterValue(value);
            }
        } else if (key == QLatin1String("date_opening") || key == QLatin1String("date_closed")) {
            if (!isMapValue(value))
                continue;
            const QVariantMap range = toVariantMap(value);
            const QVariant start = range.value(QStringLiteral("start"));
            const QVariant end = range.value(QStringLiteral("end"));
            // A range with only one usable bound is ignored as a whole, not treated as open-ended.
            if (!rangeBoundPresent(start) || !rangeBoundPresent(end))
                continue;
            // The key is joined into the SQL, which works because only the two names tested above
            // reach this point. BETWEEN includes both bounds.
            c.terms << QStringLiteral("c.") + key + QStringLiteral(" BETWEEN ? AND ?");
            c.args << start << end;
        }
    }
    return c;
}

// Reads the page of sessions first, then the links of all of them in one query, and matches the
// two by session id. Only open sessions get their sales counted, with one further query each; a
// closed one has its stored income.
QList<Cash> CashLocalDataSource::readPage(const ListQuery &query)
{
    return guarded(QStringLiteral("Error obteniendo cajas paginadas"), [&] {
        QSqlDatabase db = database();
        const Conditions c = listConditions(query);
        QVariantList args = c.args;
        // Page size and offset come last because LIMIT and OFFSET follow the WHERE clause in the
        // statement.
        args << query.pageSize << query.offset();
        // The user's name comes from a subquery limited to one row, not from a join. Two users
        // with the same remote_id would otherwise double a session and upset the page size.
        const QList<QVariantMap> rows = Sql::select(
            db,
            QStringLiteral("SELECT c.*, (SELECT u.name FROM users u WHERE u.remote_id = c.user_id "
                           "ORDER BY u.id LIMIT 1) as user FROM cash c")
                + c.whereClause() + QStringLiteral(" ORDER BY c.id DESC LIMIT ? OFFSET ?"),
            args);
        // Leaving here also avoids building an empty IN () list for the links below.
        if (rows.isEmpty())
            return QList<Cash>();

        // The page's links, read row by row so each keeps its own columns.
        QStringList marks;
        QVariantList ids;
        for (const QVariantMap &row : rows) {
            marks << QStringLiteral("?");
            ids << row.value(QStringLiteral("id"));
        }
        QHash<qint64, QList<CashDocument>> links;
        // Links are taken whatever their sync state, so one marked "PENDING_DELETE" is still in
        // the session's list, although sessionSales leaves it out of the sum.
        for (const QVariantMap &link :
             Sql::select(db,
                         QStringLiteral("SELECT * FROM cash_documents WHERE cash_id IN (")
                             + marks.join(QStringLiteral(", ")) + QStringLiteral(") ORDER BY id"),
                         ids)) {
            const CashDocument doc = CashDocument::fromMap(link);
            links[doc.cashId].append(doc);
        }

        QList<Cash> out;
        out.reserve(rows.size());
        for (const QVariantMap &row : rows) {
            Cash cash = fromMap(row);
            // A session without links gets an empty list, as QHash::value gives a default for an
            // unknown key.
            cash.cashDocuments = links.value(cash.id.value_or(0));
            if (cash.state && cash.id)
                cash.sales = sessionSales(db, *cash.id);
            out.append(cash);
        }
        return out;
    });
}

// Uses the conditions of readPage without page size and offset, so the total covers the same
// search and filters. A condition added to only one of the two would make the number of pages
// wrong.
qint64 CashLocalDataSource::countPage(const ListQuery &query)
{
    return guarded(QStringLiteral("Error obteniendo conteo total de cajas"), [&] {
        const Conditions c = listConditions(query);
        return Sql::scalar(database(), QStringLiteral("SELECT COUNT(DISTINCT c.id) as count FROM cash c") + c.whereClause(),
                           c.args)
            .toLongLong();
    });
}

// ---- writes --------------------------------------------------------------------

qint64 CashLocalDataSource::insertItem(const Cash &cash)
{
    return guardedTransaction(QStringLiteral("Error insertando caja"), [&](QSqlDatabase &db) {
        // The session goes in first because its new id is the cash_id of the links. Whatever
        // cash_id a link carried before is replaced in upsertCashDocument.
        const qint64 id = insertParentRow(
            db, cash, QStringLiteral("No se guardó la caja: la fila entra en conflicto con otra ya guardada"));
        for (const CashDocument &link : cash.cashDocuments)
            upsertCashDocument(db, link, id);
        return id;
    });
}

// Gives 0 when the session does not exist, and then writes neither the session nor its links.
// Links are added or refreshed, but a stored link that is absent from the given session is left
// where it is.
int CashLocalDataSource::updateItem(const Cash &cash, qint64 id)
{
    return guardedTransaction(
        QStringLiteral("Error actualizando item ID: ") + QString::number(id) + QStringLiteral(" en ") + tableName(),
        [&](QSqlDatabase &db) {
            // Links are never written under a session that does not exist.
            if (!Sql::selectOne(db, QStringLiteral("SELECT id FROM cash WHERE id = ? LIMIT 1"), {id}))
                return 0;
            Cash record = cash;
            // The id passed in wins over the one in the object. It must be set before the balance
            // is worked out, because calculateFinalBalance looks up the sales by it.
            record.id = id;
            if (record.syncStatus == kPendingClosed)
                record = calculateFinalBalance(record, db);
            const int changed = Sql::update(db, kCash, toMap(record), QStringLiteral("id = ?"), {id},
                                            Sql::Conflict::Replace);
            for (const CashDocument &link : record.cashDocuments)
                upsertCashDocument(db, link, id);
            return changed;
        });
}

int CashLocalDataSource::softDeleteItem(qint64 id)
{
    return guarded(QStringLiteral("Error eliminando suavemente item ID: ") + QString::number(id)
                       + QStringLiteral(" en ") + tableName(),
                   [&] {
                       // The row stays so that its deletion can still be sent. State 0 matters as
                       // well as the sync status: checkUserOpenCash and getTotalSalesByUserId look
                       // only at state 1 and would otherwise still find the session.
                       return Sql::update(database(), kCash,
                                          {{QStringLiteral("state"), 0},
                                           {QStringLiteral("sync_status"), kPendingDelete},
                                           {QStringLiteral("updated_at"), DateTime::now().toIsoString()}},
                                          QStringLiteral("id = ?"), {id});
                   });
}

// Decides from the stored row how much of the back office's copy to take. A missing or "DELETED"
// session takes nothing, one with a pending change takes only links, and so does one closed here
// when the copy still says open. In the remaining cases the row is updated and the links follow.
// The tests go from the strictest to the loosest, so their order matters.
void CashLocalDataSource::updateCashFromApi(const Cash &cash, qint64 id)
{
    guardedTransaction(
        QStringLiteral("Error actualizando caja desde API ID: ") + QString::number(id),
        [&](QSqlDatabase &db) {
            const auto stored =
                Sql::selectOne(db, QStringLiteral("SELECT state, sync_status, date_closed, time_closed FROM cash "
                                                  "WHERE id = ? LIMIT 1"),
                               {id});
            // Nothing to apply the copy to: links are never written under a missing session.
            if (!stored)
                return;
            Cash record = cash;
            record.id = id;
            // A null sync status becomes an empty text, which matches none of the states below, so
            // such a row is updated from the copy.
            const QString storedSync = textOr(stored->value(QStringLiteral("sync_status")), QString());
            // Deleted here: the back office's copy never brings it back.
            if (storedSync == kDeleted)
                return;
            // A change of this shop that has not gone up is never replaced:
            // only the links are taken.
            if (storedSync.startsWith(QLatin1String("PENDING_"))) {
                // Passing true marks the links as coming from the back office, so pending links
                // keep their local change too.
                for (const CashDocument &link : record.cashDocuments)
                    upsertCashDocument(db, link, id, true);
                return;
            }
            const bool closedHere = stored->value(QStringLiteral("state")).toLongLong() == 0
                && (storedSync == kPendingClosed || storedSync == kSynced);
            // Writing this copy would open again a session that is already closed here.
            if (closedHere && record.state) {
                for (const CashDocument &link : record.cashDocuments)
                    upsertCashDocument(db, link, id, true);
                return;
            }
            // For a closed copy, income and final balance are worked out from the documents stored
            // here and replace the figures that came with it.
            if (!record.state && record.syncStatus == kSynced)
                record = calculateFinalBalance(record, db);
            QVariantMap row = toMap(record);
            // Closed before this copy came: the closing date and time are the
            // cashier's, not the moment the back office recorded the closing.
            if (closedHere && !record.state && !isNullValue(stored->value(QStringLiteral("date_closed")))) {
                // Date and time are taken from the stored row together, so they still describe the
                // same moment. A stored row without a closing date keeps what the copy brings.
                row.insert(QStringLiteral("date_closed"), stored->value(QStringLiteral("date_closed")));
                row.insert(QStringLiteral("time_closed"), stored->value(QStringLiteral("time_closed")));
            }
            Sql::update(db, kCash, row, QStringLiteral("id = ?"), {id});
            for (const CashDocument &link : record.cashDocuments)
                upsertCashDocument(db, link, id, true);
        });
}

// Adds a link or refreshes the stored one that means the same thing. A pulled link is looked up
// first by the back office's id, then as a local link still waiting for that id, and last by the
// item it names within the session. A link from this shop uses only the last step. The connection
// is passed by value, but a QSqlDatabase is a handle, so the work stays in the caller's
// transaction.
void CashLocalDataSource::upsertCashDocument(QSqlDatabase db, const CashDocument &link, qint64 cashId, bool pulled)
{
    CashDocument copy = link;
    copy.cashId = cashId;
    QVariantMap row = copy.toMapForDb();
    // The local key is never written from the given link: an update keeps the id of the stored
    // row, and an insert lets the database assign one.
    row.remove(QStringLiteral("id"));

    const auto isPending = [](const QVariant &state) {
        return state.toString().startsWith(QLatin1String("PENDING_"));
    };
    if (pulled && link.remoteId && *link.remoteId != 0) {
        // The back office's id names the link: the stored row is refreshed,
        // keeping the document it names locally; one whose change has not
        // gone up stays as it is.
        const auto known = Sql::selectOne(
            db, QStringLiteral("SELECT id, sync_status FROM cash_documents WHERE remote_id = ? ORDER BY id LIMIT 1"),
            {*link.remoteId});
        if (known) {
            if (!isPending(known->value(QStringLiteral("sync_status")))) {
                QVariantMap refreshed = row;
                // The stored document_id is the local id of the sale, while the pulled link
                // carries the back office's id for it. Writing that over the local one would break
                // the join to "documents".
                refreshed.remove(QStringLiteral("document_id"));
                Sql::update(db, QStringLiteral("cash_documents"), refreshed, QStringLiteral("id = ?"),
                            {known->value(QStringLiteral("id"))});
            }
            return;
        }
        if (link.documentId && *link.documentId != 0) {
            // A link of this session and of the sale the back office knows by
            // this document id, still waiting for its push: the same link,
            // whose push got no answer. It takes the back office's id and
            // keeps its state.
            const auto twin = Sql::selectOne(
                db,
                QStringLiteral("SELECT cd.id FROM cash_documents cd JOIN documents d ON d.id = cd.document_id "
                               "WHERE cd.cash_id = ? AND d.remote_id = ? AND cd.remote_id IS NULL "
                               "AND cd.sync_status IN ('PENDING_CREATE', 'PENDING_UPDATE', 'PENDING_DELETE') "
                               "ORDER BY cd.id LIMIT 1"),
                {cashId, *link.documentId});
            if (twin) {
                // Only the id is set, so the pending change still goes up. On the next pull the
                // link is found by its remote_id and, while pending, left alone.
                Sql::exec(db, QStringLiteral("UPDATE cash_documents SET remote_id = ? WHERE id = ?"),
                          {*link.remoteId, twin->value(QStringLiteral("id"))});
                return;
            }
        }
    }

    QString where;
    qint64 key = 0;
    // The first id that is set and not 0 identifies the link, in the order document, expense
    // payment, sale note.
    if (link.documentId && *link.documentId != 0) {
        where = QStringLiteral("cash_id = ? AND document_id = ?");
        key = *link.documentId;
    } else if (link.expensePaymentId && *link.expensePaymentId != 0) {
        where = QStringLiteral("cash_id = ? AND expense_payment_id = ?");
        key = *link.expensePaymentId;
    } else if (link.saleNoteId && *link.saleNoteId != 0) {
        where = QStringLiteral("cash_id = ? AND sale_note_id = ?");
        key = *link.saleNoteId;
    }
    // A link that names none of the three cannot be matched and is inserted each time.
    if (!where.isEmpty()) {
        const auto existing = Sql::selectOne(
            db,
            QStringLiteral("SELECT id, sync_status FROM cash_documents WHERE ") + where
                + QStringLiteral(" ORDER BY id LIMIT 1"),
            {cashId, key});
        // Only a pulled link gives way to a pending one. A write from this shop goes on and
        // updates the stored row.
        if (pulled && existing && isPending(existing->value(QStringLiteral("sync_status"))))
            return;
        if (existing) {
            Sql::update(db, QStringLiteral("cash_documents"), row, QStringLiteral("id = ?"),
                        {existing->value(QStringLiteral("id"))});
            return;
        }
    }
    Sql::insert(db, QStringLiteral("cash_documents"), row);
}

// Closes a copy of the session; the caller stores it. With a beginning balance of 100.00 and sales
// of 250.50, income becomes 250.50 and the final balance 350.50. Sales come from the links already
// in the database, not from the list inside the given session.
Cash CashLocalDataSource::calculateFinalBalance(const Cash &cash, QSqlDatabase db)
{
    try {
        const double sales = cash.id ? sessionSales(db, *cash.id) : 0.0;
        Cash closed = cash;
        closed.income = sales;
        closed.finalBalance = roundMoney(cash.beginningBalance + sales);
        closed.state = false;
        // The live count belongs to open sessions. Once closed, the same figure is held in income.
        closed.sales.reset();
        return closed;
    } catch (...) {
        logger()->error(QStringLiteral("Error calculando balance final para caja ") + idText(cash.id),
                        Logger::describeCurrentException());
        // When the count fails, the session is still closed, with the income and final balance it
        // came with. The pending state keeps it protected from the back office's copy.
        Cash closed = cash;
        closed.state = false;
        closed.syncStatus = kPendingClosed;
        return closed;
    }
}

// Shared by sessionSales and getPaymentMethodsSummary so that both count the same documents. It
// holds no "?", so adding it does not shift the bound values. IFNULL lets a document without a
// type through, as NULL != code would drop it; one without a state fails the IN test.
QString CashLocalDataSource::validSaleCondition(const QString &alias)
{
    // The codes are fixed catalogue codes of digits, written in as literals.
    const auto quoted = [](const QString &code) { return QLatin1Char('\'') + code + QLatin1Char('\''); };
    QStringList states;
    for (const QString &state : CashSales::countedStates())
        states << quoted(state);
    return alias + QStringLiteral(".state_type_id IN (") + states.join(QStringLiteral(", "))
        + QStringLiteral(") AND IFNULL(") + alias + QStringLiteral(".document_type_id, '') != ")
        + quoted(CashSales::feeReceiptType());
}

// Sums the session's valid documents in soles. A sale of 100 in PEN and one of 20 in another
// currency at rate 3.75 give 100 + 75 = 175. Links to expense payments or sale notes alone add
// nothing, since the inner join needs a document.
double CashLocalDataSource::sessionSales(QSqlDatabase db, qint64 cashId)
{
    const QList<QVariantMap> documents = Sql::select(
        db,
        QStringLiteral("SELECT d.total, d.currency_type_id, d.exchange_rate_sale FROM cash_documents cd "
                       "INNER JOIN documents d ON cd.document_id = d.id "
                       "WHERE cd.cash_id = ? AND cd.sync_status != 'PENDING_DELETE' AND ")
            + validSaleCondition(QStringLiteral("d")) + QStringLiteral(" ORDER BY cd.id"),
        {cashId});
    double sum = 0.0;
    for (const QVariantMap &document : documents) {
        const double total = parseDouble(document.value(QStringLiteral("total")));
        const QVariant currency = document.value(QStringLiteral("currency_type_id"));
        if (!isNullValue(currency) && textForm(currency) == QLatin1String("PEN")) {
            sum += total;
        } else {
            const QVariant rate = document.value(QStringLiteral("exchange_rate_sale"));
            // Without a stored rate the amount counts one to one. A missing currency takes this
            // path too.
            sum += total * (isNullValue(rate) ? 1.0 : parseDouble(rate));
        }
    }
    // Rounded once at the end, so the rounding of single converted amounts does not add up.
    return roundMoney(sum);
}

// ---- reads ---------------------------------------------------------------------

std::optional<Cash> CashLocalDataSource::getCashWithRelationsById(qint64 id)
{
    return recordWithRelations(
        id, QStringLiteral("Error buscando caja con relaciones por ID: ") + QString::number(id),
        [id](QSqlDatabase &db, QVariantMap &map) {
            // The links and the name go into the map under the names that a session read from a
            // map uses, so the record is built with them in place.
            map.insert(QStringLiteral("cash_documents"),
                       ChildRows::of(db, QStringLiteral("cash_documents"), QStringLiteral("cash_id"), id,
                                     QStringLiteral(" ORDER BY id")));
            const QVariant userId = map.value(QStringLiteral("user_id"));
            if (!isNullValue(userId)) {
                // A session's user_id holds the user's remote_id, not the local id, so the lookup
                // goes by remote_id. When no user matches, the map gets no name.
                const auto user = Sql::selectOne(
                    db, QStringLiteral("SELECT name FROM users WHERE remote_id = ? ORDER BY id LIMIT 1"), {userId});
                if (user)
                    map.insert(QStringLiteral("user"), user->value(QStringLiteral("name")));
            }
        });
}

// If the user has several open sessions, the one opened last is given.
std::optional<Cash> CashLocalDataSource::checkUserOpenCash(qint64 userId)
{
    return guarded(QStringLiteral("Error verificando caja abierta local"), [&] {
        return firstRecord(QStringLiteral(" WHERE user_id = ? AND state = ? ORDER BY date_opening DESC LIMIT 1"),
                           {userId, 1});
    });
}

// Adds up the sales of all the user's open sessions, each counted by sessionSales. The sum is
// rounded again because adding rounded doubles can leave a tiny binary remainder.
double CashLocalDataSource::getTotalSalesByUserId(qint64 userId)
{
    try {
        QSqlDatabase db = database();
        double total = 0.0;
        for (const QVariantMap &open :
             Sql::select(db, QStringLiteral("SELECT id FROM cash WHERE user_id = ? AND state = 1 ORDER BY id"), {userId}))
            total += sessionSales(db, open.value(QStringLiteral("id")).toLongLong());
        return roundMoney(total);
    } catch (...) {
        handleFailure(QStringLiteral("Error obteniendo total de ventas para usuario ") + QString::number(userId));
        return 0.0;
    }
}

QList<Cash> CashLocalDataSource::getCashesWithRelations(const QString &syncStatus)
{
    return guarded(QStringLiteral("Error obteniendo cajas con relaciones"), [&] {
        // Session and link columns come back in the same rows. The "cd_" prefix keeps the link's
        // sync_status apart from the session's column of the same name.
        Sql::ParentQuery query{kCash, QStringLiteral("c"), {}, {}, {}, {}, QStringLiteral(", c.id DESC")};
        query.children = {{QStringLiteral("cd"), QStringLiteral("cd_id"), QStringLiteral("cd_"),
                           {QStringLiteral("remote_id"), QStringLiteral("document_id"),
                            QStringLiteral("expense_payment_id"), QStringLiteral("sale_note_id"),
                            QStringLiteral("sync_status")},
                           QStringLiteral("cash_documents"), QStringLiteral("cash_id"), QStringLiteral("cash_documents")}};
        QList<Cash> sessions;
        for (const QVariantMap &map : Sql::selectWithChildren(database(), query, syncStatus))
            sessions.append(fromMap(map));
        return sessions;
    });
}

// ---- cash report ---------------------------------------------------------------

CashReport CashLocalDataSource::generateCashReport(qint64 cashId, const std::optional<DateTime> &startDate,
                                                   const std::optional<DateTime> &endDate,
                                                   std::optional<qint64> establishmentId)
{
    return guarded(QStringLiteral("Error generando reporte de caja para ID: ") + QString::number(cashId), [&] {
        QSqlDatabase db = database();
        const auto cashRow = selectRow(db, cashId);
        if (!cashRow)
            throw AppException(QStringLiteral("Caja no encontrada con ID: ") + QString::number(cashId));
        const auto companyRow = Sql::selectOne(db, QStringLiteral("SELECT * FROM companies LIMIT 1"));
        if (!companyRow)
            throw AppException(QStringLiteral("No se encontraron datos de la empresa"));

        CashReport report;
        report.cash = fromMap(*cashRow);
        report.company = Company::fromMap(*companyRow);
        report.establishment = getEstablishmentData(db, cashId, establishmentId);
        report.seller = getSellerName(db, report.cash.userId);
        report.paymentMethods = getPaymentMethodsSummary(db, cashId);
        report.documents = getDocumentsSummary(db, cashId, endDate, establishmentId, startDate);
        // Open: the sales counted now, as the closing will count them;
        // closed: what the closing stored.
        report.sessionSales = report.cash.state ? sessionSales(db, cashId) : report.cash.income;
        report.reportDate = DateTime::now();
        return report;
    });
}

// An establishment id that is given but not found is no error: the default one for the session is
// used instead.
Establishment CashLocalDataSource::getEstablishmentData(QSqlDatabase db, qint64 cashId,
                                                         std::optional<qint64> establishmentId)
{
    return establishmentOrPlaceholder(*logger(), QStringLiteral("Error obteniendo datos del establecimiento: "), [&] {
        if (establishmentId) {
            const auto row = Sql::selectOne(db, QStringLiteral("SELECT * FROM establishments WHERE id = ? LIMIT 1"),
                                            {*establishmentId});
            if (row)
                return Establishment::fromMap(*row);
        }
        return getDefaultEstablishment(db, cashId);
    });
}

// Tries the establishment of the session's first linked document that has one, then the first one
// stored.
Establishment CashLocalDataSource::getDefaultEstablishment(QSqlDatabase db, qint64 cashId)
{
    return establishmentOrPlaceholder(*logger(), QStringLiteral("Error obteniendo establecimiento por defecto: "), [&] {
        auto row = Sql::selectOne(db,
                                  QStringLiteral("SELECT e.* FROM cash_documents cd "
                                                 "INNER JOIN documents d ON cd.document_id = d.id "
                                                 "INNER JOIN establishments e ON d.establishment_id = e.id "
                                                 "WHERE cd.cash_id = ? ORDER BY cd.id LIMIT 1"),
                                  {cashId});
        if (!row)
            row = Sql::selectOne(db, QStringLiteral("SELECT * FROM establishments ORDER BY id LIMIT 1"));
        // This exception does not leave the method: the surrounding helper catches it, logs it and
        // gives the placeholder.
        if (!row)
            throw AppException(QStringLiteral("No se encontró establecimiento"));
        return Establishment::fromMap(*row);
    });
}

// Takes the user's remote_id. An unknown user, a missing name and a failed query all give "Admin",
// so the report is never stopped by the name.
QString CashLocalDataSource::getSellerName(QSqlDatabase db, qint64 userId)
{
    try {
        const auto row =
            Sql::selectOne(db, QStringLiteral("SELECT name FROM users WHERE remote_id = ? ORDER BY id LIMIT 1"), {userId});
        if (!row || isNullValue(row->value(QStringLiteral("name"))))
            return QStringLiteral("Admin");
        return textForm(row->value(QStringLiteral("name")));
    } catch (...) {
        return QStringLiteral("Admin");
    }
}

// Each method's total is what its payments settled: the amount tendered
// less the change given back, so cash counts what stayed in the drawer.
// Only the payments of the session's valid sales count (an annulled sale
// gave its money back), in soles as the session's sales are counted (see
// sessionSales).
QList<PaymentMethodSummary> CashLocalDataSource::getPaymentMethodsSummary(QSqlDatabase db, qint64 cashId)
{
    try {
        QList<PaymentMethodSummary> out;
        // A sale of 80 paid with 100 and 20 in change counts as 100 - 20 = 80. With a net payment
        // of 20 in another currency at rate 3.75 the method gets 75. Payments whose method is not
        // in payment_method_types are left out by the inner join.
        const QList<QVariantMap> rows = Sql::select(
            db,
            QStringLiteral("SELECT pd.payment_method_type_id, pmt.description as payment_method_description, "
                           "COUNT(pd.id) as transaction_count, SUM((pd.payment - IFNULL(pd.change, 0)) * "
                           "CASE WHEN d.currency_type_id = 'PEN' THEN 1.0 ELSE IFNULL(d.exchange_rate_sale, 1.0) END) "
                           "as total "
                           "FROM cash_documents cd "
                           "INNER JOIN documents d ON cd.document_id = d.id "
                           "INNER JOIN document_payments pd ON cd.document_id = pd.document_id "
                           "INNER JOIN payment_method_types pmt ON pd.payment_method_type_id = pmt.id "
                           "WHERE cd.cash_id = ? AND cd.sync_status != 'PENDING_DELETE' AND ")
                + validSaleCondition(QStringLiteral("d"))
                + QStringLiteral(" GROUP BY pd.payment_method_type_id, pmt.description ORDER BY total DESC"),
            {cashId});
        for (const QVariantMap &row : rows) {
            // The columns are put under the names that PaymentMethodSummary::fromMap is given
            // here, which differ from those in the query.
            out.append(PaymentMethodSummary::fromMap(
                {{QStringLiteral("payment_method_type"), row.value(QStringLiteral("payment_method_type_id"))},
                 {QStringLiteral("description"), row.value(QStringLiteral("payment_method_description"))},
                 {QStringLiteral("total"), row.value(QStringLiteral("total"))}}));
            out.last().total = roundMoney(out.last().total);
        }
        return out;
    } catch (...) {
        // The failure ends here with an empty list, so the report is still produced, only without
        // payment methods.
        logger()->error(QStringLiteral("Error obteniendo resumen de métodos de pago: ")
                        + Logger::describeCurrentException());
        return {};
    }
}

// Lists the session's documents for the report, leaving out links marked for deletion. Unlike the
// sums, it does not apply validSaleCondition, so annulled documents and fee receipts appear with
// their state and type, and the listed totals need not add up to the session's sales.
QList<DocumentSummary> CashLocalDataSource::getDocumentsSummary(QSqlDatabase db, qint64 cashId,
                                                                 const std::optional<DateTime> &endDate,
                                                                 std::optional<qint64> establishmentId,
                                                                 const std::optional<DateTime> &startDate)
{
    try {
        // The session id fills the first mark. Each optional condition then adds its term and its
        // value together, which keeps both in the same order.
        QVariantList args{cashId};
        QStringList extra;
        if (establishmentId) {
            extra << QStringLiteral("d.establishment_id = ?");
            args << *establishmentId;
        }
        if (startDate) {
            extra << QStringLiteral("d.date_of_issue >= ?");
            args << startDate->toIsoString();
        }
        if (endDate) {
            extra << QStringLiteral("d.date_of_issue <= ?");
            args << endDate->toIsoString();
        }
        // The left joins keep a document whose customer, type or state is not stored here. Texts
        // that are missing as a result get defaults below.
        QString sql = QStringLiteral(
            "SELECT d.*, IFNULL(d.customer, p.name) as customer_name, "
            "dt.description as document_type_description, st.description as state_type_description "
            "FROM cash_documents cd "
            "INNER JOIN documents d ON cd.document_id = d.id "
            "LEFT JOIN persons p ON d.customer_id = p.remote_id "
            "LEFT JOIN cat_document_types dt ON d.document_type_id = dt.id "
            "LEFT JOIN state_types st ON d.state_type_id = st.id "
            "WHERE cd.cash_id = ? AND cd.sync_status != 'PENDING_DELETE'");
        if (!extra.isEmpty())
            sql += QStringLiteral(" AND ") + extra.join(QStringLiteral(" AND "));
        sql += QStringLiteral(" ORDER BY d.date_of_issue, d.series, d.number");

        QList<DocumentSummary> out;
        for (const QVariantMap &row : Sql::select(db, sql, args)) {
            DocumentSummary s;
            s.status = textOr(row.value(QStringLiteral("state_type_description")), QStringLiteral("Registrado"));
            const QVariant stateId = row.value(QStringLiteral("state_type_id"));
            if (!isNullValue(stateId))
                s.stateTypeId = textForm(stateId);
            const QVariant stateDescription = row.value(QStringLiteral("state_type_description"));
            if (!isNullValue(stateDescription))
                s.stateDescription = textForm(stateDescription);
            const QVariant typeId = row.value(QStringLiteral("document_type_id"));
            s.transactionType = getTransactionType(isNullValue(typeId) ? std::nullopt
                                                                        : std::optional<QString>(textForm(typeId)));
            s.documentType =
                textOr(row.value(QStringLiteral("document_type_description")), QStringLiteral("NOTA DE VENTA"));
            s.series = textOr(row.value(QStringLiteral("series")), QString(QLatin1String("")));
            // A number that cannot be read shows as 0 and does not stop the list.
            s.number = parseInt(row.value(QStringLiteral("number"))).value_or(0);

            const QVariant issued = row.value(QStringLiteral("date_of_issue"));
            const std::optional<DateTime> issueDate =
                isNullValue(issued) ? std::nullopt : DateTime::parseIso(textForm(issued));
            // This and the check of the total below throw into the catch at the end of the method.
            // One unreadable document therefore empties the whole list, so no partial list is
            // passed off as complete.
            if (!issueDate)
                throw FormatException(QStringLiteral("Fecha de emisión no válida en el documento ")
                                      + textForm(row.value(QStringLiteral("id"))));
            s.issueDate = *issueDate;

            // A document with neither a customer text of its own nor a matching person shows the
            // general customer entry.
            QString customer = textOr(row.value(QStringLiteral("customer_name")), QString());
            if (customer.isEmpty() || customer == QLatin1String("null"))
                customer = textOr(row.value(QStringLiteral("customer")),
                                  QStringLiteral("99999999 - CLIENTES - VARIOS"));
            s.customer = customer;
            s.currency = textOr(row.value(QStringLiteral("currency_type_id")), QStringLiteral("PEN"));

            const QVariant total = row.value(QStringLiteral("total"));
            // A missing total is treated as an error and not as 0, which would look like a real
            // amount in the report.
            if (isNullValue(total))
                throw FormatException(QStringLiteral("Total vacío en el documento ")
                                      + textForm(row.value(QStringLiteral("id"))));
            s.total = readDoubleStrict(total, QStringLiteral("total"));
            out.append(s);
        }
        return out;
    } catch (...) {
        logger()->error(QStringLiteral("Error obteniendo resumen de documentos: ")
                        + Logger::describeCurrentException());
        return {};
    }
}
