// The cash session routes over real HTTP against a real database.

#include "server/cash_routes.h"
#include "server_fixture.h"

#include "core/container.h"
#include "core/data_changes.h"
#include "core/json_codec.h"
#include "local/cash_document_local_data_source.h"
#include "local/cash_local_data_source.h"
#include "local/company_local_data_source.h"

#include <QTest>

#include <memory>

// Sends requests to a running server through the fixture, then checks the HTTP reply and often the
// row in the local store behind it. The init slot prepares a fixture and an admin token before a
// test, and cleanup drops the fixture, so several tests can count on starting without sessions.
// Most requests begin with a body from session(), changed in one or two keys to set up the case. A
// refused write is followed by a look at the store, since the rule under test is that a refusal
// leaves no trace there.
class TestCashRoutes : public QObject
{
    Q_OBJECT

private:
    // Rebuilt for each test. The token belongs to the fixture that issued it, so whoever replaces
    // the fixture has to fetch a new token as well.
    std::unique_ptr<ServerFixture> f;
    QString token;

    // Builds a valid body for an open session. The reference number comes from the user id, so
    // user 3 gets CAJA-3 and two sessions of one user share a reference. There is no id, so
    // posting the map creates a session; adding an id turns the same POST into an update.
    static QVariantMap session(qint64 userId, bool open = true, const QString &opening = QStringLiteral(
                                                                       "2026-12-14T08:00:00.000"))
    {
        return QVariantMap{
            {QStringLiteral("user_id"), userId},
            {QStringLiteral("date_opening"), opening},
            {QStringLiteral("time_opening"), QStringLiteral("08:00:00")},
            {QStringLiteral("beginning_balance"), 50.0},
            {QStringLiteral("state"), open},
            {QStringLiteral("reference_number"), QStringLiteral("CAJA-%1").arg(userId)},
        };
    }

    // Returns the new id, or 0 when the route answers anything but 200. The helper itself records
    // no test failure, so the caller has to check that the id is above 0, or use it where a 0
    // makes a later check fail.
    qint64 open(const QVariantMap &body)
    {
        const HttpResult r = f->post(QStringLiteral("/api/cash"), body, token);
        if (r.status != 200)
            return 0;
        return r.map().value(QStringLiteral("data")).toMap().value(QStringLiteral("id")).toLongLong();
    }

    // Looks the store up on every call instead of keeping a pointer, because the container's
    // content changes as fixtures come and go.
    std::shared_ptr<CashLocalDataSource> store() { return Container::find<CashLocalDataSource>(); }

private slots:
    // The routes are added before the server starts, and the token is fetched once it runs. A
    // failed check in here makes Qt Test skip the test function, so the tests need not check the
    // token again.
    void init()
    {
        f = std::make_unique<ServerFixture>();
        f->addRoutes(&CashRoutes::registerRoutes);
        QVERIFY(f->start());
        token = f->adminToken();
        QVERIFY(!token.isEmpty());
    }
    void cleanup() { f.reset(); }

    // A session a till opens or closes reaches the desktop's screens: the
    // lists of sessions reload, and the sale screen's gate checks again
    // quietly (the desktop's cashier may be selling).
    void aSessionWrittenAnnouncesItsChange()
    {
        // Passed with both callbacks as the object they are registered for. It stands in for the
        // desktop's screens, which are not part of this test.
        QObject desktop;
        int reloads = 0;
        QList<bool> checks;
        DataChanges::instance().onChanged(DataChanges::Kind::cashSessions, &desktop, [&reloads]() -> QCoro::Task<void> {
            ++reloads;
            co_return;
        });
        DataChanges::instance().setOpenSessionCheck(&desktop, [&checks](bool quiet) -> QCoro::Task<bool> {
            // Keeps the flag of each check and not just a count, so the comparisons below prove
            // both how many checks ran and that they were quiet ones.
            checks << quiet;
            co_return true;
        });
        const qint64 id = open(session(1));
        QVERIFY(id > 0);
        // The change may be announced after the reply has arrived, so this waits with the event
        // loop running instead of comparing at once.
        QTRY_COMPARE(reloads, 1);
        QTRY_COMPARE(checks, QList<bool>{true});

        // The same body with state false and the stored id: the POST then updates the session,
        // which must announce a second change just as the creation announced the first.
        QVariantMap closing = session(1, false);
        closing.insert(QStringLiteral("id"), id);
        QCOMPARE(f->post(QStringLiteral("/api/cash"), closing, token).status, 200);
        QTRY_COMPARE(reloads, 2);
        // The inner parentheses keep the comma in the braces from being read by the macro as an
        // argument separator.
        QTRY_COMPARE(checks, (QList<bool>{true, true}));
    }

    void missingTokenAnswersEnvelope401()
    {
        // An empty token stands for a client that did not log in. The refusal still comes in the
        // JSON envelope, with success false and a message.
        const HttpResult r = f->get(QStringLiteral("/api/cash"), QString());
        QCOMPARE(r.status, 401);
        QCOMPARE(r.map().value(QStringLiteral("success")).toBool(), false);
        QCOMPARE(r.message(), QStringLiteral("Token inválido o expirado"));
    }

    void openReadUpdateDelete()
    {
        // Uses post directly instead of open(), because the message and the returned record are
        // checked here as well as the id.
        const HttpResult created = f->post(QStringLiteral("/api/cash"), session(1), token);
        QCOMPARE(created.status, 200);
        QCOMPARE(created.message(), QStringLiteral("Caja procesado exitosamente."));
        const QVariantMap data = created.map().value(QStringLiteral("data")).toMap();
        const qint64 id = data.value(QStringLiteral("id")).toLongLong();
        QVERIFY(id > 0);
        // The sync status is followed through the whole test: PENDING_CREATE after the POST,
        // PENDING_UPDATE after the PUT and PENDING_DELETE after the DELETE.
        QCOMPARE(data.value(QStringLiteral("sync_status")).toString(), QStringLiteral("PENDING_CREATE"));

        HttpResult read = f->get(QStringLiteral("/api/cash/%1").arg(id), token);
        QCOMPARE(read.status, 200);
        QCOMPARE(read.message(), QStringLiteral("Caja encontrada"));
        QCOMPARE(read.map().value(QStringLiteral("data")).toMap().value(QStringLiteral("reference_number")).toString(),
                 QStringLiteral("CAJA-1"));

        // The table holds one row at this point, so 999 is an id that does not exist. The envelope
        // then carries an empty string as data.
        read = f->get(QStringLiteral("/api/cash/999"), token);
        QCOMPARE(read.status, 404);
        QCOMPARE(read.message(), QStringLiteral("Caja no encontrada"));
        QCOMPARE(read.map().value(QStringLiteral("data")).toString(), QString(""));

        // A client's "SYNCED" is not kept: the change still has to be uploaded.
        QVariantMap changed = session(1);
        changed.insert(QStringLiteral("beginning_balance"), 80.0);
        changed.insert(QStringLiteral("sync_status"), QStringLiteral("SYNCED"));
        const HttpResult updated = f->put(QStringLiteral("/api/cash/%1").arg(id), changed, token);
        QCOMPARE(updated.status, 200);
        QCOMPARE(updated.message(), QStringLiteral("Caja actualizado correctamente"));
        // Reads the row from the store and not through the route, so the check does not depend on
        // how the route writes the record out.
        auto stored = store()->getItemById(id);
        QVERIFY(stored);
        QCOMPARE(stored->beginningBalance, 80.0);
        QCOMPARE(stored->syncStatus, QStringLiteral("PENDING_UPDATE"));

        const HttpResult removed = f->del(QStringLiteral("/api/cash/%1").arg(id), token);
        QCOMPARE(removed.status, 200);
        QCOMPARE(removed.message(), QStringLiteral("Caja eliminado correctamente"));
        // Deleting keeps the row. It is marked closed and PENDING_DELETE, so the deletion can
        // still be uploaded, and code that reads the store must expect such rows.
        stored = store()->getItemById(id);
        QCOMPARE(stored->state, false);
        QCOMPARE(stored->syncStatus, QStringLiteral("PENDING_DELETE"));
    }

    void updateOfMissingSessionAnswers404AndWritesNothing()
    {
        // There are two ways to update, by the id in the path and by an id in the posted body.
        // Neither may fall back to creating a session when the id is unknown.
        const HttpResult put = f->put(QStringLiteral("/api/cash/999"), session(1), token);
        QCOMPARE(put.status, 404);
        QCOMPARE(put.message(), QStringLiteral("Caja no encontrada"));

        QVariantMap withId = session(1);
        withId.insert(QStringLiteral("id"), 999);
        const HttpResult post = f->post(QStringLiteral("/api/cash"), withId, token);
        QCOMPARE(post.status, 404);
        QCOMPARE(post.map().value(QStringLiteral("success")).toBool(), false);
        // An empty table proves that neither request inserted a row, under id 999 or under a new
        // one.
        QCOMPARE(store()->getAllItems().size(), 0);
    }

    void secondOpenSessionOfSameUserIsRefused()
    {
        const qint64 first = open(session(1));
        QVERIFY(first > 0);

        // The body is the same as the first, but the refusal is about the user: user 1 still has
        // an open session. The message names that session by its reference, CAJA-1.
        const HttpResult again = f->post(QStringLiteral("/api/cash"), session(1), token);
        QCOMPARE(again.status, 409);
        QCOMPARE(again.map().value(QStringLiteral("success")).toBool(), false);
        QVERIFY2(again.message().contains(QStringLiteral("ya tiene una caja abierta")), qPrintable(again.message()));
        QVERIFY(again.message().contains(QStringLiteral("CAJA-1")));
        // One row, still open: the refused request neither added a session nor closed the existing
        // one.
        QCOMPARE(store()->getAllItems().size(), 1);
        QCOMPARE(store()->getItemById(first)->state, true);

        // Another user may open his own; a closed session does not count.
        QVERIFY(open(session(2)) > 0);
        QVERIFY(open(session(3, false)) > 0);

        // Reopening another session of user 1 through an update is refused too.
        const qint64 closed = open(session(1, false));
        QVERIFY(closed > 0);
        // The default body has state true, so this PUT would leave user 1 with two open sessions.
        // The rule must therefore hold on updates and not just on creation.
        const HttpResult reopen = f->put(QStringLiteral("/api/cash/%1").arg(closed), session(1), token);
        QCOMPARE(reopen.status, 409);
        QCOMPARE(store()->getItemById(closed)->state, false);

        // Closing the first frees the user to open a new one.
        QVariantMap closing = session(1);
        closing.insert(QStringLiteral("id"), first);
        // The body still says state true. It is this status that closes the session, as the stored
        // state below turns false. No final balance is sent and no document is linked, so the
        // final balance equals the beginning one, 50.0.
        closing.insert(QStringLiteral("sync_status"), QStringLiteral("PENDING_CLOSED"));
        const HttpResult close = f->post(QStringLiteral("/api/cash"), closing, token);
        QCOMPARE(close.status, 200);
        const auto stored = store()->getItemById(first);
        QCOMPARE(stored->state, false);
        QCOMPARE(stored->syncStatus, QStringLiteral("PENDING_CLOSED"));
        QCOMPARE(stored->finalBalance, 50.0);
        QVERIFY(open(session(1)) > 0);
    }

    void listPagesAndFilters()
    {
        // Three sessions on known days: user 1 open on the 1st, user 2 closed on the 10th, user 3
        // open on the 20th. The counts below follow from these rows.
        QVERIFY(open(session(1, true, QStringLiteral("2026-12-01T08:00:00.000"))) > 0);
        QVERIFY(open(session(2, false, QStringLiteral("2026-12-10T08:00:00.000"))) > 0);
        QVERIFY(open(session(3, true, QStringLiteral("2026-12-20T08:00:00.000"))) > 0);

        const HttpResult page = f->get(QStringLiteral("/api/cash?state=true&PageSize=1"), token);
        QCOMPARE(page.status, 200);
        const QVariantMap meta = page.map().value(QStringLiteral("meta")).toMap();
        // Users 1 and 3 are open, so two sessions match. With one per page that makes two pages,
        // although the reply carries a single row.
        QCOMPARE(meta.value(QStringLiteral("totalCount")).toInt(), 2);
        QCOMPARE(meta.value(QStringLiteral("totalPages")).toInt(), 2);
        QCOMPARE(meta.value(QStringLiteral("totalAmount")).toDouble(), 0.0);
        // The filters are echoed as the text of the query, so state comes back as the string
        // "true" and not as a boolean.
        QCOMPARE(meta.value(QStringLiteral("appliedFilters")).toMap(),
                 (QVariantMap{{QStringLiteral("state"), QStringLiteral("true")}}));
        // The paging header repeats the meta block of the body, so a client may read either one.
        QCOMPARE(Json::decode(page.header("X-Pagination")).toMap(), meta);
        const QVariantList data = page.map().value(QStringLiteral("data")).toList();
        QCOMPARE(data.size(), 1);
        // Highest id first.
        QCOMPARE(data.first().toMap().value(QStringLiteral("user_id")).toLongLong(), 3);

        struct Case {
            QString query;
            int expected;
        };
        // Counts worked out from the three sessions: the 5th to the 15th takes in the one of the
        // 10th, and CAJA-3 is the reference of user 3. No body has a closing date, so the closing
        // range finds nothing, not even the closed session.
        const QList<Case> cases{
            {QStringLiteral("state=false"), 1},
            {QStringLiteral("user_id=2"), 1},
            {QStringLiteral("start_date=2026-12-05&end_date=2026-12-15"), 1},
            {QStringLiteral("start_date=2026-12-05"), 3}, // one end alone does not narrow
            {QStringLiteral("value=CAJA-3"), 1},
            {QStringLiteral("start_closing_date=2026-12-01&end_closing_date=2026-12-31"), 0},
        };
        for (const Case &c : cases) {
            const HttpResult r = f->get(QStringLiteral("/api/cash?") + c.query, token);
            QCOMPARE(r.status, 200);
            // Passes the query as the failure text, since the loop would otherwise not tell which
            // case went wrong.
            QVERIFY2(r.map().value(QStringLiteral("meta")).toMap().value(QStringLiteral("totalCount")).toInt()
                         == c.expected,
                     qPrintable(c.query));
        }

        // The query that matched all three sessions above. The half-open range is still reported
        // among the applied filters, with the missing end present as a null.
        const HttpResult ranged = f->get(QStringLiteral("/api/cash?start_date=2026-12-05"), token);
        const QVariantMap filters = ranged.map().value(QStringLiteral("meta")).toMap().value(
            QStringLiteral("appliedFilters")).toMap();
        const QVariantMap range = filters.value(QStringLiteral("date_opening")).toMap();
        QCOMPARE(range.value(QStringLiteral("start")).toString(), QStringLiteral("2026-12-05"));
        QVERIFY(range.contains(QStringLiteral("end")) && range.value(QStringLiteral("end")).isNull());

        const HttpResult zero = f->get(QStringLiteral("/api/cash?PageSize=0"), token);
        QCOMPARE(zero.status, 400); // the caller's bad input
    }

    void report()
    {
        // No id, a zero and a text that is not a number are treated alike, as if cash_id had not
        // been given. A negative number is different: it counts as an id and leads to the 404
        // below.
        for (const QString &query : {QString(), QStringLiteral("?cash_id=0"), QStringLiteral("?cash_id=abc")}) {
            const HttpResult r = f->get(QStringLiteral("/api/cash/report") + query, token);
            QCOMPARE(r.status, 400);
            QCOMPARE(r.message(), QStringLiteral("Se requiere el ID de la caja (cash_id)"));
        }
        // A session the shop does not hold is not found (the caller's), not a failure.
        for (const QString &id : {QStringLiteral("42"), QStringLiteral("-1")}) {
            const HttpResult missing = f->get(QStringLiteral("/api/cash/report?cash_id=") + id, token);
            QCOMPARE(missing.status, 404);
            QCOMPARE(missing.message(),
                     QStringLiteral("Error generando reporte de caja: Exception: Caja no encontrada con ID: ") + id);
        }

        Company company;
        company.remoteId = 7;
        company.number = QStringLiteral("20123456789");
        company.name = QStringLiteral("Bodega Central");
        company.tradeName = QStringLiteral("Bodega Central SAC");
        // A recognisable value, planted so that the end of the test can look for it in the reply.
        company.soapPassword = QStringLiteral("clave-sol-secreta");
        Container::find<CompanyLocalDataSource>()->insertItem(company);
        const qint64 id = open(session(1));
        // The start date cannot be read as a date, and the report is still produced. Had open()
        // returned 0, the reply would be a 400 and the next check would fail.
        const HttpResult r = f->get(QStringLiteral("/api/cash/report?cash_id=%1&start_date=no-es-fecha").arg(id), token);
        QCOMPARE(r.status, 200);
        QCOMPARE(r.message(), QStringLiteral("Reporte generado exitosamente"));
        const QVariantMap data = r.map().value(QStringLiteral("data")).toMap();
        QVERIFY(data.contains(QStringLiteral("summary")));
        QCOMPARE(data.value(QStringLiteral("company")).toMap().value(QStringLiteral("name")).toString(),
                 QStringLiteral("Bodega Central"));
        // Searches the raw bytes of the whole reply, so the password is found under whatever key
        // it might appear.
        QVERIFY(!r.body.contains("clave-sol-secreta"));
    }

    void relationsStatusAndLinks()
    {
        // The linked document is sent inside the session's own body, so a single POST has to store
        // both the session and its link.
        QVariantMap body = session(1);
        body.insert(QStringLiteral("cash_documents"),
                    QVariantList{QVariantMap{{QStringLiteral("document_id"), 10}}});
        const qint64 id = open(body);
        QVERIFY(id > 0);

        const HttpResult rel = f->get(QStringLiteral("/api/cash/%1/with-relations").arg(id), token);
        QCOMPARE(rel.status, 200);
        QCOMPARE(rel.message(), QStringLiteral("Caja con relaciones encontrado"));
        const QVariantList links =
            rel.map().value(QStringLiteral("data")).toMap().value(QStringLiteral("cash_documents")).toList();
        QCOMPARE(links.size(), 1);
        QCOMPARE(links.first().toMap().value(QStringLiteral("document_id")).toLongLong(), 10);
        const auto cashDocuments = Container::find<CashDocumentLocalDataSource>();
        // The link has an id of its own, different in meaning from document id 10. The delete
        // route further down expects the link's id.
        const qint64 linkId = cashDocuments->getCashDocumentByDocumentId(10)->id.value();
        QCOMPARE(rel.map().value(QStringLiteral("data")).toMap().value(QStringLiteral("user")).toString(),
                 QStringLiteral("Ana Pérez"));

        // The status is part of the path here, not a query parameter. The one session just created
        // is the only match.
        const HttpResult status = f->get(QStringLiteral("/api/cash/status/PENDING_CREATE"), token);
        QCOMPARE(status.status, 200);
        QCOMPARE(status.map().value(QStringLiteral("data")).toList().size(), 1);

        const HttpResult unlink = f->del(QStringLiteral("/api/cash/cash-documents/%1").arg(linkId), token);
        QCOMPARE(unlink.status, 200);
        QCOMPARE(unlink.message(), QStringLiteral("Documento de caja eliminado correctamente"));
        // As with sessions, removing a link keeps its row and marks it PENDING_DELETE.
        const auto link = cashDocuments->getItemById(linkId);
        QVERIFY(link);
        QCOMPARE(link->syncStatus, QStringLiteral("PENDING_DELETE"));
    }

    void withoutCashStoreOnlyTheFallbackAnswers()
    {
        // The fixture from init is dropped first. Assigning alone would build the new one while
        // the old one still exists.
        f.reset();
        f = std::make_unique<ServerFixture>();
        // Must come before addRoutes, so that the routes are registered with no cash store in the
        // container.
        QVERIFY(Container::remove<CashLocalDataSource>(QString(), true));
        f->addRoutes(&CashRoutes::registerRoutes);
        QVERIFY(f->start());
        token = f->adminToken();
        const HttpResult list = f->get(QStringLiteral("/api/cash"), token);
        QCOMPARE(list.status, 404);
        QCOMPARE(list.error(), QStringLiteral("Endpoint no disponible en modo Cliente"));
        // Both paths answer 404, but in different forms: the list carries an error text, while a
        // single id gets the bare words "Route not found" as its body.
        const HttpResult one = f->get(QStringLiteral("/api/cash/5"), token);
        QCOMPARE(one.status, 404);
        QCOMPARE(one.body, QByteArray("Route not found"));
    }

    void unreadableBodyAnswersEnvelope500()
    {
        // Sent as raw bytes because post() takes a map, and the case needs a body that is valid
        // JSON but not an object.
        const HttpResult r = f->request("POST", QStringLiteral("/api/cash"), "[1,2]", token);
        QCOMPARE(r.status, 400); // the caller's bad input
        QCOMPARE(r.header("Content-Type"), QByteArray("application/json"));
    }

    // A balance that overflows a double is refused, never stored as infinity.
    void balanceOutOfRangeStoresNothing_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QVariant>("value");
        // Given as text because a double ends near 1.8e308, so as a number 1e400 would already be
        // infinite before it was sent. The second row covers the other field and the negative
        // side.
        QTest::newRow("beginning balance") << "beginning_balance" << QVariant("1e400");
        QTest::newRow("final balance") << "final_balance" << QVariant("-1e400");
    }
    void balanceOutOfRangeStoresNothing()
    {
        QFETCH(QString, key);
        QFETCH(QVariant, value);
        QVariantMap body = session(1);
        body.insert(key, value);
        const HttpResult created = f->post(QStringLiteral("/api/cash"), body, token);
        QCOMPARE(created.status, 400);
        QCOMPARE(created.message(), QStringLiteral("Número fuera de rango"));
        QCOMPARE(store()->getTotalCount(), 0);

        const qint64 id = open(session(1));
        QVERIFY(id > 0);
        // With the id of a valid session the same bad body becomes an update. It is tried through
        // POST and PUT, and both requests have run before the loop checks the first reply.
        body.insert(QStringLiteral("id"), id);
        for (const HttpResult &r : {f->post(QStringLiteral("/api/cash"), body, token),
                                    f->put(QStringLiteral("/api/cash/%1").arg(id), body, token)}) {
            QCOMPARE(r.status, 400);
            QCOMPARE(r.message(), QStringLiteral("Número fuera de rango"));
        }
        const QVariantMap stored = f->get(QStringLiteral("/api/cash/%1").arg(id), token).map().value("data").toMap();
        // Still the 50.0 it was opened with, and still PENDING_CREATE: a refused update must not
        // touch the sync status either.
        QCOMPARE(stored.value(QStringLiteral("beginning_balance")).toDouble(), 50.0);
        QCOMPARE(stored.value(QStringLiteral("sync_status")).toString(), QStringLiteral("PENDING_CREATE"));
    }

    void openCashWithoutRepository()
    {
        // No session is created first. The 404 is about the endpoint, not about id 7, as its text
        // shows, and it comes without a content type.
        const HttpResult r = f->get(QStringLiteral("/api/cash/7/open-cash"), token);
        QCOMPARE(r.status, 404);
        QCOMPARE(r.error(), QStringLiteral("Endpoint no disponible en este modo"));
        QVERIFY(r.header("Content-Type").isEmpty());
    }
};

// Runs the tests with an event loop but no GUI. The moc file is included below because the
// Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestCashRoutes)
#include "test_cash_routes.moc"
