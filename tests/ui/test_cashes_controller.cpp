// The cash controller over a real database file and the back-office double
// on 127.0.0.1: the users offered by the cash form (every page of them), the
// administrator test, preparing, validating and saving the cash form (new
// and edited sessions, refusals and their messages), the pre-check before
// the form opens, the own open session, and the list filters.

#include "ui/cashes/cashes_controller.h"

#include "backoffice_fixture.h"
#include "remote/cash_api_provider.h"
#include "local/cash_local_data_source.h"
#include "remote/cash_repository.h"
#include "remote/connectivity_service.h"
#include "scripted_connectivity.h"
#include "remote/credential_store.h"
#include "local/database_helper.h"
#include "remote/user_api_provider.h"
#include "local/user_local_data_source.h"
#include "remote/user_repository.h"

#include "core/container.h"
#include "core/preferences.h"

#include "await_task.h"
#include "ui_messages_double.h"

#include <QTest>

using TestSupport::await;

namespace {

// Builds a local time in March 2025, at nine o'clock unless an hour is given. The day and hour
// must form a real date, because the result of DateTime::local is dereferenced directly.
DateTime at(int day, int hour = 9)
{
    return *DateTime::local(2025, 3, day, hour);
}

} // namespace

// The tests share one order of calls: init() prepares the fixture, wire() creates the data sources
// and repositories, addUser() and addSession() store rows through them, and started() brings up
// the controller over those rows. Calling the add helpers before wire() would dereference null
// pointers. Storing rows before started() lets the controller's first load find them.
class TestCashesController : public QObject
{
    Q_OBJECT

    std::unique_ptr<BackofficeFixture> m_fixture;
    // Borrowed from m_fixture, which is reset last in cleanup(). Nothing here deletes it, and it
    // must not be used after that reset.
    BackofficeDouble *m_double = nullptr;
    // Registered by address with UiMessages in init() and unregistered in cleanup(). It records
    // the texts shown and supplies the answers to confirmation questions.
    UiMessagesDouble m_messages;
    // The same object that wire() hands to the cash repository, so a test can store rows behind
    // the controller's back and read what a save or deletion really left in the table.
    std::shared_ptr<CashLocalDataSource> m_cashes;
    std::shared_ptr<UserLocalDataSource> m_users;
    std::shared_ptr<CashRepository> m_cashRepo;

    // Builds the whole chain from data source to repository and registers the repositories in the
    // container, where the controller is obtained later. The providers point at the back-office
    // double in both modes; what differs is the scripted connectivity, so an offline test runs
    // with the double still listening.
    void wire(bool online)
    {
        auto connectivity = std::make_shared<ConnectivityService>(
            std::make_unique<ScriptedConnectivitySource>(online));
        connectivity->onInit();
        // The connected state is awaited rather than read once, since it may arrive through the
        // event loop after onInit(). An online test would otherwise start its controller while the
        // service still reports no connection.
        if (online)
            QTRY_VERIFY(connectivity->isConnected());
        Container::put(connectivity);
        m_cashes = std::make_shared<CashLocalDataSource>();
        m_users = std::make_shared<UserLocalDataSource>();
        m_cashRepo = std::make_shared<CashRepository>(std::make_shared<CashApiProvider>(m_double->apiUrl()), m_cashes,
                                                      connectivity);
        Container::put(m_cashRepo);
        Container::put(std::make_shared<UserRepository>(std::make_shared<UserApiProvider>(m_double->apiUrl()), m_users));
    }

    // The remote id is what ties a stored user to the sign-in: user 7 is the signed-in one as long
    // as the "remoteUserId" preference holds "7". The default type makes a user who is no
    // administrator.
    void addUser(qint64 remoteId, const QString &name, const QString &type = QStringLiteral("vendor"))
    {
        User user;
        user.remoteId = remoteId;
        user.name = name;
        user.type = type;
        user.email = QStringLiteral("u%1@tienda.pe").arg(remoteId);
        user.establishmentId = 1;
        user.createdAt = at(1);
        user.updatedAt = at(1);
        m_users->insertItem(user);
    }

    // Stores a session opened at nine on the given day of March 2025. The user id is the
    // back-office one and needs no matching addUser() call; filtersAndSearch() uses user 8 without
    // storing such a user. Without a remoteId the row stands for a session the back office does
    // not know yet.
    void addSession(qint64 userId, const QString &user, bool open, const QString &reference, int day,
                    std::optional<qint64> remoteId = std::nullopt)
    {
        Cash cash;
        cash.remoteId = remoteId;
        cash.userId = userId;
        cash.user = user;
        cash.dateOpening = at(day);
        cash.timeOpening = Cash::Duration(9 * 3600);
        cash.beginningBalance = 50.0;
        cash.state = open;
        // A closed session gets both closing fields, at 18:00 of its opening day; an open one
        // leaves them unset. The state flag and these fields must agree for the row to be a
        // plausible session.
        if (!open) {
            cash.dateClosed = at(day, 18);
            cash.timeClosed = Cash::Duration(18 * 3600);
        }
        cash.referenceNumber = reference;
        cash.createdAt = at(day);
        cash.updatedAt = at(day);
        m_cashes->insertItem(cash);
    }

    // A started controller, its first page and users in.
    std::shared_ptr<CashesController> started()
    {
        auto controller = ensureCashesController();
        controller->setTimings({0, 0, 0});
        // QTRY_VERIFY contains a bare return on failure, which does not compile in a function that
        // returns a value, hence the lambda. A timeout is recorded as a test failure, but it
        // leaves just the lambda and started() carries on.
        [&] { QTRY_VERIFY(!controller->isLoading()); }();
        [&] { QTRY_VERIFY(!controller->staff()->userNames().isEmpty()); }();
        QTest::qWait(20); // the administrator test and its reload
        return controller;
    }

    QStringList messages(SnackbarType type) const { return m_messages.texts(type); }

private slots:
    // Runs before each test function and each data row. The container is emptied before new
    // objects are put in it, and the message double is replaced so that counts of shown texts
    // start from zero.
    void init()
    {
        Container::reset();
        m_fixture = std::make_unique<BackofficeFixture>();
        m_double = m_fixture->backoffice();
        QVERIFY(m_fixture->start());
        Preferences::instance()->setInt(QStringLiteral("selectedMode"), 0);
        // Kept as text, and compared with the users' remote ids. Tests that need another signed-in
        // user overwrite it before started(), so that the controller's first load already sees the
        // new value.
        Preferences::instance()->setString(QStringLiteral("remoteUserId"), QStringLiteral("7"));
        m_messages = UiMessagesDouble();
        UiMessages::setCurrent(&m_messages);
    }

    // Tears down from the users of a service to the service itself. The container goes first,
    // while the message double and the fixture still exist for objects being destroyed; the data
    // sources follow, and the fixture goes last.
    void cleanup()
    {
        Container::reset();
        // Delivers pending deleteLater() requests now, so that those objects are destroyed while
        // the fixture is still there, not during the next test.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QTest::qWait(20);
        m_cashRepo.reset();
        m_cashes.reset();
        m_users.reset();
        UiMessages::setCurrent(nullptr);
        // Undoes DateTime::setClock() from tests that fix the time. Without it the following tests
        // would also run at midday on 10 March 2025.
        DateTime::resetClock();
        m_fixture.reset();
    }

    // With more users than one page holds, the form still offers every
    // one of them (sorted, one entry per name): the twelfth cashier, the
    // signed-in one, must be able to open a session.
    void userListHoldsEveryActiveUser()
    {
        wire(false);
        // The number is padded to two digits, giving "Cajero 01" to "Cajero 11", so alphabetical
        // order is also numeric order and the first name is predictable.
        for (int n = 1; n <= 11; ++n)
            addUser(100 + n, QStringLiteral("Cajero %1").arg(n, 2, 10, QLatin1Char('0')));
        addUser(200, QStringLiteral("Cajero 01")); // same name as another
        addUser(7, QStringLiteral("Zoila Ñique"));
        auto controller = started();

        // Eleven cashiers, the second "Cajero 01" and "Zoila Ñique" make 13 users. The repeated
        // name is merged in the name list, which leaves 12.
        QCOMPARE(controller->staff()->users().size(), 13);
        QCOMPARE(controller->staff()->userNames().size(), 12);
        QCOMPARE(controller->staff()->userNames().first(), QStringLiteral("Cajero 01"));
        QCOMPARE(controller->staff()->userNames().last(), QStringLiteral("Zoila Ñique"));

        // A non-administrator: his own name, not a picker.
        QVERIFY(!controller->isAdmin());
        QVERIFY(!controller->form()->canChooseUser());
        QCOMPARE(controller->filters()->selectedUserId(), QStringLiteral("7"));
        // Called without an id, prepareForm() sets up a new session: the signed-in user's name, a
        // balance of "0" and no editing state.
        controller->form()->prepareForm();
        QCOMPARE(controller->form()->user()->text(), QStringLiteral("Zoila Ñique"));
        QCOMPARE(controller->form()->beginningBalance()->text(), QStringLiteral("0"));
        QVERIFY(!controller->form()->isEditing());
    }

    // Being an administrator takes three things: the stored id reads as a number, a user with that
    // remote id exists, and that user's type is "admin" in upper or lower case. The last two rows
    // give user 7 the right type but sign in as "siete" or 99, so the user is not found.
    void administratorsAndEmptyUserLists_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("remoteUserId");
        QTest::addColumn<bool>("admin");
        QTest::newRow("admin any case") << "ADMIN" << "7" << true;
        QTest::newRow("vendor") << "vendor" << "7" << false;
        QTest::newRow("id not a number") << "admin" << "siete" << false;
        QTest::newRow("no such user") << "admin" << "99" << false;
    }

    void administratorsAndEmptyUserLists()
    {
        QFETCH(QString, type);
        QFETCH(QString, remoteUserId);
        QFETCH(bool, admin);
        Preferences::instance()->setString(QStringLiteral("remoteUserId"), remoteUserId);
        wire(false);
        addUser(3, QStringLiteral("Ana Ríos"));
        addUser(7, QStringLiteral("Mario Soto"), type);
        auto controller = started();
        // The administrator test finishes after the controller is created, so a true result has to
        // be awaited. For the false rows this check passes at once, and it is the pause in
        // started() that gives a wrong true result time to appear.
        QTRY_COMPARE(controller->isAdmin(), admin);
        if (admin) {
            // The administrator's own name is preselected in the picker.
            QVERIFY(controller->filters()->selectedUserId().isEmpty());
            QVERIFY(controller->form()->canChooseUser());
            controller->form()->prepareForm();
            QCOMPARE(controller->form()->user()->text(), QStringLiteral("Mario Soto"));
        } else {
            // For someone who is no administrator the user filter is set to the stored preference
            // as it stands, even when it is "siete" or matches no user.
            QCOMPARE(controller->filters()->selectedUserId(), remoteUserId);
        }
    }

    // With an empty user table the name list falls back to the single entry "Admin". That entry is
    // also what lets started() get past its wait for a list that is not empty.
    void noUsersOfferAdmin()
    {
        wire(false);
        auto controller = started();
        QCOMPARE(controller->staff()->userNames(), QStringList{QStringLiteral("Admin")});
    }

    // Offline, a new session is stored as pending creation with what the
    // form holds; the form empties and the success message follows.
    void opensSessionOffline()
    {
        wire(false);
        addUser(7, QStringLiteral("Mario Soto"));
        auto controller = started();
        controller->form()->prepareForm();
        // The surrounding spaces are there to be trimmed: "  REF-9 " has to be stored as "REF-9".
        controller->form()->referenceNumber()->setText(QStringLiteral("  REF-9 "));
        // validateAndSave() yields 1 when the session was stored and 0 when the form was refused;
        // the other tests rely on the same two values.
        QCOMPARE(await(controller->form()->validateAndSave()), 1);

        const QList<Cash> stored = m_cashes->getAllItems();
        QCOMPARE(stored.size(), 1);
        QCOMPARE(stored.first().userId, qint64(7));
        QVERIFY(stored.first().state);
        QCOMPARE(stored.first().beginningBalance, 0.0);
        QCOMPARE(stored.first().referenceNumber.value_or(QString()), QStringLiteral("REF-9"));
        QCOMPARE(stored.first().syncStatus, QStringLiteral("PENDING_CREATE"));
        QVERIFY(controller->form()->user()->text().isEmpty());
        QVERIFY(controller->form()->beginningBalance()->text().isEmpty());
        QVERIFY(!controller->isBusy());
        QTRY_COMPARE(messages(SnackbarType::success), QStringList{QStringLiteral("Caja aperturada exitosamente")});
        // The own open session is refreshed after the save, so it is awaited. It is the state that
        // makes the second attempt below fail.
        QTRY_VERIFY(controller->hasMyOpenCash());
        QCOMPARE(controller->myOpenCash()->referenceNumber.value_or(QString()), QStringLiteral("REF-9"));

        // A second one for the same user is refused; the form keeps its text.
        controller->form()->prepareForm();
        controller->form()->beginningBalance()->setText(QStringLiteral("20"));
        QCOMPARE(await(controller->form()->validateAndSave()), 0);
        QCOMPARE(m_cashes->getAllItems().size(), 1);
        QCOMPARE(controller->form()->beginningBalance()->text(), QStringLiteral("20"));
        QCOMPARE(controller->form()->user()->text(), QStringLiteral("Mario Soto"));
        QTRY_COMPARE(messages(SnackbarType::warning).size(), 1);
        // This refusal at saving time carries no warning sign at the start, unlike the message of
        // the pre-check in preCheckBeforeTheForm(), which does.
        QVERIFY(!messages(SnackbarType::warning).first().startsWith(QStringLiteral("⚠️")));
    }

    // A balance or user that fails its own check puts an error on that field. "Nadie" passes both
    // field checks and fails later, when the name is looked up among the users, so it shows a
    // message and leaves the fields without errors. An empty user and one made of spaces have
    // different texts, while "-5" and "diez" share one.
    void refusedForms_data()
    {
        QTest::addColumn<QString>("balance");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("balanceError");
        QTest::addColumn<QString>("userError");
        QTest::addColumn<QString>("message");
        QTest::newRow("empty balance") << "  " << "Mario Soto" << "El saldo inicial es requerido" << "" << "";
        QTest::newRow("negative") << "-5" << "Mario Soto" << "El saldo inicial debe ser un número válido" << "" << "";
        QTest::newRow("not a number") << "diez" << "Mario Soto" << "El saldo inicial debe ser un número válido" << ""
                                      << "";
        QTest::newRow("no user") << "10" << "" << "" << "El usuario es obligatorio" << "";
        QTest::newRow("blank user") << "10" << "   " << "" << "El usuario es requerido" << "";
        QTest::newRow("unknown user") << "10" << "Nadie"
                                      << ""
                                      << ""
                                      << "Error: No se encontró información del usuario seleccionado. Intente recargar.";
    }

    void refusedForms()
    {
        QFETCH(QString, balance);
        QFETCH(QString, user);
        QFETCH(QString, balanceError);
        QFETCH(QString, userError);
        QFETCH(QString, message);
        wire(false);
        // Signed in as an administrator, the case in which the form lets the user be chosen.
        addUser(7, QStringLiteral("Mario Soto"), QStringLiteral("admin"));
        auto controller = started();
        controller->form()->prepareForm();
        controller->form()->beginningBalance()->setText(balance);
        controller->form()->user()->setText(user);
        QCOMPARE(await(controller->form()->validateAndSave()), 0);
        QCOMPARE(controller->form()->beginningBalance()->error(), balanceError);
        QCOMPARE(controller->form()->user()->error(), userError);
        // A refused form must keep exactly what was typed, blanks included, so that the person can
        // correct it.
        QCOMPARE(controller->form()->beginningBalance()->text(), balance);
        QCOMPARE(controller->form()->user()->text(), user);
        QVERIFY(m_cashes->getAllItems().isEmpty());
        QVERIFY(!controller->isBusy());
        if (!message.isEmpty())
            QTRY_COMPARE(messages(SnackbarType::error), QStringList{message});
        // Choosing a user empties its error.
        controller->form()->chooseUser(QStringLiteral("Mario Soto"));
        QVERIFY(controller->form()->user()->error().isEmpty());
    }

    // The session goes to the first user of that name; a user without a
    // back-office id opens it as user 1.
    void sessionUserIds()
    {
        // User 9 signs in as an administrator in order to open sessions for others. The rule of
        // one open session counts per user, so the two saves below, for users 31 and 1, do not
        // block each other.
        Preferences::instance()->setString(QStringLiteral("remoteUserId"), QStringLiteral("9"));
        wire(false);
        addUser(9, QStringLiteral("Jefa"), QStringLiteral("admin"));
        addUser(31, QStringLiteral("Luis"));
        addUser(32, QStringLiteral("Luis"));
        // Built by hand because addUser() always sets a remote id, and this case needs a user
        // without one.
        User noRemote;
        noRemote.name = QStringLiteral("Sin Id");
        noRemote.type = QStringLiteral("vendor");
        noRemote.establishmentId = 1;
        m_users->insertItem(noRemote);
        auto controller = started();
        QTRY_VERIFY(controller->isAdmin());

        controller->form()->prepareForm();
        controller->form()->chooseUser(QStringLiteral("Luis"));
        QCOMPARE(await(controller->form()->validateAndSave()), 1);
        controller->form()->prepareForm();
        controller->form()->chooseUser(QStringLiteral("Sin Id"));
        QCOMPARE(await(controller->form()->validateAndSave()), 1);
        QList<qint64> ids;
        for (const Cash &cash : m_cashes->getAllItems())
            ids << cash.userId;
        // Sorted so that the comparison does not depend on the order in which the rows are read
        // back.
        std::sort(ids.begin(), ids.end());
        QCOMPARE(ids, (QList<qint64>{1, 31}));
    }

    // An edit keeps the session's opening, state and ids, and waits to be
    // pushed.
    void editsSession()
    {
        wire(false);
        addUser(7, QStringLiteral("Mario Soto"));
        // The session is still open, which would make a new session for user 7 be refused. Saving
        // it as an edit must go through all the same.
        addSession(7, QStringLiteral("Mario Soto"), true, QStringLiteral("A-1"), 3);
        auto controller = started();
        QTRY_COMPARE(controller->cashes().size(), 1);
        const Cash before = controller->cashes().first();
        controller->form()->prepareForm(*before.id);
        // The row to edit is loaded after prepareForm() returns, so the fields may be read once
        // isEditing() is true. The stored 50.0 then shows with two decimals, unlike the plain "0"
        // of a new form.
        QTRY_VERIFY(controller->form()->isEditing());
        QCOMPARE(controller->form()->beginningBalance()->text(), QStringLiteral("50.00"));
        QCOMPARE(controller->form()->referenceNumber()->text(), QStringLiteral("A-1"));
        controller->form()->beginningBalance()->setText(QStringLiteral("75.5"));
        controller->form()->referenceNumber()->setText(QStringLiteral("A-2"));
        QCOMPARE(await(controller->form()->validateAndSave()), 1);

        // Read from the table, not from the controller's list, to prove what was stored.
        const Cash after = *m_cashes->getItemById(*before.id);
        QCOMPARE(after.beginningBalance, 75.5);
        QCOMPARE(after.referenceNumber.value_or(QString()), QStringLiteral("A-2"));
        QCOMPARE(after.dateOpening, before.dateOpening);
        QCOMPARE(after.state, true);
        QCOMPARE(after.syncStatus, QStringLiteral("PENDING_UPDATE"));
        QTRY_COMPARE(messages(SnackbarType::success), QStringList{QStringLiteral("Caja actualizada exitosamente")});
    }

    // Online, opening a new session first asks the back office whether the
    // signed-in user has one open: then only a warning, no form.
    void preCheckBeforeTheForm()
    {
        DateTime::setClock([] { return at(10, 12); });
        // The session exists on the back office's side and is not added to the local table, so the
        // refusal depends on asking the back office. The clock was set first, to midday of the day
        // this session was opened.
        m_double->seed(QStringLiteral("cash"),
                       {{{"id", 55}, {"user_id", 7}, {"date_opening", at(10, 8).toIsoString()},
                         {"time_opening", "08:15:00"}, {"beginning_balance", 10.0}, {"final_balance", 0.0},
                         {"income", 0.0}, {"state", true}, {"reference_number", QVariant()},
                         {"created_at", at(10, 8).toIsoString()}, {"updated_at", at(10, 8).toIsoString()}}});
        wire(true);
        addUser(7, QStringLiteral("Mario Soto"));
        auto controller = started();
        QVERIFY(!await(controller->form()->toCashForm()));
        QVERIFY(!controller->form()->cashFormDialogOpen());
        QVERIFY(!controller->form()->isCheckingOpenCash());
        // The null reference shows as "S/N". The hour comes from date_opening, 08:00, and not from
        // time_opening, which is deliberately different at 08:15.
        QTRY_COMPARE(messages(SnackbarType::warning),
                     QStringList{QStringLiteral("⚠️ Ya tienes una caja aperturada (Ref: S/N — Apertura: 2025-03-10 "
                                                "08:00). Cierra la caja actual antes de abrir una nueva.")});
    }

    // Without a connection the back office cannot be asked, so the form opens anyway, with its
    // offline warning on. Its session is then stored to be created on the back office later.
    void offlineFormWarns()
    {
        wire(false);
        addUser(7, QStringLiteral("Mario Soto"));
        auto controller = started();
        QVERIFY(await(controller->form()->toCashForm()));
        QVERIFY(controller->form()->cashFormDialogOpen());
        QVERIFY(controller->form()->showOfflineWarning());
        QCOMPARE(controller->form()->user()->text(), QStringLiteral("Mario Soto"));
        QCOMPARE(await(controller->form()->validateAndSave()), 1);
        QCOMPARE(m_cashes->getAllItems().first().syncStatus, QStringLiteral("PENDING_CREATE"));
    }

    // A day picked as the range's end counts whole: a session opened in its
    // last second is listed.
    void aDayCountsUpToItsLastMillisecond()
    {
        wire(false);
        addUser(7, QStringLiteral("Mario Soto"), QStringLiteral("admin"));
        addSession(7, QStringLiteral("Mario Soto"), true, QString(), 4);
        Cash late = m_cashes->getAllItems().first();
        // The copy must lose its local id to be inserted as a second row of its own.
        late.id.reset();
        // 59 * 60 + 59 is 3599 seconds, which takes 23:00:00 to 23:59:59, and 500,000 microseconds
        // add half a second. An end limit at 23:59:59 sharp would miss this session.
        late.dateOpening = at(5, 23).addSeconds(59 * 60 + 59).addMicroseconds(500'000);
        m_cashes->insertItem(late);
        auto controller = started();
        QTRY_COMPARE(controller->cashes().size(), 2);

        // Setting just the first day selects that single day: the range runs from 5 March 00:00 to
        // 23:59:59.999, so the session of 4 March drops out and the late one stays.
        controller->filters()->setOpeningDateFrom(QDate(2025, 3, 5));
        QVERIFY(await(TestSupport::caughtVoid(controller->filters()->applyFiltersAsync())) == QStringLiteral("ok"));
        QTRY_COMPARE(controller->cashes().size(), 1);
        QCOMPARE(controller->cashes().first().dateOpening.fields().day, 5);
    }

    // Filters go to the "cash" context; the search narrows the list shown.
    void filtersAndSearch()
    {
        wire(false);
        addUser(7, QStringLiteral("Mario Soto"), QStringLiteral("admin"));
        // This session fails both filters set below, being closed and opened on day 2. The other
        // one is open, on day 4 and belongs to user 8, so it also shows that an administrator sees
        // sessions of other users.
        addSession(7, QStringLiteral("Mario Soto"), false, QStringLiteral("MAÑANA-1"), 2);
        addSession(8, QStringLiteral("Ana Ñahui"), true, QString(), 4);
        auto controller = started();
        QTRY_COMPARE(controller->cashes().size(), 2);

        controller->filters()->setSelectedState(QStringLiteral("1"));
        controller->filters()->setOpeningDateFrom(QDate(2025, 3, 4));
        QVERIFY(await(TestSupport::caughtVoid(controller->filters()->applyFiltersAsync())) == QStringLiteral("ok"));
        const QVariantMap filters = m_cashRepo->filtersForContext(QStringLiteral("cash"));
        // The form's choice "1" reaches the repository as the text "true".
        QCOMPARE(filters.value("state").toString(), QStringLiteral("true"));
        const QVariantMap range = filters.value("date_opening").toMap();
        // Both limits are converted to local time before comparing, so the check holds whatever
        // offset the stored text carries.
        QCOMPARE(DateTime::parseIso(range.value("start").toString())->toQDateTime().toLocalTime(),
                 QDateTime(QDate(2025, 3, 4), QTime(0, 0)));
        QCOMPARE(DateTime::parseIso(range.value("end").toString())->toQDateTime().toLocalTime(),
                 QDateTime(QDate(2025, 3, 4), QTime(23, 59, 59, 999)));
        QVERIFY(!filters.contains("orderBy"));
        QTRY_COMPARE(controller->cashes().size(), 1);
        QCOMPARE(controller->cashes().first().userId, qint64(8));

        QVERIFY(await(TestSupport::caughtVoid(controller->filters()->resetFiltersAsync())) == QStringLiteral("ok"));
        QTRY_COMPARE(controller->cashes().size(), 2);
        // A session with a reference matches only by it.
        controller->setSearchQuery(QStringLiteral("mario"));
        // "Mario Soto" owns the first session, but its reference "MAÑANA-1" takes precedence over
        // the name, and the second session belongs to someone else, so nothing matches. The next
        // search finds that reference in lower case, Ñ included.
        QCOMPARE(controller->filteredCashes().size(), 0);
        controller->setSearchQuery(QStringLiteral("mañana"));
        QCOMPARE(controller->filteredCashes().size(), 1);
    }

    // A deleted session leaves the administrator's list and its count at
    // once; the next synchronisation still pushes the deletion, and neither
    // that push nor a later pull of the back office's copy brings it back.
    void aDeletedSessionLeavesTheListAtOnce()
    {
        DateTime::setClock([] { return at(10, 12); });
        // Gives the back office's copy the same days, hours, balance and reference that
        // addSession() stores locally, so both sides describe the same closed sessions.
        const auto closedJson = [](qint64 id, int day) {
            return QVariantMap{{"id", id}, {"user_id", 7}, {"date_opening", at(day).toIsoString()},
                               {"time_opening", "09:00:00"}, {"date_closed", at(day, 18).toIsoString()},
                               {"time_closed", "18:00:00"}, {"beginning_balance", 50.0}, {"final_balance", 50.0},
                               {"income", 0.0}, {"state", false}, {"reference_number", QStringLiteral("R%1").arg(id)},
                               {"created_at", at(day).toIsoString()}, {"updated_at", at(day).toIsoString()}};
        };
        m_double->seed(QStringLiteral("cash"), {closedJson(40, 2), closedJson(41, 3)});
        wire(true);
        addUser(7, QStringLiteral("Mario Soto"), QStringLiteral("admin"));
        // The ids 40 and 41 match the seeded ones, which lets a pull recognise these rows instead
        // of adding new ones. The final count of two rows depends on it.
        addSession(7, QStringLiteral("Mario Soto"), false, QStringLiteral("R40"), 2, 40);
        addSession(7, QStringLiteral("Mario Soto"), false, QStringLiteral("R41"), 3, 41);
        auto controller = started();
        QTRY_VERIFY(controller->isAdmin());
        QTRY_COMPARE(controller->cashes().size(), 2);
        QCOMPARE(controller->totalCount(), 2);

        Cash gone;
        for (const Cash &cash : controller->cashes())
            if (cash.remoteId == 41)
                gone = cash;
        // Guards against the loop finding nothing: a default Cash has no id, and deleting it would
        // prove nothing.
        QVERIFY(gone.id);
        // deleteCash() asks for confirmation, so the answer must be in place before the call.
        m_messages.confirmAnswers = {true};
        QVERIFY(await(controller->closing()->deleteCash(gone)));
        QTRY_COMPARE(controller->cashes().size(), 1);
        QCOMPARE(controller->cashes().first().remoteId, std::optional<qint64>(40));
        QCOMPARE(controller->totalCount(), 1);
        // The deletion marks the row instead of removing it, and that mark is what the next push
        // works from.
        QCOMPARE(m_cashes->getItemById(*gone.id)->syncStatus, QStringLiteral("PENDING_DELETE"));

        // The push sends the session closed; the row stays out of the list.
        QCOMPARE(TestSupport::outcome(m_cashRepo->syncLocalChanges()), QStringLiteral("ok"));
        // The single request must carry the back office's id, 41, and not the local row id, or the
        // wrong session would be changed there.
        const auto pushes = m_double->requests(QStringLiteral("POST"), QStringLiteral("synchronizations/cash"));
        QCOMPARE(pushes.size(), 1);
        QCOMPARE(pushes.first().jsonObject().value(QStringLiteral("id")).toLongLong(), 41);
        QCOMPARE(pushes.first().jsonObject().value(QStringLiteral("state")), QVariant(false));
        QCOMPARE(TestSupport::outcome(m_cashRepo->syncRemoteItems(true)), QStringLiteral("ok"));
        QCOMPARE(TestSupport::outcome(controller->refreshData()), QStringLiteral("ok"));
        QTRY_COMPARE(controller->cashes().size(), 1);
        QCOMPARE(controller->totalCount(), 1);
        // Both rows are still in the table and getAllItems() returns them, while the list and its
        // count show one. The deleted session is hidden, not erased.
        QCOMPARE(m_cashes->getAllItems().size(), 2);
    }
};

// Creates the application object and runs the private slots as tests, with init() and cleanup()
// around each and the _data slots feeding their namesakes. The .moc include that follows is needed
// because the Q_OBJECT class is declared in a source file.
QTEST_MAIN(TestCashesController)
#include "test_cashes_controller.moc"
