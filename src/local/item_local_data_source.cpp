#include "item_local_data_source.h"

#include "bulk_rows.h"
#include "item_rows.h"

#include "search_fold.h"
#include "sql_statements.h"
#include "store_indexes.h"

#include "models/app_exception.h"
#include "models/value_readers.h"

#include <QUuid>

#include <sqlite3.h>

#include <algorithm>

namespace {

const QString kItems = QStringLiteral("items");
const QString kUnits = QStringLiteral("item_unit_types");
const QString kStock = QStringLiteral("item_warehouse");
const QString kPrices = QStringLiteral("item_warehouse_prices");
const QString kPendingDelete = QStringLiteral("PENDING_DELETE");
const QString kWarehouseKey = QStringLiteral("warehouse_id");
const QString kFavoriteKey = QStringLiteral("is_favorite");

QString newUuid()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

// The row of a product's child (sale unit, price or stock) under the
// product's local id.
template<typename Child>
QVariantMap childRowOf(Child child, qint64 itemId)
{
    child.itemId = itemId;
    return child.toMapForDb();
}

// "i.column [ASC|DESC]" from a column of items, with or without "i.".
QString itemOrderBy(const QString &orderBy)
{
    QString text = orderBy.trimmed();
    if (text.isEmpty())
        text = QStringLiteral("created_at DESC");
    if (text.startsWith(QLatin1String("i.")))
        text = text.mid(2);
    return QStringLiteral("i.") + Sql::checkedOrderBy(kItems, text);
}

// A filter value that must be a whole number (after the flag conversion).
qint64 integerFilter(const QVariantMap &filters, const QString &key)
{
    const QVariant v = filters.value(key);
    if (!isIntValue(v))
        throw AppException(QStringLiteral("El filtro ") + key + QStringLiteral(" debe ser un número entero"));
    return v.toLongLong();
}

// The text form of a value read as a decimal number; none when it is not one.
std::optional<double> decimalOf(const QVariant &v)
{
    if (isNullValue(v))
        return std::nullopt;
    bool ok = false;
    const double d = textForm(v).toDouble(&ok);
    return ok ? std::optional<double>(d) : std::nullopt;
}

// A stored number; none for null or anything that is not a number.
std::optional<double> numberOf(const QVariant &v)
{
    if (isIntValue(v) || isDoubleValue(v))
        return v.toDouble();
    return std::nullopt;
}

std::optional<qint64> idOf(const QVariant &v)
{
    return parseIntStrict(v);
}

// The last segment of a path or web address ("" for none).
QString baseName(const std::optional<QString> &path)
{
    const QString s = path.value_or(QString());
    const qsizetype cut = std::max(s.lastIndexOf(QLatin1Char('/')), s.lastIndexOf(QLatin1Char('\\')));
    return s.mid(cut + 1);
}

// A sale unit's active flag as the flat rows carry it: missing counts as
// active; a flag stays; an integer is active when it is 1; the text "1" or
// "true" (any case) is active, other texts are not.
bool unitStatusOf(const QVariant &v)
{
    // The loose reading, except that an empty text is inactive.
    if (isTextValue(v) && v.toString().isEmpty())
        return false;
    return parseBoolOrNull(v).value_or(true);
}

// A child row of a downloaded product whose id another row already holds is
// stored under a new id; its back-office id stays in remote_id.
void freeHeldId(BulkRows &rows, const QString &table, QVariantMap &row)
{
    const QVariant id = row.value(QStringLiteral("id"));
    if (isNullValue(id)) {
        row.remove(QStringLiteral("id"));
        return;
    }
    if (!rows.isTaken(table, id.toLongLong()))
        return;
    row.remove(QStringLiteral("id"));
    if (isNullValue(row.value(QStringLiteral("remote_id"))))
        row.insert(QStringLiteral("remote_id"), id);
}

} // namespace

// The child rows of a batch's new products, written many to a statement
// once the products before them are written. Each row gets the id a
// one-by-one insert would have given it (freeHeldId's rule, then past the
// table's largest id), so the rows stored are the same. The rows are kept
// as maps, or as flat values (ItemRows) when `add` is given their layout.
class ItemLocalDataSource::NewChildren
{
public:
    explicit NewChildren(BulkRows &rows) : m_rows(rows) {}

    qint64 add(const QString &table, QVariantMap row)
    {
        Table &t = tableOf(table);
        const QVariant id = row.value(QStringLiteral("id"));
        bool kept = false;
        const qint64 given = idFor(table, t, id, &kept);
        if (!kept && !isNullValue(id) && isNullValue(row.value(QStringLiteral("remote_id"))))
            row.insert(QStringLiteral("remote_id"), id);
        row.insert(QStringLiteral("id"), given);
        t.rows << row;
        return given;
    }

    // The same for a row of `layout` that `append` adds to the table's values.
    template<typename Append>
    qint64 add(const QString &table, const ItemRows::Layout &layout, Append &&append)
    {
        Table &t = tableOf(table);
        t.layout = &layout;
        const size_t at = t.values.size();
        append(t.values);
        QVariant *row = t.values.data() + at;
        QVariant &id = row[layout.id];
        bool kept = false;
        const qint64 given = idFor(table, t, id, &kept);
        if (!kept && !isNullValue(id) && isNullValue(row[layout.remoteId]))
            row[layout.remoteId] = id;
        id = QVariant::fromValue(given);
        return given;
    }

    // Writes what waits; later ids are read from the table again.
    void flush()
    {
        for (auto &[table, t] : m_tables) {
            if (!t.rows.isEmpty())
                m_rows.insertRows(table, t.rows);
            if (!t.values.empty())
                m_rows.insertRows(table, t.layout->columns, t.values);
            t = Table{};
        }
    }

private:
    struct Table {
        qint64 next = 0;
        bool nextKnown = false;
        QSet<qint64> ids;
        QList<QVariantMap> rows;
        const ItemRows::Layout *layout = nullptr;
        std::vector<QVariant> values; // rows of `layout`, one after another
    };

    Table &tableOf(const QString &table)
    {
        Table &t = m_tables[table];
        if (!t.nextKnown) {
            t.next = m_rows.nextId(table);
            t.nextKnown = true;
        }
        return t;
    }

    // The id a row is stored under: its own `id` when that is free
    // (`kept`), else the next one past the table's.
    qint64 idFor(const QString &table, Table &t, const QVariant &id, bool *kept)
    {
        qint64 given = 0;
        *kept = !isNullValue(id) && !m_rows.isTaken(table, id.toLongLong()) && !t.ids.contains(id.toLongLong());
        if (*kept) {
            given = id.toLongLong();
            t.next = std::max(t.next, given + 1);
        } else {
            given = t.next++;
        }
        t.ids.insert(given);
        return given;
    }

    BulkRows &m_rows;
    std::map<QString, Table> m_tables;
};

namespace {

// The flat item-and-unit rows; see getItemsWithUnitTypes.
QList<QVariantMap> flatRows(QSqlDatabase db, std::optional<qint64> itemId, const std::optional<QString> &status,
                            std::optional<qint64> warehouseId)
{
    QString sql = QStringLiteral("SELECT i.*, cut.description AS unit_type_description FROM items i "
                                 "LEFT JOIN cat_unit_types cut ON i.unit_type_id = cut.id WHERE i.status = 1");
    QVariantList args;
    if (status) {
        sql += Sql::syncStatusTerm(*status, QStringLiteral("i."));
        args << *status;
    }
    if (itemId) {
        sql += QStringLiteral(" AND i.id = ?");
        args << *itemId;
    }
    const bool byWarehouse = warehouseId && *warehouseId > 0;

    QList<QVariantMap> out;
    for (const QVariantMap &item : Sql::select(db, sql, args)) {
        const QVariant id = item.value(QStringLiteral("id"));
        QString unitSql = QStringLiteral("SELECT iut.*, cut.description AS unit_type_catalog_name "
                                         "FROM item_unit_types iut "
                                         "LEFT JOIN cat_unit_types cut ON iut.unit_type_id = cut.id "
                                         "WHERE iut.item_id = ?");
        QVariantList unitArgs{id};
        if (byWarehouse) {
            unitSql += QStringLiteral(" AND iut.warehouse_id = ?");
            unitArgs << *warehouseId;
        } else {
            unitSql += QStringLiteral(" AND iut.status = 1");
        }
        const auto units = Sql::select(db, unitSql, unitArgs);

        double basePrice = numberOf(item.value(QStringLiteral("sale_unit_price"))).value_or(0.0);
        double stock = numberOf(item.value(QStringLiteral("stock"))).value_or(0.0);
        if (byWarehouse) {
            // The warehouse's own row of a table, when it holds a number.
            const auto warehouseNumber = [&](const QString &table, const QString &column) -> std::optional<double> {
                const auto row = Sql::selectOne(db,
                                                QStringLiteral("SELECT %1 FROM %2 WHERE item_id = ? AND warehouse_id = ? "
                                                               "ORDER BY id LIMIT 1")
                                                    .arg(column, table),
                                                {id, *warehouseId});
                return row ? numberOf(row->value(column)) : std::nullopt;
            };
            basePrice = warehouseNumber(kPrices, QStringLiteral("price")).value_or(basePrice);
            stock = warehouseNumber(kStock, QStringLiteral("stock")).value_or(stock);
        }

        auto flat = [&](const QVariantMap *unit) {
            QVariantMap row = item;
            auto put = [&](const char *key, const char *column) {
                row.insert(QLatin1String(key), unit ? unit->value(QLatin1String(column)) : QVariant());
            };
            put("unit_type_cat_id", "id");
            put("unit_type_remote_id", "remote_id");
            put("unit_type_remote_item_id", "remote_item_id");
            put("unit_type_catalog_id", "unit_type_id");
            put("unit_type_name", "description");
            put("unit_type_catalog_name", "unit_type_catalog_name");
            put("unit_type_uuid", "uuid");
            put("unit_type_created_at", "created_at");
            put("unit_type_updated_at", "updated_at");
            put("unit_type_sync_status", "sync_status");
            put("unit_type_status", "status");
            put("price1", "price1");
            put("price2", "price2");
            put("price3", "price3");
            put("price_default", "price_default");
            put("quantity_unit", "quantity_unit");
            put("warehouse_id", "warehouse_id");
            row.insert(QStringLiteral("base_price"), basePrice);
            row.insert(QStringLiteral("warehouse_stock"), stock);
            return row;
        };
        if (units.isEmpty()) {
            out.append(flat(nullptr));
        } else {
            for (const QVariantMap &unit : units)
                out.append(flat(&unit));
        }
    }
    return out;
}

// What the full-text index can tell of a LIKE pattern: the runs of text
// between its wildcards that any matching value must hold, as a MATCH query
// over the given columns. Empty when the index cannot narrow the search: a
// column it does not cover, no run of three letters or more (the index holds
// sequences of three), or a letter outside the Latin and IPA blocks, where
// the index's own case fold could differ from the search's.
QString searchIndexQuery(const QString &pattern, const QStringList &columns)
{
    for (const QString &column : columns) {
        if (!StoreIndexes::itemSearchColumns().contains(column))
            return {};
    }
    QStringList phrases;
    QString run;
    auto flush = [&] {
        if (run.toUcs4().size() >= 3)
            phrases << QLatin1Char('"') + QString(run).replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"');
        run.clear();
    };
    for (const char32_t c : SearchFold::fold(pattern).toUcs4()) {
        if (c == U'%' || c == U'_') {
            flush();
            continue;
        }
        if (c >= 0x370 || c == 0)
            return {};
        run += QString::fromUcs4(&c, 1);
    }
    flush();
    if (phrases.isEmpty())
        return {};
    return QLatin1Char('{') + columns.join(QLatin1Char(' ')) + QStringLiteral("} : (")
        + phrases.join(QStringLiteral(" AND ")) + QLatin1Char(')');
}

} // namespace

namespace {
quint64 &storeCounter()
{
    static quint64 counter = 0;
    return counter;
}
QHash<const void *, quint64> &storeSerials();
} // namespace

ItemLocalDataSource::ItemLocalDataSource(DatabaseHelper &helper, std::shared_ptr<Logger> logger)
    : BaseLocalDataSource<Item>(kItems, helper, std::move(logger))
{
    storeSerials().insert(this, ++storeCounter());
}

QVariantMap ItemLocalDataSource::processFiltersForSqlite(const QVariantMap &filters)
{
    QVariantMap out;
    for (auto it = filters.cbegin(); it != filters.cend(); ++it) {
        const QVariant &v = it.value();
        if (isBoolValue(v)) {
            out.insert(it.key(), v.toBool() ? 1 : 0);
        } else if (isTextValue(v) && v.toString().compare(QLatin1String("true"), Qt::CaseInsensitive) == 0) {
            out.insert(it.key(), 1);
        } else if (isTextValue(v) && v.toString().compare(QLatin1String("false"), Qt::CaseInsensitive) == 0) {
            out.insert(it.key(), 0);
        } else {
            out.insert(it.key(), v);
        }
    }
    return out;
}

namespace {

// The conditions of the products page and its count over "items i".
struct SearchQuery {
    qint64 warehouseId = 1;
    bool warehouseMode = false;
    QString where;
    QVariantList whereArgs;
    QString match; // the full-text query that narrows a search, or none
    // The count read from the full-text index's own copy of the products'
    // search columns and state, when nothing else is asked; empty otherwise.
    QString indexCount;
    QVariantList indexCountArgs;
    // The same count over every row of the index's own copy, without the
    // full-text query: cheaper when most products hold the search text.
    QString copyCount;
    QVariantList copyCountArgs;

    // " AND" the candidate set of the full-text index, or nothing.
    QString candidates() const;
    QVariantList args() const; // whereArgs, then the full-text query
    QString key() const;       // the conditions and their values
};

SearchQuery buildSearch(const QVariantMap &rawFilters, const QStringList &searchColumns, const QString &searchQuery)
{
    const QVariantMap filters = ItemLocalDataSource::processFiltersForSqlite(rawFilters);
    SearchQuery q;
    q.warehouseMode = filters.contains(kWarehouseKey);
    if (q.warehouseMode)
        q.warehouseId = integerFilter(filters, kWarehouseKey);

    // Only products with a stock row (in the page's warehouse in warehouse
    // mode) are listed; each finds its stock rows by the product id (the
    // last condition below).
    QStringList conditions;
    conditions << QStringLiteral("i.status = ?");
    q.whereArgs << 1;
    bool onlySearch = true; // no condition but the warehouse and the search
    if (filters.contains(kFavoriteKey)) {
        onlySearch = false;
        conditions << QStringLiteral("i.is_favorite = ?");
        q.whereArgs << integerFilter(filters, kFavoriteKey);
    }
    QString pattern;
    QStringList indexTerms;
    if (!searchQuery.isEmpty() && !searchColumns.isEmpty()) {
        // LIKE folds the case of every letter on both sides (search_fold.h),
        // so the text is compared as typed and the column as stored.
        pattern = QLatin1Char('%') + searchQuery + QLatin1Char('%');
        QStringList terms;
        for (const QString &column : searchColumns) {
            Sql::requireColumn(kItems, column);
            terms << QStringLiteral("i.") + column + QStringLiteral(" LIKE ?");
            q.whereArgs << pattern;
            if (StoreIndexes::itemSearchColumns().contains(column))
                indexTerms << QStringLiteral("c.") + StoreIndexes::itemSearchContentColumn(column)
                        + QStringLiteral(" LIKE ?");
            else
                onlySearch = false;
        }
        conditions << QLatin1Char('(') + terms.join(QStringLiteral(" OR ")) + QLatin1Char(')');
        // The full-text index gives the candidates, which the LIKE
        // conditions above then check one by one: the index narrows the
        // search, the conditions decide it.
        if (StoreIndexes::itemSearchReady())
            q.match = searchIndexQuery(pattern, searchColumns);
    }
    for (auto it = filters.cbegin(); it != filters.cend(); ++it) {
        if (it.key() == kWarehouseKey || it.key() == kFavoriteKey)
            continue;
        onlySearch = false;
        Sql::requireColumn(kItems, it.key());
        // A null value stays a condition: it matches no product.
        conditions << QStringLiteral("i.") + it.key() + QStringLiteral(" = ?");
        q.whereArgs << it.value();
    }
    // Last, as it is the dearest test of a product that passed the others.
    const QString stockTest = QStringLiteral("EXISTS (SELECT 1 FROM item_warehouse iw WHERE iw.item_id = %1")
        + (q.warehouseMode ? QStringLiteral(" AND iw.warehouse_id = ?)") : QStringLiteral(")"));
    conditions << stockTest.arg(QStringLiteral("i.id"));
    if (q.warehouseMode)
        q.whereArgs << q.warehouseId;
    q.where = conditions.join(QStringLiteral(" AND "));

    // The full-text index keeps its own copy of the search columns and the
    // state beside each product's id, in rows much narrower than the
    // products': the count reads them there when nothing else is asked.
    // They are read from its content table by a plain join on the id: read
    // through the index's own columns, each candidate's row costs a look-up
    // statement of its own (two thirds of the count). Without a full-text
    // query the products' own search index (state and search columns)
    // serves the count better than a scan of these rows.
    if (onlySearch && !q.match.isEmpty()) {
        const QString table = QLatin1String(StoreIndexes::itemSearchTable);
        q.indexCount = QStringLiteral("SELECT COUNT(*) FROM ") + table + QStringLiteral(" s JOIN ")
            + StoreIndexes::itemSearchContentTable() + QStringLiteral(" c ON c.id = s.rowid WHERE ") + table
            + QStringLiteral(" MATCH ? AND ");
        q.indexCountArgs << q.match;
        QString conditions = QStringLiteral("c.") + StoreIndexes::itemSearchContentColumn(QStringLiteral("status"))
            + QStringLiteral(" = ?");
        QVariantList conditionArgs{1};
        if (!indexTerms.isEmpty()) {
            conditions += QStringLiteral(" AND (") + indexTerms.join(QStringLiteral(" OR ")) + QLatin1Char(')');
            for (qsizetype k = 0; k < indexTerms.size(); ++k)
                conditionArgs << pattern;
        }
        conditions += QStringLiteral(" AND ") + stockTest.arg(QStringLiteral("c.id"));
        if (q.warehouseMode)
            conditionArgs << q.warehouseId;
        q.indexCount += conditions;
        q.indexCountArgs += conditionArgs;
        q.copyCount = QStringLiteral("SELECT COUNT(*) FROM ") + StoreIndexes::itemSearchContentTable()
            + QStringLiteral(" c WHERE ") + conditions;
        q.copyCountArgs = conditionArgs;
    }
    return q;
}

QString SearchQuery::candidates() const
{
    if (match.isEmpty())
        return {};
    return QStringLiteral(" AND i.id IN (SELECT rowid FROM ") + QLatin1String(StoreIndexes::itemSearchTable)
        + QStringLiteral(" WHERE ") + QLatin1String(StoreIndexes::itemSearchTable) + QStringLiteral(" MATCH ?)");
}

QVariantList SearchQuery::args() const
{
    QVariantList out = whereArgs;
    if (!match.isEmpty())
        out << match;
    return out;
}

QString SearchQuery::key() const
{
    QString out = where + QLatin1Char('\x1f') + match;
    for (const QVariant &arg : whereArgs)
        out += QLatin1Char('\x1f') + QString::number(arg.typeId()) + QLatin1Char(':') + arg.toString();
    return out;
}

// The count a store read last, for the count asked right after its page.
struct LastTotal {
    quint64 store = 0; // the serial of the store that read it
    QString key;
    ItemLocalDataSource::DataStamp stamp; // when it was read
    qint64 total = 0;
};

std::optional<LastTotal> &lastTotal()
{
    static std::optional<LastTotal> last;
    return last;
}

// Each store gets a serial when made, so that a store made later at the
// same address does not take the count of the one before.
QHash<const void *, quint64> &storeSerials()
{
    static QHash<const void *, quint64> serials;
    return serials;
}

// The number of products under those conditions; the last one counted by
// the same store while the file has not changed since.
qint64 countOf(ItemLocalDataSource *store, QSqlDatabase &db, const SearchQuery &q)
{
    const quint64 serial = storeSerials().value(store);
    const QString key = q.key();
    const auto stamp = store->dataStamp();
    const auto &last = lastTotal();
    if (last && last->store == serial && last->key == key && last->stamp == stamp)
        return last->total;
    qint64 total = 0;
    if (q.indexCount.isEmpty()) {
        total = Sql::scalar(db, QStringLiteral("SELECT COUNT(*) FROM items i WHERE ") + q.where + q.candidates(),
                            q.args())
                    .toLongLong();
    } else {
        // Each candidate the full-text index hands over is then read from
        // its copy by id: past about a quarter of the products, one pass
        // over the whole copy costs less (a word such as "producto" that
        // nine products in ten hold: 45,000 candidates). A look at the
        // first candidates, up to that quarter, tells which way to count;
        // both count the same rows.
        const qint64 products = Sql::scalar(db, QStringLiteral("SELECT MAX(id) FROM items")).toLongLong();
        const qint64 enough = std::max<qint64>(64, products / 4);
        const qint64 candidates =
            Sql::scalar(db,
                        QStringLiteral("SELECT COUNT(*) FROM (SELECT rowid FROM ")
                            + QLatin1String(StoreIndexes::itemSearchTable) + QStringLiteral(" WHERE ")
                            + QLatin1String(StoreIndexes::itemSearchTable) + QStringLiteral(" MATCH ? LIMIT ?)"),
                        {q.match, enough})
                .toLongLong();
        total = candidates >= enough ? Sql::scalar(db, q.copyCount, q.copyCountArgs).toLongLong()
                                     : Sql::scalar(db, q.indexCount, q.indexCountArgs).toLongLong();
    }
    lastTotal() = LastTotal{serial, key, stamp, total};
    return total;
}

} // namespace

QList<Item> ItemLocalDataSource::getPaginatedItems(int pageSize, int page, const QVariantMap &filters,
                                                   const QString &orderBy, const QStringList &searchColumns,
                                                   const QString &searchQuery)
{
    return guarded(QStringLiteral("Error obteniendo items paginados"), [&] {
        const QString order = itemOrderBy(orderBy) + QStringLiteral(", i.id DESC");
        QSqlDatabase db = database();
        const SearchQuery q = buildSearch(filters, searchColumns, searchQuery);

        // The count comes first: a screen asks for it with every page, and
        // it tells how to find the page. When the page's rows lie among the
        // first matches in the list order, the products are walked in that
        // order (its index) and each is checked by the search conditions
        // until the page is full;
        // otherwise the candidates are found first and sorted.
        const qint64 total = countOf(this, db, q);
        const qint64 wanted = qint64(pageSize) * std::max<qint64>(1, page);
        const bool listOrder = itemOrderBy(orderBy) == QLatin1String("i.created_at DESC");
        const bool indexed = StoreIndexes::itemSearchReady(); // and with it the indexes named below
        const bool walk = indexed && listOrder && wanted * 20 <= total;
        // Few matches and no full-text candidates: the products' search
        // index (state and search columns) is scanned and only the matches
        // are read and sorted.
        const bool scanSearchIndex = indexed && !walk && q.match.isEmpty();
        const QString stockWarehouse = q.warehouseMode ? QStringLiteral(" AND iw.warehouse_id = ?") : QString();

        // One statement. First the page's products. Then, for those products
        // only: the rest of the row, the category and unit names, the stock
        // of the first stock row (in the page's warehouse in warehouse mode),
        // the price (in warehouse mode the first one stored for that
        // warehouse, with all of them listed; otherwise the highest over all
        // warehouses) and one row per active sale unit, in stored order.
        const QString priceTable = q.warehouseMode
            ? QStringLiteral("SELECT item_id, price, MIN(id) AS price_row_id, group_concat(price, ';') AS prices "
                             "FROM item_warehouse_prices WHERE warehouse_id = ? AND item_id IN (SELECT id FROM page) "
                             "GROUP BY item_id")
            : QStringLiteral("SELECT item_id, MAX(price) AS price, NULL AS prices FROM item_warehouse_prices "
                             "WHERE item_id IN (SELECT id FROM page) GROUP BY item_id");
        const QString sql = QStringLiteral("WITH page AS (SELECT i.id AS id FROM items i")
            + (walk ? QStringLiteral(" INDEXED BY idx_items_created_at")
                    : scanSearchIndex ? QStringLiteral(" INDEXED BY idx_items_search")
                                      : QString())
            + QStringLiteral(" WHERE ")
            // A walk checks each product with the search conditions alone:
            // it meets the page's matches within a few hundred products,
            // while the full-text candidates would all be read first (the
            // IN list is built whole before the walk starts).
            + q.where + (walk ? QString() : q.candidates()) + QStringLiteral(" ORDER BY ") + order
            + QStringLiteral(" LIMIT ? OFFSET ?), "
                             // Materialised, so that the sale units are read in one pass
                             // rather than once per product of the page.
                             "units AS MATERIALIZED (SELECT * FROM item_unit_types WHERE status = 1 "
                             "AND item_id IN (SELECT id FROM page)) "
                             "SELECT i.*, "
                             "(SELECT c.name FROM categories c WHERE c.remote_id = i.category_id LIMIT 1) "
                             "AS category_name, "
                             "cut.description AS unit_type_description, "
                             "COALESCE(iwp.price, i.sale_unit_price) AS base_price, "
                             "(SELECT iw.stock FROM item_warehouse iw WHERE iw.item_id = i.id")
            + stockWarehouse
            + QStringLiteral(" ORDER BY iw.id LIMIT 1) AS warehouse_stock, "
                             "iwp.prices AS warehouse_prices, "
                             "u.id AS unit_row_id, u.description AS unit_description, "
                             "u.unit_type_id AS unit_unit_type_id, u.quantity_unit AS unit_quantity_unit, "
                             "u.status AS unit_status, u.price1 AS unit_price1, u.price2 AS unit_price2, "
                             "u.price3 AS unit_price3, u.price_default AS unit_price_default "
                             "FROM page CROSS JOIN items i ON i.id = page.id "
                             "LEFT JOIN cat_unit_types cut ON i.unit_type_id = cut.id "
                             "LEFT JOIN (")
            + priceTable
            + QStringLiteral(") iwp ON iwp.item_id = i.id "
                             "LEFT JOIN units u ON u.item_id = i.id ORDER BY ")
            + order + QStringLiteral(", u.id");

        QVariantList args = walk ? q.whereArgs : q.args();
        args << qint64(pageSize) << qint64(pageSize) * (qint64(page) - 1);
        if (q.warehouseMode)
            args << q.warehouseId << q.warehouseId;

        const QList<QVariantMap> rows = Sql::select(db, sql, args);

        QList<Item> out;
        for (qsizetype r = 0; r < rows.size();) {
            const QVariantMap &row = rows[r];
            const QVariant itemIdValue = row.value(QStringLiteral("id"));
            const qint64 itemId = itemIdValue.toLongLong();
            const Item item = Item::fromMap(row);

            QList<ItemUnitType> units;
            for (; r < rows.size() && rows[r].value(QStringLiteral("id")) == itemIdValue; ++r) {
                const QVariantMap &u = rows[r];
                if (isNullValue(u.value(QStringLiteral("unit_row_id"))))
                    continue;
                ItemUnitType unit;
                if (!isNullValue(u.value(QStringLiteral("unit_description"))))
                    unit.description = textForm(u.value(QStringLiteral("unit_description")));
                unit.itemId = itemId;
                unit.warehouseId = q.warehouseId;
                if (!isNullValue(u.value(QStringLiteral("unit_unit_type_id"))))
                    unit.unitTypeId = textForm(u.value(QStringLiteral("unit_unit_type_id")));
                unit.quantityUnit = decimalOf(u.value(QStringLiteral("unit_quantity_unit")));
                const QVariant status = u.value(QStringLiteral("unit_status"));
                unit.status = isIntValue(status) && status.toLongLong() == 1;
                unit.price1 = decimalOf(u.value(QStringLiteral("unit_price1")));
                unit.price2 = decimalOf(u.value(QStringLiteral("unit_price2")));
                unit.price3 = decimalOf(u.value(QStringLiteral("unit_price3")));
                bool ok = false;
                const qint64 priceDefault = textForm(u.value(QStringLiteral("unit_price_default"))).toLongLong(&ok);
                unit.priceDefault = ok ? priceDefault : 1;
                unit.syncStatus = QStringLiteral("SYNCED");
                units << unit;
            }

            QList<ItemWarehousePrice> prices;
            const QVariant priceList = row.value(QStringLiteral("warehouse_prices"));
            if (q.warehouseMode && !isNullValue(priceList)) {
                for (const QString &text : priceList.toString().split(QLatin1Char(';'))) {
                    ItemWarehousePrice price;
                    price.itemId = itemId;
                    price.warehouseId = q.warehouseId;
                    bool ok = false;
                    const double value = text.toDouble(&ok);
                    price.price = ok ? value : item.saleUnitPrice;
                    price.syncStatus = QStringLiteral("SYNCED");
                    prices << price;
                }
            }

            const double stock = decimalOf(row.value(QStringLiteral("warehouse_stock"))).value_or(0.0);
            const double price = decimalOf(row.value(QStringLiteral("base_price"))).value_or(item.saleUnitPrice);
            const QVariant favorite = row.value(kFavoriteKey);

            Item::Changes changes;
            changes.itemUnitTypes = units;
            changes.saleUnitPrice = price;
            changes.stock = stock;
            changes.itemWarehousePrices = prices;
            changes.warehouseId = q.warehouseId;
            changes.isFavorite = isIntValue(favorite) && favorite.toLongLong() == 1;
            out << item.copyWith(changes);
        }
        return out;
    });
}

qint64 ItemLocalDataSource::getTotalCount(const QVariantMap &filters, const QStringList &searchColumns,
                                          const QString &searchQuery)
{
    return guarded(QStringLiteral("Error obteniendo conteo total de items"), [&] {
        QSqlDatabase db = database();
        // The page just read under the same conditions counted them already,
        // unless the database changed since.
        return countOf(this, db, buildSearch(filters, searchColumns, searchQuery));
    });
}

ItemLocalDataSource::DataStamp ItemLocalDataSource::dataStamp()
{
    QSqlDatabase db = database();
    sqlite3 *connection = StoreIndexes::connectionHandle(db);
    DataStamp stamp;
    stamp.connection = StoreIndexes::connectionSerial();
    stamp.changes = Sql::changeStamp(db);
    stamp.settled = connection && sqlite3_get_autocommit(connection) != 0;
    return stamp;
}

qint64 ItemLocalDataSource::getActiveItemCount()
{
    return guarded(QStringLiteral("Error obteniendo conteo total de items"), [&] {
        return Sql::scalar(database(), QStringLiteral("SELECT COUNT(DISTINCT i.id) as count FROM items i "
                                                      "WHERE i.status = ?"),
                           {1})
            .toLongLong();
    });
}

namespace {

bool isPendingSync(const QVariant &state)
{
    const QString text = state.toString();
    return text == QLatin1String("PENDING_CREATE") || text == QLatin1String("PENDING_UPDATE")
        || text == QLatin1String("PENDING_DELETE");
}

} // namespace

ItemLocalDataSource::StoredProducts ItemLocalDataSource::storedProducts(QSqlDatabase &db, const QList<Item> &items)
{
    // A back-office id past the largest stored one is not stored: only the
    // others are looked up (on a first download, none of them).
    // (Numbers only: a text in the column sorts after every number.)
    const qint64 largest =
        Sql::scalar(db, QStringLiteral("SELECT COALESCE(CAST(MAX(remote_id) AS INTEGER), 0) FROM items "
                                       "WHERE remote_id <= 9223372036854775807"))
            .toLongLong();
    QList<qint64> remoteIds;
    QSet<qint64> seen;
    for (const Item &item : items) {
        if (item.remoteId && *item.remoteId <= largest && !seen.contains(*item.remoteId)) {
            seen.insert(*item.remoteId);
            remoteIds << *item.remoteId;
        }
    }
    StoredProducts stored;
    // All rows of one back-office id fall in the same chunk, in id order; the
    // first stored row of a back-office id is the one that is updated.
    const auto rows = Sql::selectIn(db,
                                    QStringLiteral("SELECT id, image, remote_id, sync_status FROM items "
                                                   "WHERE remote_id IN ("),
                                    remoteIds, QStringLiteral(") ORDER BY id"));
    for (const QVariantMap &row : rows) {
        const qint64 remoteId = row.value(QStringLiteral("remote_id")).toLongLong();
        if (!stored.contains(remoteId))
            stored.insert(remoteId, {row.value(QStringLiteral("id")).toLongLong(),
                                     parseStringOrNull(row.value(QStringLiteral("image"))),
                                     {},
                                     isPendingSync(row.value(QStringLiteral("sync_status")))});
    }

    // Their children, one pass per child table (item_id has no index).
    QHash<qint64, qint64> remoteByLocal;
    QList<qint64> localIds;
    for (auto it = stored.cbegin(); it != stored.cend(); ++it) {
        remoteByLocal.insert(it->id, it.key());
        localIds << it->id;
    }
    for (const QString &table : {kUnits, kStock, kPrices}) {
        const auto children = Sql::selectIn(db,
                                        QStringLiteral("SELECT id, item_id, sync_status FROM ") + table
                                            + QStringLiteral(" WHERE item_id IN ("),
                                        localIds);
        for (const QVariantMap &row : children) {
            const qint64 remoteId = remoteByLocal.value(row.value(QStringLiteral("item_id")).toLongLong());
            StoredProduct &product = stored[remoteId];
            product.children[table] << row.value(QStringLiteral("id")).toLongLong();
            product.pending = product.pending || isPendingSync(row.value(QStringLiteral("sync_status")));
        }
    }
    return stored;
}

ItemLocalDataSource::StoredProduct ItemLocalDataSource::storeRemoteProduct(BulkRows &rows, const Item &item,
                                                                           const std::optional<StoredProduct> &stored,
                                                                           qint64 insertedId, bool *fetchImage,
                                                                           NewChildren *newChildren, bool childIds)
{
    // The children of a product inserted with the batch wait to be written
    // together; any other product's are written at once.
    const auto writeChild = [&](const QString &table, QVariantMap row) -> qint64 {
        if (newChildren && insertedId > 0)
            return newChildren->add(table, std::move(row));
        freeHeldId(rows, table, row);
        return rows.insert(table, row);
    };
    qint64 localId = 0;
    StoredProduct written;
    if (insertedId > 0) {
        localId = insertedId;
    } else if (stored) {
        QVariantMap row = toMap(item);
        row.remove(QStringLiteral("id"));
        localId = stored->id;
        rows.updateById(kItems, row, localId);
        // A product already stored has its children replaced. A new row has
        // none: its id has never been used.
        for (auto it = stored->children.cbegin(); it != stored->children.cend(); ++it)
            rows.removeChildren(it.key(), *it, localId);
    } else {
        QVariantMap row = toMap(item);
        row.remove(QStringLiteral("id"));
        localId = rows.insert(kItems, row);
        if (localId <= 0)
            throw DatabaseException(QStringLiteral("No se pudo guardar el producto: la base de datos omitió la fila"));
    }

    // The children of a new product wait as flat rows when they can.
    const bool flat = newChildren && insertedId > 0 && ItemRows::available();
    for (const ItemUnitType &u : item.itemUnitTypes) {
        ItemUnitType copy = u;
        if (!copy.remoteId)
            copy.remoteId = u.id;
        copy.itemId = localId;
        const qint64 id = flat ? newChildren->add(kUnits, ItemRows::units(),
                                                  [&copy](auto &out) { ItemRows::appendUnit(out, copy); })
                               : writeChild(kUnits, copy.toMapForDb());
        if (childIds)
            written.children[kUnits] << id;
    }
    for (const ItemWarehouse &w : item.itemWarehouses) {
        ItemWarehouse copy = w;
        copy.itemId = localId;
        copy.remoteItemId = item.remoteId ? *item.remoteId : w.remoteItemId;
        const qint64 id = flat ? newChildren->add(kStock, ItemRows::stock(),
                                                  [&copy](auto &out) { ItemRows::appendStock(out, copy); })
                               : writeChild(kStock, copy.toMapForDb());
        if (childIds)
            written.children[kStock] << id;
    }
    for (const ItemWarehousePrice &p : item.itemWarehousePrices) {
        ItemWarehousePrice copy = p;
        copy.itemId = localId;
        copy.remoteItemId = item.remoteId ? item.remoteId : p.remoteItemId;
        const qint64 id = flat ? newChildren->add(kPrices, ItemRows::prices(),
                                                  [&copy](auto &out) { ItemRows::appendPrice(out, copy); })
                               : writeChild(kPrices, copy.toMapForDb());
        if (childIds)
            written.children[kPrices] << id;
    }

    const QString image = baseName(item.image);
    *fetchImage = !image.isEmpty() && !image.contains(QLatin1String("imagen-no-disponible"))
        && image != baseName(stored ? stored->image : std::nullopt);
    written.id = localId;
    written.image = item.image;
    return written;
}

ItemLocalDataSource::BatchOutcome ItemLocalDataSource::writeProducts(BulkRows &rows, const QList<Item> &items,
                                                                     StoredProducts &stored, bool eachOnItsOwn)
{
    QSqlDatabase db = database();
    BatchOutcome out;
    // Under one savepoint, the rows of the batch's new products are written
    // first, together, with the ids they would have been given one by one:
    // the search index is then fed once per statement rather than once per
    // product. Their units, stock and prices follow in the loop below.
    QHash<qsizetype, qint64> inserted; // by the product's place in the batch
    if (!eachOnItsOwn) {
        // As flat rows when they can be (ItemRows), else as maps.
        const bool flat = ItemRows::available();
        QList<QVariantMap> newRows;
        std::vector<QVariant> newValues;
        if (flat)
            newValues.reserve(size_t(items.size() * ItemRows::items().columns.size()));
        QSet<qint64> seen;
        qint64 next = rows.nextId(kItems);
        for (qsizetype i = 0; i < items.size(); ++i) {
            const Item &item = items[i];
            if (item.remoteId) {
                if (stored.contains(*item.remoteId) || seen.contains(*item.remoteId))
                    continue;
                seen.insert(*item.remoteId);
            }
            if (flat) {
                ItemRows::appendItem(newValues, item, next);
            } else {
                QVariantMap row = toMap(item);
                row.insert(QStringLiteral("id"), next);
                newRows << row;
            }
            inserted.insert(i, next++);
        }
        if (flat)
            rows.insertRows(kItems, ItemRows::items().columns, newValues);
        else
            rows.insertRows(kItems, newRows);
    }
    // Back-office ids that come more than once in the batch: only their
    // later copies need to find what an earlier one wrote.
    QSet<qint64> repeated;
    {
        QSet<qint64> once;
        for (const Item &item : items) {
            if (item.remoteId && !once.contains(*item.remoteId))
                once.insert(*item.remoteId);
            else if (item.remoteId)
                repeated.insert(*item.remoteId);
        }
    }
    NewChildren newChildren(rows);
    for (qsizetype i = 0; i < items.size(); ++i) {
        const Item &item = items[i];
        const auto match = item.remoteId && stored.contains(*item.remoteId)
            ? std::optional<StoredProduct>(stored.value(*item.remoteId))
            : std::nullopt;
        // A product written on its own sees the rows of those before it.
        if (!inserted.contains(i))
            newChildren.flush();
        if (match && match->pending) {
            // A change of this shop to the product, its units, stock or
            // prices that has not gone up: kept, and the product is asked
            // for again after the push.
            out.leftOut.append({item, match->id, QString()});
            continue;
        }
        bool fetchImage = false;
        const qint64 insertedId = inserted.value(i, 0);
        // Only a product that comes again later needs the ids of its children.
        const bool again = item.remoteId && repeated.contains(*item.remoteId);
        const auto write = [&] {
            return storeRemoteProduct(rows, item, match, insertedId, &fetchImage, eachOnItsOwn ? nullptr : &newChildren,
                                      again);
        };
        StoredProduct written;
        if (!eachOnItsOwn) {
            written = write();
        } else {
            const qsizetype mark = rows.mark();
            try {
                written = inTransaction(db, write);
                rows.keep();
            } catch (const DatabaseException &e) {
                if (e.isLocked())
                    throw;
                rows.undoTo(mark); // its savepoint was rolled back
                out.leftOut.append({item, std::nullopt, e.message()});
                continue;
            } catch (...) {
                rows.undoTo(mark);
                out.leftOut.append({item, std::nullopt, Logger::describeCurrentException()});
                continue;
            }
        }
        // A later copy of the same product in this batch finds this row and
        // the children just written.
        if (again)
            stored.insert(*item.remoteId, written);
        if (fetchImage)
            out.withNewImage << item;
    }
    newChildren.flush();
    return out;
}

QList<Item> ItemLocalDataSource::syncRemoteItemsBatch(const QList<Item> &items, QList<Item> *skipped)
{
    return guardedTransaction(QStringLiteral("Error guardando lote de items descargados"), [&](QSqlDatabase &db) {
        // The stored products of the page, found in one pass, and which
        // of the ids the page's children carry are taken, in one pass
        // per child table.
        StoredProducts stored = storedProducts(db, items);
        BulkRows rows(db);
        QList<qint64> unitIds, stockIds, priceIds;
        for (const Item &item : items) {
            for (const ItemUnitType &u : item.itemUnitTypes)
                if (u.id)
                    unitIds << *u.id;
            for (const ItemWarehouse &w : item.itemWarehouses)
                if (w.id)
                    stockIds << *w.id;
            for (const ItemWarehousePrice &p : item.itemWarehousePrices)
                if (p.id)
                    priceIds << *p.id;
        }
        rows.preloadIds(kUnits, unitIds);
        rows.preloadIds(kStock, stockIds);
        rows.preloadIds(kPrices, priceIds);

        // Nearly every batch stores all its products: the whole batch
        // goes under one savepoint, which costs far less than one per
        // product. When a product fails, that savepoint is rolled back
        // and the batch is written again product by product, each on a
        // savepoint of its own, so that the failing one is left out
        // alone and the rows stored are the same as if every product had
        // had its own savepoint from the start.
        const qsizetype start = rows.mark();
        std::optional<BatchOutcome> outcome;
        try {
            outcome = inTransaction(db, [&] { return writeProducts(rows, items, stored, false); });
            rows.keep();
        } catch (const DatabaseException &e) {
            if (e.isLocked())
                throw;
        } catch (...) {
        }
        if (!outcome) {
            rows.undoTo(start);
            stored = storedProducts(db, items); // as they stand again
            outcome = writeProducts(rows, items, stored, true);
        }

        for (const BatchOutcome::LeftOut &left : std::as_const(outcome->leftOut)) {
            if (left.keptId)
                logger()->info(QStringLiteral("[items] id ") + QString::number(*left.keptId)
                               + QStringLiteral(" conserva su cambio local pendiente"));
            else
                logger()->error(QStringLiteral("Error guardando item descargado remoteId: ")
                                    + (left.item.remoteId ? QString::number(*left.item.remoteId)
                                                          : QStringLiteral("null"))
                                    + QStringLiteral("; se omite"),
                                left.error);
            if (skipped)
                *skipped << left.item;
        }
        return outcome->withNewImage;
    });
}

QList<QVariantMap> ItemLocalDataSource::getItemsWithUnitTypes(std::optional<qint64> itemId,
                                                              const std::optional<QString> &status,
                                                              std::optional<qint64> warehouseId)
{
    return guarded(QStringLiteral("Error obteniendo items con unit types"),
                   [&] { return flatRows(database(), itemId, status, warehouseId); });
}

std::optional<Item> ItemLocalDataSource::getItemWithUnitTypesById(qint64 id, std::optional<qint64> warehouseId)
{
    return guarded(
        QStringLiteral("Error buscando item con unit types por ID: ") + QString::number(id),
        [&]() -> std::optional<Item> {
            QSqlDatabase db = database();
            const QList<QVariantMap> rows = flatRows(db, id, std::nullopt, warehouseId);
            if (rows.isEmpty())
                return std::nullopt;
            const QVariantMap &first = rows.first();

            QList<ItemUnitType> units;
            for (const QVariantMap &row : rows) {
                if (isNullValue(row.value(QStringLiteral("unit_type_cat_id"))))
                    continue;
                ItemUnitType u;
                u.id = idOf(row.value(QStringLiteral("unit_type_cat_id")));
                u.remoteId = idOf(row.value(QStringLiteral("unit_type_remote_id")));
                u.remoteItemId = idOf(row.value(QStringLiteral("unit_type_remote_item_id")));
                if (!isNullValue(row.value(QStringLiteral("unit_type_catalog_id"))))
                    u.unitTypeId = textForm(row.value(QStringLiteral("unit_type_catalog_id")));
                u.price1 = numberOf(row.value(QStringLiteral("price1"))).value_or(0.0);
                u.price2 = numberOf(row.value(QStringLiteral("price2"))).value_or(0.0);
                u.price3 = numberOf(row.value(QStringLiteral("price3"))).value_or(0.0);
                u.priceDefault = parseIntStrict(row.value(QStringLiteral("price_default"))).value_or(1);
                u.quantityUnit = numberOf(row.value(QStringLiteral("quantity_unit"))).value_or(1.0);
                u.uuid = parseStringOrNull(row.value(QStringLiteral("unit_type_uuid")));
                u.description = parseStringOrNull(row.value(QStringLiteral("unit_type_name")));
                if (!u.description)
                    u.description = parseStringOrNull(row.value(QStringLiteral("unit_type_catalog_name")));
                u.createdAt = parseDateTimeD(row.value(QStringLiteral("unit_type_created_at")));
                u.updatedAt = parseDateTimeD(row.value(QStringLiteral("unit_type_updated_at")));
                if (const auto s = parseStringOrNull(row.value(QStringLiteral("unit_type_sync_status"))))
                    u.syncStatus = *s;
                u.status = unitStatusOf(row.value(QStringLiteral("unit_type_status")));
                u.warehouseId = idOf(row.value(QStringLiteral("warehouse_id"))).value_or(warehouseId.value_or(0));
                u.itemId = idOf(row.value(QStringLiteral("item_id")))
                               .value_or(idOf(row.value(QStringLiteral("id"))).value_or(0));
                units << u;
            }

            const double stock = numberOf(first.value(QStringLiteral("warehouse_stock"))).value_or(0.0);
            double price = 0.0;
            if (const auto p = numberOf(first.value(QStringLiteral("base_price"))))
                price = *p;
            else if (const auto s = numberOf(first.value(QStringLiteral("sale_unit_price"))))
                price = *s;

            const bool byWarehouse = warehouseId && *warehouseId >= 1;
            const QString where = byWarehouse ? QStringLiteral(" WHERE item_id = ? AND warehouse_id = ?")
                                              : QStringLiteral(" WHERE item_id = ?");
            QVariantList args{id};
            if (byWarehouse)
                args << *warehouseId;
            QList<ItemWarehousePrice> prices;
            for (const QVariantMap &row : Sql::select(db, QStringLiteral("SELECT * FROM item_warehouse_prices") + where, args))
                prices << ItemWarehousePrice::fromMap(row);
            QList<ItemWarehouse> stocks;
            for (const QVariantMap &row : Sql::select(db, QStringLiteral("SELECT * FROM item_warehouse") + where, args))
                stocks << ItemWarehouse::fromMap(row);

            Item::Changes changes;
            changes.saleUnitPrice = price;
            changes.stock = stock;
            changes.itemUnitTypes = units;
            changes.itemWarehousePrices = prices;
            changes.itemWarehouses = stocks;
            if (warehouseId)
                changes.warehouseId = *warehouseId;
            return Item::fromMap(first).copyWith(changes);
        });
}

std::optional<Item> ItemLocalDataSource::getItemByRemoteId(qint64 remoteId)
{
    return guarded(
        QStringLiteral("Error buscando item por remoteId: ") + QString::number(remoteId)
            + QStringLiteral(" con unit types"),
        [&]() -> std::optional<Item> {
            const QList<QVariantMap> rows = Sql::select(
                database(),
                QStringLiteral("SELECT i.*, cut.description AS unit_type_catalog_name, iut.id AS unit_type_cat_id, "
                               "iut.remote_id AS unit_type_remote_id, iut.remote_item_id AS unit_type_remote_item_id, "
                               "iut.warehouse_id AS unit_type_warehouse_id, iut.unit_type_id AS unit_type_catalog_id, "
                               "iut.price1, iut.uuid AS unit_type_uuid, iut.price2, iut.price3, iut.price_default, "
                               "iut.quantity_unit, iut.description AS unit_type_name, "
                               "iut.created_at AS unit_type_created_at, iut.updated_at AS unit_type_updated_at, "
                               "iut.sync_status AS unit_type_sync_status, iut.status AS unit_type_status "
                               "FROM items i "
                               "LEFT JOIN item_unit_types iut ON i.id = iut.item_id "
                               "LEFT JOIN cat_unit_types cut ON iut.unit_type_id = cut.id "
                               "WHERE i.remote_id = ? ORDER BY iut.price_default DESC"),
                {remoteId});
            if (rows.isEmpty())
                return std::nullopt;
            const QVariantMap &first = rows.first();

            QVariantList units;
            for (const QVariantMap &row : rows) {
                if (isNullValue(row.value(QStringLiteral("unit_type_cat_id"))))
                    continue;
                QVariantMap u;
                u.insert(QStringLiteral("id"), row.value(QStringLiteral("unit_type_cat_id")));
                u.insert(QStringLiteral("remote_id"), row.value(QStringLiteral("unit_type_remote_id")));
                u.insert(QStringLiteral("item_id"), first.value(QStringLiteral("id")));
                u.insert(QStringLiteral("remote_item_id"), row.value(QStringLiteral("unit_type_remote_item_id")));
                u.insert(QStringLiteral("warehouse_id"), row.value(QStringLiteral("unit_type_warehouse_id")));
                u.insert(QStringLiteral("unit_type_id"), row.value(QStringLiteral("unit_type_catalog_id")));
                u.insert(QStringLiteral("price1"), row.value(QStringLiteral("price1")));
                u.insert(QStringLiteral("price2"), row.value(QStringLiteral("price2")));
                u.insert(QStringLiteral("price3"), row.value(QStringLiteral("price3")));
                u.insert(QStringLiteral("uuid"), row.value(QStringLiteral("unit_type_uuid")));
                u.insert(QStringLiteral("price_default"), row.value(QStringLiteral("price_default")));
                const QVariant quantity = row.value(QStringLiteral("quantity_unit"));
                u.insert(QStringLiteral("quantity_unit"), isNullValue(quantity) ? QVariant(1.0) : quantity);
                const QVariant name = row.value(QStringLiteral("unit_type_name"));
                u.insert(QStringLiteral("description"),
                         isNullValue(name) ? row.value(QStringLiteral("unit_type_catalog_name")) : name);
                u.insert(QStringLiteral("created_at"), row.value(QStringLiteral("unit_type_created_at")));
                u.insert(QStringLiteral("updated_at"), row.value(QStringLiteral("unit_type_updated_at")));
                u.insert(QStringLiteral("sync_status"), row.value(QStringLiteral("unit_type_sync_status")));
                u.insert(QStringLiteral("status"), row.value(QStringLiteral("unit_type_status")));
                units << u;
            }
            QVariantMap itemRow = first;
            itemRow.insert(QStringLiteral("item_unit_types"), units);
            return fromMap(itemRow);
        });
}

qint64 ItemLocalDataSource::insertItem(const Item &item)
{
    return guardedTransaction(QStringLiteral("Error insertando item"), [&](QSqlDatabase &db) {
        const qint64 itemId = insertParentRow(
            db, item, QStringLiteral("No se pudo guardar el producto: la base de datos omitió la fila"));

        // Every child is a new row: its own id is left out.
        const auto insertChild = [&db](const QString &table, QVariantMap child) {
            child.remove(QStringLiteral("id"));
            Sql::insert(db, table, child, Sql::Conflict::Replace);
        };
        for (ItemUnitType u : item.itemUnitTypes) {
            u.uuid = newUuid();
            insertChild(kUnits, childRowOf(u, itemId));
        }
        for (const ItemWarehousePrice &p : item.itemWarehousePrices)
            insertChild(kPrices, childRowOf(p, itemId));
        for (const ItemWarehouse &w : item.itemWarehouses)
            insertChild(kStock, childRowOf(w, itemId));
        return itemId;
    });
}

void ItemLocalDataSource::writeChild(QSqlDatabase &db, const QString &table, QVariantMap row,
                                     const QString &syncStatus, qint64 itemId, const QStringList &keyColumns,
                                     QSet<qint64> &written)
{
    const std::optional<qint64> childId = idOf(row.value(QStringLiteral("id")));
    row.remove(QStringLiteral("id"));
    if (syncStatus == kPendingDelete) {
        if (childId)
            Sql::remove(db, table, QStringLiteral("id = ? AND item_id = ?"), {*childId, itemId});
        return;
    }
    if (childId
        && Sql::update(db, table, row, QStringLiteral("id = ? AND item_id = ?"), {*childId, itemId},
                       Sql::Conflict::Replace)
            > 0) {
        written.insert(*childId);
        return;
    }
    if (!keyColumns.isEmpty()) {
        // The product's JSON lists its stock and prices without their local
        // ids: an entry without one (or with an id that is not this
        // product's row) is the stored row with the same key, so that saving
        // a product as it was read never doubles its rows. Rows are taken in
        // stored order, each once per update.
        QString where = QStringLiteral("item_id = ?");
        QVariantList args{itemId};
        for (const QString &column : keyColumns) {
            where += QStringLiteral(" AND ") + column + QStringLiteral(" IS ?");
            args << Sql::bindable(row.value(column));
        }
        const auto matches = Sql::select(db, QStringLiteral("SELECT id FROM ") + table + QStringLiteral(" WHERE ")
                                                 + where + QStringLiteral(" ORDER BY id"),
                                         args);
        for (const QVariantMap &match : matches) {
            const qint64 storedId = match.value(QStringLiteral("id")).toLongLong();
            if (written.contains(storedId))
                continue;
            // The JSON carries no back-office ids of the children: the
            // stored ones stay.
            for (const QString &remote : {QStringLiteral("remote_id"), QStringLiteral("remote_item_id")}) {
                if (row.contains(remote) && isNullValue(row.value(remote)))
                    row.remove(remote);
            }
            Sql::update(db, table, row, QStringLiteral("id = ?"), {storedId}, Sql::Conflict::Replace);
            written.insert(storedId);
            return;
        }
    }
    // New: stored as a new row.
    written.insert(Sql::insert(db, table, row, Sql::Conflict::Replace));
}

int ItemLocalDataSource::updateItem(const Item &item, qint64 id)
{
    return guardedTransaction(
        QStringLiteral("Error en el metodo updateItem de ItemLocalDataSource actualizando item ID: ")
            + QString::number(id),
        [&](QSqlDatabase &db) {
            QVariantMap row = toMap(item);
            row.remove(QStringLiteral("id"));
            const int changed
                = Sql::update(db, kItems, row, QStringLiteral("id = ?"), {id}, Sql::Conflict::Replace);
            if (changed == 0)
                throw ItemNotFoundException(id);

            // One stock row per product and warehouse, one price row per
            // product and warehouse (the price table has no unit column).
            const QStringList byWarehouse{kWarehouseKey};
            QSet<qint64> units, prices, stock;
            for (ItemUnitType u : item.itemUnitTypes) {
                if (!u.uuid || u.uuid->isEmpty())
                    u.uuid = newUuid();
                writeChild(db, kUnits, childRowOf(u, id), u.syncStatus, id, {}, units);
            }
            for (const ItemWarehousePrice &p : item.itemWarehousePrices)
                writeChild(db, kPrices, childRowOf(p, id), p.syncStatus, id, byWarehouse, prices);
            for (const ItemWarehouse &w : item.itemWarehouses)
                writeChild(db, kStock, childRowOf(w, id), w.syncStatus, id, byWarehouse, stock);
            return changed;
        });
}

QVariantMap ItemLocalDataSource::toMapForApi(const Item &item) const
{
    try {
        QVariantMap body = item.toMapForApi();
        if (item.remoteId) {
            body.insert(QStringLiteral("id"), *item.remoteId);
            body.remove(QStringLiteral("remote_id"));
        } else {
            body.remove(QStringLiteral("id"));
        }
        return body;
    } catch (...) {
        logger()->error(QStringLiteral("Error convirtiendo Item a mapa para API"), Logger::describeCurrentException());
        throw;
    }
}

int ItemLocalDataSource::updateImagePaths(qint64 remoteId, const std::optional<QString> &image,
                                          const std::optional<QString> &imageSmall, const QString &imageMedium)
{
    return guarded(QStringLiteral("Error actualizando imagen del item remoteId: ") + QString::number(remoteId), [&] {
        return Sql::exec(database(),
                         QStringLiteral("UPDATE items SET image = ?, image_small = ?, image_medium = ? WHERE remote_id = ?"),
                         {nullable(image), nullable(imageSmall), imageMedium, remoteId})
            .numRowsAffected();
    });
}
