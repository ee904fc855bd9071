// The categories controller over a real database file, the back-office
// double and the shop server on 127.0.0.1: the name dialog's saves (what is
// stored, what is refused and with which message), deletions after the
// confirmation, and the list's page jumps and reloads.

#include "ui/categories/categories_controller.h"

#include "backoffice_double.h"
#include "remote/category_api_provider.h"
#include "local/category_local_data_source.h"
#include "remote/category_repository.h"
#include "client_mode_fixture.h"
#include "remote/connectivity_service.h"
#include "scripted_connectivity.h"
#include "remote/credential_store.h"
#include "memory_credentials.h"
#include "local/database_helper.h"
#include "local/sql.h"
#include "remote/sync_service.h"

#include "core/app_paths.h"
#include "core/backoffice_address.h"
#include "core/container.h"
#include "core/date_time.h"
#include "core/logger.h"
#include "core/preferences.h"

#include "await_task.h"
#include "ui_messages_double.h"

#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

using TestSupport::await;

namespace {

// Keeps the order of the list, so a comparison with the result checks which categories are there
// and how they are sorted.
QStringList namesOf(const QList<Category> &categories)
{
    QStringList out;
    for (const Category &c : categories)
        out << c.name;
    return out;
}

// The address wireLocal hands to the provider when m_double is null. Port 9 on the loopback has no
// shop behind it, so a save that succeeds with it was stored without the back office.
const QString DeadApi = QStringLiteral("http://127.0.0.1:9/api/");

} // namespace

// Each test wires first (wireLocal or wireClient), then calls started(), then works through the
// dialog with save(). The wiring has to come first because it puts the repository and the
// connectivity service into the container before the controller is made.
class TestCategoriesController : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir;
    // Null except in the mode 2 test. It must be started before wireLocal runs, since wireLocal
    // reads its address once, while building the provider.
    std::unique_ptr<BackofficeDouble> m_double;
    // Set by wireClient alone. cleanup() tells from it whether the fixture or the test itself has
    // to clear away the database.
    std::unique_ptr<ClientModeFixture> m_server;
    UiMessagesDouble m_messages;
    // Stays null in client mode, so storedNamed() may be called only after wireLocal; the client
    // test reads the server's store from the container instead.
    std::shared_ptr<CategoryLocalDataSource> m_store;
    std::shared_ptr<CategoryRepository> m_repo;
    std::shared_ptr<ConnectivityService> m_connectivity;

    // Waits until the scripted source reports a connection before the service is registered. If
    // the wait fails, QTRY_VERIFY leaves this helper only, and the service is not put into the
    // container.
    void connectivity()
    {
        m_connectivity = std::make_shared<ConnectivityService>(std::make_unique<ScriptedConnectivitySource>());
        m_connectivity->onInit();
        QTRY_VERIFY(m_connectivity->isConnected());
        Container::put(m_connectivity);
    }

    // Modes 0 and 2: the device's own database; the back office is the
    // double when there is one, else a closed port.
    void wireLocal(int mode)
    {
        // The root moves to an empty temporary directory before the store is made, so each local
        // test works on its own database file.
        m_dir = std::make_unique<QTemporaryDir>();
        AppPaths::setRoot(m_dir->path());
        // Written before the repository and the controller exist, so that neither starts out with
        // the mode a previous test left behind.
        Preferences::instance()->setInt(QStringLiteral("selectedMode"), mode);
        connectivity();
        m_store = std::make_shared<CategoryLocalDataSource>();
        const QString api = m_double ? m_double->apiUrl() : DeadApi;
        m_repo = std::make_shared<CategoryRepository>(std::make_shared<CategoryApiProvider>(api), m_store);
        Container::put(m_repo);
    }

    // Mode 1: a client device over the shop server.
    void wireClient()
    {
        // The server has to be running and the client signed in before clientProvider() is asked
        // for a provider. A failed QVERIFY returns from this helper, not from the test that called
        // it.
        m_server = std::make_unique<ClientModeFixture>();
        QVERIFY(m_server->started());
        QVERIFY(m_server->signInAsClient());
        connectivity();
        // The repository gets no local store here: what the client reads and saves has to go
        // through the provider to the shop server.
        m_repo = std::make_shared<CategoryRepository>(m_server->clientProvider<CategoryApiProvider>(), nullptr);
        Container::put(m_repo);
    }

    std::shared_ptr<CategoriesController> started()
    {
        // Uses the same entry point as the program, so the controller is also the one found in the
        // container afterwards.
        auto controller = ensureCategoriesController();
        // With all three delays at zero, the waits in the tests depend on the event loop and not
        // on the screen's real timings.
        controller->setTimings({0, 0, 0});
        // QTRY_VERIFY contains a plain return, which would not compile in a function that returns
        // a value. The lambda gives it a void scope; after a timeout the test is marked as failed,
        // but the controller is still returned.
        [&] { QTRY_VERIFY(controller->totalPages() >= 0 && !controller->isLoading()); }();
        QTest::qWait(0);
        return controller;
    }

    // The number serves as the day in March 2025, so count must not exceed 31. Two digits keep
    // names and dates in the same order: number 5 becomes "CATEGORÍA 05", created on 2025-03-05,
    // and the highest number is the newest row.
    void seed(int count)
    {
        auto db = DatabaseHelper::instance().database();
        for (int n = 1; n <= count; ++n)
            Sql::insert(db, QStringLiteral("categories"),
                        {{"name", QStringLiteral("CATEGORÍA %1").arg(n, 2, 10, QLatin1Char('0'))},
                         {"status", 1},
                         {"sync_status", "SYNCED"},
                         {"created_at", QStringLiteral("2025-03-%1T09:00:00.000Z").arg(n, 2, 10, QLatin1Char('0'))},
                         {"updated_at", QStringLiteral("2025-03-01T09:00:00.000Z")}});
    }

    // Types `name` into the open dialog and saves; gives whether it was stored.
    bool save(CategoriesController &controller, const QString &name)
    {
        // Expects the dialog to be open already. False covers a refused name as well as a failed
        // write, so callers tell the two apart by the field's error or the message shown.
        controller.categoryName()->setText(name);
        return await(controller.saveCategoryAsync());
    }

    // The texts come in the order they were shown, so last() is the latest of that type and a full
    // comparison also rules out extra messages.
    QStringList messages(SnackbarType type) const { return m_messages.texts(type); }

    // Compares letter by letter, case included: looking for "BEBIDAS" does not find a row stored
    // as "Bebidas". The tests rely on this to prove that a name was stored in upper case.
    std::optional<Category> storedNamed(const QString &name) const
    {
        for (const Category &c : m_store->getAllItems())
            if (c.name == name)
                return c;
        return std::nullopt;
    }

private slots:
    // Runs once before all the tests.
    void initTestCase() { Logger::shared()->setConsoleEnabled(false); }

    // The double is replaced by a fresh one, which drops the messages, questions and prepared
    // answers of the previous test. Its address stays the same, so the pointer given to UiMessages
    // remains valid for the whole test.
    void init()
    {
        Container::reset();
        m_messages = UiMessagesDouble();
        UiMessages::setCurrent(&m_messages);
    }

    // The order matters: the container lets go of the controller first, then deferred deletions
    // and leftover events run while repository and store still exist, and only then are those
    // released. The database is deleted after its users are gone and before the root is reset,
    // because the root leads to its file.
    void cleanup()
    {
        DateTime::resetClock();
        Container::reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QTest::qWait(20);
        m_repo.reset();
        m_store.reset();
        m_connectivity.reset();
        UiMessages::setCurrent(nullptr);
        // With a server, the fixture clears up after itself and m_dir is null. With m_dir, the
        // test made the database. A test that stopped before its wiring has neither, and nothing
        // is deleted.
        if (m_server) {
            m_server.reset();
        } else if (m_dir) {
            DatabaseHelper::deleteDatabase();
            AppPaths::resetRoot();
        }
        // Hooks and shared credentials are global to the process, so they are cleared after every
        // test, also after those that did not set them.
        ApiClientBase::resetSessionHooks();
        CredentialStore::setShared(nullptr);
        m_double.reset();
        // Destroying the QTemporaryDir removes the directory from the disk, so this comes after
        // the database has been deleted.
        m_dir.reset();
    }

    // Mode 0: the dialog creates in upper case (blanks kept), refuses a
    // blank name and the name of an active category (also when renaming),
    // and a deletion asks first and only marks the row.
    void dialogSavesOnTheDevice()
    {
        // The steps build on each other: rows, open dialogs and collected messages carry over from
        // one block to the next, so moving a block changes what the later ones expect.
        wireLocal(0);
        auto controller = started();
        QCOMPARE(Container::find<CategoriesController>(), controller);
        // Asking again must give the same object, otherwise two controllers would hold separate
        // dialogs and lists.
        QCOMPARE(ensureCategoriesController(), controller);

        controller->openDialog();
        QVERIFY(controller->dialogOpen());
        QVERIFY(controller->isNewCategory());
        QCOMPARE(controller->dialogTitle(), QStringLiteral("Nueva categoría"));
        // Three blanks count as an empty name. The error belongs to the field and no row is
        // written; the next save goes into this same dialog, so the refusal must also have left it
        // open.
        QVERIFY(!save(*controller, QStringLiteral("   ")));
        QCOMPARE(controller->categoryName()->error(), QStringLiteral("Campo requerido"));
        QVERIFY(m_store->getAllItems().isEmpty());

        QVERIFY(save(*controller, QStringLiteral("bebidas")));
        QVERIFY(!controller->dialogOpen());
        // Message and list may arrive after the save has been awaited, so both are polled for,
        // while the stored row is read at once.
        QTRY_COMPARE(messages(SnackbarType::success), QStringList{QStringLiteral("Categoría creada con éxito")});
        const auto bebidas = storedNamed(QStringLiteral("BEBIDAS"));
        QVERIFY(bebidas);
        // In mode 0 nothing is sent: the row waits with its PENDING_CREATE mark and has no
        // back-office id.
        QCOMPARE(bebidas->syncStatus, QStringLiteral("PENDING_CREATE"));
        QVERIFY(bebidas->status);
        QVERIFY(!bebidas->remoteId);
        QTRY_COMPARE(namesOf(controller->categories()), QStringList{QStringLiteral("BEBIDAS")});

        // The same name again: refused, the dialog stays open with the text.
        controller->openDialog();
        // "Bebidas" is refused because the stored "BEBIDAS" has the same letters. The message
        // quotes the stored name, while the field keeps the text as it was typed.
        QVERIFY(!save(*controller, QStringLiteral("Bebidas")));
        QVERIFY(controller->dialogOpen());
        QCOMPARE(controller->categoryName()->text(), QStringLiteral("Bebidas"));
        QTRY_COMPARE(messages(SnackbarType::error),
                     QStringList{QStringLiteral("Ya existe una categoría con el nombre \"BEBIDAS\"")});
        QCOMPARE(m_store->getAllItems().size(), 1);

        // Blanks around the name are kept; accents upper-cased.
        QVERIFY(save(*controller, QStringLiteral(" lácteos ")));
        // Typed into the dialog that the refusal left open. The search includes both blanks, so a
        // trimmed name would not be found.
        const auto lacteos = storedNamed(QStringLiteral(" LÁCTEOS "));
        QVERIFY(lacteos);
        QTRY_COMPARE(controller->categories().size(), 2);

        // Renaming to the name of another active category is refused too.
        controller->openDialog(*lacteos->id);
        QVERIFY(!controller->isNewCategory());
        // The dialog remembers the row being edited; this is what later lets the category keep its
        // own name.
        QCOMPARE(controller->editingCategoryId(), lacteos->id);
        QCOMPARE(controller->dialogTitle(), QStringLiteral("Editar categoría"));
        QCOMPARE(controller->categoryName()->text(), QStringLiteral(" LÁCTEOS "));
        QVERIFY(!save(*controller, QStringLiteral("bebidas")));
        // The expected text equals that of the earlier refusal, so comparing the last message
        // alone would pass too early. Waiting for the count of two proves that a new one was
        // shown.
        QTRY_COMPARE(messages(SnackbarType::error).size(), 2);
        QCOMPARE(messages(SnackbarType::error).last(), QStringLiteral("Ya existe una categoría con el nombre \"BEBIDAS\""));
        QCOMPARE(m_store->getItemById(*lacteos->id)->name, QStringLiteral(" LÁCTEOS "));
        QVERIFY(controller->dialogOpen());

        // Keeping its own name, or taking a new one, is accepted.
        QVERIFY(save(*controller, QStringLiteral(" LÁCTEOS ")));
        // The save just before was accepted and closed the dialog, so it has to be opened again
        // for the next rename.
        controller->openDialog(*lacteos->id);
        QVERIFY(save(*controller, QStringLiteral("lácteos y huevos")));
        const auto renamed = m_store->getItemById(*lacteos->id);
        QCOMPARE(renamed->name, QStringLiteral("LÁCTEOS Y HUEVOS"));
        QCOMPARE(renamed->syncStatus, QStringLiteral("PENDING_UPDATE"));
        QTRY_VERIFY(messages(SnackbarType::success).contains(QStringLiteral("Categoría actualizada con éxito")));
        QVERIFY(!controller->dialogOpen());

        // Deleting: "Cancelar" changes nothing; "Eliminar" marks the row.
        m_messages.confirmAnswers = {false};
        // The prepared answer stands for the user's choice. Declining gives false, just as a
        // failure does, so the row is read afterwards to see that it is still active.
        QVERIFY(!await(controller->deleteCategoryAsync(*bebidas->id)));
        QCOMPARE(m_messages.confirms.size(), 1);
        QCOMPARE(m_messages.confirms.first().title, QStringLiteral("Eliminar Categoría"));
        QCOMPARE(m_messages.confirms.first().message, QStringLiteral("¿Está seguro de que desea eliminar la categoría?"));
        QVERIFY(m_store->getItemById(*bebidas->id)->status);
        m_messages.confirmAnswers = {true};
        QVERIFY(await(controller->deleteCategoryAsync(*bebidas->id)));
        // The row can still be read by its id after the deletion: only its status and its mark
        // change, which leaves something to tell the back office.
        const auto deleted = m_store->getItemById(*bebidas->id);
        QVERIFY(!deleted->status);
        QCOMPARE(deleted->syncStatus, QStringLiteral("PENDING_DELETE"));
        QTRY_VERIFY(messages(SnackbarType::success).contains(QStringLiteral("Categoría eliminada")));
        // The list leaves out the inactive row, although the table still holds it.
        QTRY_COMPARE(namesOf(controller->categories()), QStringList{QStringLiteral("LÁCTEOS Y HUEVOS")});

        // A name used only by a deleted category is free again.
        controller->openDialog();
        // The old "BEBIDAS" row is still in the table with its status off, so the save passes only
        // because the name check ignores inactive rows.
        QVERIFY(save(*controller, QStringLiteral("bebidas")));

        // A deletion that fails says so and keeps the list.
        const int errorsBefore = int(messages(SnackbarType::error).size());
        // The question comes before the attempt, so an answer is needed even for an id that does
        // not exist. With a handful of rows in a new table, 999 is surely unused.
        m_messages.confirmAnswers = {true};
        QVERIFY(!await(controller->deleteCategoryAsync(999)));
        QTRY_COMPARE(messages(SnackbarType::error).size(), errorsBefore + 1);
        QCOMPARE(messages(SnackbarType::error).last(), QStringLiteral("Error al eliminar categoría"));

        // A save that fails for another reason says so too; the dialog stays.
        QSqlQuery query(DatabaseHelper::instance().database());
        // Renaming the table makes the next statement on it fail inside the database, which gives
        // an error that has nothing to do with the name.
        QVERIFY(query.exec(QStringLiteral("ALTER TABLE categories RENAME TO categories_away")));
        controller->openDialog();
        QVERIFY(!save(*controller, QStringLiteral("frutas")));
        // The last message before this one had another text, so here comparing the last one is
        // enough to wait for the new one.
        QTRY_COMPARE(messages(SnackbarType::error).last(), QStringLiteral("Error al guardar categoría"));
        QVERIFY(controller->dialogOpen());
        QCOMPARE(controller->categoryName()->text(), QStringLiteral("frutas"));
        // Puts the table back under its name. If a check above fails first, the database file is
        // still deleted by cleanup().
        QVERIFY(query.exec(QStringLiteral("ALTER TABLE categories_away RENAME TO categories")));
    }

    // A category made or renamed here is stamped in UTC with milliseconds
    // and "Z", as the back office's categories are, whatever the local zone.
    void savesAreStampedInUtc()
    {
        wireLocal(0);
        auto controller = started();
        // Reads the columns as plain text, since the format itself is being checked and a parsed
        // date would hide it. A row that is not there gives an empty list, so the comparison fails
        // cleanly.
        const auto stamps = [](qint64 id) {
            const auto row = Sql::selectOne(DatabaseHelper::instance().database(),
                                            QStringLiteral("SELECT created_at, updated_at FROM categories WHERE id = ?"), {id});
            return row ? QStringList{row->value("created_at").toString(), row->value("updated_at").toString()}
                       : QStringList{};
        };
        // The last argument is in microseconds: 250'000 gives the ".250". The expected values
        // belong to a zone five hours behind UTC, where 21:30 on 5 January is 02:30 on the 6th, so
        // a local stamp would differ even in its date.
        DateTime::setClock([] { return *DateTime::local(2026, 1, 5, 21, 30, 0, 250'000); });
        controller->openDialog();
        QVERIFY(save(*controller, QStringLiteral("bebidas")));
        const auto bebidas = storedNamed(QStringLiteral("BEBIDAS"));
        QVERIFY(bebidas && bebidas->id);
        QCOMPARE(stamps(*bebidas->id),
                 (QStringList{QStringLiteral("2026-01-06T02:30:00.250Z"), QStringLiteral("2026-01-06T02:30:00.250Z")}));

        // 08:00 local is 13:00 UTC. Only updated_at may move to it; created_at has to stay at the
        // first stamp, or a rename would change the age of the category.
        DateTime::setClock([] { return *DateTime::local(2026, 1, 6, 8, 0, 0); });
        controller->openDialog(*bebidas->id);
        QVERIFY(save(*controller, QStringLiteral("bebidas frías")));
        // The clock is global; cleanup() resets it too, in case a check above ends the test early.
        DateTime::resetClock();
        QCOMPARE(stamps(*bebidas->id),
                 (QStringList{QStringLiteral("2026-01-06T02:30:00.250Z"), QStringLiteral("2026-01-06T13:00:00.000Z")}));
    }

    // Creating and renaming follow one rule: names that differ only in
    // letter case are one name (a category from the back office in mixed
    // case, "Bebidas", "Ñandú Snacks", blocks "bebidas"), accents count, a
    // category may take its own name in other letters. A refusal names the
    // category that has the name and leaves the dialog open; an accepted
    // name is stored in upper case.
    void namesFollowOneRule_data()
    {
        QTest::addColumn<bool>("rename"); // the category "Frutas", else a new one
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("holder"); // the stored name refusing it, or empty
        // A row fills either holder or stored: a refusal has no new name to look for, and an
        // accepted name has nobody refusing it.
        QTest::addColumn<QString>("stored");
        QTest::newRow("create, same letters") << false << "LÁCTEOS" << "LÁCTEOS" << "";
        QTest::newRow("create, case only") << false << "bebidas" << "Bebidas" << "";
        // Folding only the letters A to Z would take "ñ" and "Ñ" for different letters and let
        // this name through.
        QTest::newRow("create, case only with Ñ") << false << "ñandú snacks" << "Ñandú Snacks" << "";
        // "bebidas frías" begins with a name in use, yet it is accepted, because whole names are
        // compared.
        QTest::newRow("create, distinct") << false << "bebidas frías" << "" << "BEBIDAS FRÍAS";
        // Dropping the accent makes another name: "LACTEOS" may stand beside "LÁCTEOS".
        QTest::newRow("create, without the accent") << false << "lacteos" << "" << "LACTEOS";
        QTest::newRow("rename, same letters") << true << "LÁCTEOS" << "LÁCTEOS" << "";
        QTest::newRow("rename, case only") << true << "bebidas" << "Bebidas" << "";
        QTest::newRow("rename, case only with Ñ") << true << "ÑANDÚ SNACKS" << "Ñandú Snacks" << "";
        QTest::newRow("rename, distinct") << true << "frutas secas" << "" << "FRUTAS SECAS";
        // The edited row must be left out of the comparison, otherwise "frutas" would be refused
        // because of "Frutas" itself.
        QTest::newRow("rename, its own name") << true << "frutas" << "" << "FRUTAS";
    }

    void namesFollowOneRule()
    {
        QFETCH(bool, rename);
        QFETCH(QString, typed);
        QFETCH(QString, holder);
        QFETCH(QString, stored);
        wireLocal(0);
        // The rows are written straight into the table, because the dialog would store them in
        // upper case and the mixed-case names could not be set up.
        auto db = DatabaseHelper::instance().database();
        for (const char *name : {"Bebidas", "Ñandú Snacks", "LÁCTEOS", "Frutas"})
            Sql::insert(db, QStringLiteral("categories"),
                        {{"name", QString::fromUtf8(name)}, {"status", 1}, {"sync_status", "SYNCED"},
                         {"created_at", QStringLiteral("2025-03-01T09:00:00.000Z")},
                         {"updated_at", QStringLiteral("2025-03-01T09:00:00.000Z")}});
        auto controller = started();
        // The id is taken before the save, since an accepted rename changes the name by which the
        // row was found.
        const auto frutas = storedNamed(QStringLiteral("Frutas"));
        QVERIFY(frutas);
        if (rename)
            controller->openDialog(*frutas->id);
        else
            controller->openDialog();

        const bool saved = save(*controller, typed);
        // An empty holder means that nobody has the name, so the save is expected to succeed
        // exactly then.
        QCOMPARE(saved, holder.isEmpty());
        if (!saved) {
            QTRY_COMPARE(messages(SnackbarType::error),
                         QStringList{QStringLiteral("Ya existe una categoría con el nombre \"%1\"").arg(holder)});
            QVERIFY(controller->dialogOpen());
            // A refusal must neither add a fifth row nor touch "Frutas", whichever of the two
            // dialogs was open.
            QCOMPARE(m_store->getAllItems().size(), 4);
            QCOMPARE(m_store->getItemById(*frutas->id)->name, QStringLiteral("Frutas"));
            return;
        }
        const auto row = storedNamed(stored);
        QVERIFY(row);
        // A rename keeps the four rows, a new category makes five; the id check then shows that
        // the same row was changed and not replaced.
        QCOMPARE(m_store->getAllItems().size(), rename ? 4 : 5);
        if (rename)
            QCOMPARE(row->id, frutas->id);
        QVERIFY(!controller->dialogOpen());
    }

    // Mode 2 with the back office reachable: each save is pushed at once,
    // so the row gets its back-office id.
    void serverModeSendsEachSave()
    {
        // The double is started before wireLocal(2), which takes the provider's address from it.
        m_double = std::make_unique<BackofficeDouble>();
        QVERIFY(m_double->start());
        BackofficeAddress::setTemplate(m_double->baseUrl());
        TestSupport::useMemoryCredentials();
        // The double gets a token it accepts, and the hook below reports the session as valid, so
        // a push is not held back for want of a sign-in.
        CredentialStore::shared()->setToken(m_double->validToken());
        ApiClientBase::SessionHooks hooks;
        hooks.isTokenValid = [] { return true; };
        ApiClientBase::setSessionHooks(hooks);
        wireLocal(2);
        // Only the category repository is filled in. The service goes into the container before
        // the controller is started, so that the controller can find it.
        SyncService::Repositories repos;
        repos.categories = m_repo;
        Container::put(std::make_shared<SyncService>(repos, m_connectivity));
        auto controller = started();
        QVERIFY(controller->syncService());

        controller->openDialog();
        QVERIFY(save(*controller, QStringLiteral("snacks")));
        const auto stored = storedNamed(QStringLiteral("SNACKS"));
        QVERIFY(stored);
        // Checked without polling: the push is part of the awaited save, so the row already has
        // its back-office id and the SYNCED mark when the save returns.
        QCOMPARE(stored->syncStatus, QStringLiteral("SYNCED"));
        QVERIFY(stored->remoteId);
        const auto record = m_double->record(QStringLiteral("categories"), *stored->remoteId);
        QVERIFY(record);
        QCOMPARE(record->value("name").toString(), QStringLiteral("SNACKS"));

        m_messages.confirmAnswers = {true};
        QVERIFY(await(controller->deleteCategoryAsync(*stored->id)));
        // Polled for, as the double may learn of the deletion later. Its record stays as well and
        // only loses its status.
        QTRY_VERIFY(!m_double->record(QStringLiteral("categories"), *stored->remoteId)->value("status").toBool());
    }

    // Mode 1: the shop server stores the saves; its refusals and a failed
    // deletion reach the user as errors.
    void clientModeGoesThroughTheShopServer()
    {
        wireClient();
        auto controller = started();
        // The store on the server's side of the connection. Comparing with it shows that a save
        // really arrived, not just that the client's list changed.
        auto server = Container::find<CategoryLocalDataSource>();

        controller->openDialog();
        QVERIFY(save(*controller, QStringLiteral("bebidas")));
        QTRY_COMPARE(namesOf(controller->categories()), QStringList{QStringLiteral("BEBIDAS")});
        QCOMPARE(namesOf(server->getAllItems()), QStringList{QStringLiteral("BEBIDAS")});
        controller->openDialog();
        QVERIFY(save(*controller, QStringLiteral("abarrotes")));
        QTRY_COMPARE(controller->categories().size(), 2);

        controller->openDialog();
        // The refusal is decided on the server, yet the user reads the same text as on a device
        // with its own database.
        QVERIFY(!save(*controller, QStringLiteral("BEBIDAS")));
        QTRY_COMPARE(messages(SnackbarType::error),
                     QStringList{QStringLiteral("Ya existe una categoría con el nombre \"BEBIDAS\"")});
        QVERIFY(controller->dialogOpen());
        controller->closeDialog();

        // The category created last comes first in the list, so this is ABARROTES. The fallback of
        // -1 would match no row.
        const qint64 abarrotes = controller->categories().first().id.value_or(-1);
        QCOMPARE(controller->categories().first().name, QStringLiteral("ABARROTES"));
        controller->openDialog(abarrotes);
        // Refused, so the dialog stays open and the next save can go straight into it.
        QVERIFY(!save(*controller, QStringLiteral("bebidas")));
        QCOMPARE(server->getItemById(abarrotes)->name, QStringLiteral("ABARROTES"));
        QVERIFY(save(*controller, QStringLiteral("abarrotes finos")));
        QCOMPARE(server->getItemById(abarrotes)->name, QStringLiteral("ABARROTES FINOS"));

        m_messages.confirmAnswers = {true};
        QVERIFY(await(controller->deleteCategoryAsync(abarrotes)));
        QVERIFY(!server->getItemById(abarrotes)->status);
        QTRY_COMPARE(namesOf(controller->categories()), QStringList{QStringLiteral("BEBIDAS")});
        QTRY_VERIFY(messages(SnackbarType::success).contains(QStringLiteral("Categoría eliminada")));

        // Gone from the server meanwhile: the 404 is an error, not a success.
        const qint64 bebidas = controller->categories().first().id.value_or(-1);
        QSqlQuery query(DatabaseHelper::instance().database());
        // Deleted behind the client's back: its list still shows the category, but the server no
        // longer has a row for it.
        QVERIFY(query.exec(QStringLiteral("DELETE FROM categories WHERE id = %1").arg(bebidas)));
        const int successes = int(messages(SnackbarType::success).size());
        m_messages.confirmAnswers = {true};
        QVERIFY(!await(controller->deleteCategoryAsync(bebidas)));
        QTRY_COMPARE(messages(SnackbarType::error).last(), QStringLiteral("Error al eliminar categoría"));
        // A wrong success message could come late, so the event loop runs a little longer before
        // its absence is checked.
        QTest::qWait(20);
        QCOMPARE(messages(SnackbarType::success).size(), successes);
    }

    // Page jumps read the page directly; a plain reload stays on it, a
    // user's refresh goes back to page 1, and a search settles on page 1.
    void pagesOfTheList()
    {
        wireLocal(0);
        seed(25);
        auto controller = started();
        // 25 categories at ten a page make three pages, newest first: 25 to 16, 15 to 06, and 05
        // to 01.
        QCOMPARE(controller->totalPages(), 3);
        QCOMPARE(controller->categories().first().name, QStringLiteral("CATEGORÍA 25"));

        controller->changePage(3);
        QTRY_COMPARE(controller->categories().size(), 5);
        QCOMPARE(controller->currentPage(), 3);
        // A jump drops the pages loaded before, so the loaded range starts and ends at page 3.
        QCOMPARE(controller->firstLoadedPage(), 3);
        QCOMPARE(controller->lastLoadedPage(), 3);
        QCOMPARE(controller->totalPages(), 3);
        // Pages 4 and 0 lie outside 1 to 3, and both requests leave the list where it is.
        controller->changePage(4);
        controller->changePage(0);
        QCOMPARE(controller->currentPage(), 3);

        await(TestSupport::caughtVoid(controller->refreshData()));
        QTRY_COMPARE(controller->categories().first().name, QStringLiteral("CATEGORÍA 05"));
        QCOMPARE(controller->currentPage(), 3);

        // Unlike refreshData() above, which read page 3 again, this returns to the first page.
        controller->refresh();
        QTRY_COMPARE(controller->categories().first().name, QStringLiteral("CATEGORÍA 25"));
        QCOMPARE(controller->currentPage(), 1);
        QVERIFY(!controller->isRefreshing());

        // The search ignores case and looks inside the name: "a 0" matches "CATEGORÍA 01" to
        // "CATEGORÍA 09", nine rows, but not 10 or 20, whose first digit is no zero.
        controller->search(QStringLiteral("a 0"));
        QTRY_COMPARE(controller->totalCount(), 9);
        QCOMPARE(controller->currentPage(), 1);
    }
};

QTEST_MAIN(TestCategoriesController)
#include "test_categories_controller.moc"
