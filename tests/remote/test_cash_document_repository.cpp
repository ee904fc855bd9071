// The links between cash sessions and documents against the back-office
// double on 127.0.0.1 and a real database file: one link per document, the
// push under the back-office ids of the link's own session and document,
// deletions, and the guard against two pushes at once.

#include "remote/cash_document_repository.h"
#include "remote/cash_repository.h"
#include "remote/credential_store.h"
#include "remote/document_repository.h"

#include "backoffice_fixture.h"
#include "await_task.h"
#include "log_text.h"

#include "core/installation_settings.h"
#include "core/preferences.h"
#include "local/database_helper.h"
#include "local/sql.h"

#include <QTest>

using TestSupport::await;
using TestSupport::failureOf;
using TestSupport::logText;

namespace {

// A fixed moment keeps the results independent of the clock. Tests derive others from it, such as
// one hour later for a change and one day earlier for a sync mark.
const DateTime kMay1 = *DateTime::local(2024, 5, 1, 10, 0, 0);

// cashId and documentId are local row ids; the push has to translate them to back-office ids. By
// default the link is new and unknown to the back office.
CashDocument link(qint64 cashId, std::optional<qint64> documentId, const QString &state = QStringLiteral("PENDING_CREATE"),
                  std::optional<qint64> remoteId = std::nullopt)
{
    CashDocument l;
    l.cashId = cashId;
    l.documentId = documentId;
    l.syncStatus = state;
    l.remoteId = remoteId;
    return l;
}

} // namespace

// Tests put sessions, documents and links straight into the tables, run the repository's push or a
// session pull, then compare the requests the double received with the link rows left behind.
// Local ids and back-office ids are kept visibly apart (12, 345, 9), so sending the wrong kind
// shows up in the request body.
class TestCashDocumentRepository : public QObject
{
    Q_OBJECT

    std::unique_ptr<BackofficeFixture> m_fixture;
    // Borrowed from m_fixture; valid only while the fixture lives.
    BackofficeDouble *m_double = nullptr;
    std::shared_ptr<CredentialStore> m_store;
    std::shared_ptr<CashDocumentApiProvider> m_provider;
    std::shared_ptr<CashDocumentLocalDataSource> m_links;
    std::shared_ptr<CashLocalDataSource> m_cashes;
    std::shared_ptr<DocumentLocalDataSource> m_documents;
    std::shared_ptr<CashDocumentRepository> m_repo;

    QSqlDatabase db() { return DatabaseHelper::instance().database(); }
    // Gives an empty map when the row is gone, so a test checks a deletion with isEmpty().
    QVariantMap linkRow(qint64 id)
    {
        return Sql::selectOne(db(), QStringLiteral("SELECT * FROM cash_documents WHERE id = ?"), {id})
            .value_or(QVariantMap());
    }
    qint64 linkCount() { return Sql::scalar(db(), QStringLiteral("SELECT COUNT(*) FROM cash_documents")).toLongLong(); }
    // Inserts a session directly. The remote id settles the sync state too: addCash(12) is SYNCED
    // with remote_id 12, while addCash(std::nullopt) is PENDING_CREATE with remote_id left NULL.
    // The returned value is the local id.
    qint64 addCash(std::optional<qint64> remoteId, qint64 userId = 7, bool open = true)
    {
        QVariantMap row{{"user_id", userId}, {"date_opening", kMay1.toIsoString()}, {"time_opening", "08:00:00"},
                        {"state", open ? 1 : 0}, {"sync_status", remoteId ? "SYNCED" : "PENDING_CREATE"}};
        if (remoteId)
            row.insert(QStringLiteral("remote_id"), *remoteId);
        return Sql::insert(db(), QStringLiteral("cash"), row);
    }
    // Adds a document with the same series and number on each call; tests tell documents apart by
    // local and remote id. The state is separate from the remote id, so a test with an unsent
    // document passes PENDING_CREATE itself when the state matters.
    qint64 addDocument(std::optional<qint64> remoteId, const QString &state = QStringLiteral("SYNCED"))
    {
        Document d;
        d.userId = 7;
        d.establishmentId = 1;
        d.stateTypeId = QStringLiteral("01");
        d.documentTypeId = QStringLiteral("80");
        d.series = QStringLiteral("NV01");
        d.number = 1;
        d.currencyTypeId = QStringLiteral("PEN");
        d.customer = QStringLiteral("Clientes varios");
        d.timeOfIssue = QStringLiteral("10:00:00");
        d.remoteId = remoteId;
        d.syncStatus = state;
        QVariantMap row = d.toMapForDb();
        // The unsaved object has no id of its own yet. With the key removed, SQLite assigns one
        // and the insert returns it.
        row.remove(QStringLiteral("id"));
        return Sql::insert(db(), QStringLiteral("documents"), row);
    }
    // Writes the row without createItem(), so a test can set up a link in whatever state it needs,
    // including half-finished pushes.
    qint64 addLink(const CashDocument &l)
    {
        QVariantMap row = l.toMapForDb();
        row.remove(QStringLiteral("id"));
        return Sql::insert(db(), QStringLiteral("cash_documents"), row);
    }
    QList<BackofficeDouble::Request> linkPosts()
    {
        return m_double->requests(QStringLiteral("POST"), QStringLiteral("cash/cash_document"));
    }

private slots:
    void init()
    {
        m_fixture = std::make_unique<BackofficeFixture>();
        m_double = m_fixture->backoffice();
        QVERIFY(m_fixture->start());
        m_store = m_fixture->credentials();
        Preferences::instance()->setInt(QStringLiteral("selectedMode"), 0);
        m_provider = std::make_shared<CashDocumentApiProvider>(m_double->apiUrl());
        m_links = std::make_shared<CashDocumentLocalDataSource>();
        m_cashes = std::make_shared<CashLocalDataSource>();
        m_documents = std::make_shared<DocumentLocalDataSource>();
        // The repository gets the session and document sources as well as its own, because a
        // link's body is built from the remote ids held in those two tables.
        m_repo = std::make_shared<CashDocumentRepository>(m_provider, m_links, m_cashes, m_documents);
    }

    // The repository shares ownership of the sources and the provider, so it goes first. The
    // fixture goes last, when nothing here uses its database or double any more.
    void cleanup()
    {
        m_repo.reset();
        m_links.reset();
        m_cashes.reset();
        m_documents.reset();
        m_provider.reset();
        m_fixture.reset();
    }

    void createItemKeepsOneLinkPerDocument()
    {
        const qint64 cash = addCash(12);
        const qint64 document = addDocument(std::nullopt);
        const qint64 first = m_repo->createItem(link(cash, document));
        QVERIFY(first > 0);
        // A second link for the same document returns the id of the first and adds no row, so
        // calling createItem() twice for one sale is harmless.
        QCOMPARE(m_repo->createItem(link(cash, document)), first);
        QCOMPARE(linkCount(), 1);
        // A link without a document (a sale note) is simply added.
        CashDocument note = link(cash, std::nullopt);
        note.saleNoteId = 4;
        QVERIFY(m_repo->createItem(note) > first);
        QCOMPARE(linkCount(), 2);

        // Null local sources mean client mode. Nothing can be stored here, so createItem() returns
        // 0 and the push has nothing to send.
        CashDocumentRepository clientMode(m_provider, nullptr, nullptr, nullptr);
        QCOMPARE(clientMode.createItem(link(cash, document)), 0);
        QCOMPARE(linkCount(), 2);
        await(clientMode.syncLocalChanges());
        QVERIFY(m_double->requests().isEmpty());
    }

    void linkWaitsForItsDocumentThenGoesWithBackOfficeIds()
    {
        const qint64 cash = addCash(12);
        const qint64 document = addDocument(std::nullopt, QStringLiteral("PENDING_CREATE"));
        const qint64 id = addLink(link(cash, document));
        // Answers with the link it was sent plus id 9, so the remote_id found later can only have
        // come from this reply.
        m_double->setHandler(QStringLiteral("POST"), QStringLiteral("cash/cash_document"), [](const auto &request) {
            QVariantMap data = request.jsonObject();
            data.insert(QStringLiteral("id"), 9);
            return BackofficeDouble::Reply::ok(QVariantMap{{"success", true}, {"data", data}});
        });

        // The session is known as 12 but the document has no back-office id yet. The link is held
        // back without a request and without changing state.
        await(m_repo->syncLocalChanges());
        QVERIFY(linkPosts().isEmpty());
        QCOMPARE(linkRow(id).value("sync_status").toString(), QStringLiteral("PENDING_CREATE"));

        // Stands in for the document's own push: once the remote id is there, the same link can go
        // on the next run.
        Sql::exec(db(), QStringLiteral("UPDATE documents SET remote_id = 345, sync_status = 'SYNCED' WHERE id = ?"),
                  {document});
        await(m_repo->syncLocalChanges());

        const auto posts = linkPosts();
        QCOMPARE(posts.size(), 1);
        QCOMPARE(posts[0].path, QStringLiteral("/api/cash/cash_document"));
        QCOMPARE(posts[0].bearerToken(), m_double->validToken());
        QVERIFY(posts[0].header("Content-Type").startsWith("application/json"));
        const QVariantMap body = posts[0].jsonObject();
        // QVariantMap sorts its keys, so the list is alphabetical. There is no "id", since a new
        // link has no back-office id, but sale_note_id is sent even when it is null.
        QCOMPARE(body.keys(), (QStringList{"cash_id", "document_id", "sale_note_id"}));
        // 12 and 345 are the remote ids of the session and the document, not the local ids stored
        // in the link.
        QCOMPARE(body.value("cash_id").toLongLong(), 12);
        QCOMPARE(body.value("document_id").toLongLong(), 345);
        QVERIFY(body.value("sale_note_id").isNull());
        QCOMPARE(linkRow(id).value("sync_status").toString(), QStringLiteral("SYNCED"));
        QCOMPARE(linkRow(id).value("remote_id").toLongLong(), 9);
    }

    void linkNeverGoesUnderAnotherSession()
    {
        // The sale's own session has not reached the back office; the user
        // has another open session that has.
        const qint64 own = addCash(std::nullopt, 7, false);
        addCash(55, 7, true);
        // Session 55 is present both locally and at the back office, open and belonging to the
        // same user. Any lookup by user or by open session would find it, so the test fails if the
        // push falls back to one.
        m_double->seed(QStringLiteral("cash"), {{{"id", 55}, {"user_id", 7}, {"state", true},
                                                 {"date_opening", kMay1.toIsoString()}}});
        Preferences::instance()->setString(QStringLiteral("remoteUserId"), QStringLiteral("7"));
        const qint64 id = addLink(link(own, addDocument(345)));

        await(m_repo->syncLocalChanges());

        // Sending the link under 55 would count the sale in the wrong session. It has to wait,
        // unsent and pending, until its own session has a remote id.
        QVERIFY(linkPosts().isEmpty());
        QCOMPARE(linkRow(id).value("sync_status").toString(), QStringLiteral("PENDING_CREATE"));
        QVERIFY(linkRow(id).value("remote_id").isNull());
    }

    // The rows cover the replies to a link that already has remote id 5. Acceptance takes status
    // 200 or 201 and a body that does not say success false.
    void replyDecidesWhetherTheLinkIsSynced_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QVariant>("reply");
        QTest::addColumn<QString>("state");
        QTest::addColumn<qint64>("remoteId");
        // With no data object in the reply there is no new id to read, so the link becomes SYNCED
        // and keeps 5.
        QTest::newRow("200 without data object")
            << 200 << QVariant(QVariantMap{{"success", true}, {"message", "ok"}}) << QStringLiteral("SYNCED") << qint64(5);
        // An id in the reply wins over the stored one: 5 becomes 9.
        QTest::newRow("201 with the link") << 201 << QVariant(QVariantMap{{"data", QVariantMap{{"id", 9}, {"cash_id", 12}}}})
                                           << QStringLiteral("SYNCED") << qint64(9);
        // The status alone is not enough. A 200 whose body says success false is a refusal and
        // leaves the link pending.
        QTest::newRow("200 saying success false")
            << 200 << QVariant(QVariantMap{{"success", false}, {"message", "Caja cerrada"}})
            << QStringLiteral("PENDING_UPDATE") << qint64(5);
        QTest::newRow("500") << 500 << QVariant(QVariantMap{{"success", false}, {"message", "Caja cerrada"}})
                             << QStringLiteral("PENDING_UPDATE") << qint64(5);
        // 202 says the request was received, not that the link was saved, so the link stays
        // pending in spite of success true.
        QTest::newRow("202 accepted only") << 202 << QVariant(QVariantMap{{"success", true}})
                                           << QStringLiteral("PENDING_UPDATE") << qint64(5);
    }
    void replyDecidesWhetherTheLinkIsSynced()
    {
        QFETCH(int, status);
        QFETCH(QVariant, reply);
        QFETCH(QString, state);
        QFETCH(qint64, remoteId);
        const qint64 id = addLink(link(addCash(12), addDocument(345), QStringLiteral("PENDING_UPDATE"), 5));
        // The second argument sets the status, so this also produces the 500 and 202 replies. The
        // captures are copies because the double keeps the handler and calls it later, during the
        // push.
        m_double->setHandler(QStringLiteral("POST"), QStringLiteral("cash/cash_document"),
                             [=](const auto &) { return BackofficeDouble::Reply::ok(reply, status); });

        // A refused link is reported once the push has tried every link.
        const QString outcome = failureOf(m_repo->syncLocalChanges());
        // The push fails exactly in the cases where the link was not accepted.
        QCOMPARE(outcome.isEmpty(), state == QLatin1String("SYNCED"));

        QCOMPARE(linkPosts().size(), 1);
        // An update uses the same POST path as a new link; the id in the body is what tells the
        // back office which link it is.
        QCOMPARE(linkPosts()[0].jsonObject().value("id").toLongLong(), 5);
        QCOMPARE(linkRow(id).value("sync_status").toString(), state);
        QCOMPARE(linkRow(id).value("remote_id").toLongLong(), remoteId);
        if (state != QLatin1String("SYNCED"))
            QVERIFY(logText().contains(QStringLiteral("Error API al crear CashDocument: ")));
    }

    void deletionsReachTheBackOfficeOnlyForLinksItKnows()
    {
        const qint64 cash = addCash(12);
        // This link was never sent, so there is nothing to delete remotely: the row is dropped and
        // no request is made.
        const qint64 local = addLink(link(cash, addDocument(1), QStringLiteral("PENDING_DELETE")));
        const qint64 known = addLink(link(cash, addDocument(2), QStringLiteral("PENDING_DELETE"), 9));
        // The back office refuses this one. Its row must stay as PENDING_DELETE, or the deletion
        // would be forgotten here while the link lives on there.
        const qint64 refused = addLink(link(cash, addDocument(3), QStringLiteral("PENDING_DELETE"), 10));
        m_double->seed(QStringLiteral("cash_documents"), {{{"id", 9}, {"cash_id", 12}}, {{"id", 10}, {"cash_id", 12}}});
        m_double->failPath(QStringLiteral("DELETE"), QStringLiteral("synchronizations/cash_documents/10"), 500,
                           QStringLiteral("No se pudo eliminar"));

        // Counts just the refused link, 10. The failure comes out after the other two have been
        // dealt with, so one refusal does not hold up the rest.
        QCOMPARE(failureOf(m_repo->syncLocalChanges()),
                 QStringLiteral("1 registro(s) de cash_documents no se enviaron al servidor"));

        const auto deletes = m_double->requests(QStringLiteral("DELETE"), QStringLiteral("synchronizations/cash_documents/*"));
        // Two requests for three deletions, for 9 and 10.
        QCOMPARE(deletes.size(), 2);
        QCOMPARE(deletes[0].path, QStringLiteral("/api/synchronizations/cash_documents/9"));
        QVERIFY(linkRow(local).isEmpty());
        QVERIFY(linkRow(known).isEmpty());
        QCOMPARE(linkRow(refused).value("sync_status").toString(), QStringLiteral("PENDING_DELETE"));
        QVERIFY(logText().contains(QStringLiteral("Error al eliminar CashDocument remoto id=10: No se pudo eliminar")));
    }

    void aSecondPushWhileOneRunsReturnsAtOnce()
    {
        addLink(link(addCash(12), addDocument(345)));
        // The slow answer keeps the first push waiting while the second one is started.
        m_double->setDelay(QStringLiteral("POST"), QStringLiteral("cash/cash_document"), 300);

        // A QCoro task starts running when it is called and goes on to its first suspension. The
        // syncing flag is therefore set before anything is awaited.
        QCoro::Task<void> first = m_repo->syncLocalChanges();
        QVERIFY(m_repo->isSyncing());
        bool secondDone = false;
        // Called on the spot, this also runs at once. If the guard returns without suspending,
        // secondDone is true before the event loop turns; a second push that queued behind the
        // first would leave it false.
        auto second = [&]() -> QCoro::Task<void> {
            co_await m_repo->syncLocalChanges();
            secondDone = true;
        }();
        QVERIFY(secondDone);
        await(std::move(first));
        QVERIFY(!m_repo->isSyncing());
        // Without the guard both runs would pick up the same pending link and send it twice.
        QCOMPARE(linkPosts().size(), 1);
    }

    void documentPushIsFollowedByItsLinks()
    {
        const qint64 cash = addCash(12);
        Document sale;
        sale.userId = 7;
        sale.establishmentId = 1;
        sale.stateTypeId = QStringLiteral("01");
        sale.documentTypeId = QStringLiteral("80");
        sale.series = QStringLiteral("NV01");
        sale.number = 3;
        sale.currencyTypeId = QStringLiteral("PEN");
        sale.customer = QStringLiteral("Clientes varios");
        sale.timeOfIssue = QStringLiteral("10:00:00");
        sale.syncStatus = QStringLiteral("PENDING_CREATE");
        QVariantMap row = sale.toMapForDb();
        row.remove(QStringLiteral("id"));
        const qint64 document = Sql::insert(db(), QStringLiteral("documents"), row);
        const qint64 id = addLink(link(cash, document));

        // The document repository is given the link repository, and one call pushes both. The
        // document must go first, since its link cannot be sent until the document has a remote
        // id.
        DocumentRepository documents(std::make_shared<DocumentApiProvider>(m_double->apiUrl()), m_documents, m_repo);
        await(documents.syncLocalChanges());

        const qint64 remote = m_double->records(QStringLiteral("documents")).first().value("id").toLongLong();
        QCOMPARE(linkPosts().size(), 1);
        // The expected id was assigned by the double during this same call, so a match shows that
        // the link was built after the document's answer was stored.
        QCOMPARE(linkPosts()[0].jsonObject().value("document_id").toLongLong(), remote);
        QCOMPARE(linkRow(id).value("sync_status").toString(), QStringLiteral("SYNCED"));
    }

    void aPulledLinkAdoptsTheLinkWhosePushGotNoAnswer()
    {
        const qint64 cash = addCash(40);
        const qint64 sold = addDocument(345);
        const qint64 lost = addLink(link(cash, sold)); // its push reached the back office, the answer did not
        const qint64 otherSale = addDocument(346);
        // A second link, already known as 12 and with a local change waiting, to check that the
        // pull leaves unsent edits alone.
        const qint64 edited = addLink(link(cash, otherSale, QStringLiteral("PENDING_UPDATE"), 12));
        const QString later = kMay1.addSeconds(3600).toIsoString();
        // The session brings its links nested inside it, with back-office ids: link 9 is for
        // document 345, the remote id of the local sold document. Link 12 carries a sale note that
        // the local row lacks.
        const QVariantList links{QVariantMap{{"id", 9}, {"cash_id", 40}, {"document_id", 345}},
                                 QVariantMap{{"id", 12}, {"cash_id", 40}, {"document_id", 346}, {"sale_note_id", 5}}};
        m_double->seed(QStringLiteral("cash"),
                       {QVariantMap{{"id", 40}, {"user_id", 7}, {"date_opening", kMay1.toIsoString()},
                                    {"time_opening", "08:00:00"}, {"state", true}, {"beginning_balance", 0.0},
                                    {"created_at", later}, {"updated_at", later}, {"cash_documents", links}}});
        CashRepository sessions(std::make_shared<CashApiProvider>(m_double->apiUrl()), m_cashes, nullptr);
        // A shop that has pulled its sessions before (a mark older than these).
        InstallationSettings::instance()->setSyncMark(QStringLiteral("cash"), kMay1.addDays(-1));

        await(sessions.syncRemoteItems());

        // Link 9 is matched to the waiting row through its session and document. Inserting it as a
        // new row would give three links and two for the same sale.
        QCOMPARE(linkCount(), 2);
        QCOMPARE(linkRow(lost).value("remote_id").toLongLong(), 9);
        // The remote id is added, but document_id still holds the local id and not the 345 that
        // came with the pull.
        QCOMPARE(linkRow(lost).value("document_id").toLongLong(), sold);
        // Adopting the id does not count as a push, so the link is still pending and goes up on
        // the next run.
        QCOMPARE(linkRow(lost).value("sync_status").toString(), QStringLiteral("PENDING_CREATE"));
        // A link whose change has not gone up keeps it.
        QVERIFY(linkRow(edited).value("sale_note_id").isNull());
        QCOMPARE(linkRow(edited).value("sync_status").toString(), QStringLiteral("PENDING_UPDATE"));

        // Its push names the back office's link.
        await(m_repo->syncLocalChanges());
        QList<qint64> sentIds;
        for (const auto &post : linkPosts())
            sentIds << post.jsonObject().value("id").toLongLong();
        // Sorted because the order in which the two links are sent is not part of what is checked.
        std::sort(sentIds.begin(), sentIds.end());
        // Both bodies name an existing link, 9 and 12. Had the lost link gone without an id, the
        // back office could have made a second one for the same sale.
        QCOMPARE(sentIds, (QList<qint64>{9, 12}));
        QCOMPARE(linkRow(lost).value("sync_status").toString(), QStringLiteral("SYNCED"));
        QCOMPARE(linkCount(), 2);
    }
};

// Defines a main() of its own, so this file has to be built as a separate executable from other
// test files that do the same.
QTEST_GUILESS_MAIN(TestCashDocumentRepository)
#include "test_cash_document_repository.moc"
