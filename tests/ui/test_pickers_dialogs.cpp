// The category and customer pickers' lists over a real SQLite file, and
// over a shop server that cannot be reached: the all entry first, the
// search, the fallback to the all entry alone, the tagged registration.

#include "ui/pickers/picker_dialog_controller.h"

#include "remote/category_repository.h"
#include "remote/credential_store.h"
#include "memory_credentials.h"
#include "local/database_helper.h"
#include "remote/person_repository.h"
#include "local/sql.h"

#include "core/app_paths.h"
#include "core/container.h"

#include "await_task.h"

#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

using TestSupport::outcome;

namespace {

// Runs the category and customer picker controllers without a window and checks the rows they
// would list. Each test gets an empty data folder, fills SQLite tables directly, registers
// repositories in the container and then waits for a controller's load to finish before reading
// its items. Repositories have to be registered before a controller loads, and everything shared
// through the container, the credentials and the app paths is undone after each test. The one
// fixed timestamp makes seeded rows equal by date, so an expected order cannot come from it.
const QString PickersDialogsStamp = QStringLiteral("2025-03-07T09:00:00.000Z");

// Reduces the rows to their names in list order, so one comparison checks the content, the order
// and the place of the all entry together.
QStringList names(const PickerDialogController &controller)
{
    QStringList out;
    for (const QVariantMap &row : controller.items())
        out << row.value(QStringLiteral("name")).toString();
    return out;
}

// Inserts the rows in the order given and sets no id. The tests rely on that order, because they
// expect the last category inserted to be listed first.
void seedCategories(const QStringList &categories)
{
    auto db = DatabaseHelper::instance().database();
    for (const QString &name : categories)
        Sql::insert(db, QStringLiteral("categories"), {{"name", name}, {"created_at", PickersDialogsStamp}, {"updated_at", PickersDialogsStamp}});
}

// Call it once per test: it inserts document type 1, which each person row refers to, and restarts
// its numbering. The first customer gets the number 45678901, the second 45678902.
void seedCustomers(const QStringList &customers)
{
    auto db = DatabaseHelper::instance().database();
    Sql::insert(db, QStringLiteral("cat_identity_document_types"), {{"id", "1"}, {"description", "DNI"}});
    int n = 0;
    for (const QString &name : customers)
        Sql::insert(db, QStringLiteral("persons"),
                    {{"name", name}, {"number", QStringLiteral("4567890%1").arg(++n)}, {"identity_document_type_id", "1"},
                     {"type", "customers"}, {"created_at", PickersDialogsStamp}, {"updated_at", PickersDialogsStamp}});
}

} // namespace

class TestPickersDialogs : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir;

    // Gives both repositories a local data source beside the API provider, so the seeded tables
    // can answer. The API address is on the loopback interface, which keeps a request from leaving
    // the machine.
    void registerLocal()
    {
        const QString api = QStringLiteral("http://127.0.0.1:9/api/");
        Container::put(std::make_shared<CategoryRepository>(std::make_shared<CategoryApiProvider>(api),
                                                            std::make_shared<CategoryLocalDataSource>()));
        Container::put(std::make_shared<PersonRepository>(std::make_shared<PersonApiProvider>(api),
                                                          std::make_shared<PersonLocalDataSource>()));
    }

private slots:
    void init()
    {
        // A new folder per test means a new database file, so rows seeded by one test cannot
        // appear in the next. The root is moved before a test first asks for the database.
        m_dir = std::make_unique<QTemporaryDir>();
        AppPaths::setRoot(m_dir->path());
        Container::reset();
        TestSupport::useMemoryCredentials();
    }

    void cleanup()
    {
        // The order matters: registered objects go first, then those waiting in deleteLater, which
        // need this explicit call because no event loop runs between tests. After that the
        // database can be deleted, and the folder goes last because the file lies in it.
        Container::reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        DatabaseHelper::deleteDatabase();
        CredentialStore::setShared(nullptr);
        AppPaths::resetRoot();
        m_dir.reset();
    }

    void categoriesStartWithTodasAndSearch()
    {
        registerLocal();
        QStringList many;
        for (int i = 1; i <= 12; ++i)
            many << QStringLiteral("Categoría %1").arg(i);
        // This makes 14 categories, more than one page, so the first load shows 10 of them plus
        // the all entry.
        seedCategories(many + QStringList{"Bebidas", "Bebidas frías"});

        CategoryDialogController controller;
        QCOMPARE(outcome(controller.fetchCategories()), QStringLiteral("ok"));
        QCOMPARE(controller.items().size(), 11); // the all entry and the first page of 10
        const QVariantMap all = controller.items().first();
        QCOMPARE(all.value("id").toLongLong(), 0);
        QCOMPARE(all.value("name").toString(), QStringLiteral("Todas"));
        QVERIFY(!controller.isLoading());

        QCOMPARE(outcome(controller.refreshData(QStringLiteral("bebidas"))), QStringLiteral("ok"));
        // The search ignores case, and the all entry stays on top although its name does not
        // match. The two matches come in reverse order of insertion.
        QCOMPARE(names(controller), (QStringList{"Todas", "Bebidas frías", "Bebidas"}));

        QCOMPARE(outcome(controller.refreshData(QStringLiteral("zapatos"))), QStringLiteral("ok"));
        // A search without matches is still a successful load, and the user keeps a way to choose
        // all.
        QCOMPARE(names(controller), QStringList{"Todas"});
    }

    void customersStartWithTodos()
    {
        registerLocal();
        seedCustomers({"Juan Pérez", "María Ñahui"});
        CustomerDialogController controller;
        QCOMPARE(outcome(controller.fetchCustomers()), QStringLiteral("ok"));
        QCOMPARE(names(controller), (QStringList{"Todos", "María Ñahui", "Juan Pérez"}));
        const QVariantMap all = controller.items().first();
        QCOMPARE(all.value("id").toLongLong(), 0);
        // The all entry stands for no person, so its document number is empty.
        QVERIFY(all.value("number").toString().isEmpty());
        QCOMPARE(outcome(controller.refreshData(QStringLiteral("pérez"))), QStringLiteral("ok"));
        QCOMPARE(names(controller), (QStringList{"Todos", "Juan Pérez"}));
    }

    // Id 0 is what marks the all entry. A stored row that already has it takes that place, so the
    // list holds "General" alone and no "Todas" is put before it.
    void aRowWithIdZeroIsNotDoubled()
    {
        registerLocal();
        auto db = DatabaseHelper::instance().database();
        Sql::insert(db, QStringLiteral("categories"),
                    {{"id", 0}, {"name", "General"}, {"created_at", PickersDialogsStamp}, {"updated_at", PickersDialogsStamp}});
        CategoryDialogController controller;
        QCOMPARE(outcome(controller.fetchCategories()), QStringLiteral("ok"));
        QCOMPARE(names(controller), QStringList{"General"});
    }

    void failedLoadsLeaveOnlyTheAllEntry()
    {
        // Client mode against a shop server that refuses the connection.
        QTcpServer closed;
        // Listening for a moment makes the system hand out a free port. Once the server is closed,
        // a connection to that port is refused at once instead of waiting for a timeout.
        QVERIFY(closed.listen(QHostAddress::LocalHost));
        const QString api = QStringLiteral("http://127.0.0.1:%1/api/").arg(closed.serverPort());
        closed.close();
        // With no local data source there is nothing to fall back on, so the failed request
        // decides the result.
        Container::put(std::make_shared<CategoryRepository>(std::make_shared<CategoryApiProvider>(api), nullptr));

        CategoryDialogController categories;
        // The task ends in "ok" although the request failed: the controller absorbs the error and
        // the picker stays usable.
        QCOMPARE(outcome(categories.fetchCategories()), QStringLiteral("ok"));
        QCOMPARE(names(categories), QStringList{"Todas"});
        QCOMPARE(outcome(categories.refreshData(QStringLiteral("x"))), QStringLiteral("ok"));
        QCOMPARE(names(categories), QStringList{"Todas"});
        QVERIFY(!categories.isLoading());

        // No customer repository at all.
        CustomerDialogController customers;
        // The container was reset before this test and only the category repository was put back,
        // so the customer picker has to cope with finding none.
        QCOMPARE(outcome(customers.fetchCustomers()), QStringLiteral("ok"));
        QCOMPARE(names(customers), QStringList{"Todos"});
    }

    void dialogsRegisterUnderTheirTags()
    {
        registerLocal();
        seedCategories({"Abarrotes"});
        auto *first = CategoryDialogController::open();
        QVERIFY(Container::isRegistered<CategoryDialogController>(CategoryDialogController::Tag));
        // Opening starts the load but does not wait for it, hence the retrying comparison.
        QTRY_COMPARE(names(*first), (QStringList{"Todas", "Abarrotes"}));
        // Dismissed without choosing: the next opening reuses it, unfiltered.
        QCOMPARE(outcome(first->refreshData(QStringLiteral("zzz"))), QStringLiteral("ok"));
        // The pointer must be the same as before. The "zzz" search had left only "Todas", so
        // seeing "Abarrotes" again proves that reopening loaded the list without the filter.
        QCOMPARE(CategoryDialogController::open(), first);
        QTRY_COMPARE(names(*first), (QStringList{"Todas", "Abarrotes"}));
        CategoryDialogController::close();
        QVERIFY(!Container::isRegistered<CategoryDialogController>(CategoryDialogController::Tag));

        CustomerDialogController::open();
        QVERIFY(Container::isRegistered<CustomerDialogController>(CustomerDialogController::Tag));
        CustomerDialogController::close();
        QVERIFY(!Container::isRegistered<CustomerDialogController>(CustomerDialogController::Tag));
    }
};

// A core application is enough here, since the controllers are used without any widget or window.
QTEST_GUILESS_MAIN(TestPickersDialogs)
#include "test_pickers_dialogs.moc"
