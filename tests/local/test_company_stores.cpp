/*
 * Checks the stores for the company, its branches, its document series and its product categories
 * against the database behind DatabaseHelper::instance(). Small builders make records with fixed
 * values, the tests write them through a store, and the outcome is read back through the store or
 * straight from the table. Much of it is about which id counts: rows have a local id given by the
 * table and a remote id from the back office, and only the remote one goes into the JSON. The rest
 * covers what an update keeps, what a failed write leaves behind, and how missing rows and a
 * locked database are reported.
 */
#include "local/category_local_data_source.h"
#include "local/company_local_data_source.h"
#include "local/database_helper.h"
#include "local/establishment_local_data_source.h"
#include "local/serie_local_data_source.h"
#include "local/sql.h"

#include "core/app_paths.h"
#include "models/app_exception.h"

#include <QSqlQuery>
#include <QTest>

#include "store_fixture.h"

namespace {

// Only the id is bound; the table name becomes part of the SQL text, so it must come from the test
// itself. A missing row gives an empty map, and its values then read as null, 0 or empty.
QVariantMap companyStoresRowOf(const QString &table, const QVariant &id)
{
    const auto row = Sql::selectOne(DatabaseHelper::instance().database(),
                                    QStringLiteral("SELECT * FROM ") + table + QStringLiteral(" WHERE id = ?"), {id});
    return row.value_or(QVariantMap{});
}

// Counts each row of the table, soft-deleted ones included.
qint64 companyStoresCountOf(const QString &table)
{
    return Sql::scalar(DatabaseHelper::instance().database(), QStringLiteral("SELECT COUNT(*) FROM ") + table)
        .toLongLong();
}

// Local and remote id are set to the same number, so these records cannot show which of the two a
// store uses; the branch and JSON tests do that.
Module module(qint64 id, const QString &value)
{
    Module m;
    m.id = id;
    m.remoteId = id;
    m.value = value;
    return m;
}

// The parent must be the id of a module in the same company, as in level(10, 1, "pos.sell"), which
// hangs under module(1, "pos").
ModuleLevel level(qint64 id, qint64 parent, const QString &value)
{
    ModuleLevel l;
    l.id = id;
    l.remoteId = id;
    l.parentId = parent;
    l.value = value;
    return l;
}

// The local id is left unset, so inserting the record makes a new row. Nearly all other fields get
// a value, which lets the update tests tell a kept value from a blanked one.
Company company(const QString &name)
{
    Company c;
    c.remoteId = 77;
    c.number = QStringLiteral("20123456789");
    c.name = name;
    c.tradeName = name + QStringLiteral(" SAC");
    c.logo = QStringLiteral("storage/uploads/logos/logo.png");
    c.logoStore = QStringLiteral("/data/company_logos/logo.png");
    c.certificate = QStringLiteral("cert.pem");
    c.soapUsername = QStringLiteral("usuario-sol");
    c.soapPassword = QStringLiteral("clave-sol");
    c.modulesAndLevels.modules = {module(1, "pos"), module(2, "documents")};
    c.modulesAndLevels.levels = {level(10, 1, "pos.sell")};
    return c;
}

// Only the remote id is set; the local id comes from the table on insert. The code is built from
// the remote id, for example "005" for 5.
Establishment branch(qint64 remoteId, const QString &description)
{
    Establishment e;
    e.remoteId = remoteId;
    e.description = description;
    e.address = QStringLiteral("Av. Grau 123");
    e.code = QStringLiteral("00") + QString::number(remoteId);
    return e;
}

Serie serie(const QString &number, qint64 correlative)
{
    Serie s;
    s.documentTypeId = QStringLiteral("03");
    s.number = number;
    s.correlative = correlative;
    // The date is a fixed valid one, so the result is dereferenced without a check.
    s.createdAt = *DateTime::local(2024, 5, 1);
    s.updatedAt = s.createdAt;
    return s;
}

// Leaves both ids unset. The name is the one thing that varies, since the uniqueness tests turn on
// it.
Category category(const QString &name)
{
    Category c;
    c.name = name;
    c.createdAt = *DateTime::local(2024, 5, 1, 8);
    c.updatedAt = c.createdAt;
    return c;
}

} // namespace

class TestCompanyStores : public QObject
{
    Q_OBJECT

    std::unique_ptr<StoreFixture> m_fixture;
    std::shared_ptr<Logger> m_logger;

    // Fetched anew on each call, because one of the tests closes the helper's connection and lets
    // it reopen.
    QSqlDatabase db() { return DatabaseHelper::instance().database(); }

private slots:
    // Runs before each test and each data row, so ids start from 1 every time; several tests
    // compare against those exact ids.
    void init()
    {
        m_fixture = std::make_unique<StoreFixture>();
        m_logger = m_fixture->logger();
    }
    void cleanup()
    {
        m_fixture.reset();
    }

    // ---- company ------------------------------------------------------------------

    void companyIsStoredWithItsModules()
    {
        CompanyLocalDataSource store(DatabaseHelper::instance(), m_logger);
        // Before a company is stored, the read gives an empty result and does not throw.
        QVERIFY(!store.getCompanyWithRelations());

        const qint64 id = store.insertItem(company("Bodega Central"));
        QCOMPARE(id, 1);
        const QVariantMap row = companyStoresRowOf("companies", id);
        QCOMPARE(row.value("name").toString(), QStringLiteral("Bodega Central"));
        QCOMPARE(row.value("remote_id").toInt(), 77);
        QVERIFY(row.value("soap_password").isNull()); // credentials are not written from a record

        Company second = company("Otra");
        // Without modules of its own, the second company leaves the module table at the first
        // one's two rows, which the last check of this test counts.
        second.modulesAndLevels = {};
        store.insertItem(second);

        const auto read = store.getCompanyWithRelations();
        QVERIFY(read);
        // Two companies are stored by now, and the read still returns the first.
        QCOMPARE(read->id.value_or(0), 1);
        QCOMPARE(read->name, QStringLiteral("Bodega Central"));
        QCOMPARE(read->modulesAndLevels.modules.size(), 2);
        QCOMPARE(read->modulesAndLevels.modules[1].value, QStringLiteral("documents"));
        QCOMPARE(read->modulesAndLevels.levels.size(), 1);
        // The level must come back with its link to module 1, not merely be present.
        QCOMPARE(read->modulesAndLevels.levels[0].parentId, 1);

        // a company that carries an id replaces that row
        Company again = company("Bodega Renombrada");
        again.id = 1;
        // Here the id in the record does choose the row. The company count stays at 2, and the
        // modules stay at 2 and not 4, so the old ones are replaced together with the company.
        QCOMPARE(store.insertItem(again), 1);
        QCOMPARE(companyStoresCountOf("companies"), 2);
        QCOMPARE(companyStoresRowOf("companies", 1).value("name").toString(), QStringLiteral("Bodega Renombrada"));
        QCOMPARE(companyStoresCountOf("module"), 2);
    }

    void companyInsertFailureLeavesNothing()
    {
        CompanyLocalDataSource store(DatabaseHelper::instance(), m_logger);
        Sql::exec(db(), QStringLiteral("DROP TABLE module_levels")); // the level insert will fail
        QVERIFY_THROWS_EXCEPTION(DatabaseException, store.insertItem(company("Bodega")));
        // The exception alone is not enough: no company and no module may remain, so the write has
        // to be undone as a whole when its last part fails.
        QCOMPARE(companyStoresCountOf("companies"), 0);
        QCOMPARE(companyStoresCountOf("module"), 0);
        QVERIFY(m_fixture->logText().contains(QStringLiteral("Error insertando company en companies")));
    }

    void companyUpdateReplacesModules()
    {
        CompanyLocalDataSource store(DatabaseHelper::instance(), m_logger);
        const qint64 id = store.insertItem(company("Bodega"));

        Company edited = company("Bodega");
        edited.id = id;
        // One new module and no levels, against the two modules and one level already stored. An
        // update that only added or overwrote by id would leave 1, 2 and level 10 behind.
        edited.modulesAndLevels.modules = {module(5, "cash")};
        edited.modulesAndLevels.levels = {};
        QCOMPARE(store.updateItem(edited, id), 1);
        auto modules = Sql::select(db(), QStringLiteral("SELECT id, value FROM module"));
        QCOMPARE(modules.size(), 1);
        QCOMPARE(modules[0].value("value").toString(), QStringLiteral("cash"));
        QCOMPARE(companyStoresCountOf("module_levels"), 0);

        // An empty set of modules means that there are none, so the stored ones are removed. Plain
        // fields work the other way, as the next test shows: a missing value there keeps the
        // stored one.
        edited.modulesAndLevels = {};
        QCOMPARE(store.updateItem(edited, id), 1);
        QCOMPARE(companyStoresCountOf("module"), 0);
        QCOMPARE(companyStoresCountOf("module_levels"), 0);

        // An unknown id changes nothing and returns 0; the company store does not throw for it.
        QCOMPARE(store.updateItem(edited, 99), 0);
    }

    // A company from a client device or a pull may lack what only the stored
    // row knows: the update keeps those values instead of blanking them.
    void companyUpdateKeepsStoredValuesTheRecordLacks()
    {
        CompanyLocalDataSource store(DatabaseHelper::instance(), m_logger);
        const qint64 id = store.insertItem(company("Bodega"));
        // The credentials are put in by plain SQL because inserting a record does not write them,
        // as companyIsStoredWithItsModules checks.
        Sql::exec(db(), QStringLiteral("UPDATE companies SET soap_username = 'u', soap_password = 'p', "
                                       "soap_clientsecret_guides = 's' WHERE id = ?"),
                  {id});

        // Passing the company through its shop map gives a record like one sent by another device.
        // The fields cleared below then leave gaps that the update has to fill from the stored
        // row.
        Company incoming = Company::fromMap(store.getCompanyWithRelations()->toShopMap());
        incoming.remoteId.reset();
        incoming.number.reset();
        // The logo is given a null string where the other fields are reset. This too must count as
        // missing, so the stored path survives.
        incoming.logo = QString();
        incoming.logoStore.reset();
        incoming.certificate.reset();
        incoming.tradeName = QStringLiteral("Nuevo nombre comercial");
        incoming.syncStatus = QStringLiteral("PENDING_UPDATE");
        incoming.id = 5; // the row keeps its own id
        QCOMPARE(store.updateItem(incoming, id), 1);

        const QVariantMap row = companyStoresRowOf("companies", id);
        // The first two values come from the record, while those below it are missing there or no
        // longer match the record, and have to be the stored ones.
        QCOMPARE(row.value("trade_name").toString(), QStringLiteral("Nuevo nombre comercial"));
        QCOMPARE(row.value("sync_status").toString(), QStringLiteral("PENDING_UPDATE"));
        QCOMPARE(row.value("remote_id").toInt(), 77);
        QCOMPARE(row.value("number").toString(), QStringLiteral("20123456789"));
        QCOMPARE(row.value("logo").toString(), QStringLiteral("storage/uploads/logos/logo.png"));
        QCOMPARE(row.value("logo_store").toString(), QStringLiteral("/data/company_logos/logo.png"));
        QCOMPARE(row.value("certificate").toString(), QStringLiteral("cert.pem"));
        // The three credentials were known only to the row. An update that wrote the full record
        // would blank them.
        QCOMPARE(row.value("soap_username").toString(), QStringLiteral("u"));
        QCOMPARE(row.value("soap_password").toString(), QStringLiteral("p"));
        QCOMPARE(row.value("soap_clientsecret_guides").toString(), QStringLiteral("s"));
        QCOMPARE(companyStoresCountOf("companies"), 1);

        // values the record does carry replace the stored ones
        incoming.logoStore = QStringLiteral("/data/company_logos/nuevo.png");
        // The same record is sent again with two gaps filled, so these two values must now win
        // over the stored ones.
        incoming.number = QStringLiteral("20999999999");
        store.updateItem(incoming, id);
        QCOMPARE(companyStoresRowOf("companies", id).value("logo_store").toString(), QStringLiteral("/data/company_logos/nuevo.png"));
        QCOMPARE(companyStoresRowOf("companies", id).value("number").toString(), QStringLiteral("20999999999"));
    }

    void companyJsonCarriesTheBackOfficeId()
    {
        CompanyLocalDataSource store(DatabaseHelper::instance(), m_logger);
        Company c = company("Bodega");
        c.id = 3;
        QVariantMap json = store.toMapForApi(c);
        // The local id is 3 and the back office's is 77. The JSON must carry 77 under "id", with
        // no separate remote_id key.
        QCOMPARE(json.value("id"), QVariant(qint64(77)));
        QVERIFY(!json.contains("remote_id"));
        c.remoteId.reset();
        // Without a remote id the key is left out. Falling back to the local 3 would name some
        // other company to the back office.
        QVERIFY(!store.toMapForApi(c).contains("id"));
    }

    // Company, branch and series counts ignore search and filters.
    void countsIgnoreFilters()
    {
        CompanyLocalDataSource companies(DatabaseHelper::instance(), m_logger);
        EstablishmentLocalDataSource branches(DatabaseHelper::instance(), m_logger);
        SerieLocalDataSource series(DatabaseHelper::instance(), m_logger);
        // Passed on to SQL, no_such_column would make the query fail, and the search text "zzz"
        // matches no record. The counts below can be right only if all of this is ignored.
        const QVariantMap filters{{"establishment_id", 9}, {"no_such_column", 1}};
        const QStringList columns{"number"};

        QCOMPARE(companies.getTotalCount(filters, columns, "zzz"), 0);
        QCOMPARE(series.getTotalCount(filters, columns, "zzz"), 0);
        companies.insertItem(company("Bodega"));
        branches.insertItem(branch(1, "Principal"));
        branches.insertItem(branch(2, "Anexo"));
        series.insertItem(serie("B001", 1));
        series.insertItem(serie("B002", 1));
        series.insertItem(serie("F001", 1));
        // One company, two branches and three series give a different number for each store, so a
        // count taken from the wrong table would show.
        QCOMPARE(companies.getTotalCount(filters, columns, "zzz"), 1);
        QCOMPARE(branches.getTotalCount(filters, columns, "zzz"), 2);
        QCOMPARE(series.getTotalCount(filters, columns, "zzz"), 3);
    }

    // ---- branches -------------------------------------------------------------------

    void branchesAreFoundByBackOfficeId()
    {
        EstablishmentLocalDataSource store(DatabaseHelper::instance(), m_logger);
        // Inserted in this order, remote ids 5, 9, 1, 3, 7 get local ids 1 to 5. No row has the
        // same number in both, so a look-up by the wrong id cannot pass by chance.
        for (qint64 remote : {5, 9, 1, 3, 7})
            store.insertItem(branch(remote, QStringLiteral("Sucursal ") + QString::number(remote)));

        const auto byRemote = store.getItemById(5);
        QVERIFY(byRemote);
        QCOMPARE(byRemote->remoteId.value_or(0), 5);
        QCOMPARE(byRemote->id.value_or(0), 1); // not the row whose local id is 5 (remote 7)

        // Written as try and catch because the message is compared too. QFAIL is reached only if
        // nothing was thrown.
        try {
            store.getItemById(42);
            QFAIL("a missing branch must fail");
        } catch (const AppException &e) {
            QCOMPARE(e.message(), QStringLiteral("No se encontró el establecimiento con id 42"));
        }

        const auto all = store.getAllActiveEstablishments();
        QCOMPARE(all.size(), 5);
        // The list follows the order of insertion: second is 9, where sorting by remote id would
        // put 3.
        QCOMPARE(all[1].description, QStringLiteral("Sucursal 9"));
        QCOMPARE(store.getAllActive().size(), 5);
    }

    void lockedBranchLookUpDropsTheConnection()
    {
        // The timeout is a static setting shared by the whole program, so the old value is kept
        // here and put back at the end.
        const int timeout = DatabaseHelper::busyTimeoutMs();
        // With 10 ms, the look-up gives up on the lock almost at once and the test stays fast.
        DatabaseHelper::setBusyTimeoutMs(10);
        // With the old connection closed, the insert below works on one opened after the timeout
        // was changed.
        DatabaseHelper::instance().closeDatabase();
        EstablishmentLocalDataSource store(DatabaseHelper::instance(), m_logger);
        store.insertItem(branch(5, "Principal"));
        {
            // The lock has to be held by a separate connection, since SQLite does not block a
            // connection by its own lock. It gets its own name so that it does not replace the
            // helper's connection.
            QSqlDatabase other = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("locker"));
            other.setDatabaseName(DatabaseHelper::databasePath());
            QVERIFY(other.open());
            QSqlQuery lock(other);
            // EXCLUSIVE takes the lock right away and not at the first write, so even a plain read
            // by the helper is refused.
            QVERIFY(lock.exec(QStringLiteral("BEGIN EXCLUSIVE")));
            try {
                store.getItemById(5);
                QFAIL("the look-up should fail while the file is locked");
            } catch (const DatabaseException &e) {
                QVERIFY(e.isLocked());
            }
            // After a lock error the store does not keep the connection: the helper must be closed
            // by now, ready to reopen at the next call.
            QVERIFY(!DatabaseHelper::instance().isOpen());
            lock.exec(QStringLiteral("ROLLBACK"));
            // Assigning an empty query frees the statement before its connection is closed. The
            // block then ends the life of both objects, which Qt requires before removeDatabase()
            // below.
            lock = QSqlQuery();
            other.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("locker"));
        DatabaseHelper::setBusyTimeoutMs(timeout);
        QVERIFY(store.getItemById(5)); // the next call reopens
    }

    // ---- series ---------------------------------------------------------------------

    void seriesAreListedWhole()
    {
        SerieLocalDataSource store(DatabaseHelper::instance(), m_logger);
        QVERIFY(store.getAllActiveSeries().isEmpty());
        store.insertItem(serie("B001", 15));
        // Its number sorts before B001 as text, so the list below also shows that series come back
        // in order of insertion.
        Serie contingency = serie("0001", 1);
        contingency.around = 0;
        store.insertItem(contingency);

        const auto all = store.getAllActiveSeries();
        QCOMPARE(all.size(), 2);
        QCOMPARE(all[0].number, QStringLiteral("B001"));
        QCOMPARE(all[0].correlative, 15);
        // A zero must come back as a real 0 and not be replaced on the way through the table.
        QCOMPARE(all[1].around, 0);
        QCOMPARE(store.getAllActive().size(), 2);

        Serie s = all[0];
        QVariantMap json = store.toMapForApi(s);
        // The series was read from the table but has no remote id, so its JSON carries neither
        // that nor the local id under any name.
        QVERIFY(!json.contains("id"));
        QVERIFY(!json.contains("remote_id"));
        s.remoteId = 31;
        json = store.toMapForApi(s);
        QCOMPARE(json.value("id"), QVariant(qint64(31)));
        QCOMPARE(json.value("number"), QVariant(QStringLiteral("B001")));
    }

    void seriesReadFailureIsLoggedTwice()
    {
        // 'ayer' and 'hoy' are not readable as dates, so the insert succeeds and the failure comes
        // when the row is turned into a record.
        Sql::exec(db(), QStringLiteral("INSERT INTO series (establishment_id, document_type_id, number, created_at, "
                                       "updated_at) VALUES (1, '03', 'B001', 'ayer', 'hoy')"));
        SerieLocalDataSource store(DatabaseHelper::instance(), m_logger);
        QVERIFY_THROWS_EXCEPTION(AppException, store.getAllActiveSeries());
        // Both messages come from one call: the read of all series logs its own error, and the
        // read of active series logs again as the exception passes through.
        const QString log = m_fixture->logText();
        QVERIFY(log.contains(QStringLiteral("Error obteniendo todas las series")));
        QVERIFY(log.contains(QStringLiteral("Error obteniendo series activas")));
    }

    // ---- categories -----------------------------------------------------------------

    // One name rule: names that differ only in letter case are one name
    // (accents and blanks count); a name only a deleted category has is
    // free. A refusal names the category as it is stored and writes nothing.
    void categoryNamesAreUniqueAmongActiveOnes_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("holder"); // the stored name refusing it, or empty
        QTest::newRow("same letters") << "Bebidas" << "Bebidas";
        QTest::newRow("upper case") << "BEBIDAS" << "Bebidas";
        // SQLite's built-in NOCASE and lower() fold only ASCII letters, so a comparison left to
        // them would miss that Ñ and ñ are the same letter.
        QTest::newRow("lower case, Ñ and accent") << "ñandú snacks" << "Ñandú Snacks";
        QTest::newRow("wildcards taken as letters") << "100%_PURO" << "100%_puro";
        // GOLOSINAS is stored but soft-deleted by the test, so the name is free although its row
        // still exists.
        QTest::newRow("only a deleted one has it") << "golosinas" << "";
        QTest::newRow("without the accent") << "NANDU SNACKS" << "";
        QTest::newRow("blank after") << "Bebidas " << "";
        // Used as a LIKE pattern, the stored 100%_puro would match this name, with % taking X and
        // _ taking Y. The insert must succeed, so names have to be compared literally.
        QTest::newRow("LIKE's wildcards do not match") << "100XYPURO" << "";
        QTest::newRow("part of a name") << "Bebida" << "";
    }

    void categoryNamesAreUniqueAmongActiveOnes()
    {
        QFETCH(QString, name);
        QFETCH(QString, holder);
        CategoryLocalDataSource store(DatabaseHelper::instance(), m_logger);
        // The order matters: GOLOSINAS is fourth and so gets id 4, the one deleted below. The
        // names hold non-ASCII letters, hence the conversion from UTF-8.
        for (const char *stored : {"Bebidas", "Ñandú Snacks", "100%_puro", "GOLOSINAS"})
            store.insertItem(category(QString::fromUtf8(stored)));
        QCOMPARE(store.softDeleteItem(4), 1);

        if (holder.isEmpty()) {
            // The new row gets 5 because the soft-deleted category still occupies 4. The name is
            // then compared exactly, so the blank in "Bebidas " must not be trimmed.
            QCOMPARE(store.insertItem(category(name)), 5);
            QCOMPARE(companyStoresRowOf("categories", 5).value("name").toString(), name);
            return;
        }
        try {
            store.insertItem(category(name));
            QFAIL("a name another active category has must be refused");
        } catch (const CategoryAlreadyExistsException &e) {
            // The message quotes the stored spelling: trying "BEBIDAS" is refused with "Bebidas".
            QCOMPARE(e.message(), QStringLiteral("Ya existe una categoría con el nombre \"%1\"").arg(holder));
        }
        // Four rows means that nothing was added; the soft-deleted one is counted as well.
        QCOMPARE(companyStoresCountOf("categories"), 4);
        QVERIFY(m_fixture->logText().contains(QStringLiteral("Error insertando categoria en categories")));
    }

    void categoryUpdateNeedsTheRow()
    {
        CategoryLocalDataSource store(DatabaseHelper::instance(), m_logger);
        const qint64 first = store.insertItem(category("Bebidas"));
        const qint64 second = store.insertItem(category("Snacks"));

        Category edited = category("Bebidas frías");
        edited.id = second; // a stale id in the record never moves the row
        edited.syncStatus = QStringLiteral("PENDING_UPDATE");
        // The argument picks row 1 although the record carries the id of the other category. The
        // next two checks show that only the first row got the new name.
        QCOMPARE(store.updateItem(edited, first), 1);
        QCOMPARE(companyStoresRowOf("categories", first).value("name").toString(), QStringLiteral("Bebidas frías"));
        QCOMPARE(companyStoresRowOf("categories", second).value("name").toString(), QStringLiteral("Snacks"));

        Category ghost = category("Nada");
        ghost.id = 99;
        // Unlike the company store, which returns 0, the category store throws when no row has the
        // id, and it logs the attempt as well.
        try {
            store.updateItem(ghost, 99);
            QFAIL("updating a missing category must fail");
        } catch (const CategoryNotFoundException &e) {
            QCOMPARE(e.message(), QStringLiteral("No se encontró la categoría con id 99"));
        }
        QVERIFY(m_fixture->logText().contains(QStringLiteral("Error actualizando categoria ID: 99")));
    }

    void categorySoftDelete()
    {
        CategoryLocalDataSource store(DatabaseHelper::instance(), m_logger);
        const qint64 id = store.insertItem(category("Bebidas"));
        store.insertItem(category("Snacks"));

        // A fixed clock makes updated_at predictable, so the exact text can be compared below.
        DateTime::setClock([] { return *DateTime::local(2024, 6, 1, 10); });
        QCOMPARE(store.softDeleteItem(id), 1);
        QVariantMap row = companyStoresRowOf("categories", id);
        // The row stays in the table, marked inactive and PENDING_DELETE, so the deletion can
        // still be passed on to the back office.
        QCOMPARE(row.value("status").toInt(), 0);
        QCOMPARE(row.value("sync_status").toString(), QStringLiteral("PENDING_DELETE"));
        QCOMPARE(row.value("updated_at").toString(), QStringLiteral("2024-06-01T10:00:00.000"));

        // The page could hold 10 but has one entry: the deleted category is left out although its
        // row exists.
        const auto page = store.getPaginatedItems(10);
        QCOMPARE(page.size(), 1);
        QCOMPARE(page[0].name, QStringLiteral("Snacks"));

        // already deleted: matched again, the date moves on
        Sql::exec(db(), QStringLiteral("UPDATE categories SET sync_status = 'SYNCED' WHERE id = ?"), {id});
        DateTime::setClock([] { return *DateTime::local(2024, 6, 2, 11); });
        // The row was set back to SYNCED and the clock moved to the next day. Deleting again still
        // returns 1, marks the row for sending once more and writes the new time.
        QCOMPARE(store.softDeleteItem(id), 1);
        row = companyStoresRowOf("categories", id);
        QCOMPARE(row.value("sync_status").toString(), QStringLiteral("PENDING_DELETE"));
        QCOMPARE(row.value("updated_at").toString(), QStringLiteral("2024-06-02T11:00:00.000"));

        try {
            store.softDeleteItem(42);
            QFAIL("deleting a missing category must fail");
        } catch (const CategoryNotFoundException &e) {
            QCOMPARE(e.message(), QStringLiteral("No se encontró la categoría con id 42"));
        }
        QVERIFY(m_fixture->logText().contains(QStringLiteral("Error eliminando suavemente item ID: 42 en categories")));
    }

    void categoryJsonCarriesTheBackOfficeId()
    {
        CategoryLocalDataSource store(DatabaseHelper::instance(), m_logger);
        Category c = category("Bebidas");
        c.id = 4;
        // The local id 4 must not appear under "id"; until there is a remote id the key is absent.
        QVERIFY(!store.toMapForApi(c).contains("id"));
        c.remoteId = 12;
        const QVariantMap json = store.toMapForApi(c);
        // Once the remote id is known, the JSON carries 12 under "id" while the local 4 stays on
        // the device.
        QCOMPARE(json.value("id"), QVariant(qint64(12)));
        QVERIFY(!json.contains("remote_id"));
        QCOMPARE(json.value("name"), QVariant(QStringLiteral("Bebidas")));
    }
};

// Makes a separate test program with its own main() and no need for a display. The .moc include
// has to follow the class, since Q_OBJECT is used in a .cpp file.
QTEST_GUILESS_MAIN(TestCompanyStores)
#include "test_company_stores.moc"
