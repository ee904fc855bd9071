// The products search at the store: the case fold of every letter, the
// wildcards, the full-text index that narrows it (kept in step with the
// products, made for files that predate it), and results equal to the plain
// scan the store ran before the index.

#include "local/item_local_data_source.h"
#include "local/schema_v1.h"
#include "local/search_fold.h"
#include "local/store_indexes.h"

#include "core/app_paths.h"
#include "models/app_exception.h"

#include <QSet>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Two column sets as callers pass them to a search. A product matches when at least one listed
// column holds the word, so "P-12" finds a product through its internal_id with this set and finds
// nothing through that column with the shorter one below.
const QStringList kRepositoryColumns{QStringLiteral("description"), QStringLiteral("internal_id"),
                                     QStringLiteral("barcode")};
const QStringList kServerColumns{QStringLiteral("description"), QStringLiteral("barcode")};

// Keeps the order of the items, so comparing the result with an expected list checks the sorting
// as well as the matches. A product without a description gives an empty string instead of being
// dropped, which keeps the length honest.
QStringList descriptions(const QList<Item> &items)
{
    QStringList out;
    for (const Item &i : items)
        out << i.description.value_or(QString());
    return out;
}

// A product with one stock row in warehouse 1, written by plain SQL.
qint64 addProduct(QSqlDatabase db, const QString &description, const QString &barcode = {},
                  const QString &createdAt = QStringLiteral("2024-05-01T10:00:00.000"))
{
    QSqlQuery q(db);
    q.prepare(QStringLiteral("INSERT INTO items (description, name, barcode, unit_type_id, sale_unit_price, "
                             "purchase_unit_price, status, created_at, updated_at) "
                             "VALUES (?, ?, ?, 'NIU', 1, 1, 1, ?, ?)"));
    // The same text goes into description and name. caseFoldAtTheStore relies on this: it searches
    // by name alone and expects the same products as by description.
    q.addBindValue(description);
    q.addBindValue(description);
    // An empty barcode is bound as a typed null, so the column holds NULL and not an empty string.
    // Products without a barcode then reach the search as a null column.
    q.addBindValue(barcode.isEmpty() ? QVariant(QMetaType::fromType<QString>()) : QVariant(barcode));
    q.addBindValue(createdAt);
    q.addBindValue(createdAt);
    // This helper is not a test slot, and a QVERIFY here would only leave the helper and let the
    // test go on with a missing row. qFatal stops the run at the failed insert.
    if (!q.exec())
        qFatal("insert failed: %s", qPrintable(q.lastError().text()));
    // Read before the stock row is inserted. SQLite keeps one last row id per connection, so after
    // the second insert this would give the id of the item_warehouse row.
    const qint64 id = q.lastInsertId().toLongLong();
    QSqlQuery s(db);
    s.prepare(QStringLiteral("INSERT INTO item_warehouse (item_id, warehouse_id, stock, created_at, updated_at) "
                             "VALUES (?, 1, 5, ?, ?)"));
    s.addBindValue(id);
    s.addBindValue(createdAt);
    s.addBindValue(createdAt);
    if (!s.exec())
        qFatal("insert failed: %s", qPrintable(s.lastError().text()));
    return id;
}

// The names come back sorted, so two lists taken at different times can be compared as they are,
// which the reopening check at the end does.
QStringList masterNames(QSqlDatabase db, const QString &type)
{
    QStringList out;
    QSqlQuery q(db);
    q.prepare(QStringLiteral("SELECT name FROM sqlite_master WHERE type = ? ORDER BY name"));
    q.addBindValue(type);
    q.exec();
    while (q.next())
        out << q.value(0).toString();
    return out;
}

} // namespace

// Qt Test runs init and cleanup around each slot and around each row of a data table, so every
// case starts with an empty store in a directory of its own and no test may count on rows left by
// another. The _data slots only fill their tables; products are added in the test slots.
class TestItemSearch : public QObject
{
    Q_OBJECT

    QTemporaryDir *m_dir = nullptr;
    std::shared_ptr<Logger> m_logger;
    std::unique_ptr<ItemLocalDataSource> m_items;

    // The first call in a test opens the store, and opening is what brings an older file up to
    // date. A test that prepares the file by hand has to finish that before it calls this, as
    // oldFileGetsTheIndexesOnOpen does.
    QSqlDatabase db() { return DatabaseHelper::instance().database(); }

    // First page only, warehouse 1 only, newest first. Expected lists are therefore written from
    // the latest created_at to the earliest, and a word with more than pageSize matches would be
    // cut, so raise pageSize when a test expects many.
    QStringList search(const QString &word, const QStringList &columns, int pageSize = 50)
    {
        return descriptions(m_items->getPaginatedItems(pageSize, 1, {{QStringLiteral("warehouse_id"), 1}},
                                                       QStringLiteral("created_at DESC"), columns, word));
    }

    // A second connection to the same file with SQLite's own LIKE (ASCII
    // fold only), as the store had it before.
    QSqlDatabase plainConnection()
    {
        // The connection is registered under a fixed name, which lets cleanup find and remove it.
        // Adding a connection under a name already in use replaces the earlier one, so a test
        // should hold one of these at a time.
        QSqlDatabase other = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("plain"));
        other.setDatabaseName(DatabaseHelper::databasePath());
        if (!other.open())
            qFatal("cannot open");
        return other;
    }

private slots:
    void init()
    {
        // The root is set before the logger, the data source or the store is touched, so that the
        // paths taken from AppPaths lie in the temporary directory and not in the user's own data.
        m_dir = new QTemporaryDir;
        AppPaths::setRoot(m_dir->path());
        m_logger = std::make_shared<Logger>(m_dir->filePath(QStringLiteral("test.log")));
        m_logger->setConsoleEnabled(false);
        m_items = std::make_unique<ItemLocalDataSource>(DatabaseHelper::instance(), m_logger);
    }
    void cleanup()
    {
        // Teardown goes from the users of the file down to the file: the data source first, then
        // the second connection, then the store, and the directory last. The store is deleted
        // while the root still points at this test's directory.
        m_items.reset();
        // Needed even for tests that close the connection themselves, since closing leaves the
        // name registered, and a failed check returns from a test before its last lines.
        if (QSqlDatabase::contains(QStringLiteral("plain")))
            QSqlDatabase::removeDatabase(QStringLiteral("plain"));
        DatabaseHelper::deleteDatabase();
        AppPaths::resetRoot();
        delete m_dir;
    }

    void likeFoldsEveryLetterKeepsAccentsAndWildcards_data()
    {
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<QString>("text");
        // An empty escape means that the LIKE has no ESCAPE clause at all; otherwise its first
        // letter is the escape.
        QTest::addColumn<QString>("escape");
        QTest::addColumn<bool>("expected");
        QTest::newRow("Ñ folds") << "%costeño%" << "ARROZ COSTEÑO" << QString() << true;
        QTest::newRow("É folds") << "CAFÉ" << "café" << QString() << true;
        QTest::newRow("accent kept") << "%costeno%" << "ARROZ COSTEÑO" << QString() << false;
        QTest::newRow("accent kept, other way") << "cafe" << "CAFÉ" << QString() << false;
        // The pattern is anchored at both ends: "a" takes the first letter, the wildcard takes
        // "RROZ COSTEÑ" and "o" takes the last letter.
        QTest::newRow("percent any run") << "a%o" << "ARROZ COSTEÑO" << QString() << true;
        QTest::newRow("percent empty run") << "%arroz%%" << "arroz" << QString() << true;
        QTest::newRow("underscore one letter") << "cost_ño" << "COSTEÑO" << QString() << true;
        QTest::newRow("underscore one accented letter") << "caf_" << "CAFÉ" << QString() << true;
        // The underscore uses up the E, so the "e" after it meets Ñ and fails. With the row above
        // this fixes the underscore at exactly one letter.
        QTest::newRow("underscore not zero letters") << "cost_eño" << "COSTEÑO" << QString() << false;
        QTest::newRow("whole text") << "arroz" << "ARROZ COSTEÑO" << QString() << false;
        // After the first "ab", the second wildcard has to be tried again and again: the "ab" at
        // positions 5 and 7 (from 0) is not followed by "c", and only the one at 10 completes
        // "abc". A matcher that gives up after its first try fails here.
        QTest::newRow("back-track") << "%ab%abc" << "xxabyabab abc" << QString() << true;
        // The escaped percent must be found as a character, and the second percent then takes "
        // menos". In the next row the third character is 0 instead of a percent, so the same
        // pattern fails.
        QTest::newRow("escaped percent") << "50!%%" << "50% menos" << "!" << true;
        QTest::newRow("escaped percent is literal") << "50!%%" << "500 menos" << "!" << false;
        QTest::newRow("escaped underscore") << "a!_b" << "A_B" << "!" << true;
        // An escape with no letter after it does not stand for itself, so even a text identical to
        // the pattern is refused.
        QTest::newRow("trailing escape matches nothing") << "ab!" << "ab!" << "!" << false;
        QTest::newRow("empty pattern") << "" << "" << QString() << true;
        QTest::newRow("empty pattern, text") << "" << "x" << QString() << false;
    }
    void likeFoldsEveryLetterKeepsAccentsAndWildcards()
    {
        QFETCH(QString, pattern);
        QFETCH(QString, text);
        QFETCH(QString, escape);
        QFETCH(bool, expected);
        // A null QChar tells SearchFold::like that no escape is in force.
        const QChar esc = escape.isEmpty() ? QChar() : escape.at(0);
        // The direct call takes the pattern first, while SQL writes the text first, hence the
        // swapped order of the bound values in the queries below.
        QCOMPARE(SearchFold::like(pattern, text, esc), expected);
        // The same through the connection's LIKE operator.
        const QVariant viaSql = escape.isEmpty()
            ? Sql::scalar(db(), QStringLiteral("SELECT ? LIKE ?"), {text, pattern})
            : Sql::scalar(db(), QStringLiteral("SELECT ? LIKE ? ESCAPE ?"), {text, pattern, escape});
        // A null result would also read as 0 here, so null operands have a test of their own.
        QCOMPARE(viaSql.toInt(), expected ? 1 : 0);
    }

    // The connection's LIKE has to keep the rules SQLite callers expect at the edges: a null on
    // either side gives null and not false, and an escape of two letters is an error that reaches
    // the caller as DatabaseException. In the last check, 7750123 becomes text and holds "501"
    // from its third digit.
    void likeOfNullIsNullAndEscapeMustBeOneLetter()
    {
        QVERIFY(Sql::scalar(db(), QStringLiteral("SELECT NULL LIKE 'a'")).isNull());
        QVERIFY(Sql::scalar(db(), QStringLiteral("SELECT 'a' LIKE NULL")).isNull());
        QVERIFY_THROWS_EXCEPTION(DatabaseException, Sql::scalar(db(), QStringLiteral("SELECT 'a' LIKE 'a' ESCAPE 'xy'")));
        // Numbers are compared by their text.
        QCOMPARE(Sql::scalar(db(), QStringLiteral("SELECT 7750123 LIKE '%501%'")).toInt(), 1);
    }

    // Decision 19 at the store, through the full-text index (description and
    // barcode) and through a plain scan (name, which the index does not
    // cover): every row alike.
    void caseFoldAtTheStore_data()
    {
        QTest::addColumn<QString>("word");
        QTest::addColumn<QStringList>("expected");
        const QStringList costeno{"ARROZ COSTEÑO"};
        QTest::newRow("as stored") << "COSTEÑO" << costeno;
        QTest::newRow("lower case") << "costeño" << costeno;
        QTest::newRow("capitalised") << "Costeño" << costeno;
        QTest::newRow("accent not folded") << "costeno" << QStringList{};
        // Two products hold this letter. ÑANDÚ comes first because it is created on day 2 and
        // ARROZ COSTEÑO on day 1.
        QTest::newRow("one accented capital") << "ñ" << QStringList{"ÑANDÚ", "ARROZ COSTEÑO"};
        QTest::newRow("Ñ and Ú") << "ñandú" << QStringList{"ÑANDÚ"};
        QTest::newRow("É") << "café élite" << QStringList{"Café ÉLITE"};
        QTest::newRow("no accent") << "CAFE" << QStringList{"Cafe elite"};
        QTest::newRow("Á") << "árbol" << QStringList{"ÁRBOL GRANDE"};
        // Wildcards typed inside a word keep their meaning at the store: here the percent stands
        // for " COSTE".
        QTest::newRow("percent") << "ARROZ%ÑO" << costeno;
        QTest::newRow("underscore") << "cost_ño" << costeno;
        QTest::newRow("two runs") << "arr%costeñ" << costeno;
        QTest::newRow("lone percent") << "%"
                                      << QStringList{"Cafe elite", "Café ÉLITE", "ÁRBOL GRANDE", "ÑANDÚ",
                                                     "ARROZ COSTEÑO"};
        // A double quote delimits strings in SQLite's full-text query syntax. Passed on raw it
        // could break the query, so the search must return an empty page and not an error.
        QTest::newRow("quote") << "\"x" << QStringList{};
    }
    void caseFoldAtTheStore()
    {
        QFETCH(QString, word);
        QFETCH(QStringList, expected);
        const QStringList names{"ARROZ COSTEÑO", "ÑANDÚ", "ÁRBOL GRANDE", "Café ÉLITE", "Cafe elite"};
        // Each product gets its own day, 2024-05-01 to 2024-05-05, which makes the expected order
        // certain. The day has a single digit slot, so this pattern serves at most nine names.
        for (int i = 0; i < names.size(); ++i)
            addProduct(db(), names[i], {}, QStringLiteral("2024-05-0%1T10:00:00.000").arg(i + 1));
        // Without this check the test could pass on plain scans alone and say nothing about the
        // index.
        QVERIFY(StoreIndexes::itemSearchReady());

        for (const QStringList &columns : {kServerColumns, kRepositoryColumns, QStringList{QStringLiteral("name")}}) {
            QCOMPARE(search(word, columns), expected);
            // All matches fit on one page of 50, so the count must equal the length of the
            // expected list.
            QCOMPARE(m_items->getTotalCount({{QStringLiteral("warehouse_id"), 1}}, columns, word),
                     qint64(expected.size()));
        }
    }

    // Every letter below the Greek block and a few beyond it, stored in the
    // middle of a word, and looked for in each of its cases: the page holds
    // exactly the products whose folded text holds the folded word, whether
    // the index narrows the search or the store scans.
    void everyLetterFoldsAsTheScreensFold()
    {
        QList<char32_t> letters;
        for (char32_t c = 0x41; c < 0x370; ++c) {
            if (QChar::isLetter(c))
                letters << c;
        }
        letters << 0x212A << 0x212B << 0x1E9E << 0x03A3 << 0x03C3 << 0x03C2 << 0x039C << 0x03BC << 0x0130
                << 0x0131 << 0x0401 << 0x0451 << 0x13A0 << 0xAB70 << 0xFF21;
        QStringList stored;
        // One transaction for several hundred products: outside it, each insert would be committed
        // on its own, which is far slower.
        inTransaction(db(), [&] {
            for (const char32_t c : letters) {
                const QString text = QStringLiteral("q") + QString::fromUcs4(&c, 1) + QStringLiteral("zw");
                stored << text;
                addProduct(db(), text);
            }
        });
        // The letter, its fold and its upper and lower case, with repeats removed by the set: "A"
        // gives just "A" and "a".
        auto variants = [](char32_t c) {
            QSet<char32_t> out{c, SearchFold::foldCodePoint(c), QChar::toUpper(c), QChar::toLower(c)};
            return out;
        };
        int checked = 0;
        for (const char32_t c : letters) {
            for (const char32_t v : variants(c)) {
                const QString word = QStringLiteral("q") + QString::fromUcs4(&v, 1) + QStringLiteral("zw");
                // One word may match several products, since qAzw and qazw fold alike. The
                // expected set comes from SearchFold itself, so this test holds the store to that
                // fold, while the LIKE table above fixes what the fold must do for chosen letters.
                QSet<QString> expected;
                for (const QString &text : stored) {
                    if (SearchFold::containsFolded(text, SearchFold::fold(word)))
                        expected.insert(text);
                }
                // The page size is above the number of products: the loop covers at most 815 code
                // points and 15 are added by hand.
                const QStringList found = search(word, kServerColumns, 1000);
                // Compared as sets because all products share one created_at, and because 0x0130
                // and 0x0131 lie in the range and in the added list too, so their texts are stored
                // twice.
                QCOMPARE(QSet<QString>(found.cbegin(), found.cend()), expected);
                ++checked;
            }
        }
        // Shows that some letters were looked for in more than one case; otherwise the loop would
        // only have searched each text as it was stored.
        QVERIFY(checked > letters.size());
    }

    // The page and its count against the plain scan the store ran before the
    // index, over a catalogue of mixed-case ASCII names, for words of every
    // length, wildcards included: same products, same order, same stock.
    void sameResultsAsThePlainScan()
    {
        // The names stay in ASCII because the plain connection folds nothing else; an Ñ here would
        // make the two sides differ rightly. "pan_integral" and "50% grasa" put wildcard
        // characters into the stored text as well.
        const QStringList stems{"Arroz", "ARROZ EXTRA", "azucar rubia", "Aceite", "leche GLORIA", "Fideo",
                                "cafe", "pan_integral", "50% grasa", "Sal de mar", "sardina", "Te verde"};
        const QStringList sizes{" 1 KG", " 500g", " x12", ""};
        inTransaction(db(), [&] {
            int n = 0;
            // Four rounds over 12 stems and 4 sizes give 192 products, with each name stored four
            // times. Rows with equal names still differ in id and barcode.
            for (int round = 0; round < 4; ++round) {
                for (const QString &stem : stems) {
                    for (const QString &size : sizes) {
                        ++n;
                        // Days repeat, so ties in the order go by id.
                        const QString created = QStringLiteral("2024-05-%1T10:00:00.000").arg(1 + n % 9, 2, 10, QLatin1Char('0'));
                        // The number is padded to six digits, so n = 12 has the barcode 775000012,
                        // one of the words searched below.
                        const qint64 id = addProduct(db(), stem + size, QStringLiteral("775%1").arg(n, 6, 10, QLatin1Char('0')),
                                                     created);
                        // Internal ids are P-1 to P-192. "p-1" is held by 104 of them: P-1, P-10
                        // to P-19 and P-100 to P-192.
                        Sql::exec(db(), QStringLiteral("UPDATE items SET internal_id = ? WHERE id = ?"),
                                  {QStringLiteral("P-%1").arg(n), id});
                        // Every seventh product is set to status 0. The reference query asks for
                        // status 1, so the store has to leave these out of pages and counts.
                        if (n % 7 == 0)
                            Sql::exec(db(), QStringLiteral("UPDATE items SET status = 0 WHERE id = ?"), {id});
                        if (n % 5 == 0) // a second stock row, in another warehouse
                            Sql::exec(db(), QStringLiteral("INSERT INTO item_warehouse (item_id, warehouse_id, stock, "
                                                           "created_at, updated_at) VALUES (?, 2, ?, 'x', 'x')"),
                                      {id, n});
                        if (n % 6 == 0) // a second stock row in warehouse 1: the first one counts
                            Sql::exec(db(), QStringLiteral("INSERT INTO item_warehouse (item_id, warehouse_id, stock, "
                                                           "created_at, updated_at) VALUES (?, 1, ?, 'x', 'x')"),
                                      {id, 100 + n});
                        // Runs after the extra rows above so that it moves all warehouse 1 rows of
                        // the product, as for n = 66, which has two. Such a product must vanish
                        // from searches in warehouse 1 and still appear when no warehouse is asked
                        // for.
                        if (n % 11 == 0) // no stock row in warehouse 1
                            Sql::exec(db(), QStringLiteral("UPDATE item_warehouse SET warehouse_id = 3 WHERE item_id = ? "
                                                           "AND warehouse_id = 1"),
                                      {id});
                    }
                }
            }
        });
        // Opened after the transaction has ended, so this connection sees the whole catalogue.
        QSqlDatabase plain = plainConnection();
        // The reference answer: the page as "description/stock" texts in list order, together with
        // the total number of matching products. It is kept apart from the store's own search
        // code, so a change there cannot shift both sides at once.
        auto plainPage = [&](const QString &word, const QStringList &columns, bool warehouse, int size, int page) {
            QStringList terms;
            QVariantList args;
            // The values are bound by position, so args must grow in the same order as the
            // question marks in the text: warehouse, status, then one word per column.
            QString where = warehouse ? QStringLiteral("iw.warehouse_id = ? AND ") : QString();
            if (warehouse)
                args << 1;
            where += QStringLiteral("i.status = ?");
            args << 1;
            if (!word.isEmpty()) {
                for (const QString &c : columns) {
                    terms << QStringLiteral("i.") + c + QStringLiteral(" LIKE ?");
                    // The word goes in without escaping, so its own wildcards work: "50%" becomes
                    // "%50%%".
                    args << QStringLiteral("%") + word.toLower() + QStringLiteral("%");
                }
                where += QStringLiteral(" AND (") + terms.join(QStringLiteral(" OR ")) + QLatin1Char(')');
            }
            // The join yields one line per stock row, so a product with two rows would appear
            // twice; the grouping and the distinct count below bring it back to one.
            const QString from = QStringLiteral(" FROM item_warehouse iw CROSS JOIN items i ON i.id = iw.item_id WHERE ");
            QSqlQuery q(plain);
            // With MIN in the select list, SQLite takes the ungrouped iw.stock from the row that
            // holds the minimum. The stock shown is thus that of the first row: for n = 6 in
            // warehouse 1 it is 5 and not 106.
            q.prepare(QStringLiteral("SELECT i.description, iw.stock, MIN(iw.id)") + from + where
                      + QStringLiteral(" GROUP BY i.id ORDER BY i.created_at DESC, i.id DESC LIMIT ? OFFSET ?"));
            for (const QVariant &a : args)
                q.addBindValue(a);
            q.addBindValue(size);
            q.addBindValue(size * (page - 1));
            if (!q.exec())
                qFatal("%s", qPrintable(q.lastError().text()));
            QStringList rows;
            // The stock is read as a number and printed again, so 5 and 5.0 give the same text.
            while (q.next())
                rows << q.value(0).toString() + QLatin1Char('/') + QString::number(q.value(1).toDouble());
            QSqlQuery c(plain);
            // Uses the same conditions and values without the page limit, so the total does not
            // depend on the page asked for.
            c.prepare(QStringLiteral("SELECT COUNT(DISTINCT i.id)") + from + where);
            for (const QVariant &a : args)
                c.addBindValue(a);
            c.exec();
            c.next();
            return std::make_pair(rows, c.value(0).toLongLong());
        };

        // "7750" and "p-1" are held by most products: their count passes
        // over the index's whole copy instead of taking its candidates.
        const QStringList words{"arroz", "ARROZ", "Arroz E", "arroz extra 1 kg", "kg", "KG", "g", "a", "ar", "1 k",
                                "7750", "775000012", "p-1", "P-12", "50%", "%", "_", "n_i", "ro%ex", "arr%kg",
                                "zzz", "x12", "sal", " ", "", "te v", "GRASA", "e%e%e"};
        // 28 words, 2 column sets, with and without a warehouse, and 6 pages make 672 comparisons.
        // An empty word puts no condition on the text, a single space is a real word, and "zzz"
        // checks an empty page with a total of 0.
        for (const QString &word : words) {
            for (const QStringList &columns : {kRepositoryColumns, kServerColumns}) {
                for (const bool warehouse : {true, false}) {
                    // Without the key the search covers all warehouses, which is where products
                    // with several stock rows must still come out once.
                    const QVariantMap filters = warehouse ? QVariantMap{{QStringLiteral("warehouse_id"), 1}}
                                                          : QVariantMap{};
                    // Small pages of a common word lie among its first
                    // matches: the page walks the list order.
                    for (const auto &[size, page] : {std::pair{10, 1}, std::pair{10, 3}, std::pair{50, 1},
                                                     std::pair{1, 1}, std::pair{1, 4}, std::pair{2, 2}}) {
                        // Page 3 of size 10 skips 20 products and shows the 21st to the 30th, so
                        // an error in the order or in duplicates before it shifts the page.
                        const auto [rows, total] = plainPage(word, columns, warehouse, size, page);
                        // A missing stock is written as -1, a value no row in this catalogue has,
                        // so it cannot pass for a real one.
                        QStringList got;
                        for (const Item &item : m_items->getPaginatedItems(size, page, filters,
                                                                           QStringLiteral("created_at DESC"), columns,
                                                                           word))
                            got << item.description.value_or(QString()) + QLatin1Char('/')
                                    + QString::number(item.stock.value_or(-1));
                        QCOMPARE(got, rows);
                        // Asked right after each page, so a total carried over from a page is
                        // checked for short, full and later pages alike.
                        QCOMPARE(m_items->getTotalCount(filters, columns, word), total);
                    }
                }
            }
        }
    }

    // Whatever writes a product, the index follows: a search finds the
    // product by its new text and no longer by its old one.
    void indexFollowsEveryWrite()
    {
        Item item;
        item.description = QStringLiteral("GALLETA SODA");
        item.unitTypeId = QStringLiteral("NIU");
        item.saleUnitPrice = 1;
        item.purchaseUnitPrice = 1;
        item.createdAt = *DateTime::local(2024, 5, 1, 10);
        item.updatedAt = item.createdAt;
        item.syncStatus = QStringLiteral("PENDING_CREATE");
        // The stock row is what makes the product visible to search(), which asks for warehouse 1.
        ItemWarehouse stock;
        stock.warehouseId = 1;
        stock.stock = 3;
        item.itemWarehouses = {stock};
        const qint64 id = m_items->insertItem(item);
        QCOMPARE(search(QStringLiteral("galleta"), kServerColumns), QStringList{"GALLETA SODA"});

        Item renamed = item;
        renamed.id = id;
        renamed.description = QStringLiteral("GALLETA ÑAPA");
        // The update carries no stock rows. The search for "ñapa" below still finds the product in
        // warehouse 1, so an empty list must leave the existing rows alone.
        renamed.itemWarehouses = {};
        QCOMPARE(m_items->updateItem(renamed, id), 1);
        // Both sides are checked after each write: the old word must find nothing and the new one
        // must find the product.
        QCOMPARE(search(QStringLiteral("soda"), kServerColumns), QStringList{});
        QCOMPARE(search(QStringLiteral("ñapa"), kServerColumns), QStringList{"GALLETA ÑAPA"});

        // A row replaced under the same id.
        Sql::exec(db(), QStringLiteral("INSERT OR REPLACE INTO items (id, description, unit_type_id, sale_unit_price, "
                                       "purchase_unit_price, status, created_at, updated_at) "
                                       "VALUES (?, 'CHOCOLATE', 'NIU', 1, 1, 1, 'x', 'x')"),
                  {id});
        // A replace is a case of its own: SQLite deletes the old row, yet fires delete triggers
        // for it only when recursive_triggers is on, so the old text could easily stay behind in
        // an index.
        QCOMPARE(search(QStringLiteral("ñapa"), kServerColumns), QStringList{});
        QCOMPARE(search(QStringLiteral("chocolate"), kServerColumns), QStringList{"CHOCOLATE"});

        Sql::exec(db(), QStringLiteral("DELETE FROM items WHERE id = ?"), {id});
        QCOMPARE(search(QStringLiteral("chocolate"), kServerColumns), QStringList{});
        // The search joins back to products, so it could hide an entry left behind for a deleted
        // one. Counting the index table itself shows that none remains.
        QCOMPARE(Sql::scalar(db(), QStringLiteral("SELECT COUNT(*) FROM items_search")).toInt(), 0);
    }

    // The count after a page is the page's own, until the file changes:
    // a write of the shop's connection or of another one.
    void countFollowsWritesAfterAPage()
    {
        addProduct(db(), QStringLiteral("ARROZ UNO"));
        const QVariantMap filters{{QStringLiteral("warehouse_id"), 1}};
        // The page comes first on purpose, since it may leave a total for the count that follows.
        QCOMPARE(m_items->getPaginatedItems(10, 1, filters, QStringLiteral("created_at DESC"), kServerColumns,
                                            QStringLiteral("arroz")).size(),
                 1);
        QCOMPARE(m_items->getTotalCount(filters, kServerColumns, QStringLiteral("arroz")), 1);

        // No page is read between this write and the next count, so a total kept from the first
        // page would still say 1.
        addProduct(db(), QStringLiteral("ARROZ DOS"));
        QCOMPARE(m_items->getTotalCount(filters, kServerColumns, QStringLiteral("arroz")), 2);

        // Reads a page again, so that a fresh total of 2 is at hand when the other connection
        // writes.
        QCOMPARE(m_items->getPaginatedItems(10, 1, filters, QStringLiteral("created_at DESC"), kServerColumns,
                                            QStringLiteral("arroz")).size(),
                 2);
        {
            // The block ends the life of this handle before cleanup removes the connection by
            // name, as Qt expects no handle to be left in use then. The inserts run outside a
            // transaction, so they are committed when addProduct returns.
            QSqlDatabase other = plainConnection();
            addProduct(other, QStringLiteral("ARROZ TRES"));
            other.close();
        }
        QCOMPARE(m_items->getTotalCount(filters, kServerColumns, QStringLiteral("arroz")), 3);
        // Another search is counted on its own.
        QCOMPARE(m_items->getTotalCount(filters, kServerColumns, QStringLiteral("dos")), 1);
    }

    // A file made before the indexes (the 42 tables at version 1 and its
    // products) gets them when the shop opens it, the products it already
    // held included.
    void oldFileGetsTheIndexesOnOpen()
    {
        // SQLite creates a missing file but not its directory, and the shop has not opened the
        // store yet in this test.
        QDir().mkpath(QFileInfo(DatabaseHelper::databasePath()).absolutePath());
        {
            QSqlDatabase old = plainConnection();
            for (const QString &statement : SchemaV1::statements())
                QVERIFY(QSqlQuery(old).exec(statement));
            // Marks the file as already at version 1, so opening it meets an existing store and
            // not a blank one.
            QVERIFY(QSqlQuery(old).exec(QStringLiteral("PRAGMA user_version = 1")));
            // Added while there is no index to record it, so the product can be found later only
            // if opening also fills the index from existing rows.
            addProduct(old, QStringLiteral("ARROZ COSTEÑO"));
            // Confirms the starting point: if the version 1 statements already made these, the
            // checks after opening would prove nothing.
            QVERIFY(!masterNames(old, QStringLiteral("table")).contains(QStringLiteral("items_search")));
            QVERIFY(!masterNames(old, QStringLiteral("index")).contains(QStringLiteral("idx_item_warehouse_item")));
            old.close();
        }
        // Must follow the block above, because the handle in it has to be gone before the
        // connection is removed.
        QSqlDatabase::removeDatabase(QStringLiteral("plain"));

        // Checked before db() is called, to show that it is the opening that makes the search
        // ready.
        QVERIFY(StoreIndexes::itemSearchReady() == false);
        QSqlDatabase opened = db();
        QVERIFY(StoreIndexes::itemSearchReady());
        const QStringList indexes = masterNames(opened, QStringLiteral("index"));
        for (const char *name : {"idx_item_warehouse_item", "idx_item_unit_types_item", "idx_item_warehouse_prices_item",
                                 "idx_document_items_document", "idx_document_payments_document",
                                 "idx_documents_created_at", "idx_items_remote_id", "idx_cash_documents_document"})
            QVERIFY2(indexes.contains(QLatin1String(name)), name);
        QVERIFY(masterNames(opened, QStringLiteral("table")).contains(QStringLiteral("items_search")));
        // The indexes are added without raising the version: the file still says 1.
        QCOMPARE(Sql::scalar(opened, QStringLiteral("PRAGMA user_version")).toInt(), 1);
        QCOMPARE(search(QStringLiteral("Costeño"), kServerColumns), QStringList{"ARROZ COSTEÑO"});

        // Opening again changes nothing.
        DatabaseHelper::instance().closeDatabase();
        // db() opens the file anew after the close. Equal lists mean that no index was added,
        // dropped or renamed the second time.
        QCOMPARE(masterNames(db(), QStringLiteral("index")), indexes);
        QCOMPARE(search(QStringLiteral("COSTEÑO"), kServerColumns), QStringList{"ARROZ COSTEÑO"});
    }
};

// Runs the slots under a QCoreApplication, so no display is needed. The moc file is included below
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestItemSearch)
#include "test_item_search.moc"
